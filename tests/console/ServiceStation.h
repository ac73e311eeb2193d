/*
 * Each test gets its own temporary data folder, a pseudo-terminal answered by StandSim, and a main
 * form built once the settings leading to that terminal are on disk. Port number 0 put into
 * PortDevice gives ttyS0, the link to the simulator's slave side, so the form must have its port
 * open as soon as it is constructed.
 */
#pragma once

// A whole station whose "COM1" is the simulated stand on a real pseudo-terminal, its tick stopped so
// that each test drives it.

#include "console/UMain.h"
#include "standsim/StandSim.h"
#include "tests/common/ModalDialogs.h"
#include "tests/common/SimulatedStand.h"
#include "tests/console/QtTestApp.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

class ServiceStation : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_data.isValid());
        qputenv("TERVIX_DATA_DIR", m_data.path().toLocal8Bit());
        ASSERT_TRUE(sim.CreatePty());
        ASSERT_TRUE(sim.Start());
        const std::string dir = m_data.path().toStdString();
        std::filesystem::create_symlink(sim.SlavePath(), dir + "/ttyS0");
        QFile ini(m_data.filePath(QStringLiteral("Tervix.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(("[SETUP]\r\nComPort=0\r\nPortDevice=" + dir + "/ttyS%d\r\n").c_str());
        ini.close();
        station = std::make_unique<TMainOrvelForm>();
        station->Timer1->stop();
        // Replaces the password file the form would otherwise use, so that one set up on the
        // machine has no say in the tests.
        station->SetServicePasswordFile("/nonexistent-tervix-test/service-password");
        ASSERT_TRUE(station->StandPort.IsOpen());
    }
    void TearDown() override {
        // The form holds the pseudo-terminal open, so it goes before the simulator that answers on
        // it.
        station.reset();
        sim.Stop();
        qunsetenv("TERVIX_DATA_DIR");
    }

    void setEprom(uint32_t address, const std::vector<uint8_t>& bytes) { setStandEprom(sim, address, bytes); }
    void setFlash(uint32_t address, const std::vector<uint8_t>& bytes) { setStandFlash(sim, address, bytes); }
    [[nodiscard]] uint64_t answers() const { return sim.AnswersSent(); }

    QTemporaryDir m_data;
    StandSim sim;
    std::unique_ptr<TMainOrvelForm> station;
};
