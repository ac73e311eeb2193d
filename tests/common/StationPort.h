#pragma once

// The station's end of the line to a stand, opened on any device.

#include "link/Com.h"

#include <cstdint>
#include <string>

// How long a test waits for a stand that answers from another thread. Short, so that a stand that
// stays silent is found out quickly, yet far beyond a loaded machine's scheduling delays: an answer
// written 100 ms late on a busy CI runner must still count as an answer. The exchanges' rules are
// the same at any time-out.
inline constexpr uint32_t TestAnswerTimeoutMs = 200;

// Opens port on devicePath with the station's line settings.
[[nodiscard]] inline bool openStationPort(COM& port, const std::string& devicePath, uint32_t timeoutMs) {
    port.baudIndex = StationBaudIndex;
    port.parity = 0;
    port.stopBits = 0;
    (void)port.SetTimeout(timeoutMs);
    return port.OpenDevice(devicePath);
}
