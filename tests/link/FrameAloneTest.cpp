// An answer is one only when it stands alone on the line: noise whose first bytes pass the 8-bit
// sum, a frame with bytes right behind it, a frame with bits no stand sets are no answers. And every
// status frame that does stand alone is a snapshot the stand sent once, late or not.

#include "link/StandExchange.h"
#include "link/StandMonitor.h"
#include "tests/common/SimulatedStand.h"
#include "tests/common/StationPort.h"
#include "tests/link/PtyPair.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <thread>

namespace {

TStandStatus statusOf(uint16_t serial, uint8_t events) {
    TStandStatus s;
    s.state = stTesting;
    s.stage = 7;
    s.testBits = 0xFF;
    s.testBits2 = tb2Regulator | tb2Supercap;
    s.currentUa = 1520;
    s.serialNumber = serial;
    s.serialYear = 18;
    s.events = events;
    return s;
}

std::vector<uint8_t> frameOf(const TStandStatus& s) {
    const auto f = StatusFrame(s);
    return {f.begin(), f.end()};
}

std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// 32 bytes of noise whose first 13 sum to 0 and leave the unused bits clear: they pass for a status
// frame with evTestPassed as long as the bytes behind them are not looked at.
std::vector<uint8_t> noisePassingTheSum() {
    std::vector<uint8_t> noise = {100, 0x17, 0x99, 0, 0, 7, 0x3C, 0x01, 0x1F, 0xCD, 53, evTestPassed};
    noise.push_back(StandChecksum(noise));
    for (uint8_t b = 0; noise.size() < 32; ++b)
        noise.push_back(static_cast<uint8_t>(0xA5 ^ (b * 29)));
    return noise;
}

TEST(StatusFramesIn, TakesOnlyBurstsOfWholeSoundFrames) {
    const auto good = frameOf(statusOf(1, evTestPassed));
    auto eventBit4 = statusOf(2, evTestPassed | 0x10);
    auto regulatorBit2 = statusOf(3, evProgrammed);
    regulatorBit2.testBits2 |= 0x04;
    auto outsideTables = statusOf(4, evProgramError);
    outsideTables.state = 7;
    outsideTables.stage = 12;
    auto cut = good;
    cut.pop_back();
    const struct {
        const char* name;
        std::vector<uint8_t> burst;
        std::vector<uint16_t> serials;
    } cases[] = {
        {"one frame", good, {1}},
        {"two frames back to back", good + frameOf(statusOf(5, 0)), {1, 5}},
        {"state and stage outside the tables", frameOf(outsideTables), {4}},
        {"three bytes behind", good + std::vector<uint8_t>{1, 2, 3}, {}},
        {"noise passing the sum", noisePassingTheSum(), {}},
        {"an unused event bit", frameOf(eventBit4), {}},
        {"an unused bit of testBits2", frameOf(regulatorBit2), {}},
        {"cut short", cut, {}},
        {"nothing", {}, {}},
    };
    for (const auto& c : cases) {
        std::vector<uint16_t> serials;
        for (const TStandStatus& s : StatusFramesIn(c.burst))
            serials.push_back(s.serialNumber);
        EXPECT_EQ(serials, c.serials) << c.name;
    }
    auto spoilt = good + frameOf(statusOf(6, 0));
    spoilt.back() ^= 1;
    EXPECT_TRUE(StatusFramesIn(spoilt).empty()) << "a burst is taken whole or not at all";
}

class FrameAlone : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(openStationPort(port, pty.Path(), TestAnswerTimeoutMs));
        // The quiet owed after the open is spent on a first good poll: what follows is the line as a
        // running station sees it, with no wait for quiet before the request.
        ScriptedStand stand(pty, 2, frameOf(statusOf(1, 0)));
        TStandStatus status;
        ASSERT_TRUE(QueryStatus(port, status));
    }
    PtyPair pty;
    COM port;
};

TEST_F(FrameAlone, StatusAnswerThatIsNotAloneIsRefusedAndTheNextPollGoesOn) {
    const struct {
        const char* name;
        std::vector<uint8_t> line;
    } cases[] = {
        {"32 noise bytes whose first 13 pass the sum", noisePassingTheSum()},
        {"a sound frame with three bytes behind it",
         frameOf(statusOf(2, evTestPassed)) + std::vector<uint8_t>{7, 7, 7}},
        {"a sound sum with an unused event bit", frameOf(statusOf(3, evTestPassed | 0x80))},
        {"a sound sum with an unused bit of testBits2",
         [] {
             auto s = statusOf(4, evTestPassed);
             s.testBits2 = 0x40;
             return frameOf(s);
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t refused = port.AnswersRefused();
        {
            ScriptedStand stand(pty, 2, c.line);
            TStandStatus status;
            EXPECT_FALSE(QueryStatus(port, status));
        }
        EXPECT_EQ(port.AnswersRefused(), refused + 1);
        // The refused bytes are drained; the next poll is answered and taken.
        ScriptedStand stand(pty, 2, frameOf(statusOf(9, 0)));
        TStandStatus status;
        const TStatusPoll poll = PollStatus(port, status);
        ASSERT_TRUE(poll.answered);
        ASSERT_EQ(poll.frames.size(), 1u) << "nothing of the refused answer was taken";
        EXPECT_EQ(status.serialNumber, 9);
    }
}

TEST_F(FrameAlone, StateAndStageOutsideTheTablesAreAnswers) {
    auto s = statusOf(5, evProgramError);
    s.state = 7;
    s.stage = 12;
    ScriptedStand stand(pty, 2, frameOf(s));
    TStandStatus status;
    ASSERT_TRUE(QueryStatus(port, status));
    EXPECT_EQ(status, DecodeStatus(StatusFrame(s)));
}

// An EPROM block answered behind three noise bytes: the 33 bytes read are the noise and the first 30
// of the answer, and here they happen to sum to 0. The last three bytes of the answer are still
// waiting behind them.
TEST_F(FrameAlone, MemoryBlockWithBytesWaitingBehindItIsRefused) {
    std::vector<uint8_t> block(32);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<uint8_t>(0x30 + i);
    block.push_back(StandChecksum(block));
    const std::vector<uint8_t> answer = block;
    std::vector<uint8_t> shifted = {0x11, 0x22};
    shifted.push_back(static_cast<uint8_t>(0x100 - ((0x11 + 0x22 +
                                                     [&] {
                                                         unsigned sum = 0;
                                                         for (std::size_t i = 0; i < 30; ++i)
                                                             sum += answer[i];
                                                         return sum;
                                                     }()) &
                                                    0xFF)));
    const std::vector<uint8_t> line = shifted + answer;
    ASSERT_TRUE(StandChecksumOk(std::span<const uint8_t>(line.data(), 33))) << "the case needs a passing sum";
    ScriptedStand stand(pty, 3, line);
    std::array<uint8_t, 32> data{};
    data.fill(0xEE);
    EXPECT_FALSE(ReadEprom(port, 0x20, data));
    EXPECT_EQ(data[0], 0xEE) << "the shifted block was copied";
}

// A stand on the pseudo-terminal that serves EPROM reads from its memory (byte = address ^ 0x5A) and
// misbehaves on the first two requests as told.
class EpromStand {
public:
    enum class First { AnswerWhenTheSecondComes };
    explicit EpromStand(const PtyPair& pty) : m_thread([this, &pty] { run(pty); }) {}
    ~EpromStand() {
        m_stop = true;
        m_thread.join();
    }
    static std::vector<uint8_t> blockAt(uint8_t address) {
        std::vector<uint8_t> bytes;
        for (unsigned i = 0; i < 32; ++i)
            bytes.push_back(static_cast<uint8_t>((address + i) ^ 0x5A));
        bytes.push_back(StandChecksum(bytes));
        return bytes;
    }
    std::atomic<int> requests{0};

private:
    void run(const PtyPair& pty) {
        std::vector<uint8_t> late;
        while (!m_stop) {
            const std::vector<uint8_t> request = pty.Receive(3, 50);
            if (request.size() != 3)
                continue;
            const int n = ++requests;
            if (n == 1) {
                // Late: kept until after the station has given up and sent its next request.
                late = blockAt(request[1]);
                continue;
            }
            if (n == 2) {
                // The second request's own answer is lost; the first one's comes now.
                pty.Send(late);
                continue;
            }
            pty.Send(blockAt(request[1]));
        }
    }
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Two faults: the answer to one read comes late, just after the next request, whose own answer is
// lost. The late block has the length and sum of the one asked for; the read after the failure is
// believed only once a second read agrees.
TEST(LateBlock, FillsNoLostReadAfterAFailure) {
    PtyPair pty;
    COM port;
    ASSERT_TRUE(openStationPort(port, pty.Path(), TestAnswerTimeoutMs));
    EpromStand stand(pty);
    std::array<uint8_t, 32> data{};
    EXPECT_FALSE(ReadEprom(port, 0x00, data)) << "the first read's answer is late";
    const bool read = ReadEprom(port, 0x40, data);
    const auto want = EpromStand::blockAt(0x40);
    if (read) {
        EXPECT_TRUE(std::equal(data.begin(), data.end(), want.begin())) << "the block at 0x00 was shown as 0x40";
    }
    // Whatever the second call did, the next read is the stand's own.
    ASSERT_TRUE(ReadEprom(port, 0x60, data));
    const auto next = EpromStand::blockAt(0x60);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), next.begin()));
    EXPECT_GE(stand.requests.load(), 4) << "the read after the failure was confirmed by another";
}

// A stand held up while the station went on polling answers every poll it was sent in one go, after
// the last of them gave up: the burst drained before the next request is whole status frames back
// to back, each a snapshot of its own.
TEST(HeldUpStand, AnswersEveryPollInOneGoAndEachIsTaken) {
    PtyPair pty;
    COM port;
    ASSERT_TRUE(openStationPort(port, pty.Path(), 50));
    constexpr int unanswered = 6;
    std::thread stand([&pty] {
        for (int i = 0; i < unanswered; ++i)
            if (pty.Receive(2, 3000).size() != 2)
                return;
        if (pty.Receive(2, 5000).size() == 2)
            pty.Send(frameOf(statusOf(unanswered + 1, 0)));
    });
    TStandStatus status;
    for (int i = 0; i < unanswered; ++i)
        EXPECT_FALSE(PollStatus(port, status).answered);
    std::vector<uint8_t> all;
    for (uint16_t serial = 1; serial <= unanswered; ++serial)
        all = all + frameOf(statusOf(serial, evTestPassed));
    pty.Send(all);
    for (int i = 0; i < 500 && port.PortStatus().inQueue < all.size(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        port.ClearErrors();
    }
    ASSERT_EQ(port.PortStatus().inQueue, all.size()) << "the answers are waiting before the next poll";
    const TStatusPoll poll = PollStatus(port, status);
    stand.join();
    EXPECT_TRUE(poll.answered);
    std::vector<uint16_t> serials;
    for (const TStandStatus& s : poll.frames)
        serials.push_back(s.serialNumber);
    EXPECT_EQ(serials, (std::vector<uint16_t>{1, 2, 3, 4, 5, 6, 7}));
}

// The status tick against the simulated stand: an answer that comes after its poll gave up is a
// snapshot like any other, recorded once, its board's serial with it.
class LateStatus : public SimulatedStandTest<> {
protected:
    TMonitorTick tick() { return monitor.Tick({status, identified, standNumber, standVersion}); }
    // Events acted on, by serial, over the ticks so far.
    void note(const TMonitorTick& t) {
        for (const TStatusSnapshot& f : t.frames)
            for (const StandEvent e : f.events)
                ++acted[{f.status.serialNumber, e}];
    }
    uint32_t given() const { return port.ReadTimeoutMs(StatusAnswerLength); }

    TStandMonitor monitor{port};
    TStandStatus status;
    bool identified = false;
    uint8_t standNumber = 0;
    uint8_t standVersion = 0;
    std::map<std::pair<uint16_t, StandEvent>, int> acted;
};

TEST_F(LateStatus, AnswerAfterAFailedPollIsRecordedOnce) {
    ASSERT_EQ(tick().outcome, MonitorOutcome::Polled);
    // Late by half its time-out: it comes while the next poll waits for a quiet line.
    sim.QueueStatus(statusOf(101, evTestPassed));
    sim.InjectFault(SimFault::Delay, 1, given() + given() / 2);
    TMonitorTick t = tick();
    note(t);
    EXPECT_EQ(t.outcome, MonitorOutcome::LinkError);
    sim.QueueStatus(statusOf(102, evProgrammed | evFirstProgramming));
    t = tick();
    note(t);
    EXPECT_EQ(t.outcome, MonitorOutcome::Polled);
    EXPECT_EQ(status.serialNumber, 102) << "the window shows the newest";
    note(tick());
    const std::map<std::pair<uint16_t, StandEvent>, int> want = {{{101, StandEvent::TestPassed}, 1},
                                                                 {{102, StandEvent::FirstProgramming}, 1}};
    EXPECT_EQ(acted, want);
}

TEST_F(LateStatus, AnswerLaterThanTheQuietWaitWithTheNextOneBehindItAreBothRecorded) {
    ASSERT_EQ(tick().outcome, MonitorOutcome::Polled);
    // Late beyond the quiet wait: it comes while the next poll reads, and the stand, which answers
    // in order, sends that poll's answer right behind it.
    sim.QueueStatus(statusOf(201, evTestPassed));
    sim.InjectFault(SimFault::Delay, 1, given() * 5 / 2);
    TMonitorTick t = tick();
    note(t);
    EXPECT_EQ(t.outcome, MonitorOutcome::LinkError);
    sim.QueueStatus(statusOf(202, evProgramError));
    for (int i = 0; i < 3; ++i)
        note(tick());
    const std::map<std::pair<uint16_t, StandEvent>, int> want = {{{201, StandEvent::TestPassed}, 1},
                                                                 {{202, StandEvent::ProgramError}, 1}};
    EXPECT_EQ(acted, want);
    EXPECT_EQ(tick().outcome, MonitorOutcome::Polled);
}

} // namespace
