// Answers carry no tag: a late one must not be taken for the answer to the next request.

#include "PtyPair.h"
#include "SimulatedStand.h"
#include "StandExchange.h"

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
    ASSERT_TRUE(openStationPort(port, pty.Path(), 100));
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
