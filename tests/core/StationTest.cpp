// The station's side of its stand, without a window, against the simulated stand: what its frames
// become, who the stand is, and the serial-number write.

#include "core/Station.h"
#include "tests/common/ScratchDir.h"
#include "tests/common/SimulatedStand.h"
#include "tests/core/StationActs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace station_test;

class StationOnStand : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sim.CreatePty());
        sim.WithModel([](StandModel& m) {
            m.Eprom()[EpromStandNumber] = 7;
            m.softwareVersion = 3;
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

    static TStandStatus answer(uint8_t state, uint8_t events = 0, uint16_t serial = 123) {
        TStandStatus s;
        s.state = state;
        s.events = events;
        s.serialNumber = serial;
        s.serialYear = 18;
        s.currentUa = 1520;
        return s;
    }

    // One tick; every answer is kept with the serial the station held while it was being shown.
    TStationTick tick(bool autoPrint = false) {
        TStationTickHooks hooks;
        hooks.autoPrint = autoPrint;
        hooks.pollSerialWrite = [this] {
            ++polls;
            lastPoll = station.PollSerialWrite();
        };
        hooks.answer = [this](const std::vector<TStationAct>& answerActs) {
            shownSerials.push_back(station.SerialText());
            for (const TStationAct& act : answerActs)
                acts.push_back(act);
        };
        return station.Tick(hooks);
    }

    ScratchDir folder;
    const std::string link = folder.file("ttyS0");
    StandSim sim;
    COM port;
    TStation station{port};
    int polls = 0;
    TSerialPoll lastPoll;
    std::vector<std::string> shownSerials;
    std::vector<TStationAct> acts;
};

TEST_F(StationOnStand, IdentifiesOnceThenActsOnEachAnswer) {
    EXPECT_FALSE(station.Identity().identified);
    sim.QueueStatus(answer(255, evTestPassed));
    TStationTick t = tick(true);
    EXPECT_TRUE(t.identified);
    EXPECT_FALSE(t.trouble);
    EXPECT_EQ(station.Identity().number, 7);
    EXPECT_EQ(station.Identity().version, 3);
    EXPECT_EQ(station.IdentityText(), "Стенд №7 ПО v3");
    EXPECT_EQ(station.StateText(), std::optional<std::string>("Нет действий"));
    EXPECT_EQ(shownSerials, std::vector<std::string>{"18-00123"});
    EXPECT_EQ(acts, (std::vector<TStationAct>{board(K::BoardPassed), record("Тестирование", "OK"),
                                              board(K::DriftSample), board(K::LabelRequest)}));

    // The stand reports an event once; the same flag in a later answer is a second board.
    acts.clear();
    sim.QueueStatus(answer(255, evTestPassed, 124));
    t = tick();
    EXPECT_FALSE(t.identified) << "identified once";
    EXPECT_EQ(station.SerialText(), "18-00124");
    ASSERT_EQ(acts.size(), 3u);
    EXPECT_EQ(acts[0].serial, "18-00124");
}

// An answer that came after its poll gave up is a board all the same: acted on at the next tick,
// before that tick's own answer, each while Status() is that answer (its records carry its serial).
TEST_F(StationOnStand, ALateAnswerIsActedOnFirstWithItsOwnStatus) {
    sim.QueueStatus(answer(255));
    tick();
    sim.QueueStatus(answer(stTesting, evTestPassed, 202));
    const uint32_t given = port.ReadTimeoutMs(StatusAnswerLength);
    sim.InjectFault(SimFault::Delay, 1, given + given / 2);
    EXPECT_EQ(tick().trouble, std::optional<std::string>("Error"));
    EXPECT_TRUE(acts.empty());

    shownSerials.clear();
    sim.QueueStatus(answer(99, evProgrammed, 203));
    EXPECT_FALSE(tick().trouble);
    EXPECT_EQ(shownSerials, (std::vector<std::string>{"18-00202", "18-00203"}));
    const TStationAct passed{K::BoardPassed, {}, {}, "18-00202", 1520};
    const TStationAct drift{K::DriftSample, {}, {}, "18-00202", 1520};
    EXPECT_EQ(acts,
              (std::vector<TStationAct>{passed, record("Тестирование", "OK"), drift, record("Повтор програм.", "OK")}));
    EXPECT_EQ(station.SerialText(), "18-00203");
    EXPECT_FALSE(station.StandLost());
}

TEST_F(StationOnStand, TroubleTextsAndTheLostStand) {
    sim.InjectFault(SimFault::Silent, 0);
    TStationTick t = tick();
    EXPECT_EQ(t.trouble, std::optional<std::string>("Стенд недоступен..."));
    EXPECT_TRUE(station.StandLost());
    EXPECT_FALSE(station.Identity().identified);

    sim.InjectFault(SimFault::None);
    sim.QueueStatus(answer(255));
    t = tick();
    EXPECT_FALSE(t.trouble);
    EXPECT_FALSE(station.StandLost());
    EXPECT_TRUE(station.SerialWriteAllowed()) << "idle, stand software 3, answering";

    sim.InjectFault(SimFault::BadChecksum, 1);
    sim.QueueStatus(answer(255, evTestPassed));
    t = tick();
    EXPECT_EQ(t.trouble, std::optional<std::string>("Error"));
    EXPECT_TRUE(station.StandLost());
    EXPECT_FALSE(station.SerialWriteAllowed()) << "a stand that stopped answering";
    EXPECT_TRUE(acts.empty()) << "nothing acted on from a broken answer";

    // The device goes away: the status bar says the station keeps trying.
    unplugStand(sim);
    t = tick();
    EXPECT_EQ(t.trouble, std::optional<std::string>("Нет связи со стендом, повторное подключение..."));
    EXPECT_TRUE(t.portChanged);
    EXPECT_TRUE(station.WaitingForDevice());
    ASSERT_TRUE(plugStandBack(sim, link));
    sim.QueueStatus(answer(255));
    t = tick();
    EXPECT_FALSE(t.trouble);
    EXPECT_TRUE(t.identified) << "the device that came back may hold another stand";
}

TEST_F(StationOnStand, SerialWritesOnlyFromAnIdleStandWithSoftwareThatWritesThem) {
    const struct {
        const char* name;
        uint8_t version;
        uint8_t state;
        bool allowed;
    } cases[] = {
        {"idle, software 3", 3, 255, true}, {"idle, software 2", 2, 255, true}, {"idle, software 1", 1, 255, false},
        {"testing", 3, stTesting, false},   {"programmed", 3, 99, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim.WithModel([&](StandModel& m) { return m.softwareVersion = c.version; });
        ASSERT_TRUE(station.QueryIdent());
        sim.QueueStatus(answer(c.state));
        ASSERT_FALSE(tick().trouble);
        EXPECT_EQ(station.SerialWriteAllowed(), c.allowed);
    }
}

// One write state: pending while the stand writes, polled between the identity and the status
// query on every tick until the stand's result ends it, and its time-out on the station's clock.
TEST_F(StationOnStand, APendingWriteIsPolledEachTickUntilItsResult) {
    uint32_t now = 5000;
    station.SetTickClock([&now] { return now; });
    sim.QueueStatus(answer(255));
    tick();
    EXPECT_EQ(polls, 0) << "nothing pending";

    ASSERT_EQ(sim.Control("serial-results 1 1 2"), "ok");
    ASSERT_TRUE(station.StartSerialWrite({321, 19}));
    EXPECT_EQ(station.SerialWrite().state, SerialWritePending);
    EXPECT_EQ(station.SerialWrite().start, 5000u);
    EXPECT_EQ(sim.WithModel([](StandModel& m) { return m.LastSerialWritten(); }), (TSerialNumber{321, 19}));

    const uint8_t expected[] = {1, 1, 2};
    for (const uint8_t state : expected) {
        now += 500;
        EXPECT_FALSE(tick().trouble);
        EXPECT_EQ(station.SerialWrite().state, state);
    }
    EXPECT_EQ(polls, 3);
    EXPECT_EQ(lastPoll.lamp, std::optional<SerialLamp>(SerialLamp::Lime));
    tick();
    EXPECT_EQ(polls, 3) << "a finished write is not polled";

    // A write the stand keeps busy ends red past its time-out on the station's clock.
    ASSERT_EQ(sim.Control("serial-results 1"), "ok");
    ASSERT_TRUE(station.StartSerialWrite({322, 19}));
    now += SerialWriteTimeoutMs + 1;
    tick();
    EXPECT_EQ(station.SerialWrite().state, SerialWriteIdle);
    EXPECT_EQ(lastPoll.outcome, SerialPollOutcome::TimedOut);
}

TEST_F(StationOnStand, ANewStandNumberIsReadOnTheNextTickAndAnotherPortForgetsTheStand) {
    sim.QueueStatus(answer(255));
    tick();
    ASSERT_EQ(station.Identity().number, 7);
    sim.WithModel([](StandModel& m) { return m.Eprom()[EpromStandNumber] = 12; });
    EXPECT_FALSE(tick().identified) << "the identity is read once";
    EXPECT_EQ(station.Identity().number, 7);

    station.StandNumberChanged();
    const TStationTick t = tick();
    EXPECT_TRUE(t.identified);
    EXPECT_EQ(station.IdentityText(), "Стенд №12 ПО v3");

    station.ForgetStand();
    EXPECT_FALSE(station.Identity().identified);
    EXPECT_EQ(station.IdentityText(), "Стенд №0 ПО v0");
}

} // namespace
