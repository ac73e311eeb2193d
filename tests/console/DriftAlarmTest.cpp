// The drift alarm at the station: a simulated stand whose passed boards' current climbs raises it
// in a banner and the status bar; the operator gives its cause; Tervix.alarms keeps it and the
// shift report lists it.
#include "console/DriftChart.h"
#include "console/UInpText.h"
#include "qttext/Cp1251.h"
#include "tests/common/ModalDialogs.h"
#include "tests/console/StandFixture.h"

#include <QAction>
#include <QDate>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Key_unknown carries no character, so the widget takes each one from the event's text. An empty
// string sends no events, and that is how the cause loop below leaves the box blank.
void typeText(QWidget* target, const QString& text) {
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// A file that cannot be opened reads as empty, so a missing file shows up as a failed comparison
// in the test.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class DriftAlarm : public StandFixture {
protected:
    // Hands the station one passed board: the status is queued first, then the timer handler is
    // called directly, so the poll happens at once and the caller can check the result on the next
    // line. With the year fixed at 18, number 1 is shown as 18-00001.
    void pass(RecordingStation& station, uint16_t number, uint16_t currentUa) {
        TStandStatus s = status(100, 10, evTestPassed);
        s.serialNumber = number;
        s.serialYear = 18;
        s.currentUa = currentUa;
        m_sim.QueueStatus(s);
        station.Timer1Timer();
    }
};

TEST_F(DriftAlarm, AClimbingCurrentIsRaisedAcknowledgedKeptAndReported) {
    // The limits are wide enough for every current used in this test (1490 to 1505), so an alarm
    // here can come from the run of rising values and not from the limits.
    writeSettings("[SETUP]\r\nComPort=0\r\nPortDevice=" + dataFile("ttyS%d").toStdString() +
                  "\r\n[Report]\r\nShifts=00:00-00:00\r\nCurrentLimits=1400-1600\r\n");
    RecordingStation& station = start();
    station.show();
    ASSERT_NE(station.DriftChart, nullptr);
    // Twelve boards that go up and down in turn around 1500, so no run of rises builds up before
    // the climb. They use serial numbers 1 to 12.
    const int stable[] = {1500, 1504, 1498, 1503, 1497, 1502, 1499, 1505, 1496, 1501, 1500, 1503};
    uint16_t serial = 1;
    for (const int ua : stable)
        pass(station, serial++, static_cast<uint16_t>(ua));
    EXPECT_TRUE(station.PanelAlarm->isHidden()) << station.LabelAlarm->text().toStdString();
    EXPECT_EQ(station.PendingAlarms(), 0u);

    // The current climbs board after board; the sixth in a row rising raises the alarm.
    const int climbing[] = {1490, 1493, 1496, 1499, 1502};
    // The step from 1503 down to 1490 starts a new run, in which 1490 counts as the first board.
    // These five take serials 13 to 17 and must stay one short of the alarm.
    for (const int ua : climbing)
        pass(station, serial++, static_cast<uint16_t>(ua));
    EXPECT_TRUE(station.PanelAlarm->isHidden());
    // The sixth value of the run 1490, 1493, 1496, 1499, 1502, 1505. The serial counter has
    // reached 18, which gives the number in the banner.
    pass(station, serial++, 1505); // 18-00018
    ASSERT_FALSE(station.PanelAlarm->isHidden());
    EXPECT_EQ(station.LabelAlarm->text(), QStringLiteral("Ток: 6 плат подряд растёт — плата 18-00018"));
    EXPECT_EQ(station.StatusText(2), QStringLiteral("Тревога: Ток: 6 плат подряд растёт"));
    EXPECT_EQ(station.PendingAlarms(), 1u);
    // The chart draws the boards and marks nothing beyond its limits yet.
    const QImage chart = station.DriftChart->grab().toImage();
    EXPECT_EQ(chart.size(), QSize(176, 121));

    // An empty cause answers nothing; a typed one acknowledges the alarm.
    for (const QString& cause : {QString(), QStringLiteral("замена щупа")}) {
        // Set up before the click that opens the dialog. The same question must come up on both
        // passes: the blank answer of the first leaves the alarm waiting, so the second click asks
        // again.
        whenModal<QDialog>([cause](QDialog* dialog) {
            auto* form = dynamic_cast<TFormInpText*>(dialog);
            // A fatal assertion in a lambda leaves just the lambda, so the test itself goes on
            // after the click.
            ASSERT_NE(form, nullptr);
            EXPECT_EQ(form->windowTitle(), QStringLiteral("Тревога по току"));
            EXPECT_TRUE(form->Label1->text().startsWith(QStringLiteral("Ток: 6 плат подряд растёт, плата 18-00018.")))
                << form->Label1->text().toStdString();
            typeText(form->Edit1, cause);
            form->sBitBtn->click();
        });
        station.ButtonAlarm->click();
    }
    EXPECT_TRUE(station.PanelAlarm->isHidden());
    EXPECT_EQ(station.PendingAlarms(), 0u);
    EXPECT_EQ(station.StatusText(2), QStringLiteral("Тревога принята: замена щупа"));

    const QByteArray alarms = fileBytes(dataFile("Tervix.alarms"));
    // What stands before the serial number is not compared. The file is in code page 1251, so the
    // expected words are converted before the bytes are matched.
    const QByteArray expectedTail =
        QByteArray(";18-00018;") + QByteArray::fromStdString(ToCp1251(QStringLiteral("6 плат подряд растёт"))) +
        ";1505;" + QByteArray::fromStdString(ToCp1251(QStringLiteral("замена щупа"))) + ";\r\n";
    EXPECT_TRUE(alarms.endsWith(expectedTail)) << alarms.toStdString();
    // One line in the file shows that the blank answer was not recorded as well.
    EXPECT_EQ(alarms.count('\n'), 1);

    // The shift report lists it (the recording station writes no journal: one is put there).
    {
        // The inner block closes the file, and so flushes it, before the report is asked for. The
        // line is dated today.
        QFile journal(dataFile("Tervix.log"));
        ASSERT_TRUE(journal.open(QIODevice::WriteOnly));
        const QByteArray today = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")).toLatin1();
        journal.write(today + ";00:00:01;18-00018;" +
                      QByteArray::fromStdString(ToCp1251(QStringLiteral("Тестирование"))) + ";1505;OK;7;\r\n");
    }
    QStringList opened;
    // Takes the place of opening the page: the path is noted and success is returned.
    station.SetReportOpener([&](const QString& path) {
        opened << path;
        return true;
    });
    station.findChild<QAction*>(QStringLiteral("mShiftReport"))->trigger();
    // The page may come after trigger() has returned, so the event loop is run until the opener is
    // called, for 30 seconds at most.
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.size() == 1; }, 30000));
    const QString page = QString::fromUtf8(fileBytes(opened[0]));
    EXPECT_TRUE(page.contains(QStringLiteral("<td class=\"text\">6 плат подряд растёт</td><td>1505</td>"
                                             "<td class=\"text\">замена щупа</td>")));
}

// An alarm nobody answered before the station closed is kept as such.
TEST_F(DriftAlarm, AnUnansweredAlarmIsKeptAtClose) {
    writeSettings("[SETUP]\r\nComPort=0\r\nPortDevice=" + dataFile("ttyS%d").toStdString() +
                  "\r\n[Report]\r\nCurrentLimits=1400-1600\r\n");
    RecordingStation& station = start();
    // A single board is enough here: 1700 lies above the upper limit of 1600, and no run is
    // needed.
    pass(station, 1, 1700);
    EXPECT_EQ(station.LabelAlarm->text(),
              QStringLiteral("Ток вне допуска: 1700 мкА (допуск 1400–1600) — плата 18-00001"));
    // The file is read after the close, because the line with the fixed cause for an unanswered
    // alarm is due by then.
    closeStation();
    const QByteArray alarms = fileBytes(dataFile("Tervix.alarms"));
    EXPECT_TRUE(alarms.endsWith(
        QByteArray(";18-00001;") + QByteArray::fromStdString(ToCp1251(QStringLiteral("вне допуска"))) + ";1700;" +
        QByteArray::fromStdString(ToCp1251(QStringLiteral("не подтверждена до закрытия станции"))) + ";\r\n"))
        << alarms.toStdString();
}
