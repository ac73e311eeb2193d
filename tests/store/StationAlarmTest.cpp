// The drift alarm end to end: the real main window on the simulator's board cycles, a stand whose
// current climbs board after board; the operator acknowledges the alarm with a cause, the sender
// stores it in a real server, and the shift report made from the store lists it.

#include "console/UInpText.h"
#include "store/RecordSender.h"
#include "tests/common/ModalDialogs.h"
#include "tests/common/ScratchDir.h"
#include "tests/console/StandFixture.h"
#include "tests/store/PgTest.h"
#include "text/Windows1251.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <chrono>

namespace {

using namespace std::chrono_literals;

void typeText(QWidget* target, const QString& text) {
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

std::string fileBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray b = f.readAll();
    return {b.constData(), static_cast<size_t>(b.size())};
}

} // namespace

class StationAlarm : public StandFixture {
protected:
    void TearDown() override {
        m_window.reset();
        StandFixture::TearDown();
    }
    // One status poll a tick, as the station's timer makes them; a minute at most.
    bool tickUntil(const std::function<bool()>& condition, std::chrono::milliseconds pause = 0ms) {
        for (auto until = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < until;) {
            m_window->Timer1Timer();
            QCoreApplication::processEvents();
            if (condition())
                return true;
            if (pause.count() > 0)
                QThread::msleep(static_cast<unsigned long>(pause.count()));
        }
        return condition();
    }

    std::unique_ptr<TMainOrvelForm> m_window;
};

TEST_F(StationAlarm, AClimbingCurrentIsAcknowledgedStoredAndInTheShiftReportFromTheStore) {
    TestDatabase db;
    writeSettings("[SETUP]\r\nComPort=0\r\nPortDevice=" + dataFile("ttyS%d").toStdString() +
                  "\r\n[Report]\r\nShifts=00:00-00:00\r\nCurrentLimits=1000-3000\r\n[Database]\r\nConnection=" +
                  db.conninfo + "\r\nStation=climb-7\r\n");
    ASSERT_EQ(m_sim.Control("set-eprom 144 100"), "ok"); // a firmware image is loaded
    ASSERT_EQ(m_sim.Control("climb 15"), "ok");
    ASSERT_EQ(m_sim.Control("cycles on 11"), "ok");
    m_window = std::make_unique<TMainOrvelForm>();
    TMainOrvelForm& station = *m_window;
    station.Timer1->stop();
    station.show();

    // The sixth board in a row whose current is higher than the one before raises the alarm.
    ASSERT_TRUE(tickUntil([&] { return !station.PanelAlarm->isHidden(); })) << fileBytes(dataFile("Tervix.log"));
    ASSERT_EQ(m_sim.Control("cycles off"), "ok");
    const QString banner = station.LabelAlarm->text();
    ASSERT_TRUE(banner.startsWith(QStringLiteral("Ток: 6 плат подряд растёт — плата 18-"))) << banner.toStdString();
    const std::string serial = banner.mid(banner.lastIndexOf(QLatin1Char(' ')) + 1).toStdString();
    EXPECT_EQ(station.StatusText(2), QStringLiteral("Тревога: Ток: 6 плат подряд растёт"));
    EXPECT_EQ(station.PendingAlarms(), 1u);

    const QString cause = QStringLiteral("щуп изношен; заменён");
    whenModal<QDialog>([&](QDialog* dialog) {
        auto* form = dynamic_cast<TFormInpText*>(dialog);
        ASSERT_NE(form, nullptr);
        typeText(form->Edit1, cause);
        form->sBitBtn->click();
    });
    station.ButtonAlarm->click();
    EXPECT_TRUE(station.PanelAlarm->isHidden());
    EXPECT_EQ(station.PendingAlarms(), 0u);

    // The journal's passed test of that board holds the current the alarm was raised on.
    const std::string journal = fileBytes(dataFile("Tervix.log"));
    const std::string tested = ";" + serial + ";" + Utf8ToCp1251("Тестирование") + ";";
    const size_t at = journal.rfind(tested);
    ASSERT_NE(at, std::string::npos) << journal;
    const std::string current =
        journal.substr(at + tested.size(), journal.find(';', at + tested.size()) - at - tested.size());
    const std::string line = fileBytes(dataFile("Tervix.alarms"));
    EXPECT_EQ(line.substr(20), serial + ";" + Utf8ToCp1251("6 плат подряд растёт") + ";" + current + ";" +
                                   Utf8ToCp1251("щуп изношен, заменён") + ";\r\n")
        << "a ';' of the cause is no field end";

    // In the store, under the station's name, once.
    const std::string alarmsAsRows = "SELECT s.name, a.serial, a.rule, a.current_ua::text, a.cause, "
                                     "to_char(a.local_time, 'DD.MM.YYYY;HH24:MI:SS') FROM alarms a "
                                     "JOIN stations s ON s.id = a.station_id";
    ASSERT_TRUE(tickUntil([&] { return db.value("SELECT count(*) FROM alarms") == "1"; }, 50ms))
        << station.StoreText().toStdString();
    EXPECT_EQ(db.rows(alarmsAsRows),
              (std::vector<std::vector<std::string>>{
                  {"climb-7", serial, "6 плат подряд растёт", current, "щуп изношен, заменён", line.substr(0, 19)}}));
    ASSERT_TRUE(tickUntil([&] { return station.RecordSender()->Status().backlog == 0; }, 50ms));

    // The shift report is made from the store: with the station's file gone the alarm is still in it.
    ASSERT_TRUE(QFile::remove(dataFile("Tervix.alarms")));
    QStringList opened;
    station.SetReportOpener([&](const QString& path) {
        opened << path;
        return true;
    });
    QString told;
    QTimer boxes;
    QObject::connect(&boxes, &QTimer::timeout, &boxes, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            told = box->text();
            box->accept();
        }
    });
    boxes.start(20);
    station.findChild<QAction*>(QStringLiteral("mShiftReport"))->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.isEmpty() || !told.isEmpty(); }, 30000));
    ASSERT_TRUE(told.isEmpty()) << told.toStdString();
    const QString page = QString::fromUtf8(QByteArray::fromStdString(fileBytes(opened[0])));
    EXPECT_TRUE(page.contains(QStringLiteral("\"source\":\"база данных линии\"")));
    EXPECT_TRUE(page.contains(QStringLiteral("<tr class=\"line\"><td class=\"text\">Линия</td>")));
    const QString row = QStringLiteral("<tr><td class=\"text\">climb-7</td><td class=\"text\">%1</td><td "
                                       "class=\"text\">%2</td><td class=\"text\">6 плат подряд растёт</td><td>%3</td>"
                                       "<td class=\"text\">щуп изношен, заменён</td></tr>")
                            .arg(QString::fromStdString(line.substr(0, 10) + " " + line.substr(11, 8)),
                                 QString::fromStdString(serial), QString::fromStdString(current));
    EXPECT_TRUE(page.contains(row)) << row.toStdString();
}

// A store from before the alarms table: the station's alarms wait in its file, the status bar says
// so, and they go once db-init has made the table.
TEST_F(StationAlarm, AlarmsWaitingForTheirTableAreSaidInTheStatusBar) {
    TestDatabase db(false);
    TPgConnection admin;
    ASSERT_TRUE(admin.Connect(db.conninfo)) << admin.Message();
    ASSERT_TRUE(ApplyMigrations(admin, 3).ok) << admin.Message();
    writeBytes(dataFile("Tervix.alarms").toStdString(),
               Utf8ToCp1251("14.12.2018;09:00:05;18-00007;вне допуска;1700;щуп;\r\n"));
    writeSettings("[SETUP]\r\nComPort=0\r\nPortDevice=" + dataFile("ttyS%d").toStdString() +
                  "\r\n[Database]\r\nConnection=" + db.conninfo + "\r\n");
    m_window = std::make_unique<TMainOrvelForm>();
    TMainOrvelForm& station = *m_window;
    station.Timer1->stop();
    ASSERT_TRUE(tickUntil([&] { return station.StoreText() == QStringLiteral("БД: тревог в очереди 1"); }, 50ms))
        << station.StoreText().toStdString();
    const auto* panel = station.findChild<QLabel*>(QStringLiteral("StatusPanelDatabase"));
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->toolTip().contains(QStringLiteral("db-init"))) << panel->toolTip().toStdString();

    ASSERT_TRUE(ApplyMigrations(admin).ok) << admin.Message();
    ASSERT_TRUE(tickUntil([&] { return db.value("SELECT count(*) FROM alarms") == "1"; }, 50ms))
        << station.StoreText().toStdString();
    ASSERT_TRUE(tickUntil([&] { return station.StoreText().isEmpty(); }, 50ms)) << station.StoreText().toStdString();
}
