// The stand's side of the status tick against the simulated stand: events, identity, a device that
// goes away and comes back.

#include "link/StandMonitor.h"
#include "tests/common/ScratchDir.h"
#include "tests/common/SimulatedStand.h"

#include <gtest/gtest.h>

namespace {

TEST(StatusEvents, InTheOrderTheStationActsOnThem) {
    using E = StandEvent;
    const struct {
        uint8_t events;
        std::vector<StandEvent> acted;
    } cases[] = {
        {0x00, {}},
        {0x05, {E::FirstProgramming}},
        {0x01, {E::Reprogramming}},
        {0x04, {}}, // the qualifier alone is no event
        {0x02, {E::ProgramError}},
        {0x08, {E::TestPassed}},
        {0x0B, {E::Reprogramming, E::ProgramError, E::TestPassed}},
        {0xF0, {}}, // bits the stand does not use
    };
    for (const auto& c : cases) {
        TStandStatus s;
        s.events = c.events;
        EXPECT_EQ(StatusEvents(s), c.acted) << int{c.events};
    }
}

class MonitorOnStand : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sim.CreatePty());
        sim.WithModel([](StandModel& m) {
            m.Eprom()[EpromStandNumber] = 7;
            return 0;
        });
        ASSERT_TRUE(sim.Start());
        linkStand(sim, link);
        ASSERT_TRUE(openStationPort(port, link, TestAnswerTimeoutMs));
    }
    void TearDown() override {
        port.Close();
        sim.Stop();
    }

    TMonitorTick tick() { return monitor.Tick({status, identified, standNumber, standVersion}); }

    ScratchDir folder;
    const std::string link = folder.file("ttyS0");
    StandSim sim;
    COM port;
    TStandMonitor monitor{port};
    TStandStatus status;
    bool identified = false;
    uint8_t standNumber = 0;
    uint8_t standVersion = 0;
};

TEST_F(MonitorOnStand, IdentifiesOnceThenPolls) {
    TStandStatus answer;
    answer.state = stTesting;
    answer.events = evTestPassed;
    sim.QueueStatus(answer);
    TMonitorTick t = tick();
    EXPECT_EQ(t.outcome, MonitorOutcome::Polled);
    EXPECT_TRUE(t.identified);
    EXPECT_EQ(standNumber, 7);
    EXPECT_EQ(standVersion, 3);
    EXPECT_EQ(t.Events(), std::vector<StandEvent>{StandEvent::TestPassed});
    EXPECT_FALSE(t.portChanged);

    const uint64_t before = sim.AnswersSent();
    t = tick();
    EXPECT_FALSE(t.identified);
    EXPECT_EQ(sim.AnswersSent() - before, 1u) << "once identified, one exchange a tick";

    sim.InjectFault(SimFault::BadChecksum);
    answer.events = evProgramError;
    sim.QueueStatus(answer);
    t = tick();
    EXPECT_EQ(t.outcome, MonitorOutcome::LinkError);
    EXPECT_TRUE(t.frames.empty()) << "no event from a refused answer";
    EXPECT_EQ(tick().outcome, MonitorOutcome::Polled) << "back on the first good answer";
}

// The stand's device goes away and comes back under the same name: the port is closed, tried again
// on every tick, and once it opens the stand is identified anew and polled, with no one's help.
TEST_F(MonitorOnStand, PortComesBackByItself) {
    ASSERT_EQ(tick().outcome, MonitorOutcome::Polled);
    unplugStand(sim);

    TMonitorTick t = tick();
    EXPECT_EQ(t.outcome, MonitorOutcome::LinkError);
    EXPECT_TRUE(t.portChanged);
    EXPECT_FALSE(port.IsOpen());
    EXPECT_TRUE(monitor.WaitingForDevice());
    for (int i = 0; i < 3; ++i) {
        t = tick();
        EXPECT_EQ(t.outcome, MonitorOutcome::LinkError);
        EXPECT_FALSE(t.portChanged);
        EXPECT_FALSE(port.IsOpen());
    }

    // Another stand number on the device that comes back: the identity is read again.
    sim.WithModel([](StandModel& m) {
        m.Eprom()[EpromStandNumber] = 9;
        return 0;
    });
    ASSERT_TRUE(plugStandBack(sim, link));
    t = tick();
    EXPECT_TRUE(t.portChanged);
    EXPECT_TRUE(port.IsOpen());
    EXPECT_TRUE(t.identified);
    EXPECT_EQ(standNumber, 9);
    EXPECT_EQ(t.outcome, MonitorOutcome::Polled);
    EXPECT_FALSE(monitor.WaitingForDevice());
}

// A port the operator chose that does not open is shown as such, not retried.
TEST_F(MonitorOnStand, ChosenPortThatDoesNotOpenIsNotRetried) {
    port.Close();
    monitor.PortChosen();
    ASSERT_FALSE(openStationPort(port, folder.file("ttyS1"), TestAnswerTimeoutMs));
    EXPECT_EQ(tick().outcome, MonitorOutcome::Unavailable);
    std::filesystem::create_symlink(sim.SlavePath(), folder.file("ttyS1"));
    const TMonitorTick t = tick();
    EXPECT_FALSE(t.portChanged);
    EXPECT_FALSE(port.IsOpen());
}

} // namespace
