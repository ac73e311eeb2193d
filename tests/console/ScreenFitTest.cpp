// The station on a 1600 x 1000 screen at 150 %: both windows whole on the screen, however they were
// stored, and the serial-number field and "Записать" within it. On Linux the offscreen platform is
// given that screen and QT_SCALE_FACTOR 1.5; on Windows (under wine) the screen and the prefix's
// 144 dpi come from outside, and the test checks it got them.

#include "journal_ui/ULogForm.h"
#include "tests/console/StationFixture.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>

namespace {

#ifndef _WIN32
// Before the application exists.
[[maybe_unused]] const bool ScaledScreen =
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" TERVIX_TEST_DATA "/scaled-screen.json") &&
    qputenv("QT_SCALE_FACTOR", "1.5");
#endif

bool whollyIn(const QRect& inner, const QRect& outer) {
    return outer.contains(inner);
}

QString text(const QRect& r) {
    return QStringLiteral("%1x%2%3%4%5%6")
        .arg(r.width())
        .arg(r.height())
        .arg(r.x() < 0 ? "" : "+")
        .arg(r.x())
        .arg(r.y() < 0 ? "" : "+")
        .arg(r.y());
}

class ScreenFit : public StationFixture {};

TEST_F(ScreenFit, BothWindowsWholeOnTheScreenAndTheSerialPanelInReach) {
    const struct {
        const char* what;
        std::string settings;
    } cases[] = {
        {"first start", "[SETUP]\r\nLogForm=1\r\n"},
        {"both stored beyond the right and bottom edges, larger than the screen",
         "[SETUP]\r\nLogForm=1\r\n[MainOrvelForm]\r\nLeft=2400\r\nTop=1300\r\nWidth=1900\r\nHeight=1200\r\n"
         "[LogForm]\r\nLeft=3000\r\nTop=2000\r\nWidth=1400\r\nHeight=900\r\n"},
        {"both stored left of and above the screen",
         "[SETUP]\r\nLogForm=1\r\n[MainOrvelForm]\r\nLeft=-1900\r\nTop=-700\r\nWidth=1082\r\nHeight=560\r\n"
         "[LogForm]\r\nLeft=-2500\r\nTop=-900\r\nWidth=700\r\nHeight=300\r\n"},
        {"stored as on a screen at 100 %, running off this one",
         "[SETUP]\r\nLogForm=1\r\n[MainOrvelForm]\r\nLeft=200\r\nTop=300\r\nWidth=1098\r\nHeight=560\r\n"
         "[LogForm]\r\nLeft=900\r\nTop=560\r\nWidth=784\r\nHeight=260\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_station.reset();
        writeSettings(c.settings);
        RecordingStation& station = start();
        station.show();
        QScreen* screen = station.screen();
        ASSERT_NE(screen, nullptr);
        // Without the scaling the case shows nothing.
        ASSERT_DOUBLE_EQ(screen->devicePixelRatio(), 1.5);
        ASSERT_NEAR(screen->geometry().width() * 1.5, 1600, 1.5) << text(screen->geometry()).toStdString();
        ASSERT_NEAR(screen->geometry().height() * 1.5, 1000, 1.5) << text(screen->geometry()).toStdString();
        const QRect available = screen->availableGeometry();
        const TLogForm* log = station.LogForm;
        ASSERT_NE(log, nullptr);
        // Until both windows are shown and framed where they stay.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            return log->isVisible() && whollyIn(station.frameGeometry(), available) &&
                   whollyIn(log->frameGeometry(), available);
        })) << "main "
            << text(station.frameGeometry()).toStdString() << ", journal " << text(log->frameGeometry()).toStdString()
            << ", screen " << text(available).toStdString();

        for (const QWidget* control :
             std::initializer_list<const QWidget*>{station.EditYear, station.EditNum, station.ButtonWriteSN}) {
            ASSERT_TRUE(control->isVisible()) << control->objectName().toStdString();
            const QRect inWindow(control->mapTo(&station, QPoint(0, 0)), control->size());
            EXPECT_TRUE(whollyIn(inWindow, station.rect()))
                << control->objectName().toStdString() << " at " << text(inWindow).toStdString()
                << " is cut by the window's edge " << text(station.rect()).toStdString();
            const QRect onScreen(control->mapToGlobal(QPoint(0, 0)), control->size());
            EXPECT_TRUE(whollyIn(onScreen, available))
                << control->objectName().toStdString() << " at " << text(onScreen).toStdString();
        }
        closeStation();
    }
}

} // namespace
