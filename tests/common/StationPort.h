#pragma once

// The station's end of the line to a stand, opened on any device.

#include "Com.h"

#include <cstdint>
#include <string>

// Opens port on devicePath with the station's line settings. Tests give a short time-out, so that a
// stand that stays silent is found out quickly; the exchanges' rules are the same at any time-out.
[[nodiscard]] inline bool openStationPort(COM& port, const std::string& devicePath, uint32_t timeoutMs) {
    port.baudIndex = StationBaudIndex;
    port.parity = 0;
    port.stopBits = 0;
    (void)port.SetTimeout(timeoutMs);
    return port.OpenDevice(devicePath);
}
