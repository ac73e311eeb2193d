// Labels that did not print: kept in the data folder across restarts, offered under "Файл", printed in
// order once the printer is back, each removed once it printed.

#include "core/MissedLabels.h"
#include "console/LabelProgram.h"
#include "tests/console/StationFixture.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QTest>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Covers the list of unprinted serials at two levels: TMissedLabels working directly on its file,
// and a whole station whose label program is a shell script. Marker files in a temporary folder
// steer the script. Its exit code decides whether the station keeps a serial or drops it, and the
// tests follow that through the list, the menu item, the saved file and the script's own record of
// what it printed. LabelFailureReason, which shortens the program's error output to a reason, is
// checked separately from a table. A file that cannot be opened reads as empty here, just like one
// with no content.
std::string fileBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray b = f.readAll();
    return {b.constData(), static_cast<size_t>(b.size())};
}

class MissedLabelsFile : public StationFixture {
protected:
    [[nodiscard]] std::string path() const { return dataFile("Tervix.missed-labels").toStdString(); }
};

TEST_F(MissedLabelsFile, KeepsSerialsInOrderOnceEachAsWindows1251Lines) {
    TMissedLabels labels(path());
    EXPECT_TRUE(labels.Load()) << "no file yet: an empty list";
    EXPECT_TRUE(labels.Serials().empty());

    // "18-00144", then a number typed with a Cyrillic letter (Windows-1251 0xC0), then the first again.
    const std::string typed = "18-\xC0"
                              "1";
    EXPECT_TRUE(labels.Add("18-00144"));
    EXPECT_TRUE(labels.Add(typed));
    // A repeated serial is reported as success but changes nothing: the file below holds two
    // lines, with the first still in its original place.
    EXPECT_TRUE(labels.Add("18-00144"));
    // No separate save is called, so each Add has to write the file itself. The program may end at
    // any moment without losing a serial.
    EXPECT_EQ(fileBytes(dataFile("Tervix.missed-labels")), "18-00144\r\n" + typed + "\r\n");

    // A second object on the same path knows only what reached the disk, as after a restart.
    TMissedLabels again(path());
    EXPECT_TRUE(again.Load());
    EXPECT_EQ(again.Serials(), (std::vector<std::string>{"18-00144", typed}));
    EXPECT_TRUE(again.Remove("18-00144"));
    EXPECT_TRUE(again.Remove("18-99999")) << "nothing to remove";
    EXPECT_EQ(fileBytes(dataFile("Tervix.missed-labels")), typed + "\r\n");

    // Written by hand with LF ends and blank lines.
    QFile f(dataFile("Tervix.missed-labels"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("18-00001\n\n18-00002\r\n");
    f.close();
    TMissedLabels byHand(path());
    EXPECT_TRUE(byHand.Load());
    EXPECT_EQ(byHand.Serials(), (std::vector<std::string>{"18-00001", "18-00002"}));
}

TEST_F(MissedLabelsFile, ALinkInItsPlaceIsNeitherReadNorWrittenThrough) {
    const std::string target = dataFile("elsewhere").toStdString();
    {
        // The inner block closes the file, so its bytes are on disk before the link is followed or
        // refused.
        QFile f(QString::fromStdString(target));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("18-00007\r\n");
    }
    std::filesystem::create_symlink(target, path());
    TMissedLabels labels(path());
    // A link counts as a failed load, unlike a missing file, which loads as an empty list.
    EXPECT_FALSE(labels.Load());
    EXPECT_TRUE(labels.Serials().empty());
    // The failed load does not block adding: the new serial is saved and an ordinary file takes
    // the place of the link.
    EXPECT_TRUE(labels.Add("18-00144"));
    EXPECT_EQ(fileBytes(QString::fromStdString(target)), "18-00007\r\n") << "the link's target is untouched";
    EXPECT_FALSE(std::filesystem::is_symlink(path()));
    // Only the new serial is there, so nothing from the link's target slipped into the list.
    EXPECT_EQ(fileBytes(dataFile("Tervix.missed-labels")), "18-00144\r\n");
}

TEST(LabelFailureReason, IsTheLastLineInTheProgramsOwnWords) {
    // The rows fix the rule: take the last line that is not blank, drop a leading "EtiqorR: " or
    // "Etiqor: ", make the first letter small and remove a single final full stop. "Etiqor: Нет
    // бумаги." becomes "нет бумаги", while a closing "..." stays. A line without that prefix
    // passes through unchanged, and output with only blank lines gives an empty reason.
    const struct {
        const char* standardError;
        const char* reason;
    } cases[] = {
        {"EtiqorR: Нет принтера.\n", "нет принтера"},
        {"EtiqorR: PROD «x» не помещается\nEtiqorR: Нет принтера.\n", "нет принтера"},
        {"Etiqor: Нет бумаги.", "нет бумаги"},
        {"qt.qpa.xcb: could not connect\n", "qt.qpa.xcb: could not connect"},
        {"EtiqorR: Подождите...\n", "подождите..."},
        {"", ""},
        {"\n\n", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LabelFailureReason(QString::fromUtf8(c.standardError)), QString::fromUtf8(c.reason))
            << c.standardError;
}

// A station whose label program is a script: it fails as the real one does with no printer while
// "noprinter" exists, else prints (notes its serial) and ends.
class MissedLabelsStation : public StationFixture {
protected:
    void SetUp() override {
        StationFixture::SetUp();
        ASSERT_TRUE(m_programs.isValid());
        // Written before any station starts, since settings are read at start-up. The port path
        // does not exist, so no real device is touched.
        writeSettings("[SETUP]\r\nPortDevice=/nonexistent/tty%d\r\nAutoPrint=1\r\n");
        QFile script(m_programs.filePath("EtiqorR"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // The script strips "SN=" from its first argument, so SN=18-00002 becomes 18-00002. It
        // fails for every serial while "noprinter" exists, and otherwise only for serials that
        // fill a whole line of "fails"; a missing "fails" file matches nothing. Successes are
        // appended to "printed", which therefore keeps the order over several rounds.
        script.write(
            QStringLiteral("#!/bin/sh\n"
                           "serial=${1#SN=}\n"
                           "if [ -e '%1' ] || grep -qx \"$serial\" '%2' 2>/dev/null; then\n"
                           "  echo 'EtiqorR: Нет принтера.' >&2; exit 1\n"
                           "fi\n"
                           "echo \"$serial\" >> '%3'\n")
                .arg(m_programs.filePath("noprinter"), m_programs.filePath("fails"), m_programs.filePath("printed"))
                .toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    RecordingStation& startStation() {
        RecordingStation& s = start();
        // Has to be repeated for each station, including the one after a restart, so that it finds
        // the script.
        s.SetLabelProgramDir(m_programs.path());
        return s;
    }

    void printerAway(bool away) {
        QFile flag(m_programs.filePath("noprinter"));
        if (away) {
            // An empty file is enough, because the script only tests whether it exists.
            ASSERT_TRUE(flag.open(QIODevice::WriteOnly));
        } else {
            QFile::remove(flag.fileName());
        }
    }

    [[nodiscard]] bool labelProgramsDone() const {
        // Finding no process may also mean that a round is between two labels, so tests with
        // several labels to print wait for a second sign as well.
        return QTest::qWaitFor([this] { return m_station->findChildren<QProcess*>().isEmpty(); }, 20000);
    }

    [[nodiscard]] QString printed() const { return QString::fromStdString(fileBytes(m_programs.filePath("printed"))); }

    // The real RequestLabelPrint, not the recording one.
    void print(const QString& serial) { m_station->TMainOrvelForm::RequestLabelPrint(serial); }

    // Belongs to the fixture, not to a station, so the script, its markers and its record outlive
    // a restart.
    QTemporaryDir m_programs;
};

TEST_F(MissedLabelsStation, KeptAcrossARestartAndPrintedInOrderFromTheFileMenu) {
    printerAway(true);
    RecordingStation& s = startStation();
    ASSERT_FALSE(s.mMissedLabels->isVisible()) << "nothing missed yet";
    for (const char* serial : {"18-00001", "18-00002", "18-00003"}) {
        print(QString::fromLatin1(serial));
        // Each program ends before the next serial is requested, which fixes the order in which
        // the failures are recorded.
        ASSERT_TRUE(labelProgramsDone());
        EXPECT_EQ(s.StatusText(2), QStringLiteral("Этикетка не напечатана: %1 — нет принтера").arg(serial));
    }
    EXPECT_EQ(s.mMissedLabels->text(), QStringLiteral("Напечатать пропущенные этикетки (3)"));
    EXPECT_TRUE(s.mMissedLabels->isVisible());
    EXPECT_TRUE(s.findChild<QMenu*>(QStringLiteral("mFile"))->actions().contains(s.mMissedLabels));
    closeStation();

    // A restart keeps them. The printer is still away: the round stops at the first one, nothing lost.
    RecordingStation& again = startStation();
    // The count is already right before anything is printed, so it comes from the file the first
    // station left.
    EXPECT_EQ(again.mMissedLabels->text(), QStringLiteral("Напечатать пропущенные этикетки (3)"));
    again.mMissedLabels->trigger();
    ASSERT_TRUE(labelProgramsDone());
    EXPECT_EQ(again.MissedLabels(), (std::vector<std::string>{"18-00001", "18-00002", "18-00003"}));
    EXPECT_EQ(printed(), QString());

    // The printer is back, but 18-00002 fails once more: 18-00001 prints and goes, the rest wait.
    printerAway(false);
    {
        // The block closes the file before the round starts, so the script is sure to find the
        // line in it.
        QFile fails(m_programs.filePath("fails"));
        ASSERT_TRUE(fails.open(QIODevice::WriteOnly));
        fails.write("18-00002\n");
    }
    again.mMissedLabels->trigger();
    // The item being enabled again marks the end of the round, whether it ran through or stopped
    // at a failure.
    ASSERT_TRUE(QTest::qWaitFor([&] { return again.mMissedLabels->isEnabled(); }, 20000));
    ASSERT_TRUE(labelProgramsDone());
    EXPECT_EQ(printed(), QStringLiteral("18-00001\n"));
    // 18-00003 would have printed, yet it is still listed: the round ends at the first failure and
    // does not skip ahead.
    EXPECT_EQ(again.MissedLabels(), (std::vector<std::string>{"18-00002", "18-00003"}));
    EXPECT_EQ(again.mMissedLabels->text(), QStringLiteral("Напечатать пропущенные этикетки (2)"));

    // All fine now: the rest print in order and the item goes.
    QFile::remove(m_programs.filePath("fails"));
    again.mMissedLabels->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return again.MissedLabels().empty(); }, 20000));
    ASSERT_TRUE(labelProgramsDone());
    // The first line comes from the round before and was not printed a second time.
    EXPECT_EQ(printed(), QStringLiteral("18-00001\n18-00002\n18-00003\n"));
    EXPECT_FALSE(again.mMissedLabels->isVisible());
    // Passes for an emptied file and for a deleted one, as fileBytes returns nothing for both.
    EXPECT_EQ(fileBytes(dataFile("Tervix.missed-labels")), "");
}

// A missed label printed another way (the print button, the journal) is no longer missed.
TEST_F(MissedLabelsStation, PrintingAMissedSerialByHandRemovesIt) {
    printerAway(true);
    RecordingStation& s = startStation();
    print(QStringLiteral("18-00005"));
    ASSERT_TRUE(labelProgramsDone());
    ASSERT_EQ(s.MissedLabels(), std::vector<std::string>{"18-00005"});
    printerAway(false);
    // Goes through the ordinary print request and not the menu round, so success there has to
    // clear the serial from the list as well.
    print(QStringLiteral("18-00005"));
    ASSERT_TRUE(labelProgramsDone());
    EXPECT_TRUE(s.MissedLabels().empty());
    EXPECT_FALSE(s.mMissedLabels->isVisible());
}

} // namespace
