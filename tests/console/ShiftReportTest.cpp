// "Сводка смены" from the station's menu: the current shift's report from its own journal, written
// into the data folder and handed to the browser, while the window goes on.
#include "report/WallTime.h"
#include "tests/common/ModalDialogs.h"
#include "tests/common/RunProgram.h"
#include "tests/console/StationFixture.h"

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QTest>

#include <clocale>
#include <cstdio>
#include <string>

namespace {

// "Тестирование" in Windows-1251.
const std::string Testing = "\xD2\xE5\xF1\xF2\xE8\xF0\xEE\xE2\xE0\xED\xE8\xE5";

// Builds one journal record. In FormatWallTime's text the date is the first ten characters and the
// time starts at 11, so the space between them is dropped and the two become separate fields.
std::string journalLine(TWallTime t, const char* serial, int current) {
    const std::string when = FormatWallTime(t); // "DD.MM.YYYY HH:MM:SS"
    char line[128];
    std::snprintf(line, sizeof line, "%s;%s;%s;%s;%d;OK;4;\r\n", when.substr(0, 10).c_str(), when.substr(11).c_str(),
                  serial, Testing.c_str(), current);
    return line;
}

} // namespace

class ShiftReport : public StationFixture {};

TEST_F(ShiftReport, MenuItemWritesTheShiftsReportAndOpensIt) {
    // One shift round the clock: whatever the time, shift 1 of today is running.
    writeSettings("[Report]\r\nShifts=00:00-00:00\r\nCurrentLimits=1400-1600\r\n[Database]\r\nStation=line-a\r\n");
    const TWallTime today = WallNow() / 86400 * 86400;
    const std::string journal = journalLine(today + 30, "18-00001", 1500) + journalLine(today + 90, "18-00002", 1510) +
                                journalLine(today - 3600, "18-00003", 1490); // yesterday: not this shift
    QFile f(dataFile("Tervix.log"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(journal.data(), static_cast<qint64>(journal.size()));
    f.close();

    RecordingStation& station = start();
    QStringList opened;
    station.SetReportOpener([&](const QString& path) {
        opened << path;
        return true;
    });
    QAction* item = station.findChild<QAction*>(QStringLiteral("mShiftReport"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), QStringLiteral("Сводка смены"));
    item->trigger();
    // The click returns at once; the report arrives later through the event loop.
    EXPECT_FALSE(item->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.size() == 1; }, 30000));
    EXPECT_TRUE(item->isEnabled());
    EXPECT_FALSE(station.ShiftReportRunning());

    const QString expected =
        dataFile(QStringLiteral("report-%1-shift1.html").arg(QString::fromStdString(IsoDate(today))));
    EXPECT_EQ(opened[0], expected);
    QFile page(expected);
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(page.readAll());
    EXPECT_TRUE(html.contains(QStringLiteral("смена 1 (00:00–00:00)")));
    EXPECT_TRUE(html.contains(QStringLiteral("\"station\":\"line-a\",\"stand\":4")));
    EXPECT_TRUE(html.contains(QStringLiteral("\"passedTests\":2,")));
    EXPECT_TRUE(html.contains(QStringLiteral("\"currentLimits\":[1400,1600]")));
    EXPECT_TRUE(station.findChild<QWidget*>() != nullptr);
}

// The station runs under the operator's locale (QApplication takes it from LANG), where printf
// writes "1510,98": the page's data must still be JSON and its charts drawn.
TEST_F(ShiftReport, UnderARussianLocaleThePageParsesAndDrawsItsCharts) {
    writeSettings("[Report]\r\nShifts=00:00-00:00\r\nCurrentLimits=1400-1600\r\n[Database]\r\nStation=line-a\r\n");
    const TWallTime today = WallNow() / 86400 * 86400;
    std::string journal;
    const int currents[] = {1500, 1513, 1489, 1507, 1521, 1494, 1502};
    for (int i = 0; i < 7; ++i) {
        char serial[16];
        std::snprintf(serial, sizeof serial, "18-%05d", i + 1);
        journal += journalLine(today + 30 + 60 * i, serial, currents[i]);
    }
    QFile f(dataFile("Tervix.log"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(journal.data(), static_cast<qint64>(journal.size()));
    f.close();

    RecordingStation& station = start();
    QStringList opened;
    station.SetReportOpener([&](const QString& path) {
        opened << path;
        return true;
    });
    const std::string before = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "ru_RU.UTF-8"), nullptr) << "no ru_RU.UTF-8 locale on this machine";
    station.findChild<QAction*>(QStringLiteral("mShiftReport"))->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.size() == 1; }, 30000));
    std::setlocale(LC_ALL, before.c_str());

    const std::string page = opened[0].toStdString();
    const std::string scripts = TERVIX_REPORT_SCRIPTS;
    const ProgramRun parsed = runProgram({"/usr/bin/python3", scripts + "/flatten_json.py", page});
    ASSERT_EQ(parsed.exitCode, 0) << "the page's data is no JSON: " << parsed.err;
    EXPECT_NE(parsed.out.find("stands.0.chart.count=7\n"), std::string::npos) << parsed.out;
    const std::string result = dataFile("browser.json").toStdString();
    const ProgramRun browser = runProgram({"/usr/bin/python3", scripts + "/browser_check.py", page, result});
    ASSERT_EQ(browser.exitCode, 0) << browser.err;
    const ProgramRun seen = runProgram({"/usr/bin/python3", scripts + "/flatten_json.py", result});
    EXPECT_NE(seen.out.find("errors.length=0\n"), std::string::npos) << seen.out;
    // The hourly bars, the control chart and the histogram of the one stand (no errors: no Pareto).
    EXPECT_NE(seen.out.find("chartsDrawnAttribute=3\n"), std::string::npos) << seen.out;
}

TEST_F(ShiftReport, WithoutAJournalTheOperatorIsToldAndNothingOpens) {
    writeSettings("[Report]\r\nShifts=00:00-00:00\r\n");
    RecordingStation& station = start();
    QStringList opened;
    station.SetReportOpener([&](const QString& path) {
        opened << path;
        return true;
    });
    QString told;
    const TModalAnswers answers([&](QWidget* window) {
        if (auto* box = qobject_cast<QMessageBox*>(window)) {
            told = box->windowTitle() + u'|' + box->text();
            box->accept();
        }
    });
    station.findChild<QAction*>(QStringLiteral("mShiftReport"))->trigger();
    EXPECT_TRUE(told.startsWith(QStringLiteral("Ошибка|Журнал станции не читается"))) << told.toStdString();
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_FALSE(station.ShiftReportRunning());
}

// Another operator of the group may put a link in the journal's place, pointing at a file only the
// station's user can read, and read it back from the page: the report reads no journal through a
// link.
TEST_F(ShiftReport, AJournalThatIsALinkIsNotRead) {
    writeSettings("[Report]\r\nShifts=00:00-00:00\r\n");
    const TWallTime today = WallNow() / 86400 * 86400;
    const std::string secret = journalLine(today + 30, "18-00001", 1500) + journalLine(today + 90, "18-00002", 1510);
    QFile f(dataFile("private.log"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(secret.data(), static_cast<qint64>(secret.size()));
    f.close();
    ASSERT_TRUE(QFile::link(dataFile("private.log"), dataFile("Tervix.log")));

    RecordingStation& station = start();
    QStringList opened;
    station.SetReportOpener([&](const QString& path) {
        opened << path;
        return true;
    });
    QString told;
    const TModalAnswers answers([&](QWidget* window) {
        if (auto* box = qobject_cast<QMessageBox*>(window)) {
            told = box->windowTitle() + u'|' + box->text();
            box->accept();
        }
    });
    station.findChild<QAction*>(QStringLiteral("mShiftReport"))->trigger();
    EXPECT_TRUE(told.startsWith(QStringLiteral("Ошибка|Журнал станции не читается"))) << told.toStdString();
    EXPECT_FALSE(station.ShiftReportRunning()) << "a report is being made from the file the link points at";
    EXPECT_TRUE(opened.isEmpty());
    const QString page = dataFile(QStringLiteral("report-%1-shift1.html").arg(QString::fromStdString(IsoDate(today))));
    EXPECT_FALSE(QFile::exists(page));
}
