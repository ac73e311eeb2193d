// A symbolic link in place of the settings file is not followed: the station says why its settings
// were not read, on the status bar and on its standard error, runs on the defaults, and leaves the
// link as it is when it closes.

#include "tests/console/StationFixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QStatusBar>
#include <QThread>

#include <csignal>
#include <filesystem>
#include <sstream>

namespace {

const std::string Linked = "[SETUP]\r\nNum=00042\r\n";

// Gives an empty string when the file cannot be opened, so a vanished file fails the comparison
// with Linked. The size is passed along so that a zero byte would not cut the result short.
std::string fileBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray b = f.readAll();
    return {b.constData(), static_cast<size_t>(b.size())};
}

class SettingsLink : public StationFixture {
protected:
    void SetUp() override {
        StationFixture::SetUp();
        QFile f(dataFile("linked.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Linked.data(), static_cast<qint64>(Linked.size()));
        f.close();
        // The target is relative and resolves against the link's own folder. The file behind it is
        // readable and holds valid settings, so a station that followed the link would take 00042
        // instead of its default.
        std::filesystem::create_symlink("linked.ini", dataFile("Tervix.ini").toStdString());
    }
    // Both checks are needed: a save that put a regular file in the link's place would leave
    // linked.ini intact, while a save through the link would keep the link but change the bytes
    // behind it.
    void expectLinkKept() {
        EXPECT_TRUE(std::filesystem::is_symlink(dataFile("Tervix.ini").toStdString()));
        EXPECT_EQ(fileBytes(dataFile("linked.ini")), Linked);
    }
};

TEST_F(SettingsLink, TheStatusBarSaysWhyAndTheCloseLeavesTheLink) {
    std::ostringstream err;
    // The message is expected while the station comes up, so std::cerr is diverted around start()
    // alone. The old buffer must be back before err is destroyed, or std::cerr would write into a
    // dead object.
    std::streambuf* const previous = std::cerr.rdbuf(err.rdbuf());
    RecordingStation& station = start();
    std::cerr.rdbuf(previous);

    const auto* panel = station.statusBar()->findChild<QLabel*>(QStringLiteral("StatusPanelSettings"));
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->isHidden());
    EXPECT_EQ(panel->text(), QStringLiteral("Настройки не прочитаны: Tervix.ini — символическая ссылка"));
    EXPECT_TRUE(panel->toolTip().contains(QStringLiteral("при закрытии файл не перезаписывается")))
        << panel->toolTip().toStdString();
    EXPECT_NE(err.str().find("settings not read: " + dataFile("Tervix.ini").toStdString() + " is a symbolic link"),
              std::string::npos)
        << err.str();
    EXPECT_EQ(station.EditNum->text(), QStringLiteral("17")) << "the defaults, nothing read through the link";
    closeStation();
    expectLinkKept();
}

TEST_F(StationFixture, ReadSettingsAddNoPanel) {
    writeSettings("[SETUP]\r\nNum=00042\r\n");
    RecordingStation& station = start();
    // The label must not exist at all; a hidden one would fail here too.
    EXPECT_EQ(station.statusBar()->findChild<QLabel*>(QStringLiteral("StatusPanelSettings")), nullptr);
    closeStation();
}

// The program itself, stopped as a service manager stops it.
TEST_F(SettingsLink, TheProgramSaysItOnStandardErrorAndLeavesTheLinkWhenStopped) {
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TERVIX_DATA_DIR", m_data.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(TERVIX_BIN_DIR "/Tervix"), {});
    ASSERT_TRUE(program.waitForStarted(5000));
    // Started means only that the process exists. The pause lets it read its settings and write
    // the message before the signal ends it.
    QThread::msleep(1500);
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(10000));
    const std::string err = program.readAllStandardError().toStdString();
    EXPECT_NE(err.find("Tervix: settings not read: " + dataFile("Tervix.ini").toStdString() +
                       " is a symbolic link (links are not followed); running with the defaults, and the file is "
                       "left as it is at close\n"),
              std::string::npos)
        << err;
    expectLinkKept();
}

} // namespace
