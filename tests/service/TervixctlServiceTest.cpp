// The tervixctl service commands as a shell runs them, against the simulated stand.

#include "RunProgram.h"
#include "StandSim.h"
#include "TervixctlProgram.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

ProgramRun tervixctl(std::vector<std::string> words) {
    words.insert(words.begin(), TervixctlProgram());
    ProgramRun run = runProgram(words);
    EXPECT_TRUE(run.started);
    return run;
}

class TervixctlService : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sim.CreatePty());
        ASSERT_TRUE(sim.Start());
    }
    void TearDown() override { sim.Stop(); }

    ProgramRun ctl(std::vector<std::string> words) {
        words.push_back("--port");
        words.push_back(sim.SlavePath());
        words.push_back("--timeout");
        words.push_back("60");
        return tervixctl(words);
    }

    StandSim sim;
};

TEST_F(TervixctlService, Commands) {
    struct Case {
        std::vector<std::string> words;
        const char* control; // sent to the stand first, when set
        int exitCode;
        std::string out; // expected to be contained
        std::string err; // expected to be contained
    };
    const Case cases[] = {
        {{"eprom"}, nullptr, 0, "10: 01 FF FF", ""},
        {{"flash-read", "65504", "2"}, "set-flash 0 171", 0, "FFF0: FF FF", ""},
        {{"flash-read", "65504", "2"}, nullptr, 0, "10000: AB FF", ""},
        {{"flash-read", "0x8000"}, nullptr, 2, "", "not a decimal number"},
        {{"serials"}, nullptr, 0, "current: 18-00001\nlast:    18-00100\ncount:   100", ""},
        {{"serials", "--current", "300-70000", "--count", "70000"},
         nullptr,
         0,
         "current: 44-04464\nlast:    18-00100\ncount:   70000 (the station shows 4464)",
         ""},
        {{"serials", "--zero-count"}, nullptr, 0, "count:   0 (the station shows 0)", ""},
        {{"stand-number", "12"}, nullptr, 0, "Номера стенда записан...", ""},
        {{"stand-number", "255"}, nullptr, 2, "", "not a stand number from 1 to 254"},
        {{"board-version", "257"}, nullptr, 0, "Версия платы счётчика газа записана... (1)", ""},
        {{"board-version", "256"}, nullptr, 2, "", "version 0"},
        {{"board-version"}, nullptr, 0, "board version: 1", ""},
        {{"board-info"}, "board none", 1, "", "Переведите стенд в выбор режима и повторите..."},
        {{"board-info"}, "board valid 17-12345 7", 0, "Номер: 17-12345 задан на стенде номер 7", ""},
        {{"board-info"}, "board invalid 17-12345 7", 0, "Прочитано...Нет данных...", ""},
        {{"write-serial", "18-00345"}, "serial-results 1 2", 0, "18-00345 written", ""},
        {{"write-serial", "18-00345"}, "serial-results 3", 1, "", "could not write 18-00345"},
        {{"write-serial", "18-00345"}, "serial-results 0", 1, "", "result code 0"},
        {{"serials"}, "fault silent", 1, "", "Не удалось прочитать из тестирующего устройства..."},
        {{"eprom"}, nullptr, 1, "", "no answer from the stand"},
        {{"stand-number", "12"}, nullptr, 1, "", "Ошибка записи номера стенда..."},
    };
    for (const Case& c : cases) {
        std::string name;
        for (const auto& w : c.words)
            name += w + " ";
        SCOPED_TRACE(name);
        if (c.control) {
            ASSERT_EQ(sim.Control(c.control), "ok");
        }
        const ProgramRun run = ctl(c.words);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_NE(run.out.find(c.out), std::string::npos) << run.out;
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    }
    EXPECT_EQ(sim.Control("fault none"), "ok");
    EXPECT_EQ(sim.ReadEprom(146, 11), (std::vector<uint8_t>{0, 0, 0, 0xFF, 0x70, 0x11, 44, 0xFF, 100, 0, 18}));
    EXPECT_EQ(sim.ReadEprom(EpromStandNumber, 1), std::vector<uint8_t>{12});
    EXPECT_EQ(sim.ReadEprom(EpromBoardVersion, 1), std::vector<uint8_t>{1});
}

// The stand keeps saying "under way": the command gives up after the station's two seconds.
TEST_F(TervixctlService, WriteSerialTimesOut) {
    ASSERT_EQ(sim.Control("serial-results 1"), "ok");
    const ProgramRun run = ctl({"write-serial", "18-00001"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("no final result within 2000 ms"), std::string::npos) << run.err;
}

} // namespace
