// The station watches every label program it starts: a failed or stuck label is shown in status-bar panel 2.

#include "tests/console/StandFixture.h"

#include <QAction>
#include <QFile>
#include <QProcess>
#include <QTest>

namespace {

// Runs a TMainOrvelForm whose label program is whatever file a test puts into m_programs under the
// name EtiqorR.
class LabelWatch : public StandFixture {
protected:
    void SetUp() override {
        StandFixture::SetUp();
        ASSERT_TRUE(m_programs.isValid());
    }
    void TearDown() override {
        // The form goes before the base fixture is torn down. The variables are unset here and not
        // in the test, so they are cleared even when an assertion ends the test early.
        m_real.reset();
        qunsetenv("CUPS_SERVER");
        qunsetenv("ETIQOR_WINDOW_LOG");
        StandFixture::TearDown();
    }

    // Timer1 is stopped so that no tick comes on its own; a test that needs one calls Timer1Timer
    // itself. watchMs is how long a label program may run before it is reported.
    TMainOrvelForm& station(int watchMs) {
        m_real = std::make_unique<TMainOrvelForm>();
        m_real->Timer1->stop();
        m_real->SetLabelProgramDir(m_programs.path());
        m_real->SetLabelWatchTime(watchMs);
        return *m_real;
    }

    // True once every label program the station started has ended and been seen to end.
    [[nodiscard]] bool noLabelProgramRuns(int timeoutMs) const {
        // qWaitFor keeps the event loop turning, without which the form would not learn that a
        // process has ended.
        return QTest::qWaitFor([this] { return m_real->findChildren<QProcess*>().isEmpty(); }, timeoutMs);
    }

    [[nodiscard]] QString programsFile(const QString& name) const { return m_programs.filePath(name); }

    QTemporaryDir m_programs;
    std::unique_ptr<TMainOrvelForm> m_real;
};

TEST_F(LabelWatch, HowTheProgramEndsDecidesWhatPanel2Shows) {
    // "kill -SEGV $$" makes the shell end by a signal instead of an exit code. "exec sleep 60"
    // outlives its 300 ms watch time by far, and exec puts sleep in the shell's place, so there is
    // one process and not two.
    const struct {
        const char* name;
        const char* body; // the label program's shell script, after it has noted its environment
        int watchMs;
        const char* panel; // nullptr: panel 2 keeps what it showed
        bool endsByItself;
    } cases[] = {
        {"printed", "exit 0", 10000, nullptr, true},
        {"failed", "exit 1", 10000, "Этикетка не напечатана: 18-00123", true},
        {"killed", "kill -SEGV $$", 10000, "Этикетка не напечатана: 18-00123", true},
        {"waiting on its error box", "exec sleep 60", 300, "Этикетка не напечатана: 18-00123", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile script(programsFile("EtiqorR"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The script writes to a .tmp file and renames it, so once "hidden" exists its content is
        // complete and the wait below needs to test for existence only.
        script.write(
            QStringLiteral("#!/bin/sh\nprintf '%s' \"$ETIQOR_HIDDEN\" > \"%1.tmp\"\nmv \"%1.tmp\" \"%1\"\n%2\n")
                .arg(programsFile("hidden"), QString::fromUtf8(c.body))
                .toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // A file left by the round before would satisfy the wait below at once.
        QFile::remove(programsFile("hidden"));

        TMainOrvelForm& s = station(c.watchMs);
        // A known text tells a panel left alone from one that was cleared.
        s.SetStatusText(2, QStringLiteral("before"));
        s.RequestLabelPrint(QStringLiteral("18-00123"));
        if (c.endsByItself) {
            ASSERT_TRUE(noLabelProgramRuns(10000));
        } else {
            EXPECT_TRUE(QTest::qWaitFor([&] { return s.StatusText(2) != QStringLiteral("before"); }, 10000));
            EXPECT_FALSE(s.findChildren<QProcess*>().isEmpty()) << "shown while it still runs";
        }
        EXPECT_EQ(s.StatusText(2), QString::fromUtf8(c.panel ? c.panel : "before"));

        ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(programsFile("hidden")); }, 10000));
        QFile hidden(programsFile("hidden"));
        ASSERT_TRUE(hidden.open(QIODevice::ReadOnly));
        EXPECT_EQ(hidden.readAll(), QByteArray("1")) << "asked to keep its window hidden";
        // The form of this round must be gone before the next one rewrites the script. Assigning a
        // new form in station() would build it while the old one still lives.
        m_real.reset();
    }
}

// The real label program with no printer: it shows nothing at all, and the station's panel 2 tells the
// operator which board has no label and why; the serial is kept for printing later.
TEST_F(LabelWatch, AutomaticPrintingWithNoPrinterShowsTheFailure) {
    ASSERT_TRUE(QFile::copy(QStringLiteral(TERVIX_BIN_DIR "/EtiqorR"), programsFile("EtiqorR")));
    QFile settings(programsFile("Etiqor.ini"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("[DATA]\r\nPROD=05.2018\r\nRES=OK\r\n");
    settings.close();
    // A socket that does not exist keeps printers set up on the test machine out of reach.
    qputenv("CUPS_SERVER", "/nonexistent/cups.sock");
    qputenv("ETIQOR_WINDOW_LOG", programsFile("windows.log").toLocal8Bit());
    qunsetenv("ETIQOR_OUTPUT");

    TMainOrvelForm& s = station(10000);
    s.mAutoPrint->setChecked(true);
    // Year 18 and number 123 become the serial 18-00123: the number is padded to five digits.
    TStandStatus passed = status(255, 0, evTestPassed);
    passed.serialNumber = 123;
    passed.serialYear = 18;
    m_sim.QueueStatus(passed);
    // One tick by hand takes the queued status, and with automatic printing on it starts the label
    // program.
    s.Timer1Timer();
    EXPECT_TRUE(noLabelProgramRuns(30000));
    EXPECT_EQ(s.StatusText(2), QStringLiteral("Этикетка не напечатана: 18-00123 — нет принтера"));
    EXPECT_EQ(s.MissedLabels(), std::vector<std::string>{"18-00123"});
    EXPECT_TRUE(s.mMissedLabels->isVisible());
    EXPECT_EQ(s.mMissedLabels->text(), QStringLiteral("Напечатать пропущенные этикетки (1)"));
    EXPECT_FALSE(QFile::exists(programsFile("windows.log"))) << "no error box, no window";
}

} // namespace
