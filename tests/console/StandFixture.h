/*
 * Adds a simulated stand to StationFixture. SetUp leaves the simulator running and the ttyS0 link
 * and settings in place, but no station: a test calls start() itself, after any changes of its
 * own.
 */
#pragma once

// A station whose "COM1" is the simulated stand on a real pseudo-terminal.

#include "standsim/StandSim.h"
#include "tests/console/StationFixture.h"

#include <filesystem>

class StandFixture : public StationFixture {
protected:
    void SetUp() override {
        StationFixture::SetUp();
        ASSERT_TRUE(m_sim.CreatePty());
        // Set before Start(), so that even the first answer comes from stand 7 with version 3.
        m_sim.WithModel([](StandModel& model) {
            model.Eprom()[EpromStandNumber] = 7;
            model.softwareVersion = 3;
            return 0;
        });
        ASSERT_TRUE(m_sim.Start());
        std::filesystem::create_symlink(m_sim.SlavePath(), dataFile("ttyS0").toStdString());
        writeSettings("[SETUP]\r\nComPort=0\r\nPortDevice=" + dataFile("ttyS%d").toStdString() + "\r\n");
    }
    void TearDown() override {
        StationFixture::TearDown();
        m_sim.Stop();
    }

    static TStandStatus status(uint8_t state, uint8_t stage = 0, uint8_t events = 0) {
        TStandStatus s;
        s.state = state;
        s.stage = stage;
        s.events = events;
        return s;
    }

    StandSim m_sim;
};
