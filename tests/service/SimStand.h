#pragma once

// The simulated stand on a pseudo-terminal and the station's channel to it.

#include "link/Com.h"
#include "tests/common/SimulatedStand.h"

#include <functional>
#include <vector>

// The station's channel, noting every request frame it writes; beforeWrite lets a test act on the
// stand just before a chosen request leaves.
class RecordingCom : public COM {
public:
    bool Write(const void* buffer, uint32_t count) override {
        const auto* bytes = static_cast<const uint8_t*>(buffer);
        std::vector<uint8_t> frame(bytes, bytes + count);
        if (beforeWrite)
            beforeWrite(frame);
        requests.push_back(frame);
        return COM::Write(buffer, count);
    }

    // The EPROM addresses of the cmdEpromWrite requests, in order.
    [[nodiscard]] std::vector<uint8_t> EpromWriteAddresses() const {
        std::vector<uint8_t> addresses;
        for (const auto& r : requests)
            if (!r.empty() && r[0] == cmdEpromWrite)
                addresses.push_back(r[1]);
        return addresses;
    }

    std::vector<std::vector<uint8_t>> requests;
    std::function<void(const std::vector<uint8_t>&)> beforeWrite;
};

// The stand with the station's recording channel open on it.
class SimStandTest : public SimulatedStandTest<RecordingCom> {};
