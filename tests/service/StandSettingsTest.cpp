/*
 * Tests the service settings kept on the stand: its number, the board version, and the board's
 * record of serial and stand number. Operations go out through the recording port, and their
 * effect is checked in the return value, the recorded requests and the simulator's EPROM or
 * restart count. Setting the stand number takes two steps, a write and then a restart, so its
 * failures have separate results.
 */
#include "service/StandSettings.h"
#include "service/ServiceTexts.h"
#include "tests/service/SimStand.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class StandSettingsSim : public SimStandTest {
protected:
    // Asks the simulator directly, so it adds nothing to port.requests.
    uint32_t restarts() {
        return sim.WithModel([](StandModel& m) { return m.Restarts(); });
    }
};

TEST_F(StandSettingsSim, StandNumberIsWrittenThenTheStandRestarts) {
    EXPECT_EQ(SetStandNumber(port, 12), StandNumberResult::Done);
    EXPECT_EQ(sim.ReadEprom(EpromStandNumber, 1), std::vector<uint8_t>{12});
    EXPECT_EQ(restarts(), 1u);
    ASSERT_EQ(port.requests.size(), 2u);
    EXPECT_EQ(port.requests[0][0], cmdEpromWrite);
    EXPECT_EQ(port.requests[1][0], cmdRestart);
}

TEST_F(StandSettingsSim, StandNumberFailuresAreToldApart) {
    // The fault spoils one answer only, so the later write of 21 succeeds. An unconfirmed write
    // must not lead to a restart: one request goes out and no second.
    sim.InjectFault(SimFault::BadChecksum);
    EXPECT_EQ(SetStandNumber(port, 20), StandNumberResult::WriteFailed);
    EXPECT_EQ(restarts(), 0u);
    EXPECT_EQ(port.requests.size(), 1u);

    // The fault is armed only when the restart frame is about to leave, so the write before it is
    // still answered and 21 is already stored when the restart fails.
    port.beforeWrite = [&](const std::vector<uint8_t>& request) {
        if (request[0] == cmdRestart)
            sim.InjectFault(SimFault::Drop);
    };
    EXPECT_EQ(SetStandNumber(port, 21), StandNumberResult::RestartFailed);
    EXPECT_EQ(sim.ReadEprom(EpromStandNumber, 1), std::vector<uint8_t>{21});

    port.Close();
    EXPECT_EQ(SetStandNumber(port, 22), StandNumberResult::WriteFailed);
}

TEST_F(StandSettingsSim, BoardVersionReadAndWrite) {
    setEprom(EpromBoardVersion, {7});
    uint8_t version = 0;
    ASSERT_TRUE(ReadBoardVersion(port, version));
    EXPECT_EQ(version, 7);

    EXPECT_TRUE(WriteBoardVersion(port, 1));
    EXPECT_EQ(sim.ReadEprom(EpromBoardVersion, 1), std::vector<uint8_t>{1});

    // Version 0 is refused before anything is sent, so neither the request count nor the EPROM may
    // change.
    const std::size_t sent = port.requests.size();
    EXPECT_FALSE(WriteBoardVersion(port, 0));
    EXPECT_EQ(port.requests.size(), sent);
    EXPECT_EQ(sim.ReadEprom(EpromBoardVersion, 1), std::vector<uint8_t>{1});

    sim.InjectFault(SimFault::Short);
    EXPECT_FALSE(WriteBoardVersion(port, 9));
    sim.InjectFault(SimFault::Drop);
    // A value the stand does not hold, to show that a failed read leaves the argument alone.
    version = 99;
    EXPECT_FALSE(ReadBoardVersion(port, version));
    EXPECT_EQ(version, 99);
}

TEST_F(StandSettingsSim, BoardInformationTexts) {
    struct Case {
        const char* control; // simulator board line
        BoardInfoOutcome outcome;
        std::string text;
    };
    const Case cases[] = {
        {"board valid 17-12345 7", BoardInfoOutcome::Valid, "Номер: 17-12345 задан на стенде номер 7"},
        {"board valid 07-00005 254", BoardInfoOutcome::Valid, "Номер: 07-00005 задан на стенде номер 254"},
        {"board invalid 17-12345 7", BoardInfoOutcome::NoValidRecord, "Прочитано...Нет данных..."},
        {"board none", BoardInfoOutcome::NotInModeSelection, "Переведите стенд в выбор режима и повторите..."},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(sim.Control(c.control), "ok");
        const TBoardInfoReport report = ReadBoardInfo(port);
        EXPECT_EQ(report.outcome, c.outcome) << c.control;
        EXPECT_EQ(BoardInfoText(report), c.text) << c.control;
    }
    ASSERT_EQ(sim.Control("board valid 17-12345 7"), "ok");
    const TBoardInfoReport valid = ReadBoardInfo(port);
    EXPECT_EQ(valid.serial, (TSerialNumber{12345, 17}));
    EXPECT_EQ(valid.standNumber, 7);

    sim.InjectFault(SimFault::BadChecksum);
    EXPECT_EQ(BoardInfoText(ReadBoardInfo(port)), "");
    port.Close();
    EXPECT_EQ(ReadBoardInfo(port).outcome, BoardInfoOutcome::NoAnswer);
}

} // namespace
