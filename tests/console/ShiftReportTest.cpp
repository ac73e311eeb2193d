// "Сводка смены" from the station's menu: the current shift's report from its own journal, written
// into the data folder and handed to the browser, while the window goes on.
#include "ModalDialogs.h"
#include "StationFixture.h"
#include "WallTime.h"

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QTest>

#include <cstdio>

namespace {

// "Тестирование" in Windows-1251.
const std::string Testing = "\xD2\xE5\xF1\xF2\xE8\xF0\xEE\xE2\xE0\xED\xE8\xE5";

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
    QTRY_COMPARE_WITH_TIMEOUT(opened.size(), 1, 30000);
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
