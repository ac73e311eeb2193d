// Start-up and shutdown: what the station restores, what it writes back, and in which order.

#include "console/Shape.h"
#include "core/StartOptions.h"
#include "link/Com.h"
#include "settings/Func.h"
#include "tests/console/StationFixture.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QThread>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#endif

namespace {

// How the system asks a running station to end. Windows asks a program as taskkill without /F or
// the task manager's "End task" do: WM_CLOSE to each of its top-level windows, so the station runs
// on the Windows platform there (under wine, on a virtual screen).
#ifdef _WIN32
const int closeRequests[] = {WM_CLOSE};
// Handed to the station process as QT_QPA_PLATFORM.
constexpr const char* stationPlatform = "windows";

// EnumWindows passes its callback a single LPARAM, so the question and the answer travel together
// in this struct.
struct TWindowSearch {
    DWORD processId;
    int request; // 0: only look for a shown window
    bool found;
};

// Returns TRUE for every window so that the enumeration goes on to the end and each shown window
// of the station gets the request, not just the first.
BOOL CALLBACK visitWindow(HWND window, LPARAM context) {
    auto* search = reinterpret_cast<TWindowSearch*>(context);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    // EnumWindows visits the top-level windows of all processes; those of others and hidden ones
    // are passed over.
    if (owner != search->processId || !::IsWindowVisible(window))
        return TRUE;
    search->found = true;
    // PostMessageW queues the message and returns at once, so a station that hangs cannot hang the
    // test with it.
    if (search->request != 0)
        ::PostMessageW(window, static_cast<UINT>(search->request), 0, 0);
    return TRUE;
}

// True when the station has at least one shown window. With request 0 nothing is sent, which is
// how waitForWindow uses it.
bool visitWindows(QProcess& station, int request) {
    TWindowSearch search{static_cast<DWORD>(station.processId()), request, false};
    ::EnumWindows(visitWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Until the station shows its window (false when it ended first or never showed one).
bool waitForWindow(QProcess& station) {
    // waitForFinished serves as the pause between looks and also notices an early end. 600 rounds
    // of 50 ms give the station about 30 seconds.
    for (int i = 0; i < 600; ++i) {
        if (visitWindows(station, 0))
            return true;
        if (station.waitForFinished(50))
            return false;
    }
    return false;
}

void askToClose(QProcess& station, int request) {
    EXPECT_TRUE(visitWindows(station, request)) << "the station has no window to close";
}
#else
// Each signal gets a round of its own in the closing test, with a new station process.
const int closeRequests[] = {SIGTERM, SIGINT};
constexpr const char* stationPlatform = "offscreen";

// Offscreen windows cannot be looked up from another process, so this waits a fixed time and
// returns true in any case. A station that has ended early shows up only in the checks that
// follow.
bool waitForWindow(QProcess&) {
    // The window exists once it has put its port on screen; give it time to get there.
    QThread::msleep(1500);
    return true;
}

// Needs a station that is still running: processId() is 0 for an ended one, and kill with 0
// signals the caller's whole process group.
void askToClose(QProcess& station, int request) {
    ::kill(static_cast<pid_t>(station.processId()), request);
}
#endif

} // namespace

// Compares the defaults on screen with the file written at closing: COM1 is stored as ComPort=0,
// since the setting is an index counted from zero.
TEST_F(StationFixture, FirstStartUsesDefaultsAndWritesEveryKey) {
    RecordingStation& station = start();
    EXPECT_TRUE(station.StatusText(0).startsWith(QStringLiteral("COM1: "))) << station.StatusText(0).toStdString();
    EXPECT_FALSE(station.mAutoPrint->isChecked());
    EXPECT_TRUE(station.mRightSide->isChecked());
    EXPECT_FALSE(station.mLeftSide->isChecked());
    EXPECT_FALSE(station.mLogForm->isChecked());
    EXPECT_EQ(station.EditYear->text(), QStringLiteral("0"));
    EXPECT_EQ(station.EditNum->text(), QStringLiteral("17"));
    EXPECT_EQ(station.LastPrinted, QStringLiteral("17-00001"));
    EXPECT_TRUE(station.windowTitle().startsWith(QStringLiteral("Стенд Orvel v")))
        << station.windowTitle().toStdString();
    EXPECT_EQ(station.ShapeSN->Brush(), QColor(128, 128, 128));
    closeStation();

    const std::string ini = settingsBytes();
    // Sections in the order of the first writes of the close handler, keys in the order written.
    const std::vector<std::string> expectedOrder = {"[LogForm]",   "Left=",
                                                    "Top=",        "Width=",
                                                    "Height=",     "[SETUP]",
                                                    "ComPort=0",   "AutoPrint=0",
                                                    "RightSide=1", "LastPrinted=17-00001",
                                                    "LogForm=0",   "Num=17",
                                                    "Year=0",      std::string("PortDevice=") + DefaultDeviceTemplate,
                                                    "[Skin]",      "SkinName=",
                                                    "SkinDir=",    "[MainOrvelForm]",
                                                    "Left=",       "Top=",
                                                    "Width=",      "Height="};
    // Each search starts where the last match ended. That proves the order, and it ties the
    // repeated "Left=" and "Top=" to their own sections: the second "Left=" can match only after
    // "[MainOrvelForm]". Other text between two pieces is allowed.
    size_t at = 0;
    for (const std::string& piece : expectedOrder) {
        const size_t found = ini.find(piece, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << piece << "\n" << ini;
        at = found + piece.size();
    }
}

TEST_F(StationFixture, SettingsAreRestored) {
    // The values differ from the first-start defaults, for example AutoPrint=1 against 0 and
    // RightSide=0 against 1, so a setting that is not read shows up. The device path does not
    // exist, which keeps the port closed on any machine.
    writeSettings("[SETUP]\r\nComPort=4\r\nPortDevice=/nonexistent/tty%d\r\nAutoPrint=1\r\nRightSide=0\r\n"
                  "LastPrinted=18-00999\r\nNum=00042\r\nYear=19\r\n");
    RecordingStation& station = start();
    EXPECT_EQ(station.StatusText(0), QStringLiteral("COM5: Не открыт"));
    // COM5 is index 4: its number in the template is 4 on Linux, 5 on Windows.
    EXPECT_EQ(station.StandPort.DevicePath(), "/nonexistent/tty" + std::to_string(4 + DeviceNumberBase));
    EXPECT_TRUE(station.mAutoPrint->isChecked());
    EXPECT_TRUE(station.mLeftSide->isChecked());
    EXPECT_FALSE(station.mRightSide->isChecked());
    EXPECT_EQ(station.LastPrinted, QStringLiteral("18-00999"));
    EXPECT_EQ(station.EditNum->text(), QStringLiteral("00042"));
    EXPECT_EQ(station.EditYear->text(), QStringLiteral("19"));

    station.mRightSideClick();
    EXPECT_FALSE(station.mLeftSide->isChecked()) << "the two sides exclude each other";
    // Turns automatic printing off again; the saved file must then say AutoPrint=0 where it was
    // read as 1.
    station.mAutoPrintClick();
    // A letter outside ASCII shows which encoding the file is written in.
    station.LastPrinted = QStringLiteral("Щ-1");
    closeStation();
    const std::string ini = settingsBytes();
    // Searched as one piece, so these keys must follow each other with nothing between them. Num
    // keeps its leading zeros, as it is handled as text, and LogForm is written although the file
    // read at the start had none.
    EXPECT_NE(ini.find("ComPort=4\r\nPortDevice=/nonexistent/tty%d\r\nAutoPrint=0\r\nRightSide=1\r\n"
                       "LastPrinted=\xD9-1\r\nNum=00042\r\nYear=19\r\nLogForm=0\r\n"), // "Щ" in Windows-1251
              std::string::npos)
        << ini;
}

TEST_F(StationFixture, MenusAsDesigned) {
    RecordingStation& station = start();
    const QList<QAction*> top = station.menuBar()->actions();
    ASSERT_EQ(top.size(), 4);
    EXPECT_EQ(top[0]->text(), QStringLiteral("&Файл"));
    EXPECT_EQ(top[1]->text(), QStringLiteral("Настройки"));
    EXPECT_EQ(top[2]->text(), QStringLiteral("Стенд"));
    EXPECT_EQ(top[3]->text(), QStringLiteral("Выполнить"));
    // These two menus are built at start but stay hidden, so their contents can still be checked
    // below.
    EXPECT_FALSE(top[2]->isVisible());
    EXPECT_FALSE(top[3]->isVisible());

    // Shows a separator as "-", so that the expected lists cover the grouping as well as the
    // captions and their order.
    auto captions = [](QMenu* menu) {
        QStringList out;
        for (QAction* a : menu->actions())
            out << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return out;
    };
    EXPECT_EQ(
        captions(top[1]->menu()),
        (QStringList{"COM порт", "-", "Автоматическая печать этикеток", "Напечатать этикетку для номера...", "-",
                     "Печать правой этикетки (начало ленты)", "Печать левой этикетки (после правой)", "-", "Журнал"}));
    EXPECT_EQ(captions(station.mLic),
              (QStringList{"Загрузить прошивку...", "Сравнить прошивку с файлом...", "-", "Серийные номера...", "-",
                           "Задать номер стенда", "-", "Задать версию платы счётчика газа"}));
    EXPECT_EQ(captions(station.mDo),
              (QStringList{"Чтение EPROM", "-", "Чтение FLASH", "Продолжить чтение FLASH", "Запись"}));
    EXPECT_EQ(station.mReadEPROM->shortcut(), QKeySequence(Qt::Key_F6));
    EXPECT_EQ(station.mReadFLASH->shortcut(), QKeySequence(Qt::Key_F7));
    EXPECT_EQ(station.mNextFLASH->shortcut(), QKeySequence(Qt::Key_F8));
    // Qt serves an action's shortcut through the widgets that hold it. The menu is hidden, so the
    // window itself must hold the action too.
    EXPECT_TRUE(station.actions().contains(station.mReadEPROM)) << "F6 works while its menu is hidden";
    EXPECT_EQ(station.Timer1->interval(), 1000);
}

// The drop-downs are windows of their own, which take no font from the bar: each is given the
// station's 12-point menu font, as the bar is.
TEST_F(StationFixture, DropDownMenusUseTheMenuFont) {
    RecordingStation& station = start();
    const QFont bar = station.menuBar()->font();
    EXPECT_EQ(bar.pointSize(), 12);
    const QList<QAction*> top = station.menuBar()->actions();
    ASSERT_EQ(top.size(), 4);
    for (QAction* a : top) {
        QMenu* menu = a->menu();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->font().pointSize(), 12) << a->text().toStdString();
        // Compared with the bar and not with a fixed name, because the family Qt settles on
        // depends on the fonts installed.
        EXPECT_EQ(menu->font().family().toStdString(), bar.family().toStdString()) << a->text().toStdString();
    }
}

// Runs the built program as a separate process, since a signal or close message has to reach a
// whole application with its own event loop. Every request in closeRequests must lead to the same
// orderly end with the settings saved.
TEST(StationProcess, SigtermClosesTheWindowAndSavesTheSettings) {
    QTemporaryDir data;
    QFile ini(data.filePath("Tervix.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // The file holds no window geometry, so finding a [MainOrvelForm] section afterwards proves
    // that the station wrote its settings while closing.
    ini.write("[SETUP]\r\nComPort=6\r\nPortDevice=/nonexistent/tty%d\r\n");
    ini.close();

    for (const int request : closeRequests) {
        QProcess station;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TERVIX_DATA_DIR", data.path());
        env.insert("QT_QPA_PLATFORM", stationPlatform);
        station.setProcessEnvironment(env);
        station.start(QStringLiteral(TERVIX_BIN_DIR "/Tervix"), {});
        ASSERT_TRUE(station.waitForStarted(5000));
        ASSERT_TRUE(waitForWindow(station)) << station.readAllStandardError().toStdString();
        askToClose(station, request);
        ASSERT_TRUE(station.waitForFinished(10000)) << "asked with " << request;
        // A process killed by a signal reports CrashExit. NormalExit therefore shows that the
        // station handled the request and was not just ended by the signal's default action.
        EXPECT_EQ(station.exitStatus(), QProcess::NormalExit) << "asked with " << request;
        ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
        const QByteArray saved = ini.readAll();
        ini.close();
        EXPECT_TRUE(saved.contains("ComPort=6\r\n")) << saved.toStdString();
        EXPECT_TRUE(saved.contains("[MainOrvelForm]\r\nLeft=")) << saved.toStdString();
        // Next round starts from a file without the geometry again.
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[SETUP]\r\nComPort=6\r\nPortDevice=/nonexistent/tty%d\r\n");
        ini.close();
    }
}

// X11 and Wayland: a Windows PC always has its display.
#ifndef _WIN32
TEST(StationProcess, InformationOptionsAndAMissingDisplayEndBeforeAnyWindow) {
    const TFileVersion v = ProgramVersion();
    const QString version = QStringLiteral("Tervix %1.%2.%3\n").arg(v.Major).arg(v.Minor).arg(v.Release);
    const QString noDisplay = QString::fromUtf8(NoDisplayText()) + u'\n';
    // With no display at all Qt would abort while starting, and offscreen the window would run
    // until closed: either way an answer and exit code 0 show that no window was made.
    const struct {
        // The cases cross the options with the ways of naming a platform. "-platform offscreen" is
        // Qt's own option and does the work of the variable, so that station opens its window and
        // keeps running. An unknown option does not end the program by itself: it gets as far as
        // the missing display and exits with 1.
        QStringList args;
        const char* platform; // QT_QPA_PLATFORM, null: no display of any kind
        int exitCode;         // -1: still running, its window open, after three seconds
        QString out;          // the whole output, or its first line when it ends in "..."
        QString err;
    } cases[] = {
        {{"--version"}, nullptr, 0, version, ""},
        {{"--version"}, "offscreen", 0, version, ""},
        {{"--help"}, nullptr, 0, "Usage: Tervix [--help | --version | --set-service-password]...", ""},
        {{"-h"}, "offscreen", 0, "Usage: Tervix [--help | --version | --set-service-password]...", ""},
        {{"-platform", "offscreen", "--help"},
         nullptr,
         0,
         "Usage: Tervix [--help | --version | --set-service-password]...",
         ""},
        {{}, nullptr, 1, "", noDisplay},
        {{"--unknown"}, nullptr, 1, "", noDisplay},
        {{"-platform", "offscreen"}, nullptr, -1, "", ""},
    };
    QTemporaryDir data;
    for (const auto& c : cases) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Whatever display the test runner has must not reach the station, or the cases with no
        // display would open a window. Only the platform named by the case is put back.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(name);
        if (c.platform != nullptr)
            env.insert("QT_QPA_PLATFORM", c.platform);
        env.insert("TERVIX_DATA_DIR", data.path());
        QProcess station;
        station.setProcessEnvironment(env);
        station.start(QStringLiteral(TERVIX_BIN_DIR "/Tervix"), c.args);
        ASSERT_TRUE(station.waitForStarted(5000));
        const QString what = c.args.join(u' ') + (c.platform ? QStringLiteral(" (offscreen)") : QString());
        // When the station is expected to stay open, running out the three seconds is the success.
        // The other cases return as soon as the process ends, with ten seconds as the limit.
        const bool finished = station.waitForFinished(c.exitCode < 0 ? 3000 : 10000);
        if (c.exitCode < 0) {
            EXPECT_FALSE(finished) << what.toStdString() << " ended: " << station.readAllStandardError().toStdString();
            // On Unix terminate() sends SIGTERM, so the station closes in the normal way and saves
            // its settings. The file is then removed because all cases share one data folder and
            // the others require that none exists.
            station.terminate();
            ASSERT_TRUE(station.waitForFinished(10000));
            QFile::remove(data.filePath("Tervix.ini"));
            continue;
        }
        // Ends the stuck process first, because the assertion below leaves the test at once.
        if (!finished)
            station.kill(), station.waitForFinished();
        ASSERT_TRUE(finished) << what.toStdString() << " opened a window";
        EXPECT_EQ(station.exitStatus(), QProcess::NormalExit) << what.toStdString();
        EXPECT_EQ(station.exitCode(), c.exitCode) << what.toStdString();
        const QString out = QString::fromUtf8(station.readAllStandardOutput());
        // A full help text would tie the test to its wording, so only the first line is compared,
        // after chopped(3) has taken the three dots off the expected text.
        if (c.out.endsWith(QStringLiteral("...")))
            EXPECT_EQ(out.section(u'\n', 0, 0), c.out.chopped(3)) << what.toStdString();
        else
            EXPECT_EQ(out, c.out) << what.toStdString();
        EXPECT_EQ(QString::fromUtf8(station.readAllStandardError()), c.err) << what.toStdString();
        // Stopping this early must leave no trace: settings are written only by a station that got
        // as far as running.
        EXPECT_FALSE(QFile::exists(data.filePath("Tervix.ini"))) << what.toStdString();
    }
}
#endif
