#include "service/SerialWrite.h"
#include "tests/service/SimStand.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

namespace {

TEST(SerialLampColours, AsTheOperatorKnowsThem) {
    const std::pair<SerialLamp, std::array<int, 3>> cases[] = {
        {SerialLamp::Grey, {128, 128, 128}}, {SerialLamp::Silver, {192, 192, 192}}, {SerialLamp::Yellow, {255, 255, 0}},
        {SerialLamp::Lime, {0, 255, 0}},     {SerialLamp::Red, {255, 0, 0}},
    };
    for (const auto& [lamp, rgb] : cases) {
        const TLampRgb c = LampRgb(lamp);
        EXPECT_EQ((std::array<int, 3>{c.red, c.green, c.blue}), rgb);
    }
}

class SerialWriteSim : public SimStandTest {
protected:
    uint32_t now = 0;
    TickClock clock = [this] { return now; };
    TSerialWriteState write;
};

TEST_F(SerialWriteSim, TheStandTakesTheNumberAndThePollStarts) {
    now = 5000;
    ASSERT_TRUE(StartSerialWrite(port, {345, 18}, write, clock));
    EXPECT_EQ(write.state, SerialWritePending);
    EXPECT_EQ(write.start, 5000u);
    EXPECT_EQ(port.requests.at(0), (std::vector<uint8_t>{0x41, 0x59, 0x01, 0x12, 0x53}));
    const auto written = sim.WithModel([](StandModel& m) { return m.LastSerialWritten(); });
    EXPECT_EQ(written, (TSerialNumber{345, 18}));
}

TEST_F(SerialWriteSim, ARefusedRequestLeavesAPendingWriteAlone) {
    write = {SerialWritePending, 1234};
    sim.InjectFault(SimFault::BadChecksum);
    now = 9999;
    EXPECT_FALSE(StartSerialWrite(port, {1, 18}, write, clock));
    EXPECT_EQ(write.state, SerialWritePending);
    EXPECT_EQ(write.start, 1234u);
    port.Close();
    EXPECT_FALSE(StartSerialWrite(port, {1, 18}, write, clock));
    EXPECT_EQ(write.start, 1234u);
}

// Each row is one poll tick: where the clock stands after the stand took the number, what the
// poll found, the lamp it asks for and the state left behind.
struct PollStep {
    uint32_t elapsed;
    SerialPollOutcome outcome;
    uint8_t result;
    std::optional<SerialLamp> lamp;
    uint8_t state;
};

struct PollCase {
    const char* name;
    const char* results; // the simulator's result codes
    uint32_t start;      // tick count when the stand took the number
    std::vector<PollStep> steps;
};

TEST_F(SerialWriteSim, PollingFollowsTheResultCodes) {
    using O = SerialPollOutcome;
    const PollCase cases[] = {
        {"busy, busy, then the time-out",
         "serial-results 1",
         1000,
         {{1000, O::Result, 1, std::nullopt, 1},
          {2000, O::Result, 1, std::nullopt, 1},
          {2001, O::TimedOut, 0, SerialLamp::Red, 0}}},
        // the tick count wraps between the request and the poll: the difference still counts
        {"time-out across the tick count's wrap",
         "serial-results 1",
         0xFFFFFC00u,
         {{1500, O::Result, 1, std::nullopt, 1}, {2100, O::TimedOut, 0, SerialLamp::Red, 0}}},
        // start + 2000 wraps past 2^32 while the clock has not yet: a deadline compared as
        // now > start + 2000 would give up at once
        {"deadline past the wrap, clock before it",
         "serial-results 1",
         0xFFFFFF00u,
         {{10, O::Result, 1, std::nullopt, 1},
          {255, O::Result, 1, std::nullopt, 1},
          {2000, O::Result, 1, std::nullopt, 1},
          {2001, O::TimedOut, 0, SerialLamp::Red, 0}}},
        {"written",
         "serial-results 1 2",
         1000,
         {{900, O::Result, 1, std::nullopt, 1}, {1900, O::Result, 2, SerialLamp::Lime, 2}}},
        {"failed", "serial-results 3", 1000, {{900, O::Result, 3, SerialLamp::Red, 3}}},
        // a finished write that did not succeed never stays yellow ("still writing")
        {"result 0 ends the polling red", "serial-results 0", 1000, {{900, O::Result, 0, SerialLamp::Red, 0}}},
        {"an unknown code ends it red too", "serial-results 7", 1000, {{900, O::Result, 7, SerialLamp::Red, 7}}},
        {"so does 255", "serial-results 255", 1000, {{900, O::Result, 255, SerialLamp::Red, 255}}},
    };
    for (const PollCase& c : cases) {
        ASSERT_EQ(sim.Control(c.results), "ok");
        now = c.start;
        write = {};
        ASSERT_TRUE(StartSerialWrite(port, {1, 18}, write, clock)) << c.name;
        port.requests.clear();
        for (const PollStep& s : c.steps) {
            now = c.start + s.elapsed;
            const TSerialPoll poll = PollSerialWrite(port, write, clock);
            EXPECT_EQ(poll.outcome, s.outcome) << c.name << " at " << s.elapsed;
            if (s.outcome == O::Result) {
                EXPECT_EQ(poll.result, s.result) << c.name << " at " << s.elapsed;
            }
            EXPECT_EQ(poll.lamp, s.lamp) << c.name << " at " << s.elapsed;
            EXPECT_EQ(write.state, s.state) << c.name << " at " << s.elapsed;
        }
        // the time-out is decided before asking: the last poll of a timed-out write sends nothing
        const bool timedOut = c.steps.back().outcome == O::TimedOut;
        EXPECT_EQ(port.requests.size(), c.steps.size() - (timedOut ? 1 : 0)) << c.name;
    }
}

TEST_F(SerialWriteSim, NoAnswerKeepsPollingAndAClosedChannelEndsIt) {
    ASSERT_TRUE(StartSerialWrite(port, {1, 18}, write, clock));
    sim.InjectFault(SimFault::Drop);
    now = 500;
    TSerialPoll poll = PollSerialWrite(port, write, clock);
    EXPECT_EQ(poll.outcome, SerialPollOutcome::NoAnswer);
    EXPECT_EQ(write.state, SerialWritePending);
    EXPECT_FALSE(poll.lamp.has_value());

    port.Close();
    poll = PollSerialWrite(port, write, clock);
    EXPECT_EQ(poll.outcome, SerialPollOutcome::ChannelClosed);
    EXPECT_EQ(write.state, SerialWriteIdle);
    EXPECT_EQ(poll.lamp, SerialLamp::Red);
}

// The one place where the real clock matters: a stand that never finishes is given up on after
// two seconds.
TEST_F(SerialWriteSim, TheRealClockGivesUpAfterTwoSeconds) {
    ASSERT_EQ(sim.Control("serial-results 1"), "ok");
    const TickClock real = SystemTickMs;
    ASSERT_TRUE(StartSerialWrite(port, {1, 18}, write, real));
    const uint32_t began = SystemTickMs();
    TSerialPoll poll;
    while (write.state == SerialWritePending) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        poll = PollSerialWrite(port, write, real);
    }
    const uint32_t took = SystemTickMs() - began;
    EXPECT_EQ(poll.outcome, SerialPollOutcome::TimedOut);
    EXPECT_GT(took, SerialWriteTimeoutMs);
    EXPECT_LT(took, SerialWriteTimeoutMs + 600);
}

} // namespace
