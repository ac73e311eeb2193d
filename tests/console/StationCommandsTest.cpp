// The operator's commands on the main window: the port dialog, service access, label requests.

#include "console/UInpText.h"
#include "console/UPass.h"
#include "journal_ui/ULogForm.h"
#include "tests/common/ModalDialogs.h"
#include "tests/console/StationFixture.h"

#include <QAction>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QThread>

#include <filesystem>
#include <functional>

namespace {

// The character travels as the event's text with no key code, so letters without a Qt key of their
// own can be typed too. The events go straight to the target, whichever widget has the focus.
void typeText(QWidget* target, const QString& text) {
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

} // namespace

TEST_F(StationFixture, PortDialogChoosesThePort) {
    // No device exists under this path, so each port chosen below stays closed and the panel shows
    // only which one was picked.
    writeSettings("[SETUP]\r\nComPort=2\r\nPortDevice=/nonexistent/tty%d\r\n");
    RecordingStation& station = start();
    struct Case {
        const char* typed; // nullptr: cancel
        // Counted from 0, while the dialog and the panel count from 1: typing 12 gives index 11
        // and the panel COM12.
        int32_t port;
        const char* panel;
        bool refused;
    };
    // Each row starts from the port the row before left, so their order matters: " 5x" is refused
    // and keeps the 2 set by COM3, COM0 keeps the 11 set by com12. A bare 0, a negative number and
    // an empty field all end at the first port, whereas COM0 is refused.
    const Case cases[] = {
        {"12", 11, "COM12: Не открыт", false},    {"0", 0, "COM1: Не открыт", false},
        {"-3", 0, "COM1: Не открыт", false},      {"COM3", 2, "COM3: Не открыт", false},
        {" 5x", 2, "COM3: Не открыт", true},      {nullptr, 2, "COM3: Не открыт", false},
        {"com12", 11, "COM12: Не открыт", false}, {"COM0", 11, "COM12: Не открыт", true},
        {"", 0, "COM1: Не открыт", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed ? c.typed : "cancel");
        QString offered;
        // The handlers are set up before the click, since mCOMClick() returns only after the
        // dialog, and the message box on a refusal, have been closed.
        whenModal([&](QWidget* dialog) {
            auto* form = dynamic_cast<TFormInpText*>(dialog);
            ASSERT_NE(form, nullptr);
            EXPECT_EQ(form->windowTitle(), QStringLiteral("COM порт"));
            EXPECT_EQ(form->Label1->text(), QStringLiteral("Задайте номер порта 1..."));
            offered = form->Edit1->text();
            if (!c.typed) {
                QTest::keyClick(form->Edit1, Qt::Key_Escape);
                return;
            }
            form->Edit1->clear();
            typeText(form->Edit1, QString::fromUtf8(c.typed));
            QTest::keyClick(form->Edit1, Qt::Key_Return);
        });
        QString refusal;
        if (c.refused)
            whenModal<QMessageBox>([&](QMessageBox* box) {
                refusal = box->text();
                box->accept();
            });
        // Taken before the click, as the dialog must offer the port in use at that moment, plus 1.
        const int32_t before = station.StandPort.portIndex;
        station.mCOMClick();
        EXPECT_EQ(offered, QString::number(before + 1));
        EXPECT_EQ(station.StandPort.portIndex, c.port);
        EXPECT_EQ(station.StatusText(0), QString::fromUtf8(c.panel));
        if (c.refused) {
            EXPECT_TRUE(refusal.contains(QStringLiteral("не порт"))) << refusal.toStdString();
            // For " 5x" the message is searched for 5x, without the leading space.
            EXPECT_TRUE(refusal.contains(QString::fromUtf8(c.typed).trimmed())) << refusal.toStdString();
        }
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

TEST_F(StationFixture, ServiceAccessOpensTheStandMenu) {
    RecordingStation& station = start();
    station.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&station));
    const QString caption = station.windowTitle();

    // Ctrl alone or Shift alone: no dialog.
    QTest::keyClick(station.EditNum, Qt::Key_L, Qt::ControlModifier);
    QTest::keyClick(station.EditNum, Qt::Key_L, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // A wrong attempt cancelled with Enter changes nothing.
    whenModal([](QWidget* dialog) {
        auto* pass = dynamic_cast<TFormPass*>(dialog);
        ASSERT_NE(pass, nullptr);
        // One character short of the password typed further down, so the dialog is still open when
        // Enter arrives.
        typeText(pass->Edit1, QStringLiteral("Orvel-201"));
        QTest::keyClick(pass->Edit1, Qt::Key_Return);
    });
    QTest::keyClick(station.EditNum, Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
    // The entry in the menu bar is shown or hidden through menuAction(); the QMenu itself is
    // visible only while it is popped up.
    EXPECT_FALSE(station.mLic->menuAction()->isVisible());
    EXPECT_EQ(station.windowTitle(), caption);

    // Alt is not examined; the tenth right character opens the menu at once.
    whenModal([](QWidget* dialog) { typeText(dynamic_cast<TFormPass*>(dialog)->Edit1, QStringLiteral("Orvel-2018")); });
    QTest::keyClick(station.EditNum, Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    EXPECT_TRUE(station.mLic->menuAction()->isVisible());
    EXPECT_TRUE(station.ServiceAccess());
    EXPECT_EQ(station.windowTitle(), QStringLiteral("Стенд ТЕРНА-ВК (GSM)"));
    EXPECT_FALSE(station.mDo->menuAction()->isVisible()) << "\"Выполнить\" never shows";
}

// Settings an operator replaced by a link cannot be read: whether a password was set before is not
// known, so the published initial one opens nothing.
TEST_F(StationFixture, SettingsThatAreALinkKeepTheStandMenuClosedToTheInitialPassword) {
    // The link leads nowhere but is still a link. The station must tell it from a plain missing
    // file; without a link, the same password opens the menu in the test above.
    std::filesystem::create_symlink("/nonexistent", dataFile("Tervix.ini").toStdString());
    RecordingStation& station = start();
    station.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&station));
    // Shows that the dialog did come up; otherwise the closed menu at the end would also pass if
    // the key press had done nothing.
    bool asked = false;
    bool stillOpen = false;
    whenModal([&](QWidget* dialog) {
        auto* pass = dynamic_cast<TFormPass*>(dialog);
        ASSERT_NE(pass, nullptr);
        asked = true;
        typeText(pass->Edit1, QStringLiteral("Orvel-2018"));
        // Read right after the last character, because an accepted password closes the dialog at
        // that point without Enter.
        stillOpen = pass->isVisible();
        QTest::keyClick(pass->Edit1, Qt::Key_Escape);
    });
    QTest::keyClick(station.EditNum, Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(asked);
    EXPECT_TRUE(stillOpen);
    EXPECT_FALSE(station.mLic->menuAction()->isVisible());
    EXPECT_FALSE(station.ServiceAccess());
}

// Runs real label programs, small shell scripts in a folder of their own. A test installs the ones
// it needs, gets its form from station() rather than start(), and reads back through argumentsOf()
// what a request passed on.
class LabelRequestFixture : public StationFixture {
protected:
    void SetUp() override {
        StationFixture::SetUp();
        ASSERT_TRUE(m_programs.isValid());
    }

    // A label program that writes the arguments it was given, one a line.
    void installProgram(const QString& name) {
        QFile f(m_programs.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The arguments go to a temporary name and are then renamed, so the .args file appears
        // complete in one step and argumentsOf() cannot read half of it.
        f.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"%1.args.tmp\"\n"
                               "mv \"%1.args.tmp\" \"%1.args\"\n")
                    .arg(m_programs.filePath(name))
                    .toUtf8());
        // Closed before use, because Linux refuses to execute a file that is still open for
        // writing.
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // The arguments the program got, once it has run; nullopt when it did not within a few seconds.
    std::optional<QStringList> argumentsOf(const QString& name) {
        QFile f(m_programs.filePath(name + ".args"));
        QElapsedTimer clock;
        clock.start();
        // Nothing signals that a program will not run, so a test expecting nullopt waits the full
        // five seconds.
        while (!f.exists() && clock.elapsed() < 5000)
            QThread::msleep(10);
        if (!f.open(QIODevice::ReadOnly))
            return std::nullopt;
        QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
        // The text ends with a line break, so split() yields an empty last element:
        // "SN=18\n00123\n" gives SN=18, 00123 and an empty string, which is dropped here.
        lines.removeLast();
        // Each result is used up, so the next call waits for the next run instead of reading the
        // old arguments again.
        f.remove();
        return lines;
    }

    // Each call builds a new form in place of the last, which makes earlier references invalid:
    // call it once per test, after the programs and settings it needs are in place.
    TMainOrvelForm& station() {
        // The real requests, not the recording ones.
        m_real = std::make_unique<TMainOrvelForm>();
        // Stopped before the event loop can run, so no tick falls between the test's own steps.
        m_real->Timer1->stop();
        m_real->SetLabelProgramDir(m_programs.path());
        return *m_real;
    }

    void TearDown() override {
        // The form goes first, while what the base class set up for it is still there.
        m_real.reset();
        StationFixture::TearDown();
    }

    QTemporaryDir m_programs;
    std::unique_ptr<TMainOrvelForm> m_real;
};

TEST_F(LabelRequestFixture, RightAndLeftProgramsGetTheSerial) {
    installProgram("EtiqorR");
    installProgram("Etiqor");
    TMainOrvelForm& s = station();
    s.RequestLabelPrint(QStringLiteral("18-00123"));
    // A new form prints for the right side until mLeftSideClick() is called.
    EXPECT_EQ(argumentsOf("EtiqorR"), QStringList{"SN=18-00123"});
    s.mLeftSideClick();
    s.RequestLabelPrint(QStringLiteral("18 00123"));
    // The text is split at the space, so one serial reaches the program as two arguments. An empty
    // one still starts it, with a bare SN=.
    EXPECT_EQ(argumentsOf("Etiqor"), (QStringList{"SN=18", "00123"}));
    s.RequestLabelPrint(QString());
    EXPECT_EQ(argumentsOf("Etiqor"), QStringList{"SN="});
    s.mRightSideClick();
    s.ButtonPrintClick();
    EXPECT_EQ(argumentsOf("EtiqorR"), QStringList{"SN=----"}) << "before any status the label shows ----";
}

TEST_F(LabelRequestFixture, MissingProgramIsReported) {
    // Only the left side's program is installed, while the form starts out on the right.
    installProgram("Etiqor");
    TMainOrvelForm& s = station();
    s.RequestLabelPrint(QStringLiteral("18-00123"));
    EXPECT_EQ(s.StatusText(2), QStringLiteral("Не найдена программа печати EtiqorR"));
    EXPECT_FALSE(argumentsOf("Etiqor").has_value()) << "the other side's program is not started instead";
}

// m_programs stays empty here, so the planted files are the only programs named Etiqor that this
// test provides. The left side is chosen because that is the name it asks for.
TEST_F(LabelRequestFixture, AProgramPlantedWhereTheStationStartsNeverRuns) {
    QTemporaryDir current;
    ASSERT_TRUE(current.isValid());
    ASSERT_TRUE(QDir(current.path()).mkdir(QStringLiteral("bin")));
    for (const QString& planted :
         {current.filePath(QStringLiteral("Etiqor")), current.filePath(QStringLiteral("bin/Etiqor"))}) {
        QFile f(planted);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A planted script that runs leaves a .ran file beside itself.
        f.write("#!/bin/sh\ntouch \"$0.ran\"\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QString oldCwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(current.path()));
    const QByteArray oldPath = qgetenv("PATH");
    // Relative entries that would lead to both plants: the current folder, its bin, and an empty
    // entry, which also stands for the current folder.
    qputenv("PATH", QByteArrayLiteral(".:bin::/nonexistent-tervix-test"));

    TMainOrvelForm& s = station();
    s.mLeftSideClick();
    s.RequestLabelPrint(QStringLiteral("18-00123"));
    EXPECT_EQ(s.StatusText(2), QStringLiteral("Не найдена программа печати Etiqor"));
    // Catches a program that was started but has not yet had time to leave its mark.
    EXPECT_TRUE(s.findChildren<QProcess*>().isEmpty()) << "a label program was started";

    // The search path and the current folder belong to the whole process, so later tests would
    // inherit them, and the temporary folder is about to be deleted.
    qputenv("PATH", oldPath);
    QDir::setCurrent(oldCwd);
    EXPECT_FALSE(QFile::exists(current.filePath(QStringLiteral("Etiqor.ran"))));
    EXPECT_FALSE(QFile::exists(current.filePath(QStringLiteral("bin/Etiqor.ran"))));
}

TEST_F(LabelRequestFixture, TypedNumberIsRememberedAndPrinted) {
    installProgram("EtiqorR");
    TMainOrvelForm& s = station();
    QString offered;
    whenModal([&](QWidget* dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Задайте"));
        auto* edit = dialog->findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr);
        offered = edit->text();
        // The offered number is fully selected, so typing replaces it.
        EXPECT_EQ(edit->selectedText(), offered);
        EXPECT_EQ(edit->maxLength(), 255);
        edit->setText(QStringLiteral("19-00777"));
        QTest::keyClick(edit, Qt::Key_Return);
    });
    s.mPrintNumClick();
    EXPECT_EQ(offered, QStringLiteral("17-00001"));
    EXPECT_EQ(s.LastPrinted, QStringLiteral("19-00777"));
    EXPECT_EQ(argumentsOf("EtiqorR"), QStringList{"SN=19-00777"});

    // Escape must neither change the remembered number nor start the program; the earlier .args
    // file is already used up, so a new one could only come from a second run.
    whenModal([](QWidget* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
    s.mPrintNumClick();
    EXPECT_EQ(s.LastPrinted, QStringLiteral("19-00777"));
    EXPECT_FALSE(argumentsOf("EtiqorR").has_value());
    s.close();
    // The settings are read after close(), when the form has saved them.
    EXPECT_NE(settingsBytes().find("LastPrinted=19-00777\r\n"), std::string::npos);
}

TEST_F(LabelRequestFixture, JournalRowPrintsItsSerial) {
    installProgram("EtiqorR");
    TMainOrvelForm& s = station();
    s.WriteJournalRecord(QStringLiteral("Тестирование"), QStringLiteral("OK"));
    const int empty = s.LogForm->AddJournalRow();
    // Row 1 is the record just written. With no status received yet its serial is 00-00000, while
    // the label on the main window shows ---- in the same state.
    s.LogForm->SetCurrentRow(1);
    s.LogForm->pmPrintClick();
    EXPECT_EQ(argumentsOf("EtiqorR"), QStringList{"SN=00-00000"});
    s.LogForm->SetCurrentRow(empty);
    s.LogForm->pmPrintClick();
    // A row without a serial still prints, with an empty number, just as an empty string passed to
    // RequestLabelPrint() does.
    EXPECT_EQ(argumentsOf("EtiqorR"), QStringList{"SN="}) << "the last, still empty row";
}
