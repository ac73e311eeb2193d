// The stand's device goes away under the running station and comes back under the same name.

#include "tests/common/SimulatedStand.h"
#include "tests/console/StandFixture.h"

#include <QLabel>

TEST_F(StandFixture, PortThatWentAwayIsOpenedAgainAndPollingResumes) {
    RecordingStation& station = start();
    m_sim.QueueStatus(status(255));
    station.Timer1Timer();
    ASSERT_EQ(station.StatusText(2), QStringLiteral("Стенд №7 ПО v3"));
    // The device path is noted while the stand is still there, because plugStandBack needs it to
    // bring the device back under the same name.
    const std::string link = dataFile("ttyS0").toStdString();

    unplugStand(m_sim);
    for (int i = 0; i < 3; ++i) {
        station.Timer1Timer();
        EXPECT_EQ(station.StatusText(0), QStringLiteral("COM1: Не открыт")) << "tick " << i;
        EXPECT_EQ(station.StatusText(1), QStringLiteral("Нет связи со стендом, повторное подключение..."))
            << "tick " << i;
        EXPECT_FALSE(station.StandPort.IsOpen());
    }

    m_sim.WithModel([](StandModel& model) {
        // Changing the number while the stand is away tells a fresh identification from the old
        // text left in the panel.
        model.Eprom()[EpromStandNumber] = 8;
        return 0;
    });
    ASSERT_TRUE(plugStandBack(m_sim, link));
    // Queued before the tick, since one single tick must reopen the port, identify the stand and
    // show the polled state.
    m_sim.QueueStatus(status(100, 2));
    station.Timer1Timer();
    EXPECT_EQ(station.StatusText(0), QStringLiteral("COM1: OK"));
    EXPECT_EQ(station.StatusText(2), QStringLiteral("Стенд №8 ПО v3")) << "identified again";
    EXPECT_EQ(station.StatusText(1), QString());
    EXPECT_EQ(station.LabelState->text(), QStringLiteral("Режим тестирования"));
}
