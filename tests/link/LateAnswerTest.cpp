// Answers carry no tag: a late one must not be taken for the answer to the next request.

#include "link/StandExchange.h"
#include "tests/common/SimulatedStand.h"
#include "tests/link/PtyPair.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

std::array<uint8_t, 32> blockOf(uint8_t seed) {
    std::array<uint8_t, 32> block{};
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<uint8_t>(seed + i * 3);
    return block;
}

TStandStatus statusNumbered(uint16_t serial) {
    TStandStatus s;
    s.state = stTesting;
    s.stage = 2;
    s.serialNumber = serial;
    s.serialYear = 18;
    return s;
}

enum class Command { StatusPoll, FlashBlockWrite };

struct LateCase {
    const char* name;
    Command command;
    // What the stand does with the request after the late answer: answers it, or drops it.
    bool nextAnswered;
};

void PrintTo(const LateCase& c, std::ostream* os) {
    *os << c.name;
}

class LateAnswer : public SimulatedStandTest<>, public ::testing::WithParamInterface<LateCase> {
protected:
    // Long enough that the late answer below lands well inside the quiet time on a busy machine.
    LateAnswer() : SimulatedStandTest(200) {}

    // The stand answers the first request late: after the station gave up on it, but before the line
    // has been quiet for as long as that answer was given.
    void answerNextLate(std::size_t answerLength) {
        const uint32_t given = port.ReadTimeoutMs(static_cast<uint32_t>(answerLength));
        sim.InjectFault(SimFault::Delay, 1, given + given / 2);
    }
};

TEST_P(LateAnswer, IsDiscardedAndTheNextExchangeGetsItsOwn) {
    const LateCase& c = GetParam();
    if (c.command == Command::StatusPoll) {
        sim.QueueStatus(statusNumbered(1));
        answerNextLate(StatusAnswerLength);
        TStandStatus status;
        EXPECT_FALSE(QueryStatus(port, status));

        if (c.nextAnswered)
            sim.QueueStatus(statusNumbered(2));
        else
            sim.InjectFault(SimFault::Drop, 1);
        const bool polled = QueryStatus(port, status);
        EXPECT_EQ(polled, c.nextAnswered);
        if (c.nextAnswered) {
            EXPECT_EQ(status.serialNumber, 2) << "the late answer was taken for the second poll";
        }
        EXPECT_EQ(port.BytesDrained(), StatusAnswerLength) << "the late answer reached the line and was discarded";

        sim.QueueStatus(statusNumbered(3));
        ASSERT_TRUE(QueryStatus(port, status));
        EXPECT_EQ(status.serialNumber, 3);
        return;
    }

    const auto first = blockOf(0x10);
    answerNextLate(FlashWriteAnswerLength);
    EXPECT_FALSE(WriteFlash(port, 0x8000, first));

    if (c.nextAnswered) {
        const auto second = blockOf(0x70);
        EXPECT_TRUE(WriteFlash(port, 0x8020, second)) << "the late echo was taken for the second block's";
        EXPECT_EQ(sim.ReadFlash(0x8020, 32), std::vector<uint8_t>(second.begin(), second.end()));
    } else {
        // The same block again, as a new load would send it: the stand never confirms it this time,
        // and the earlier echo must not do so in its place.
        sim.InjectFault(SimFault::Drop, 1);
        EXPECT_FALSE(WriteFlash(port, 0x8000, first)) << "confirmed by the echo of the earlier write";
    }
    EXPECT_EQ(port.BytesDrained(), FlashWriteAnswerLength);

    const auto third = blockOf(0xA0);
    EXPECT_TRUE(WriteFlash(port, 0x8040, third));
    EXPECT_EQ(sim.ReadFlash(0x8040, 32), std::vector<uint8_t>(third.begin(), third.end()));
}

INSTANTIATE_TEST_SUITE_P(Exchanges, LateAnswer,
                         ::testing::Values(LateCase{"StatusPollAnswered", Command::StatusPoll, true},
                                           LateCase{"StatusPollDropped", Command::StatusPoll, false},
                                           LateCase{"FlashBlockWriteAnswered", Command::FlashBlockWrite, true},
                                           LateCase{"FlashBlockWriteDropped", Command::FlashBlockWrite, false}),
                         [](const auto& param) { return std::string(param.param.name); });

std::vector<uint8_t> statusFrame(uint16_t serial) {
    const auto frame = StatusFrame(statusNumbered(serial));
    return {frame.begin(), frame.end()};
}

// An answer meant for an earlier program comes just after the port is opened; the first request
// goes out once the line is quiet, so the stand's answer to it is the one read.
TEST(LateAnswerAtOpen, IsDiscardedBeforeTheFirstRequest) {
    PtyPair pty;
    std::vector<uint8_t> request;
    COM port;
    // The stale frame must come within the quiet wait after the open (the answer's time-out, 313 ms
    // here): a far end held up by a busy machine still sends it in time.
    ASSERT_TRUE(openStationPort(port, pty.Path(), 300));
    std::thread farEnd([&pty, &request] {
        std::this_thread::sleep_for(30ms);
        pty.Send(statusFrame(1));
        request = pty.Receive(2, 2000);
        // Slower than the stale frame would come without the quiet wait.
        std::this_thread::sleep_for(60ms);
        pty.Send(statusFrame(2));
    });
    TStandStatus status;
    const bool polled = QueryStatus(port, status);
    farEnd.join();
    ASSERT_TRUE(polled);
    EXPECT_EQ(status.serialNumber, 2);
    EXPECT_EQ(request, (std::vector<uint8_t>{0x53, 0xAD}));
    EXPECT_EQ(port.BytesDrained(), StatusAnswerLength);
}

} // namespace

namespace {

// A line that keeps talking never falls quiet: the exchange gives up without sending its request
// rather than wait for as long as the noise lasts.
TEST(LateAnswerAtOpen, LineThatNeverFallsQuietFailsTheExchangeUnsent) {
    PtyPair pty;
    COM port;
    ASSERT_TRUE(openStationPort(port, pty.Path(), 40));
    std::atomic<bool> babbling{true};
    std::thread noise([&pty, &babbling] {
        for (int i = 0; i < 300 && babbling; ++i) {
            pty.Send({0x55});
            std::this_thread::sleep_for(10ms);
        }
    });
    TStandStatus status;
    const bool polled = QueryStatus(port, status);
    babbling = false;
    noise.join();
    EXPECT_FALSE(polled);
    EXPECT_GT(port.BytesDrained(), 0u);
    EXPECT_TRUE(pty.Receive(2, 50).empty()) << "no request goes out on a line that is not quiet";
}

} // namespace

namespace {

// The station closes its port after a failed poll and opens it again at once (a port changed and
// changed back, an adapter back in): the answer to the poll before, however late it comes, is never
// taken for the answer to the first request after the open.
TEST(LateAnswerAcrossOpen, TheFirstRequestAfterAReopenNeverTakesTheEarlierAnswer) {
    StandSim sim;
    ASSERT_TRUE(sim.CreatePty());
    ASSERT_TRUE(sim.Start());
    COM port;
    constexpr uint32_t timeoutMs = 100;
    ASSERT_TRUE(openStationPort(port, sim.SlavePath(), timeoutMs));
    const uint32_t answerMs = port.ReadTimeoutMs(StatusAnswerLength);
    int right = 0;
    for (const double late : {1.2, 1.5, 2.0, 2.5, 3.0, 3.5, 4.0, 4.5, 5.0}) {
        const auto delayMs = static_cast<uint32_t>(late * answerMs);
        SCOPED_TRACE("answer " + std::to_string(delayMs) + " ms late");
        // The late answer says serial 1; every answer after it says serial 2.
        sim.WithModel([](StandModel& m) {
            m.ClearStatusQueue();
            m.idleStatus = statusNumbered(2);
        });
        sim.QueueStatus(statusNumbered(1));
        sim.InjectFault(SimFault::Delay, 1, delayMs);
        TStandStatus status;
        EXPECT_FALSE(QueryStatus(port, status));
        port.Close();
        ASSERT_TRUE(openStationPort(port, sim.SlavePath(), timeoutMs));
        // The station polls again a second later when its first poll after the open fails (a busy
        // machine may hold an answer past its time-out): two polls, each answered with serial 2.
        for (int poll = 0; poll < 2; ++poll) {
            if (QueryStatus(port, status)) {
                EXPECT_EQ(status.serialNumber, 2) << "the answer to the poll before the open was taken";
                ++right;
                break;
            }
        }
    }
    // Refusing every first answer would also take no wrong one.
    EXPECT_GE(right, 5);
    port.Close();
    sim.Stop();
}

// A byte that comes on a quiet line between two exchanges (noise, a stand that restarted) is
// thrown away with the purge before the next request, never read as the start of its answer.
TEST(StrayByte, BetweenExchangesIsPurgedBeforeTheRequest) {
    PtyPair pty;
    COM port;
    ASSERT_TRUE(openStationPort(port, pty.Path(), 100));
    std::vector<uint8_t> requests;
    std::thread farEnd([&pty, &requests] {
        for (const uint16_t serial : {1, 2}) {
            const std::vector<uint8_t> request = pty.Receive(2, 3000);
            requests.insert(requests.end(), request.begin(), request.end());
            pty.Send(statusFrame(serial));
            if (serial == 1) {
                // Once the first answer is taken and its quiet confirmed, the line is quiet.
                std::this_thread::sleep_for(400ms);
                pty.Send({0x55});
            }
        }
    });
    TStandStatus status;
    ASSERT_TRUE(QueryStatus(port, status));
    EXPECT_EQ(status.serialNumber, 1);
    // The stray byte has arrived and waits in the input queue; no quiet is owed, so only the purge
    // stands between it and the next answer.
    std::this_thread::sleep_for(600ms);
    const bool polled = QueryStatus(port, status);
    farEnd.join();
    EXPECT_TRUE(polled) << "the stray byte was read as the start of the answer";
    EXPECT_EQ(status.serialNumber, 2);
    EXPECT_EQ(requests, (std::vector<uint8_t>{0x53, 0xAD, 0x53, 0xAD}));
    EXPECT_EQ(port.BytesDrained(), 0u) << "no quiet was waited for: the purge alone dropped the byte";
}

} // namespace

namespace {

// However short the answer's own time-out, the first request after an open waits for 100 ms of
// quiet: the program that had the port before may have waited longer for its answer than this one
// does. The far end notes when the request comes; a late machine only makes it later.
TEST(LateAnswerAtOpen, TheFirstRequestWaitsTheLeastQuietEvenWithAShortTimeOut) {
    constexpr uint32_t timeoutMs = 10;
    PtyPair pty;
    COM port;
    const auto beforeOpen = std::chrono::steady_clock::now();
    ASSERT_TRUE(openStationPort(port, pty.Path(), timeoutMs));
    ASSERT_LT(port.ReadTimeoutMs(StatusAnswerLength), OpenQuietMs) << "the time-out alone would be long enough";
    std::vector<uint8_t> request;
    std::chrono::steady_clock::time_point requested;
    std::thread farEnd([&] {
        request = pty.Receive(2, 3000);
        requested = std::chrono::steady_clock::now();
        pty.Send(statusFrame(2));
    });
    TStandStatus status;
    const bool polled = QueryStatus(port, status);
    farEnd.join();
    ASSERT_EQ(request, (std::vector<uint8_t>{0x53, 0xAD}));
    const auto quiet = std::chrono::duration_cast<std::chrono::milliseconds>(requested - beforeOpen);
    // The clock behind the wait counts whole milliseconds.
    EXPECT_GE(quiet.count(), OpenQuietMs - 1) << "the request went out " << quiet.count() << " ms after the open";
    EXPECT_TRUE(polled);
    EXPECT_EQ(status.serialNumber, 2);
}

} // namespace
