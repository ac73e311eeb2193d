/*
 * Checks the simulated stand by using it as the station does and comparing what arrives with what
 * was arranged. The fixture tests send requests through the exchange functions on `port`, while
 * control lines and direct model access on `sim` queue answers, set memory, inject faults or start
 * board cycles. Both ends reach the same model, so a value set on one side can be checked on the
 * other. What a test arranges has to come before the query meant to see it. The last tests do
 * without the fixture: one restarts from a state file, one asks the model directly.
 */
#include "standsim/StandSim.h"
#include "link/StandExchange.h"
#include "link/StandMemory.h"
#include "tests/common/SimulatedStand.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

namespace {

class Sim : public SimulatedStandTest<> {};

TEST_F(Sim, StatusAnswersAreExactlyWhatWasQueued) {
    TStandStatus s;
    s.state = 100;
    s.currentUa = 1520;
    s.currentMa = 0;
    s.stage = 4;
    s.testBits = 0x0F;
    s.testBits2 = 0x01;
    s.serialNumber = 123;
    s.serialYear = 18;
    s.events = evTestPassed;
    sim.QueueStatus(s);
    // This goes into the queue behind the status above, so the first query must still get the
    // first one. The events value 0x05 is the bits 0x01 and 0x04, which is why two events are
    // expected from it.
    EXPECT_EQ(sim.Control("status state=0 ma=12 events=0x05"), "ok");
    TStandStatus got;
    ASSERT_TRUE(QueryStatus(port, got));
    // `s` was never given a checksum, so it takes the one received; the comparison then judges the
    // other fields.
    s.checksum = got.checksum;
    EXPECT_EQ(got, s);
    ASSERT_TRUE(QueryStatus(port, got));
    EXPECT_EQ(got.state, 0);
    EXPECT_EQ(got.currentMa, 12);
    EXPECT_TRUE(got.Has(evProgrammed) && got.Has(evFirstProgramming));
    // Nothing queued and no cycles: idle, without events.
    ASSERT_TRUE(QueryStatus(port, got));
    EXPECT_EQ(got.state, stIdle);
    EXPECT_EQ(got.events, 0);
}

TEST_F(Sim, IdentRestartAndMemories) {
    // Cell 16 is where the ident answer takes its stand number from: the 5 stored here comes back
    // as `standNumber`.
    EXPECT_EQ(sim.Control("set-eprom 16 5"), "ok");
    EXPECT_EQ(sim.Control("ident 3"), "ok");
    TStandIdent ident;
    ASSERT_TRUE(QueryIdent(port, ident));
    EXPECT_EQ(ident.standNumber, 5);
    EXPECT_EQ(ident.softwareVersion, 3);

    ASSERT_TRUE(RestartStand(port));
    EXPECT_EQ(sim.WithModel([](StandModel& m) { return m.Restarts(); }), 1u);

    for (uint8_t i = 0; i < 4; ++i)
        ASSERT_TRUE(WriteEprom(port, static_cast<uint8_t>(EpromSerialCount + i), static_cast<uint8_t>(0x70 + i)));
    // One read brings 32 bytes from the given address, so the four cells written one by one come
    // back together at the front of the block.
    std::array<uint8_t, 32> block{};
    ASSERT_TRUE(ReadEprom(port, EpromSerialCount, block));
    EXPECT_EQ(block[0], 0x70);
    EXPECT_EQ(block[3], 0x73);
    EXPECT_EQ(sim.ReadEprom(EpromSerialCount, 2), (std::vector<uint8_t>{0x70, 0x71}));
    // The control line takes its address in decimal and prints the bytes in hex; 146 is the same
    // cell as `EpromSerialCount`.
    EXPECT_EQ(sim.Control("eprom 146 3"), "70 71 72");

    std::array<uint8_t, 32> image{};
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<uint8_t>(0xA0 + i);
    // The image base is 0x8000, so 0x8000 + 0x7FE0 = 0xFFE0, and the 32 bytes fill the flash up to
    // its last address, 0xFFFF.
    ASSERT_TRUE(WriteFlash(port, static_cast<uint16_t>(FlashImageBase + 0x7FE0), image));
    ASSERT_TRUE(ReadFlash(port, 0xFFE0, block));
    EXPECT_EQ(block, image);
    EXPECT_EQ(sim.ReadFlash(0xFFE0, 2), (std::vector<uint8_t>{0xA0, 0xA1}));
    // Address 0 was not written, and unwritten flash reads as 0xFF.
    ASSERT_TRUE(ReadFlash(port, 0x0000, block));
    EXPECT_EQ(block[0], 0xFF);
}

TEST_F(Sim, SerialWriteThenResultsThenBoardInfo) {
    TBoardInfo info;
    BoardInfoOutcome outcome = BoardInfoOutcome::Valid;
    // Before a serial number is written the board has no information to give. `outcome` starts as
    // Valid, so the check shows that the refused query did set it.
    EXPECT_FALSE(QueryBoardInfo(port, info, outcome));
    EXPECT_EQ(outcome, BoardInfoOutcome::NotInModeSelection);

    // A write is not finished at once: the first result query finds it busy, the second done, and
    // asking again does not change that.
    ASSERT_TRUE(WriteSerial(port, {345, 18}));
    uint8_t result = 0;
    ASSERT_TRUE(QuerySerialResult(port, result));
    EXPECT_EQ(result, serialWriteBusy);
    ASSERT_TRUE(QuerySerialResult(port, result));
    EXPECT_EQ(result, serialWriteDone);
    ASSERT_TRUE(QuerySerialResult(port, result));
    EXPECT_EQ(result, serialWriteDone);

    ASSERT_TRUE(QueryBoardInfo(port, info, outcome));
    EXPECT_EQ(SerialToText(info.Serial()), "18-00345");
    EXPECT_EQ(info.standNumber, 1);

    // The two numbers script the next write's results, one a query. The first is read and passed
    // over; the second must be the failure.
    EXPECT_EQ(sim.Control("serial-results 1 3"), "ok");
    ASSERT_TRUE(WriteSerial(port, {346, 18}));
    ASSERT_TRUE(QuerySerialResult(port, result));
    ASSERT_TRUE(QuerySerialResult(port, result));
    EXPECT_EQ(result, serialWriteFailed);

    EXPECT_EQ(sim.Control("board invalid 18-00001 4"), "ok");
    EXPECT_FALSE(QueryBoardInfo(port, info, outcome));
    EXPECT_EQ(outcome, BoardInfoOutcome::NoValidRecord);
}

TEST_F(Sim, NeverAnswersAFrameWithAWrongChecksum) {
    const uint8_t wrong[] = {cmdIdent, 0xB3};
    ASSERT_TRUE(port.Write(wrong, 2));
    uint8_t answer[3];
    EXPECT_FALSE(port.Read(answer, 3));
    // The refusal shows as silence on the wire and in the simulator's own count. The ident query
    // afterwards proves that the bad frame left nothing behind to spoil the next one.
    EXPECT_EQ(port.BytesRead(), 0u);
    EXPECT_EQ(sim.FramesRefused(), 1u);
    TStandIdent ident;
    EXPECT_TRUE(QueryIdent(port, ident));
}

TEST_F(Sim, AbandonsAHalfRequest) {
    const uint8_t half[] = {cmdEpromRead};
    ASSERT_TRUE(port.Write(half, 1));
    // The pause must outlast the stand's wait for the rest of a request. Without it the ident
    // request's bytes would be taken as the missing part of the half one.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    TStandIdent ident;
    EXPECT_TRUE(QueryIdent(port, ident));
}

TEST_F(Sim, FaultsBreakTheNextAnswers) {
    // The delayed answer comes at twice the time-out, after the exchange has given up on it.
    const uint32_t lateMs = 2 * TestAnswerTimeoutMs;
    // `bytesRead` is what the port took in before the query failed. A whole status answer is 13
    // bytes, so the short one gives 12, and a lost or late one 0. The cases with 13 must be
    // refused for their content or surroundings, not for their length.
    const struct {
        std::string line;
        uint32_t bytesRead;
    } cases[] = {{"fault drop", 0},       {"fault checksum", 13},
                 {"fault short", 12},     {"fault delay 1 " + std::to_string(lateMs), 0},
                 {"fault garbage 1", 13}, {"fault shifted 1", 13},
                 {"fault trailing 1", 13}};
    for (const auto& c : cases) {
        ASSERT_EQ(sim.Control(c.line), "ok");
        TStandStatus status;
        EXPECT_FALSE(QueryStatus(port, status)) << c.line;
        EXPECT_EQ(port.BytesRead(), c.bytesRead) << c.line;
        // Without this wait the late answer could arrive during the next query and be taken for
        // its answer.
        if (c.line.find("delay") != std::string::npos)
            std::this_thread::sleep_for(std::chrono::milliseconds(lateMs)); // the late answer, purged next time
        EXPECT_TRUE(QueryStatus(port, status)) << c.line;
    }
    // Silence lasts until it is lifted, while a drop with a count wears off by itself: after two
    // lost answers the third query succeeds.
    ASSERT_EQ(sim.Control("fault silent"), "ok");
    TStandIdent ident;
    EXPECT_FALSE(QueryIdent(port, ident));
    EXPECT_FALSE(QueryIdent(port, ident));
    ASSERT_EQ(sim.Control("fault none"), "ok");
    EXPECT_TRUE(QueryIdent(port, ident));
    ASSERT_EQ(sim.Control("fault drop 2"), "ok");
    EXPECT_FALSE(QueryIdent(port, ident));
    EXPECT_FALSE(QueryIdent(port, ident));
    EXPECT_TRUE(QueryIdent(port, ident));
    // A fault can wait for answers to go out first.
    ASSERT_EQ(sim.Control("fault drop 1 700 after=2"), "ok");
    EXPECT_TRUE(QueryIdent(port, ident));
    EXPECT_TRUE(QueryIdent(port, ident));
    EXPECT_FALSE(QueryIdent(port, ident));
    EXPECT_TRUE(QueryIdent(port, ident));
    // `rfind` with position 0 looks at the start of the text alone, so this asks whether the reply
    // begins with "error".
    EXPECT_NE(sim.Control("fault drop 1 700 after=x").rfind("error", 0), std::string::npos);
}

TEST_F(Sim, BoardCyclesPlayProgrammingAndTests) {
    sim.WithModel([](StandModel& m) {
        m.SetCycles(true, 1);
        m.Eprom()[EpromFirmwareLength] = 100; // some firmware is loaded
        return 0;
    });
    std::vector<TSerialNumber> passed;
    std::set<uint8_t> states;
    int programmed = 0;
    int first = 0;
    int errors = 0;
    uint8_t maxStage = 0;
    // The loop is bounded by polls and not by time. What is seen on the way is gathered and judged
    // after it, as no single poll can show a whole cycle.
    for (int poll = 0; poll < 400; ++poll) {
        TStandStatus s;
        ASSERT_TRUE(QueryStatus(port, s));
        states.insert(s.state);
        if (s.state == stTesting)
            maxStage = std::max(maxStage, s.stage);
        programmed += s.Has(evProgrammed);
        first += s.Has(evFirstProgramming);
        if (s.Has(evProgramError)) {
            ++errors;
            EXPECT_NE(s.state, stProgrammed);
        }
        // A passed board has all ten test bits set, eight in 0xFF and two in 0x03, matching the
        // highest stage of 10 expected below.
        if (s.Has(evTestPassed)) {
            passed.push_back(s.Serial());
            EXPECT_EQ(s.testBits, 0xFF);
            EXPECT_EQ(s.testBits2, 0x03);
            EXPECT_GT(s.currentUa, 0);
        }
        if (s.state == stProgramming) {
            EXPECT_GT(s.currentMa, 0);
        }
    }
    EXPECT_TRUE(states.count(stIdle) && states.count(stProgramming) && states.count(stProgrammed) &&
                states.count(stTesting));
    EXPECT_EQ(maxStage, 10);
    // More programmings than first programmings means that at least one board was programmed
    // again.
    EXPECT_GT(programmed, first);
    EXPECT_GT(first, 0);
    EXPECT_GT(errors, 0);
    // With fewer than three boards the check of consecutive numbers would prove little. The
    // numbers run 1, 2, 3 without a gap, so the programming errors in between used none up.
    ASSERT_GE(passed.size(), 3u);
    for (std::size_t i = 0; i < passed.size(); ++i)
        EXPECT_EQ(passed[i], (TSerialNumber{static_cast<uint16_t>(1 + i), 18}));
    // The range moved on and the count went down by as many.
    const auto serials = sim.ReadEprom(EpromSerialCount, 11);
    // Byte 0 is the low byte of the count and byte 4 that of the next number. After 5 passed
    // boards they hold 95 and 6; starting from 100 and 1, neither outgrows its byte.
    EXPECT_EQ(serials[0], 100 - passed.size());
    EXPECT_EQ(serials[4], 1 + passed.size());
}

TEST_F(Sim, RunsOutOfSerialNumbers) {
    // The values fill cells 144 to 148, so the zeros cover the count at 146.
    EXPECT_EQ(sim.Control("set-eprom 144 100 0 0 0 0"), "ok"); // firmware, count 0
    EXPECT_EQ(sim.Control("cycles on 3"), "ok");
    bool ranOut = false;
    for (int poll = 0; poll < 200 && !ranOut; ++poll) {
        TStandStatus s;
        ASSERT_TRUE(QueryStatus(port, s));
        EXPECT_FALSE(s.Has(evTestPassed));
        ranOut = s.state == 3;
    }
    EXPECT_TRUE(ranOut);
}

TEST_F(Sim, PacedAnswersTakeTheirWireTime) {
    sim.SetPace(115200);
    std::array<uint8_t, 32> block{};
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(WriteFlash(port, 0x8000, block));
    // 69 bytes are 690 bits, or 5989 µs once the division has rounded down. There is no upper
    // limit, since a busy machine may take longer.
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // 36 + 33 bytes of 10 bits at 115200 baud.
    EXPECT_GE(elapsed, std::chrono::microseconds(69 * 10'000'000 / 115200));
}

TEST_F(Sim, ControlLinesRefuseNonsense) {
    for (const char* line : {"status state=x", "status colour=1", "fault fire", "eprom", "pace fast", "board maybe",
                             "frobnicate", "set-eprom 1 256"})
        EXPECT_EQ(sim.Control(line).rfind("error", 0), 0u) << line;
    // `repeat=2` queues the same status twice. A count of exactly two also shows that the refused
    // status lines above queued nothing.
    EXPECT_EQ(sim.Control("status serial=18-00042 repeat=2"), "ok");
    EXPECT_NE(sim.Control("stats").find("queued=2"), std::string::npos);
}

TEST(SimState, FirmwareSurvivesARestart) {
    // The process number keeps test runs at the same time from sharing a state file.
    const auto file = std::filesystem::temp_directory_path() / ("standsim-state-" + std::to_string(::getpid()));
    std::array<uint8_t, 32> image{};
    image.fill(0x5C);
    {
        // The inner block ends the simulator before the file is loaded below. `port` is declared
        // after `sim`, so it is destroyed first.
        StandSim sim;
        sim.SetStateFile(file.string());
        ASSERT_TRUE(sim.CreatePty());
        ASSERT_TRUE(sim.Start());
        COM port;
        port.baudIndex = StationBaudIndex;
        ASSERT_TRUE(port.OpenDevice(sim.SlavePath()));
        ASSERT_TRUE(WriteFlash(port, 0x8000, image));
        ASSERT_TRUE(WriteEprom(port, EpromFirmwareLength, 32));
    }
    StandModel model;
    ASSERT_TRUE(model.LoadState(file.string()));
    std::filesystem::remove(file);
    EXPECT_EQ(model.FlashBytes(0x8000, 32), std::vector<uint8_t>(image.begin(), image.end()));
    EXPECT_EQ(model.Eprom()[EpromFirmwareLength], 32);
}

TEST(SimModel, AnswersCarryTheirLengthsAndChecksums) {
    StandModel model;
    const std::array<uint8_t, 32> block{};
    // Two of the reads start near the end of memory: 0xF0 + 32 passes 0xFF, and 0xFFF0 + 32 passes
    // 0xFFFF. Their answers must have the full length all the same.
    const TStandRequest requests[] = {BuildRequest(cmdStatus),    BuildRequest(cmdIdent),
                                      BuildRequest(cmdRestart),   WriteSerialRequest({1, 18}),
                                      BuildRequest(cmdBoardInfo), BuildRequest(cmdSerialResult),
                                      EpromReadRequest(0xF0),     EpromWriteRequest(1, 2),
                                      FlashReadRequest(0xFFF0),   FlashWriteRequest(0x8000, block)};
    for (const auto& r : requests) {
        const auto answer = model.Answer(r.Frame());
        EXPECT_EQ(answer.size(), AnswerLength(r.bytes[0])) << char(r.bytes[0]);
        EXPECT_TRUE(StandChecksumOk(answer)) << char(r.bytes[0]);
    }
    const uint8_t unknown[] = {'Z', 0xA6};
    EXPECT_TRUE(model.Answer(unknown).empty());
}

} // namespace

// A climbing current: every passed board after the first tests the step higher than the one before,
// over the wire as the station reads it; off, the usual spread comes back. Wrong steps are refused.
TEST_F(Sim, ClimbMakesEachPassedBoardsCurrentHigher) {
    // Zero, 1001, a word and a second number are all refused with the usage text, as is no step at
    // all.
    for (const char* wrong : {"climb", "climb 0", "climb 1001", "climb up", "climb 5 6"})
        EXPECT_EQ(sim.Control(wrong).rfind("error usage: climb", 0), 0u) << wrong;
    EXPECT_EQ(sim.Control("set-eprom 144 100"), "ok"); // some firmware is loaded
    EXPECT_EQ(sim.Control("climb 12"), "ok");
    EXPECT_EQ(sim.Control("cycles on 5"), "ok");
    std::vector<int> currents;
    // The poll limit keeps a stand that passes no boards from hanging the test; the size check
    // after the loop then reports the shortage.
    for (int poll = 0; poll < 2000 && currents.size() < 8; ++poll) {
        TStandStatus s;
        ASSERT_TRUE(QueryStatus(port, s));
        if (s.Has(evTestPassed))
            currents.push_back(s.currentUa);
    }
    ASSERT_EQ(currents.size(), 8u);
    // The step must be exact, not merely upward: from a first board at 1500 the eighth would be at
    // 1500 + 7 * 12 = 1584.
    for (size_t i = 1; i < currents.size(); ++i)
        EXPECT_EQ(currents[i], currents[i - 1] + 12) << i;

    EXPECT_EQ(sim.Control("climb off"), "ok");
    std::vector<int> spread;
    for (int poll = 0; poll < 4000 && spread.size() < 12; ++poll) {
        TStandStatus s;
        ASSERT_TRUE(QueryStatus(port, s));
        if (s.Has(evTestPassed))
            spread.push_back(s.currentUa);
    }
    ASSERT_EQ(spread.size(), 12u);
    // The spread of 1400 to 1649 µA again, no longer a board after board climb.
    EXPECT_TRUE(std::all_of(spread.begin(), spread.end(), [](int ua) { return ua >= 1400 && ua < 1650; }));
    // Two neighbours may differ by 12 by chance, so the climb counts as still on only if all
    // eleven pairs do.
    bool climbing = true;
    for (size_t i = 1; i < spread.size(); ++i)
        climbing = climbing && spread[i] == spread[i - 1] + 12;
    EXPECT_FALSE(climbing);
}
