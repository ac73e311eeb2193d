#pragma once

// The simulated stand on a pseudo-terminal and the station's channel to it.

#include "Com.h"
#include "StandSim.h"

#include <gtest/gtest.h>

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

class SimStandTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sim.CreatePty());
        ASSERT_TRUE(sim.Start());
        port.baudIndex = StationBaudIndex;
        port.parity = 0;
        port.stopBits = 0;
        // A silent stand is found out quickly; the exchanges' rules are the same at any time-out.
        (void)port.SetTimeout(60);
        ASSERT_TRUE(port.OpenDevice(sim.SlavePath()));
    }
    void TearDown() override {
        port.Close();
        sim.Stop();
    }

    void setEprom(uint32_t address, const std::vector<uint8_t>& bytes) {
        sim.WithModel([&](StandModel& m) {
            for (std::size_t i = 0; i < bytes.size(); ++i)
                m.Eprom()[(address + i) % EpromSize] = bytes[i];
            return 0;
        });
    }
    void setFlash(uint32_t address, const std::vector<uint8_t>& bytes) {
        sim.WithModel([&](StandModel& m) {
            for (std::size_t i = 0; i < bytes.size(); ++i)
                m.Flash()[(address + i) % FlashSize] = bytes[i];
            return 0;
        });
    }

    StandSim sim;
    RecordingCom port;
};
