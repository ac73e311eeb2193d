// The station with the line's record store: the real main window on a simulated stand, the real
// Tervix program for the crash test, a real server.

#include "report/WallTime.h"
#include "store/HostName.h"
#include "store/JournalImport.h"
#include "store/RecordSender.h"
#include "tests/common/ScratchDir.h"
#include "tests/console/StandFixture.h"
#include "tests/store/ForgedServer.h"
#include "tests/store/PgTest.h"
#include "text/Windows1251.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QStatusBar>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <fstream>
#include <random>

namespace {

using namespace std::chrono_literals;

// Drives the station window through board cycles and checks that the journal on disk, the rows in
// PostgreSQL and the operator's status text agree. A fixture test writes the settings, opens the
// window, queues stand statuses and ticks the window's timer by hand until the database or the
// text reaches the expected state. open() comes first, since boardCycle() and tickUntil() work on
// the window it creates. One test runs the program as a separate process instead and kills it
// again and again. Journal and table are compared as one-column UTF-8 rows, the journal's
// Windows-1251 being converted here.
std::vector<std::vector<std::string>> journalAsRows(const std::string& bytes) {
    std::vector<std::vector<std::string>> rows;
    for (std::string line : journalLines(bytes)) {
        // Line ends go, CR and LF alike, because the rows compared with these carry none.
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        rows.push_back({Cp1251ToUtf8(line)});
    }
    return rows;
}

// A file that cannot be opened reads as empty, so callers cannot tell a missing journal from an
// empty one. The size is passed along so that zero bytes do not cut the content short.
std::string fileBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray b = f.readAll();
    return {b.constData(), static_cast<size_t>(b.size())};
}

} // namespace

// Owns the window under test and the settings text it starts from. Nothing ticks by itself here: a
// test moves the station on through boardCycle() and tickUntil().
class StationStore : public StandFixture {
protected:
    // The process's time zone is fixed so that the checks of stored instants do not depend on the
    // machine; tzset() makes the C library take up the changed TZ.
    void SetUp() override {
        StandFixture::SetUp();
        m_settings = "[SETUP]\r\nComPort=0\r\nPortDevice=" + dataFile("ttyS%d").toStdString() + "\r\n";
        ::setenv("TZ", "Europe/Moscow", 1);
        ::tzset();
    }
    // The window goes before the base fixture is torn down, since it works on that fixture's
    // simulated stand. PGPASSFILE is cleared for every test because one of them sets it, and libpq
    // would go on reading it in the tests after that.
    void TearDown() override {
        m_window.reset();
        StandFixture::TearDown();
        ::unsetenv("TZ");
        ::unsetenv("PGPASSFILE");
        ::tzset();
    }
    // The settings must be on disk before the window is constructed. A window still open is
    // destroyed only after the new one is built, so tests that open in a loop reset m_window
    // first; otherwise two would overlap on the same data files.
    TMainOrvelForm& open(const std::string& database) {
        writeSettings(m_settings + database);
        m_window = std::make_unique<TMainOrvelForm>();
        // With the timer stopped, ticks come only from the direct calls of Timer1Timer(), so a
        // test decides when a queued status is taken.
        m_window->Timer1->stop();
        return *m_window;
    }
    // A programming, a failed programming and a passed test: three records in one answer.
    void boardCycle(uint16_t number) {
        TStandStatus s = status(100, 10, evProgrammed | evFirstProgramming | evProgramError | evTestPassed);
        s.serialNumber = number;
        s.serialYear = 18;
        // Each board gets its own current, board 3 for example 1403, so a sum over the stored rows
        // shows whether one is missing or doubled.
        s.currentUa = static_cast<uint16_t>(1400 + number);
        m_sim.QueueStatus(s);
        // One tick takes the queued status and writes its journal lines: tests read the journal
        // right after this call without waiting.
        m_window->Timer1Timer();
    }
    // Ticks until the condition holds (a minute at most: the machine may be busy).
    bool tickUntil(const std::function<bool()>& condition) {
        // The steady clock keeps the deadline right even if the machine's wall clock is set
        // meanwhile.
        for (auto until = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < until;) {
            m_window->Timer1Timer();
            QCoreApplication::processEvents();
            if (condition())
                return true;
            QThread::msleep(50);
        }
        // Looked at once more after the deadline, as the condition may have come true during the
        // last sleep.
        return condition();
    }
    std::string journal() const { return fileBytes(dataFile("Tervix.log")); }

    std::string m_settings;
    std::unique_ptr<TMainOrvelForm> m_window;
};

TEST_F(StationStore, WithoutADatabaseNothingChanges) {
    // Two ways of having no database: no section at all, and a section whose connection is empty.
    for (const std::string& section : {std::string(), std::string("[Database]\r\nConnection=\r\n")}) {
        TMainOrvelForm& station = open(section);
        EXPECT_EQ(station.RecordSender(), nullptr);
        EXPECT_EQ(station.findChild<QLabel*>(QStringLiteral("StatusPanelDatabase")), nullptr);
        boardCycle(5);
        EXPECT_EQ(journalLines(journal()).size(), 3u);
        // Closed before the settings are read, so that whatever the window writes on closing is in
        // the bytes checked.
        m_window.reset();
        const std::string saved = settingsBytes();
        // The section must be there afterwards exactly when it was there before: neither added nor
        // dropped.
        EXPECT_EQ(saved.find("[Database]") != std::string::npos, !section.empty()) << saved;
        if (!section.empty()) {
            EXPECT_NE(saved.find(section), std::string::npos) << "written back as it was:\n" << saved;
        }
        EXPECT_FALSE(QFile::exists(dataFile("Tervix.sent")));
        // The second pass counts three lines again; with the first pass's journal left in place it
        // would find six.
        QFile::remove(dataFile("Tervix.log"));
    }
}

TEST_F(StationStore, EveryJournalLineArrivesOnceAndTyped) {
    TestDatabase db;
    TMainOrvelForm& station = open("[Database]\r\nConnection=" + db.conninfo + "\r\nStation=st-7\r\n");
    ASSERT_NE(station.RecordSender(), nullptr);
    // Four boards at three records each give the twelve lines and rows expected below.
    for (uint16_t board = 1; board <= 4; ++board)
        boardCycle(board);
    const std::string lines = journal();
    ASSERT_EQ(journalLines(lines).size(), 12u);
    ASSERT_TRUE(tickUntil([&] { return db.value("SELECT count(*) FROM records") == "12"; }));
    EXPECT_EQ(db.rows(RecordsAsLines), journalAsRows(lines));
    // The instant is the station's wall-clock time in its own zone.
    EXPECT_EQ(db.value("SELECT count(*) FROM records WHERE recorded_at AT TIME ZONE 'Europe/Moscow' = local_time"),
              "12");
    // Only the test records are summed, one per board: 1401 + 1402 + 1403 + 1404 = 5610. The other
    // records of the same boards are filtered out by their action.
    EXPECT_EQ(db.value("SELECT sum(current_ua) FROM records WHERE action = 'Тестирование'"),
              std::to_string(1401 + 1402 + 1403 + 1404));
    EXPECT_EQ(db.rows("SELECT name, stand_number FROM stations"),
              (std::vector<std::vector<std::string>>{{"st-7", "7"}}));
    m_window.reset();
    EXPECT_NE(settingsBytes().find("[Database]\r\nConnection=" + db.conninfo + "\r\nStation=st-7\r\n"),
              std::string::npos)
        << settingsBytes();
}

TEST_F(StationStore, TheBacklogShowsWhileTheDatabaseCannotTakeIt) {
    TestDatabase db(false); // no tables yet
    TMainOrvelForm& station = open("[Database]\r\nConnection=" + db.conninfo + "\r\n");
    boardCycle(1);
    boardCycle(2);
    ASSERT_TRUE(tickUntil([&] {
        return station.StoreText() == "БД: записей в очереди 6; нет таблиц (tervixctl db-init)";
    })) << station.StoreText().toStdString();
    // The tables are made over a second connection while the window stays open: the sender has to
    // find them by itself, without a restart, and then empty its queue of six.
    TPgConnection admin;
    ASSERT_TRUE(admin.Connect(db.conninfo));
    ASSERT_TRUE(ApplyMigrations(admin).ok);
    ASSERT_TRUE(tickUntil([&] { return station.StoreText().isEmpty(); })) << station.StoreText().toStdString();
    EXPECT_TRUE(station.findChild<QLabel*>(QStringLiteral("StatusPanelDatabase"))->isHidden());
    EXPECT_EQ(db.value("SELECT count(*) FROM records"), "6");
}

TEST_F(StationStore, ARefusedPasswordIsSaidOnceAndTheStationWorksOn) {
    TestDatabase db;
    // The first three fields match any host, port and database, so the entry applies to this user
    // wherever it connects. The mode set next matters: libpq ignores a password file that group or
    // others can read.
    writeBytes(dataFile("pgpass").toStdString(), "*:*:*:tervix_pw:wrong\n");
    ::chmod(dataFile("pgpass").toStdString().c_str(), 0600);
    ::setenv("PGPASSFILE", dataFile("pgpass").toStdString().c_str(), 1);
    TMainOrvelForm& station =
        open("[Database]\r\nConnection=host=" TERVIX_TEST_PG_DIR " port=5432 user=tervix_pw dbname=postgres\r\n");
    boardCycle(1);
    // At least two failed attempts are awaited before the second board, so that board is handled
    // while the sender is already retrying.
    ASSERT_TRUE(tickUntil([&] { return station.RecordSender()->Status().failures >= 2; }));
    boardCycle(2);
    EXPECT_TRUE(tickUntil([&] {
        return station.StoreText() == QStringLiteral("БД: записей в очереди 6; неверный пароль или пользователь");
    })) << station.StoreText().toStdString();
    // The refusal holds up only the database: all six lines are in the journal, and none waits to
    // be written there.
    EXPECT_EQ(journalLines(journal()).size(), 6u);
    EXPECT_EQ(station.JournalRecordsWaiting(), 0u);
    EXPECT_EQ(station.StatusText(1), QString()) << "the stand's own panel keeps to the stand";
}

// The server asks for a password the password file does not hold: the operator reads the same
// refusal as for a wrong one, not a server that is away.
TEST_F(StationStore, APasswordNotGivenIsSaidAsARefusal) {
    TestDatabase db;
    // The passfile in the connection string takes precedence over PGPASSFILE and the user's
    // default file, so no password is found in either.
    TMainOrvelForm& station = open("[Database]\r\nConnection=host=" TERVIX_TEST_PG_DIR
                                   " port=5432 user=tervix_pw dbname=postgres passfile=/nonexistent\r\n");
    boardCycle(1);
    EXPECT_TRUE(tickUntil([&] {
        return station.StoreText() == QStringLiteral("БД: записей в очереди 3; неверный пароль или пользователь");
    })) << station.StoreText().toStdString();
    EXPECT_EQ(journalLines(journal()).size(), 3u);
}

// The server takes the connection but not the rows: the status bar says so, with the server's
// reason in a few words and its own words in the tooltip, never only a growing backlog.
TEST_F(StationStore, RowsTheServerRefusesAreSaid) {
    TestDatabase db;
    const std::string name = db.value("SELECT current_database()");
    // A database default applies to sessions started after it is set, so this has to come before
    // the station connects.
    db.rows("ALTER DATABASE " + name + " SET default_transaction_read_only = on");
    TMainOrvelForm& station = open("[Database]\r\nConnection=" + db.conninfo + "\r\n");
    boardCycle(1);
    ASSERT_TRUE(tickUntil([&] {
        return station.StoreText() ==
               QStringLiteral("БД: записей в очереди 3; записи не приняты: сервер только для чтения");
    })) << station.StoreText().toStdString();
    const auto* panel = station.findChild<QLabel*>(QStringLiteral("StatusPanelDatabase"));
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->toolTip().isEmpty());
    // Sessions already open keep the old default; the sender meets the new one when it connects
    // anew.
    db.rows("ALTER DATABASE " + name + " RESET default_transaction_read_only");
    ASSERT_TRUE(tickUntil([&] { return station.StoreText().isEmpty(); })) << station.StoreText().toStdString();
    EXPECT_EQ(db.value("SELECT count(*) FROM records"), "3");
}

// "Сводка смены" from the record store is this station's alone, under the name its sender stores:
// Station= converted from the file's Windows-1251, or with none set the host's name; another
// station's boards of the same shift stay out.
TEST_F(StationStore, ShiftReportFromTheStoreIsThisStationsUnderItsStoredName) {
    const struct {
        const char* name;
        std::string setting; // Station= as the file holds it
        std::string stored;  // the name in the store, UTF-8
    } cases[] = {
        {"no name", "", HostName()},
        {"Cyrillic name", "Station=\xD1\xF2\xE5\xED\xE4-3 \xF1\xE5\xE2\xE5\xF0\r\n", "Стенд-3 север"},
    };
    // With an empty host name the first case could not tell the fallback from having no name at
    // all.
    ASSERT_FALSE(HostName().empty());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestDatabase db;
        ScratchDir dir;
        // Another station of the line tested a board in this shift too.
        const TWallTime now = WallNow();
        char line[128];
        // The formatted time is split by position: ten characters of date, one separator skipped,
        // the rest the time.
        std::snprintf(line, sizeof line,
                      "%s;%s;18-09999;\xD2\xE5\xF1\xF2\xE8\xF0\xEE\xE2\xE0\xED\xE8\xE5;1555;OK;9;\r\n",
                      FormatWallTime(now).substr(0, 10).c_str(), FormatWallTime(now).substr(11).c_str());
        writeBytes(dir.file("other.log"), line);
        {
            TPgConnection conn;
            ASSERT_TRUE(conn.Connect(db.conninfo)) << conn.Message();
            ASSERT_TRUE(ImportJournal(conn, "other-station", "other-host", dir.file("other.log")).ok) << conn.Message();
        }
        m_settings += "[Report]\r\nShifts=00:00-00:00\r\n";
        TMainOrvelForm& station = open("[Database]\r\nConnection=" + db.conninfo + "\r\n" + c.setting);
        boardCycle(1);
        // One imported row of the other station plus three from this board.
        ASSERT_TRUE(tickUntil([&] { return db.value("SELECT count(*) FROM records") == "4"; }));
        ASSERT_EQ(db.value("SELECT count(*) FROM stations WHERE name = '" + c.stored + "'"), "1");

        QStringList opened;
        // Catches the path of the finished page instead of opening it; returning true reports the
        // opening as done.
        station.SetReportOpener([&](const QString& path) {
            opened << path;
            return true;
        });
        QString told;
        QTimer boxes;
        // A modal box runs its own event loop, and this timer still fires inside it. The box is
        // therefore read and closed rather than blocking the test until someone clicks.
        QObject::connect(&boxes, &QTimer::timeout, &boxes, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                told = box->text();
                box->accept();
            }
        });
        boxes.start(20);
        station.findChild<QAction*>(QStringLiteral("mShiftReport"))->trigger();
        // Either outcome ends the wait, a page or a message, so a refusal shows its text at once
        // instead of a timeout.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.isEmpty() || !told.isEmpty(); }, 30000));
        ASSERT_TRUE(told.isEmpty()) << told.toStdString();
        QFile page(opened[0]);
        ASSERT_TRUE(page.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(page.readAll());
        EXPECT_TRUE(html.contains(QString::fromStdString("\"station\":\"" + c.stored + "\"")));
        EXPECT_FALSE(html.contains(QStringLiteral("other-station")));
        EXPECT_FALSE(html.contains(QStringLiteral("18-09999")));
        // The opener refers to this pass's locals, and the database and directory end with the
        // pass too, so the window has to go first.
        m_window.reset();
        // The next pass appends the section again, so it is cut off here to keep it from standing
        // in the settings twice.
        m_settings.erase(m_settings.find("[Report]"));
    }
}

// The station killed at random moments while it sends: after each restart it goes on from
// where the database acknowledged, and in the end the table and the journal agree line for line.
TEST(StationStoreProcess, KilledWhileSendingLosesAndDoublesNothing) {
    TestDatabase db;
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    const std::string log = (data.path() + "/Tervix.log").toStdString();
    QFile ini(data.filePath("Tervix.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // The port does not exist, so the program has no stand to write records from: every journal
    // line comes from addLines().
    ini.write(("[SETUP]\r\nComPort=0\r\nPortDevice=/nonexistent/tty%d\r\n[Database]\r\nConnection=" + db.conninfo +
               "\r\nStation=killed\r\n")
                  .c_str());
    ini.close();

    // A fixed seed gives the same sequence of delays and line counts on each run.
    std::mt19937 random(20181214);
    int written = 0;
    auto addLines = [&](int count) {
        std::string bytes;
        for (int i = 0; i < count; ++i, ++written) {
            char line[96];
            std::snprintf(line, sizeof line, "14.12.2018;%02d:%02d:%02d;18-%05d;\xD2\xE5\xF1\xF2;%d;OK;3;\r\n",
                          written / 3600 % 24, written / 60 % 60, written % 60, written % 65536, 1400 + written % 250);
            bytes += line;
        }
        // The temporary stream closes at the end of the statement, so the whole batch has been
        // handed to the file before the test goes on. Binary mode keeps the CR LF as written.
        std::ofstream(log, std::ios::binary | std::ios::app) << bytes;
    };
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TERVIX_DATA_DIR", data.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // A backlog large enough that the first kills fall while it is being sent on any machine.
    addLines(60000);
    constexpr int Kills = 24;
    int killedWithBacklog = 0;
    for (int round = 0; round < Kills; ++round) {
        QProcess station;
        station.setProcessEnvironment(env);
        station.start(QStringLiteral(TERVIX_BIN_DIR "/Tervix"), {});
        ASSERT_TRUE(station.waitForStarted(5000));
        QThread::msleep(std::uniform_int_distribution<int>(100, 900)(random));
        addLines(std::uniform_int_distribution<int>(0, 300)(random));
        // With the first pause the kill falls roughly 100 to 1200 ms after the start, before or
        // after the newly added lines are taken up.
        QThread::msleep(std::uniform_int_distribution<int>(0, 300)(random));
        ::kill(static_cast<pid_t>(station.processId()), SIGKILL);
        // The killed process must be gone before the next round starts another on the same data
        // directory.
        ASSERT_TRUE(station.waitForFinished(10000));
        // Fewer rows than lines means this kill interrupted unfinished work. Without at least one
        // such round the test would prove nothing about resuming.
        if (std::stoi(db.value("SELECT count(*) FROM records")) < written)
            ++killedWithBacklog;
    }
    EXPECT_GE(killedWithBacklog, 1) << "no kill fell while lines were being sent";

    QProcess station;
    station.setProcessEnvironment(env);
    station.start(QStringLiteral(TERVIX_BIN_DIR "/Tervix"), {});
    ASSERT_TRUE(station.waitForStarted(5000));
    // Waits for the exact count. Doubled rows would overshoot it, run the loop to its deadline and
    // fail the comparison after it.
    for (auto until = std::chrono::steady_clock::now() + 90s;
         std::chrono::steady_clock::now() < until &&
         db.value("SELECT count(*) FROM records") != std::to_string(written);)
        QThread::msleep(100);
    ::kill(static_cast<pid_t>(station.processId()), SIGTERM);
    ASSERT_TRUE(station.waitForFinished(10000));
    EXPECT_EQ(db.value("SELECT count(*) FROM records"), std::to_string(written));
    // The count alone would miss one line lost and another doubled; comparing the rows in order
    // does not.
    EXPECT_EQ(db.rows(RecordsAsLines), journalAsRows(readBytes(log)));
}

// "Сводка смены" from the store is this station's, under the name its sender stores it by (the
// setting is Windows-1251, the database's text UTF-8), and no other station's.
TEST_F(StationStore, TheShiftReportFromTheStoreIsThisStationsUnderItsOwnName) {
    TestDatabase db;
    // Integer division drops the seconds since midnight: 100000 / 86400 * 86400 gives 86400.
    const TWallTime today = WallNow() / 86400 * 86400;
    const std::string at = IsoDate(today) + " 00:00:30";
    // RETURNING makes the INSERT yield a row, which gives value() something to read.
    db.value("INSERT INTO stations (name) VALUES ('Стенд-3'), ('other') RETURNING 1");
    // Selecting from stations inserts one record for each of the two, alike in everything but the
    // station, so only the choice of station can tell them apart in the report.
    db.value("INSERT INTO records (station_id, journal, line_offset, local_time, serial, action, current_ua, result, "
             "stand_number, occurrence) SELECT id, 1, 0, '" +
             at + "', '18-00001', 'Тестирование', 1500, 'OK', 3, 1 FROM stations RETURNING 1");
    TMainOrvelForm& station = open("[Report]\r\nShifts=00:00-00:00\r\n[Database]\r\nConnection=" + db.conninfo +
                                   "\r\nStation=\xD1\xF2\xE5\xED\xE4-3\r\n");
    QStringList opened;
    station.SetReportOpener([&](const QString& path) {
        opened << path;
        return true;
    });
    // An error box would wait for a click: it is read and closed.
    QString refused;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, &closer, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            refused = box->text();
            box->reject();
        }
    });
    closer.start(50);
    station.findChild<QAction*>(QStringLiteral("mShiftReport"))->trigger();
    // Ticks the station while waiting, and stops on a page or an error box, whichever comes first.
    ASSERT_TRUE(tickUntil([&] { return !opened.isEmpty() || !refused.isEmpty(); }));
    ASSERT_TRUE(refused.isEmpty()) << refused.toStdString();
    const std::string html = fileBytes(opened[0]);
    EXPECT_NE(html.find("\"station\":\"Стенд-3\",\"stand\":3"), std::string::npos);
    EXPECT_EQ(html.find("\"station\":\"other\""), std::string::npos);
}

// What the station shows when the line's server cannot be trusted or says what no server says.
TEST_F(StationStore, AnUnverifiedServerAndARefusedAnswerAreSaidInTheStatusBar) {
    struct Case {
        const char* mode;
        std::vector<std::string> answers;
        std::string host;
        QString shown;
    };
    // In the first case libpq connects to hostaddr without a name lookup and uses host as the name
    // to verify. In the second the server says the table exists but gives a schema version that is
    // no number.
    const Case cases[] = {
        {"password", {}, "host=db.line.test hostaddr=127.0.0.1", "БД: сервер не подтвердил подлинность (TLS)"},
        {"answers", {"to_regclass=t", "max(version)=abc"}, "host=127.0.0.1", "БД: непонятный ответ сервера"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        // The server is started before the settings are written, because its port goes into them.
        ForgedServer server(c.mode, c.answers, dir.file("received"));
        TMainOrvelForm& station = open("[Database]\r\nConnection=" + c.host + " port=" + std::to_string(server.port) +
                                       " user=station dbname=tervix\r\n");
        ASSERT_TRUE(tickUntil([&] { return station.StoreText() == c.shown; })) << station.StoreText().toStdString();
        // The station is closed first, so nothing more can arrive while the server's record is
        // read.
        m_window.reset();
        // Whatever the server asked for, no password may have been sent to it.
        EXPECT_EQ(server.received().find("PasswordMessage"), std::string::npos) << server.received();
    }
}
