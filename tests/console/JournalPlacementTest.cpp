// Where the journal window goes on a first start: beside the main window, covering none of it, on a
// screen as wide as an operator's, with its actions shown whole.

#include "console/DriftChart.h"
#include "console/FormState.h"
#include "journal/JournalGrid.h"
#include "journal_ui/JournalCellPainter.h"
#include "journal_ui/ULogForm.h"
#include "tests/console/StationFixture.h"

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QScreen>
#include <QTableView>

namespace {

// Before the application exists: the offscreen platform with one 1920 x 1080 screen and window
// frames, in place of its default 800 x 800 screen that no main window fits beside.
[[maybe_unused]] const bool WideScreen =
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" TERVIX_TEST_DATA "/wide-screen.json");

TEST(JournalPlacement, FreePlaceBesideTriesRightBelowLeftAboveThenCoversLeast) {
    const QRect screen(0, 0, 1920, 1080);
    const struct {
        const char* what;
        QRect anchor;
        QSize size;
        QRect screen;
        QPoint expected;
    } cases[] = {
        {"right of it", QRect(0, 0, 1082, 530), QSize(700, 260), screen, QPoint(1082, 0)},
        {"right, raised to stay on the screen", QRect(0, 900, 1082, 100), QSize(700, 260), screen, QPoint(1082, 820)},
        {"below it when the right is too narrow", QRect(0, 0, 1300, 530), QSize(700, 260), screen, QPoint(0, 530)},
        {"below, moved left to stay on the screen", QRect(1500, 0, 400, 530), QSize(700, 260), QRect(0, 0, 1900, 1080),
         QPoint(1200, 530)},
        {"left of it", QRect(700, 0, 1220, 1000), QSize(700, 260), screen, QPoint(0, 0)},
        {"above it", QRect(100, 300, 1800, 780), QSize(700, 260), screen, QPoint(100, 40)},
        {"screen not at the origin", QRect(1920, 0, 1082, 530), QSize(700, 260), QRect(1920, 0, 1920, 1080),
         QPoint(3002, 0)},
        {"nothing fits: the least covered place", QRect(0, 0, 1920, 900), QSize(700, 260), screen, QPoint(0, 820)},
    };
    for (const auto& c : cases) {
        const QPoint at = FreePlaceBeside(c.anchor, c.size, c.screen);
        EXPECT_EQ(at, c.expected) << c.what << ": " << at.x() << "," << at.y();
        EXPECT_TRUE(c.screen.contains(QRect(at, c.size))) << c.what;
    }
}

class JournalFirstStart : public StationFixture {};

TEST_F(JournalFirstStart, CoversNothingOfTheMainWindowAndShowsItsActionsWhole) {
    const struct {
        const char* what;
        QPoint mainAt;
        bool journalFirst; // the journal shown before the main window, as a setting "LogForm=1" does
    } cases[] = {{"journal chosen from the menu", {0, 0}, false},
                 {"journal shown at start", {0, 0}, true},
                 {"main window at the right", {900, 40}, false}};
    for (const auto& c : cases) {
        m_station.reset();
        QFile::remove(dataFile("Tervix.ini"));
        RecordingStation& station = start();
        station.move(c.mainAt);
        if (c.journalFirst)
            station.mLogForm->trigger();
        station.show();
        if (!c.journalFirst)
            station.mLogForm->trigger();
        QApplication::processEvents();
        const QRect available = station.screen()->availableGeometry();
        const TLogForm* log = station.LogForm;
        ASSERT_TRUE(log->isVisible()) << c.what;
        const QRect main = station.frameGeometry();
        const QRect journal = log->frameGeometry();
        EXPECT_FALSE(journal.intersects(main)) << c.what;
        EXPECT_TRUE(available.contains(journal)) << c.what;
        // Beside it: touching one of its edges.
        EXPECT_TRUE(journal.left() == main.right() + 1 || journal.top() == main.bottom() + 1 ||
                    journal.right() + 1 == main.left() || journal.bottom() + 1 == main.top())
            << c.what;

        const QHeaderView* header = log->StringGrid1->horizontalHeader();
        const QFontMetrics metrics(log->StringGrid1->font());
        for (const char* action : {"Программирование", "Повтор програм.", "Тестирование"})
            EXPECT_EQ(JournalCellText(action, metrics, header->sectionSize(TJournalGrid::ColumnAction)), action)
                << c.what;
    }

    // Once stored, the place is the stored one.
    m_station->LogForm->move(7, 9);
    closeStation();
    RecordingStation& again = start();
    again.show();
    QApplication::processEvents();
    EXPECT_EQ(again.LogForm->frameGeometry().topLeft(), QPoint(7, 9));
}

// The chart gives way only on a screen too narrow for the row of panels: on this one it keeps
// its designed size beside the serial-number panel.
TEST_F(JournalFirstStart, TheDriftChartKeepsItsDesignedSizeWhereThereIsRoom) {
    RecordingStation& station = start();
    station.show();
    QApplication::processEvents();
    EXPECT_EQ(station.DriftChart->size(), QSize(176, 121));
    EXPECT_EQ(station.DriftChart->x(), station.sPanel1->x() + station.sPanel1->width());
}

} // namespace
