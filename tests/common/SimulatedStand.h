#pragma once

// The simulated stand on a pseudo-terminal, with the station's port opened on it.

#include "standsim/StandSim.h"
#include "tests/common/StationPort.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Puts bytes into the stand's EPROM or FLASH from address on, wrapping round at the end.
inline void setStandEprom(StandSim& sim, uint32_t address, const std::vector<uint8_t>& bytes) {
    sim.WithModel([&](StandModel& m) {
        for (std::size_t i = 0; i < bytes.size(); ++i)
            m.Eprom()[(address + i) % EpromSize] = bytes[i];
        return 0;
    });
}
inline void setStandFlash(StandSim& sim, uint32_t address, const std::vector<uint8_t>& bytes) {
    sim.WithModel([&](StandModel& m) {
        for (std::size_t i = 0; i < bytes.size(); ++i)
            m.Flash()[(address + i) % FlashSize] = bytes[i];
        return 0;
    });
}

// Points the symbolic link at the stand's current pseudo-terminal, as standsim --link does.
inline void linkStand(const StandSim& sim, const std::string& link) {
    std::filesystem::remove(link);
    std::filesystem::create_symlink(sim.SlavePath(), link);
}
// The stand's device disappears (whoever has it open sees a hang-up), as an adapter pulled out.
inline void unplugStand(StandSim& sim) {
    sim.Stop();
    sim.ClosePty();
}
// ... and is back under the same link, on a new pseudo-terminal.
[[nodiscard]] inline bool plugStandBack(StandSim& sim, const std::string& link) {
    if (!sim.CreatePty())
        return false;
    linkStand(sim, link);
    return sim.Start();
}

// A running simulated stand and the station's port of type Port (a COM, or one that watches or
// disturbs the line) open on it.
template <class Port = COM> class SimulatedStandTest : public ::testing::Test {
protected:
    explicit SimulatedStandTest(uint32_t portTimeoutMs = TestAnswerTimeoutMs) : m_portTimeoutMs(portTimeoutMs) {}

    void SetUp() override {
        ASSERT_TRUE(sim.CreatePty());
        ASSERT_TRUE(sim.Start());
        ASSERT_TRUE(openStationPort(port, sim.SlavePath(), m_portTimeoutMs));
    }
    void TearDown() override {
        port.Close();
        sim.Stop();
    }

    void setEprom(uint32_t address, const std::vector<uint8_t>& bytes) { setStandEprom(sim, address, bytes); }
    void setFlash(uint32_t address, const std::vector<uint8_t>& bytes) { setStandFlash(sim, address, bytes); }

    StandSim sim;
    Port port;

private:
    uint32_t m_portTimeoutMs;
};
