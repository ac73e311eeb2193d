// The journal as the station keeps it: each reported result a row and a line, none ever lost.

#include "console/Skins.h"
#include "journal_ui/ULogForm.h"
#include "settings/File.h"
#include "tests/common/ModalDialogs.h"
#include "tests/console/StandFixture.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <functional>

namespace {

std::string fileBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray b = f.readAll();
    return {b.constData(), static_cast<size_t>(b.size())};
}

// "14.12.2018;09:05:07;" has 20 bytes; the rest of a line is what the test can know.
std::vector<std::string> linesWithoutTime(const std::string& bytes) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < bytes.size()) {
        const size_t end = bytes.find("\r\n", at);
        const std::string line = bytes.substr(at, end - at);
        out.push_back(line.size() > 20 ? line.substr(20) : line);
        at = end == std::string::npos ? bytes.size() : end + 2;
    }
    return out;
}

} // namespace

class StationJournal : public StandFixture {
protected:
    void SetUp() override {
        StandFixture::SetUp();
        m_station2 = std::make_unique<TMainOrvelForm>();
        m_station2->Timer1->stop();
    }
    void TearDown() override {
        m_station2.reset();
        StandFixture::TearDown();
    }
    TMainOrvelForm& station() { return *m_station2; }
    void pass(uint16_t number, uint16_t currentUa) {
        TStandStatus s = status(100, 10, evTestPassed);
        s.serialNumber = number;
        s.serialYear = 18;
        s.currentUa = currentUa;
        m_sim.QueueStatus(s);
        station().Timer1Timer();
    }
    std::unique_ptr<TMainOrvelForm> m_station2;
};

TEST_F(StationJournal, ResultsBecomeRowsAndLines) {
    TStandStatus programmed = status(99, 0, evProgrammed | evFirstProgramming);
    m_sim.QueueStatus(programmed);
    station().Timer1Timer();
    pass(123, 1520);
    EXPECT_EQ(
        linesWithoutTime(fileBytes(dataFile("Tervix.log"))),
        (std::vector<std::string>{"00-00000;\xCF\xF0\xEE\xE3\xF0\xE0\xEC\xEC\xE8\xF0\xEE\xE2\xE0\xED\xE8\xE5;0;OK;7;",
                                  "18-00123;\xD2\xE5\xF1\xF2\xE8\xF0\xEE\xE2\xE0\xED\xE8\xE5;1520;OK;7;"}));
    const TLogForm* log = station().LogForm;
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->Cell(3, 2), QStringLiteral("18-00123"));
    EXPECT_EQ(log->Cell(4, 2), QStringLiteral("Тестирование"));
    EXPECT_EQ(log->Cell(5, 2), QStringLiteral("1520"));
    EXPECT_EQ(log->Cell(7, 2), QStringLiteral("7"));
}

TEST_F(StationJournal, AHeldFileLosesNoRecord) {
    pass(1, 1500);
    {
        // Another program holds the journal: records wait, in order, and the operator is told.
        TFile holder(dataFile("Tervix.log").toStdString(), FileAccess::Write, FileFlags::Normal,
                     FileCreation::OpenAlways, FileSharing::None);
        ASSERT_TRUE(holder.IsOpen());
        pass(2, 1501);
        pass(3, 1502);
        EXPECT_EQ(station().JournalRecordsWaiting(), 2u);
        EXPECT_EQ(station().StatusText(1), QStringLiteral("Журнал недоступен, записей в очереди: 2"));
        EXPECT_EQ(station().LogForm->Cell(3, 3), QStringLiteral("18-00003")) << "the window shows them already";
        EXPECT_EQ(linesWithoutTime(fileBytes(dataFile("Tervix.log"))).size(), 1u);
    }
    // The next tick writes them before anything else.
    m_sim.QueueStatus(status(255));
    station().Timer1Timer();
    EXPECT_EQ(station().JournalRecordsWaiting(), 0u);
    EXPECT_EQ(station().StatusText(1), QString());
    const auto lines = linesWithoutTime(fileBytes(dataFile("Tervix.log")));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].substr(0, 8), "18-00001");
    EXPECT_EQ(lines[1].substr(0, 8), "18-00002");
    EXPECT_EQ(lines[2].substr(0, 8), "18-00003");
}

TEST_F(StationJournal, JournalWindowFollowsItsMenuItemAndKeepsItsPlace) {
    EXPECT_TRUE(station().LogForm->isHidden());
    station().mLogForm->trigger();
    EXPECT_TRUE(station().mLogForm->isChecked());
    EXPECT_FALSE(station().LogForm->isHidden());
    station().LogForm->move(40, 300);
    station().LogForm->resize(600, 200);
    station().close();
    m_station2.reset();
    const std::string ini = settingsBytes();
    EXPECT_NE(ini.find("LogForm=1\r\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("[LogForm]\r\nLeft="), std::string::npos) << ini;

    m_station2 = std::make_unique<TMainOrvelForm>();
    m_station2->Timer1->stop();
    EXPECT_FALSE(station().LogForm->isHidden()) << "shown again at the next start";
    EXPECT_EQ(station().LogForm->size(), QSize(600, 200));
}

namespace {

// Answers the close question, once it shows, with the button named button; before that, runs
// before (the test's change to the world while the question is open).
int g_questionsAnswered = 0;

void answerCloseQuestion(const char* button, std::function<void()> before = {}) {
    whenModal<QMessageBox>([button, before](QMessageBox* box) {
        if (box->objectName() != QStringLiteral("JournalCloseQuestion")) {
            ADD_FAILURE() << "not the close question: " << box->text().toStdString();
            return;
        }
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Внимание"));
        ++g_questionsAnswered;
        if (before)
            before();
        box->findChild<QPushButton*>(QString::fromUtf8(button))->click();
    });
}

} // namespace

TEST_F(StationJournal, ClosingWhileRecordsWaitAsksAndARetryWritesThem) {
    pass(1, 1500);
    auto holder = std::make_unique<TFile>(dataFile("Tervix.log").toStdString(), FileAccess::Write, FileFlags::Normal,
                                          FileCreation::OpenAlways, FileSharing::None);
    ASSERT_TRUE(holder->IsOpen());
    pass(2, 1501);
    // First answer: retry while the file is still held (the question comes back), then retry
    // after it is free.
    g_questionsAnswered = 0;
    answerCloseQuestion("Retry", [&] { answerCloseQuestion("Retry", [&] { holder.reset(); }); });
    station().close();
    EXPECT_EQ(g_questionsAnswered, 2);
    EXPECT_FALSE(station().isVisible());
    const auto lines = linesWithoutTime(fileBytes(dataFile("Tervix.log")));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].substr(0, 8), "18-00002");
    EXPECT_EQ(station().JournalRecordsWaiting(), 0u);
}

TEST_F(StationJournal, ClosingWithRecordsKeptPutsThemFirstAtTheNextStart) {
    pass(1, 1500);
    {
        TFile holder(dataFile("Tervix.log").toStdString(), FileAccess::Write, FileFlags::Normal,
                     FileCreation::OpenAlways, FileSharing::None);
        ASSERT_TRUE(holder.IsOpen());
        pass(2, 1501);
        pass(3, 1502);
        g_questionsAnswered = 0;
        answerCloseQuestion("Close");
        station().close();
        EXPECT_EQ(g_questionsAnswered, 1);
        m_station2.reset();
    }
    EXPECT_EQ(linesWithoutTime(fileBytes(dataFile("Tervix.log"))).size(), 1u);

    // The next start: the kept records go in before the first new one.
    m_station2 = std::make_unique<TMainOrvelForm>();
    m_station2->Timer1->stop();
    pass(4, 1503);
    const auto lines = linesWithoutTime(fileBytes(dataFile("Tervix.log")));
    ASSERT_EQ(lines.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(lines[i].substr(0, 8), "18-0000" + std::to_string(i + 1));
}

// A firmware transfer keeps the line to itself while its progress panel shows, but records that
// wait for the journal are still written on every tick.
TEST_F(StationJournal, WaitingRecordsAreWrittenWhileTheProgressPanelShows) {
    {
        TFile holder(dataFile("Tervix.log").toStdString(), FileAccess::Write, FileFlags::Normal,
                     FileCreation::OpenAlways, FileSharing::None);
        pass(1, 1500);
        ASSERT_EQ(station().JournalRecordsWaiting(), 1u);
    }
    station().PanelProgress->setVisible(true);
    station().Timer1Timer();
    EXPECT_EQ(station().JournalRecordsWaiting(), 0u);
    EXPECT_EQ(linesWithoutTime(fileBytes(dataFile("Tervix.log"))).size(), 1u);
    station().PanelProgress->setVisible(false);
}

// Even the spool is refused (a directory stands in its place): the record stays in memory, and the
// status bar says so in plain words.
TEST_F(StationJournal, WhenEvenTheSpoolIsRefusedTheStatusBarSaysSo) {
    ASSERT_TRUE(QDir(dataFile("")).mkdir("Tervix.log.spool"));
    {
        TFile holder(dataFile("Tervix.log").toStdString(), FileAccess::Write, FileFlags::Normal,
                     FileCreation::OpenAlways, FileSharing::None);
        pass(1, 1500);
        EXPECT_EQ(station().StatusText(1),
                  QStringLiteral("Журнал и резервный файл недоступны, записи только в памяти: 1"));
        // Whole where its panel has room, else cut at a word end with its count kept; the whole
        // text is the panel's tip.
        const auto* panel = station().findChild<QLabel*>(QStringLiteral("StatusPanel1"));
        ASSERT_NE(panel, nullptr);
        EXPECT_TRUE(panel->text() == station().StatusText(1) || panel->text().endsWith(QStringLiteral("…: 1")))
            << panel->text().toStdString();
        EXPECT_LE(panel->fontMetrics().horizontalAdvance(panel->text()), panel->width());
        EXPECT_EQ(panel->toolTip(), station().StatusText(1));
    }
    m_sim.QueueStatus(status(255));
    station().Timer1Timer();
    EXPECT_EQ(station().StatusText(1), QString());
    EXPECT_EQ(linesWithoutTime(fileBytes(dataFile("Tervix.log"))).size(), 1u);
}

// A stop request (SIGTERM) asks nothing: the waiting records stay in the spool. One that comes
// while the question is open takes its second answer.
TEST_F(StationJournal, AStopRequestClosesWithoutAskingAndKeepsTheRecords) {
    for (const bool questionOpen : {false, true}) {
        auto holder = std::make_unique<TFile>(dataFile("Tervix.log").toStdString(), FileAccess::Write,
                                              FileFlags::Normal, FileCreation::OpenAlways, FileSharing::None);
        ASSERT_TRUE(holder->IsOpen());
        pass(questionOpen ? 2 : 1, 1500);
        bool asked = false;
        {
            const TModalAnswers answers([&](QWidget* window) {
                auto* box = qobject_cast<QMessageBox*>(window);
                if (box == nullptr)
                    return;
                asked = true;
                if (questionOpen)
                    station().CloseUnattended();
                else
                    box->findChild<QPushButton*>(QStringLiteral("Close"))->click();
            });
            if (questionOpen)
                station().close();
            else
                station().CloseUnattended();
        }
        EXPECT_EQ(asked, questionOpen);
        EXPECT_FALSE(station().isVisible());
        // Let the guard timer run before the next round.
        QTest::qWait(100);
        holder.reset();
        EXPECT_EQ(linesWithoutTime(fileBytes(dataFile("Tervix.log.spool"))).size(), 1u);
        // The next start takes the kept record into the journal.
        m_station2 = std::make_unique<TMainOrvelForm>();
        m_station2->Timer1->stop();
        EXPECT_EQ(linesWithoutTime(fileBytes(dataFile("Tervix.log"))).size(), questionOpen ? 2u : 1u);
    }
}

// The built-in dark skin colours every table dark; the journal grid keeps silver outside its cells.
TEST_F(StationFixture, JournalGridStaysSilverOutsideItsCellsUnderTheDarkSkin) {
    RecordingStation& station = start();
    ASSERT_EQ(qApp->styleSheet(), BuiltInStyleSheet()) << "the station starts with the built-in skin";
    station.LogForm->show();
    QApplication::processEvents();
    QTableView* grid = station.LogForm->StringGrid1;
    const QImage image = grid->viewport()->grab().toImage();
    const int rows = grid->model()->rowCount();
    const int belowCells = rows == 0 ? 0 : grid->visualRect(grid->model()->index(rows - 1, 0)).bottom() + 1;
    ASSERT_LT(belowCells, image.height() - 3) << "a fresh data folder leaves room under the rows";
    for (const QPoint at :
         {QPoint(3, image.height() - 3), QPoint(image.width() / 2, (belowCells + image.height()) / 2)})
        EXPECT_EQ(QColor(image.pixel(at)), QColor(192, 192, 192)) << at.x() << "," << at.y();
}

// What the line carries decides the journal: a passed board's frame with three bytes right behind it
// may be noise and records nothing; an answer that came after its poll gave up is a board that
// passed, recorded once with its own serial and current on the tick after.
TEST_F(StationJournal, AFrameWithBytesBehindItIsNoBoardAndALateAnswerIsStillOne) {
    m_sim.QueueStatus(status(255));
    station().Timer1Timer();
    ASSERT_EQ(station().StatusText(1), QString());

    TStandStatus noisy = status(100, 10, evTestPassed);
    noisy.serialNumber = 201;
    noisy.serialYear = 18;
    m_sim.QueueStatus(noisy);
    m_sim.InjectFault(SimFault::Trailing);
    station().Timer1Timer();
    EXPECT_EQ(station().StatusText(1), QStringLiteral("Error"));

    TStandStatus late = status(100, 10, evTestPassed);
    late.serialNumber = 202;
    late.serialYear = 18;
    late.currentUa = 1490;
    m_sim.QueueStatus(late);
    const uint32_t given = station().StandPort.ReadTimeoutMs(StatusAnswerLength);
    m_sim.InjectFault(SimFault::Delay, 1, given + given / 2);
    station().Timer1Timer();
    EXPECT_EQ(station().StatusText(1), QStringLiteral("Error"));

    m_sim.QueueStatus(status(255));
    station().Timer1Timer();
    EXPECT_EQ(station().StatusText(1), QString());
    EXPECT_EQ(linesWithoutTime(fileBytes(dataFile("Tervix.log"))),
              (std::vector<std::string>{"18-00202;\xD2\xE5\xF1\xF2\xE8\xF0\xEE\xE2\xE0\xED\xE8\xE5;1490;OK;7;"}));
    EXPECT_EQ(station().LabelLastSerNum->text(), QStringLiteral("18-00202"));
}
