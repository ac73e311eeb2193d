// The station as a program on a virtual screen with a real window manager (openbox), which frames
// its windows a moment after they are shown: the geometry it saves is the geometry it restores.

#include "settings/Fastini.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <string>

namespace {

QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "window_manager_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// A virtual screen of 1280 x 1024 (too narrow for the journal beside the main window, so it goes
// below it) with openbox running on it.
class ManagedScreen : public ::testing::Test {
protected:
    void SetUp() override {
        application();
        ASSERT_TRUE(m_data.isValid());
        m_server.setProgram(QStringLiteral("Xvfb"));
        // -displayfd: the server picks a free display and writes its number on our pipe.
        m_server.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                               QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                               QStringLiteral("tcp")});
        m_server.start();
        ASSERT_TRUE(m_server.waitForStarted(10000)) << "Xvfb (package xvfb) is needed";
        while (!m_server.canReadLine() && m_server.waitForReadyRead(20000)) {
        }
        const QString number = QString::fromLatin1(m_server.readLine()).trimmed();
        ASSERT_FALSE(number.isEmpty()) << "Xvfb gave no display";
        m_display = u':' + number;

        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert(QStringLiteral("DISPLAY"), m_display);
        m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        m_environment.insert(QStringLiteral("TERVIX_DATA_DIR"), m_data.path());
        m_environment.remove(QStringLiteral("WAYLAND_DISPLAY"));

        m_manager.setProcessEnvironment(m_environment);
        m_manager.setProgram(QStringLiteral("openbox"));
        m_manager.setArguments({QStringLiteral("--sm-disable")});
        m_manager.start();
        ASSERT_TRUE(m_manager.waitForStarted(10000)) << "openbox (package openbox) is needed";
        ASSERT_TRUE(waitForManager()) << "openbox did not take the screen";
    }

    void TearDown() override {
        for (QProcess* p : {&m_manager, &m_server}) {
            p->terminate();
            if (!p->waitForFinished(5000)) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
    }

    // The window manager announces itself on the root window (EWMH).
    bool waitForManager() {
        for (int i = 0; i < 100; ++i) {
            QProcess probe;
            probe.setProcessEnvironment(m_environment);
            probe.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
            if (probe.waitForFinished(5000) && probe.readAllStandardOutput().contains("window id"))
                return true;
            QThread::msleep(100);
        }
        return false;
    }

    void writeSettings(const std::string& bytes) {
        QFile f(m_data.filePath(QStringLiteral("Tervix.ini")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }

    // One run of the station: shown, framed, then stopped as a shutdown stops it (SIGTERM, which
    // closes it the usual way and writes its settings).
    void runStation() {
        QProcess station;
        station.setProcessEnvironment(m_environment);
        station.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        station.start(QStringLiteral(TERVIX_BIN_DIR "/Tervix"), {});
        ASSERT_TRUE(station.waitForStarted(10000));
        // Longer than the station waits for its windows' frames after showing them.
        QThread::msleep(5000);
        station.terminate();
        ASSERT_TRUE(station.waitForFinished(20000));
        EXPECT_EQ(station.exitStatus(), QProcess::NormalExit);
    }

    [[nodiscard]] QRect stored(const char* section) const {
        TFastIniFile ini(m_data.filePath(QStringLiteral("Tervix.ini")).toStdString());
        return {ini.ReadInteger(section, "Left", -1), ini.ReadInteger(section, "Top", -1),
                ini.ReadInteger(section, "Width", -1), ini.ReadInteger(section, "Height", -1)};
    }

    QTemporaryDir m_data;
    QProcess m_server;
    QProcess m_manager;
    QString m_display;
    QProcessEnvironment m_environment;
};

QString text(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

TEST_F(ManagedScreen, TenRestartsLeaveBothWindowsWhereTheyWere) {
    writeSettings("[SETUP]\r\nPortDevice=/nonexistent/ttyS%d\r\nLogForm=1\r\n");
    runStation();
    const QRect main = stored("MainOrvelForm");
    const QRect journal = stored("LogForm");
    ASSERT_GT(main.width(), 0);
    ASSERT_GT(journal.width(), 0);

    // A first start places the journal window by the frames: its frame covers nothing of the main
    // window's (its status bar at the bottom included), its title bar lies on the screen, and it is
    // whole on the screen.
    EXPECT_FALSE(journal.intersects(main))
        << "main " << text(main).toStdString() << ", journal " << text(journal).toStdString();
    EXPECT_GE(journal.top(), 0);
    EXPECT_TRUE(QRect(0, 0, 1280, 1024).contains(journal)) << text(journal).toStdString();
    // The outer size holds the frame: the window manager's title bar and borders around the designed
    // client area.
    EXPECT_GT(main.height(), 472);

    for (int restart = 1; restart <= 10; ++restart) {
        runStation();
        EXPECT_EQ(stored("MainOrvelForm"), main)
            << "restart " << restart << ": " << text(stored("MainOrvelForm")).toStdString() << " instead of "
            << text(main).toStdString();
        EXPECT_EQ(stored("LogForm"), journal) << "restart " << restart << ": " << text(stored("LogForm")).toStdString()
                                              << " instead of " << text(journal).toStdString();
        if (HasFailure())
            break;
    }
}

} // namespace
