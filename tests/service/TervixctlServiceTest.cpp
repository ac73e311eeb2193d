// The tervixctl service commands as a shell runs them, against the simulated stand.

#include "standsim/StandSim.h"
#include "tests/common/RunProgram.h"
#include "tests/common/StationPort.h"
#include "tests/common/TervixctlProgram.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace {

// Takes the words by value because the program's path is inserted in front of them. A failed start
// is reported with EXPECT, so the caller still gets the run back and its own checks follow.
ProgramRun tervixctl(std::vector<std::string> words) {
    words.insert(words.begin(), TervixctlProgram());
    ProgramRun run = runProgram(words);
    EXPECT_TRUE(run.started);
    return run;
}

// Gives each test its own simulated stand on a pseudo-terminal. Within one test the stand keeps
// its memory and control settings between runs, though every ctl call starts a new process.
class TervixctlService : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sim.CreatePty());
        ASSERT_TRUE(sim.Start());
    }
    void TearDown() override { sim.Stop(); }

    // Appends the port and the answer time-out after the command's own words, so the tables list
    // only what is being tested.
    ProgramRun ctl(std::vector<std::string> words) {
        words.push_back("--port");
        words.push_back(sim.SlavePath());
        words.push_back("--timeout");
        words.push_back(std::to_string(TestAnswerTimeoutMs));
        return tervixctl(words);
    }

    StandSim sim;
};

// The rows are one session, not separate cases: each run finds what the earlier ones left in the
// stand. Moving or removing a row can change the result of those after it and the final EPROM
// checks.
TEST_F(TervixctlService, Commands) {
    struct Case {
        std::vector<std::string> words;
        // A setting stays in force for later rows: set-flash puts 171, or 0xAB, at address 0 in a
        // row that itself is refused, and the read of address 0 two rows later finds it. The
        // silent fault near the end also serves the two rows after it.
        const char* control; // sent to the stand first, when set
        // In the rows below, 0 is success, 1 a failure at the stand, 2 a text that cannot be read
        // as a number and 5 a value outside what is allowed.
        int exitCode;
        std::string out; // expected to be contained
        std::string err; // expected to be contained
    };
    // 65504 is 0xFFE0, so one 32-byte block ends exactly at 0xFFFF and a second would pass it.
    // Serials compare by year before number: with 19-00005 current, a last serial of 18-65535 is
    // already behind it, although its number is larger.
    const Case cases[] = {
        {{"eprom"}, nullptr, 0, "10: 01 FF FF", ""},
        {{"flash-read", "65504", "2"}, "set-flash 0 171", 5, "", "reach past 0xFFFF"},
        {{"flash-read", "65504"}, nullptr, 0, "FFF0: FF FF", ""},
        {{"flash-read", "0"}, nullptr, 0, "0000: AB FF", ""},
        {{"flash-read", "0x8000"}, nullptr, 0, "8000: FF", ""},
        {{"flash-read", "0x8000x"}, nullptr, 2, "", "not a decimal or 0x hexadecimal number"},
        {{"flash-read", "0x20"}, nullptr, 0, "0020: FF", ""},
        {{"flash-read", "0xFFE0"}, nullptr, 0, "FFF0: FF", ""},
        {{"flash-read", "0x"}, nullptr, 2, "", "ADDR '0x' is not a decimal or 0x hexadecimal number"},
        {{"flash-read", "20h"}, nullptr, 2, "", "not a decimal or 0x hexadecimal number"},
        {{"flash-read", "65536"}, nullptr, 5, "", "1 block(s) from 65536 reach past 0xFFFF"},
        {{"flash-read", "-5"}, nullptr, 5, "", "1 block(s) from -5 reach past 0xFFFF"},
        {{"flash-read", "99999999999999999999"}, nullptr, 5, "", "reach past 0xFFFF"},
        {{"serials"}, nullptr, 0, "current: 18-00001\nlast:    18-00100\ncount:   100", ""},
        {{"serials", "--current", "19-00005", "--last", "19-00100", "--count", "70000"},
         nullptr,
         0,
         "current: 19-00005\nlast:    19-00100\ncount:   70000\n",
         ""},
        {{"serials", "--count", "16777215"}, nullptr, 0, "count:   16777215\n", ""},
        {{"serials", "--zero-count"}, nullptr, 0, "count:   0\n", ""},
        // the stand would hand out serials beyond its last one
        {{"serials", "--current", "19-00101"},
         nullptr,
         5,
         "",
         "the current serial 19-00101 is past the last 19-00100; nothing was written"},
        {{"serials", "--last", "18-65535"}, nullptr, 5, "", "past the last 18-65535"},
        {{"stand-number", "12"}, nullptr, 0, "Номера стенда записан...", ""},
        {{"stand-number", "twelve"}, nullptr, 2, "", "not a decimal number"},
        {{"board-version", "2"}, nullptr, 0, "Версия платы счётчика газа записана... (2)", ""},
        {{"board-version"}, nullptr, 0, "board version: 2", ""},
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
    // What the accepted rows left: count 0 from --zero-count, current 19-00005 and last 19-00100.
    // The refused changes to 19-00101 and 18-65535 have left no trace, and bytes 149 and 153 keep
    // their 0xFF.
    EXPECT_EQ(sim.ReadEprom(146, 11), (std::vector<uint8_t>{0, 0, 0, 0xFF, 5, 0, 19, 0xFF, 100, 0, 19}));
    EXPECT_EQ(sim.ReadEprom(EpromStandNumber, 1), std::vector<uint8_t>{12});
    EXPECT_EQ(sim.ReadEprom(EpromBoardVersion, 1), std::vector<uint8_t>{2});
}

// A stand that falls silent in the middle of a range write: nothing is sent after the first write it
// does not confirm, and the station's words name what was not written.
TEST_F(TervixctlService, SerialsStopAtTheFirstUnconfirmedWrite) {
    const std::vector<uint8_t> before = sim.ReadEprom(146, 11);
    ASSERT_EQ(before, (std::vector<uint8_t>{100, 0, 0, 0xFF, 1, 0, 18, 0xFF, 100, 0, 18}));
    // The read and the write at 150 are answered; the write at 151 and all after it are not.
    ASSERT_EQ(sim.Control("fault silent 0 700 after=2"), "ok");
    // Both serials differ from the stored ones, so six writes would be due from 150 on. The count
    // is not given and does not appear in the report.
    const ProgramRun run = ctl({"serials", "--current", "19-00005", "--last", "19-00200"});
    EXPECT_EQ(sim.Control("fault none"), "ok");
    EXPECT_EQ(run.exitCode, 1) << run.err;
    // rfind with position 0 finds the text only at the very start, so nothing may come before the
    // station's words.
    EXPECT_EQ(run.err.rfind("Не удалось записать в EPROM...\nНе записано: начальный серийный номер 19-00005 "
                            "(подтверждено байт: 1 из 3); последний серийный номер 19-00200.\n",
                            0),
              0u)
        << run.err;
    EXPECT_NE(run.err.find("the stand confirmed 1 byte(s), then not the next; nothing more was sent"),
              std::string::npos)
        << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
    // The silent stand still took the write it did not answer (151), and no other came.
    EXPECT_EQ(sim.ReadEprom(146, 11), (std::vector<uint8_t>{100, 0, 0, 0xFF, 5, 0, 18, 0xFF, 100, 0, 18}));
}

// A value the stand cannot hold, or options that exclude each other, are refused before anything
// is sent: one line on stderr naming what is allowed, exit code 5, and the stand asked nothing.
TEST_F(TervixctlService, RefusesValuesOutOfRangeBeforeSendingAnything) {
    struct Case {
        std::vector<std::string> words;
        std::string err;
    };
    // The limits mostly follow the widths: 65536 is one past 16 bits, 256 one past a byte and
    // 16777216 one past 24 bits. The stand number is narrower than its byte, so 255 is refused
    // too. Exclusive options are named in the order typed, and a repeated --count conflicts even
    // with itself.
    const Case cases[] = {
        {{"write-serial", "18-99999"}, "number '99999' is out of range: allowed 0 to 65535"},
        {{"write-serial", "99-65536"}, "number '65536' is out of range: allowed 0 to 65535"},
        {{"write-serial", "300-00001"}, "year '300' is out of range: allowed 0 to 255"},
        {{"write-serial", "18-4294967297"}, "allowed 0 to 65535"}, // 2^32 + 1
        {{"serials", "--current", "18-99999"}, "--current number '99999' is out of range: allowed 0 to 65535"},
        {{"serials", "--last", "256-00001"}, "--last year '256' is out of range: allowed 0 to 255"},
        {{"serials", "--current", "18-00001", "--last", "18-70000"}, "--last number '70000'"},
        {{"serials", "--count", "16777216"}, "--count '16777216' is out of range: allowed 0 to 16777215"},
        {{"serials", "--count", "99999999999"}, "allowed 0 to 16777215"},
        {{"serials", "--count", "5", "--zero-count"}, "--count and --zero-count exclude each other"},
        {{"serials", "--zero-count", "--count", "5"}, "--zero-count and --count exclude each other"},
        {{"serials", "--count", "5", "--count", "6"}, "--count and --count exclude each other"},
        {{"stand-number", "255"}, "stand number '255' is out of range: allowed 1 to 254"},
        {{"stand-number", "0"}, "allowed 1 to 254"},
        {{"board-version", "0"}, "board version '0' is out of range: allowed 1 to 255"},
        {{"board-version", "256"}, "allowed 1 to 255"},
        {{"board-version", "300"}, "allowed 1 to 255"},
    };
    // With these codes a write-serial that did get through would end as written, so a refusal
    // cannot be mistaken for a failure at the stand.
    ASSERT_EQ(sim.Control("serial-results 1 2"), "ok");
    const std::vector<uint8_t> eprom = sim.ReadEprom(0, 256);
    for (const Case& c : cases) {
        std::string name;
        for (const auto& w : c.words)
            name += w + " ";
        SCOPED_TRACE(name);
        // Both counters run on over the rows, so each row compares with its own starting values.
        // The second one also catches a frame that the stand turned down.
        const uint64_t answered = sim.AnswersSent();
        const uint64_t refusedFrames = sim.FramesRefused();
        const ProgramRun run = ctl(c.words);
        EXPECT_EQ(run.exitCode, 5) << run.err;
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("nothing was sent"), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(sim.AnswersSent(), answered) << "the stand was asked something";
        EXPECT_EQ(sim.FramesRefused(), refusedFrames);
    }
    EXPECT_EQ(sim.ReadEprom(0, 256), eprom);
    // The model holds an empty optional until a serial is taken, so no write-serial row reached
    // it.
    EXPECT_FALSE(sim.WithModel([](StandModel& m) { return m.LastSerialWritten(); }).has_value());
}

// The stand keeps saying "under way": the command gives up after the station's two seconds.
TEST_F(TervixctlService, WriteSerialTimesOut) {
    // A single result code is repeated for every poll, and 1 means still under way, so no poll
    // ever brings a final result.
    ASSERT_EQ(sim.Control("serial-results 1"), "ok");
    const ProgramRun run = ctl({"write-serial", "18-00001"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("no final result within 2000 ms"), std::string::npos) << run.err;
}

} // namespace
