// The window in-process: what it shows, that it closes itself after printing and stays open after an error.
#include "labelprinter/Unit1.h"
#include "qttext/QtTranslations.h"
#include "tests/common/ModalDialogs.h"
#include "tests/labelprinter/LabelTestTools.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Exercises a real TReportForm inside the test process, where its label, caption and visibility
// can be examined after the run. One QApplication serves the whole suite, while a new temporary
// folder with its own Etiqor.ini is made for each test. A test builds a form from that settings
// path, the arguments and an output path, then passes it to Create, which shows it, runs
// FormCreate and returns the result together with what a message box said. The form belongs to the
// test and outlives Create, so its final state can still be checked.
class ReportForm : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Static because QApplication keeps referring to argc and argv for as long as it lives;
        // locals would dangle once this function returned.
        static int argc = 1;
        static char name[] = "EtiqorR";
        static char* argv[] = {name, nullptr};
        if (QApplication::instance() == nullptr) {
            application = std::make_unique<QApplication>(argc, argv);
            QApplication::setApplicationDisplayName(QStringLiteral("Отчет о поверке"));
        }
    }

    // Gone before static destruction: a QApplication must not outlive main().
    static void TearDownTestSuite() { application.reset(); }

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // Closed by its destructor at the end of SetUp, so the text is on disk before a form reads
        // it.
        QFile settings(dir.filePath(QStringLiteral("Etiqor.ini")));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        // The serial here differs from the 18-00123 given on command lines, so the barcode shows
        // which source was used.
        settings.write(ToWindows1251(QStringLiteral("[DATA]\r\nPROD=Май 18\r\nRES=Годен\r\nSN=07-00005\r\n")));
    }

    // Runs FormCreate; a message box it opens is read and closed from the event loop it runs.
    struct TOutcome {
        bool printed = false;
        // Stays empty, with NoIcon below, when no box opened; that is how a test recognises a run
        // without a message.
        QString boxTitle;
        QString boxText;
        QMessageBox::Icon boxIcon = QMessageBox::NoIcon;
    };
    TOutcome Create(TReportForm& form) {
        TOutcome outcome;
        // Has to exist before FormCreate runs: a modal box blocks inside that call, and nothing
        // after it could answer.
        const TModalAnswers answers([&outcome](QWidget* window) {
            if (auto* box = qobject_cast<QMessageBox*>(window)) {
                outcome.boxTitle = box->windowTitle();
                outcome.boxText = box->text();
                outcome.boxIcon = box->icon();
                // Ends the box's event loop so that FormCreate can return; otherwise the test
                // would hang here.
                box->accept();
            }
        });
        form.show();
        outcome.printed = form.FormCreate();
        // The form posts its close instead of closing at once. Without this pass through the event
        // queue it would still count as visible after a successful print.
        QApplication::processEvents();
        return outcome;
    }

    QString Output(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    QString Settings() const { return dir.filePath(QStringLiteral("Etiqor.ini")); }

    static std::unique_ptr<QApplication> application;
    QTemporaryDir dir;
};

std::unique_ptr<QApplication> ReportForm::application;

TEST_F(ReportForm, ShowsTheSerialAndTheDeviceThenClosesItself) {
    TReportForm form(Settings(), {"SN=18-00123"}, Output("label.pdf"));
    EXPECT_EQ(form.objectName(), QStringLiteral("ReportForm"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Печать этикетки"));
    // Looked up by object name, so the label's name is checked as well as its existence.
    ASSERT_NE(form.findChild<QLabel*>(QStringLiteral("Label1")), nullptr);
    EXPECT_EQ(form.Label1()->text(), QStringLiteral("-----"));
    EXPECT_EQ(form.Label1()->geometry(), QRect(20, 13, 228, 79));
    EXPECT_EQ(form.Label1()->alignment(), Qt::AlignCenter);

    const TOutcome outcome = Create(form);
    EXPECT_TRUE(outcome.printed);
    EXPECT_TRUE(outcome.boxText.isEmpty());
    EXPECT_EQ(form.Label1()->text(), QStringLiteral("18-00123"));
    EXPECT_EQ(form.windowTitle(), Output("label.pdf"));
    EXPECT_TRUE(QFile::exists(Output("label.pdf")));
    EXPECT_FALSE(form.isVisible()); // the posted close has been handled
}

TEST_F(ReportForm, WithoutSnTheLabelKeepsItsDashesAndTheFileSerialIsPrinted) {
    // Lower-case "sn=5" does not count as a serial, so the barcode falls back to SN=07-00005 from
    // the file and reads 0700005 without the dash.
    TReportForm form(Settings(), {"sn=5"}, Output("label.png"));
    const TOutcome outcome = Create(form);
    EXPECT_TRUE(outcome.printed);
    EXPECT_EQ(form.Label1()->text(), QStringLiteral("-----"));
    EXPECT_EQ(DecodeBarcodes(Output("label.png")).output.trimmed(), QStringLiteral("0700005"));
}

TEST_F(ReportForm, ErrorsGoToTheErrorBoxAndTheWindowStaysOpen) {
    const struct {
        QString serial;
        const char* output;
        QString inMessage;
    } cases[] = {
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "label.pdf", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"}, // no room even at one dot
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "label.png", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
        {"Ф-1", "label.pdf", "Ф-1"},            // not a Code 128 character
        {"18-00123", "label.txt", "label.txt"}, // no such output kind
    };
    for (const auto& c : cases) {
        TReportForm form(Settings(), {"SN=" + c.serial.toStdString()}, Output(c.output));
        const TOutcome outcome = Create(form);
        EXPECT_FALSE(outcome.printed) << c.serial.toStdString();
        EXPECT_EQ(outcome.boxTitle, QStringLiteral("Отчет о поверке"));
        EXPECT_EQ(outcome.boxIcon, QMessageBox::Critical);
        EXPECT_TRUE(outcome.boxText.contains(c.inMessage)) << outcome.boxText.toStdString();
        EXPECT_TRUE(form.isVisible()) << c.serial.toStdString();
        EXPECT_FALSE(QFile::exists(Output(c.output)));
        // The refused serial is shown all the same: the label is set even when printing fails.
        EXPECT_EQ(form.Label1()->text(), c.serial);
    }
}

// Qt's own words in the program's boxes are Russian once Qt's translations are installed.
TEST_F(ReportForm, QtTextsAreRussian) {
    InstallQtTranslations(*application);
    // Built after the translations are installed, as the standard buttons get their texts when
    // they are created. The box is never shown.
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Отчет о поверке"), QStringLiteral("x"),
                    QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Close);
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QStringLiteral("Отмена"));
    EXPECT_EQ(box.button(QMessageBox::Close)->text(), QStringLiteral("Закрыть"));
}

} // namespace
