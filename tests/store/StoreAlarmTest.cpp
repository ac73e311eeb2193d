// The stations' drift alarms in the record store: the schema step that makes their table, the
// sender that sends Tervix.alarms, and db-import of such a file, against a real server.

#include "store/HostName.h"
#include "store/JournalImport.h"
#include "store/RecordSender.h"
#include "tests/common/ScratchDir.h"
#include "tests/common/TervixctlProgram.h"
#include "tests/store/PgTest.h"
#include "tests/store/SenderTestTools.h"
#include "text/Windows1251.h"

#include <fstream>

namespace {

using namespace std::chrono_literals;
using TRows = std::vector<std::vector<std::string>>;

// A line as the station writes it: date;time;serial;rule;value;cause; in Windows-1251.
std::string alarmLine(const std::string& time, const std::string& serial, const std::string& rule, int ua,
                      const std::string& cause) {
    return "14.12.2018;" + time + ";" + serial + ";" + Utf8ToCp1251(rule) + ";" + std::to_string(ua) + ";" +
           Utf8ToCp1251(cause) + ";\r\n";
}

const std::string Rising = alarmLine("09:00:05", "18-00007", "6 плат подряд растёт", 1505, "замена щупа");
const std::string Beyond = alarmLine("09:00:05", "18-00007", "вне допуска", 1505, "таб\tи \\ в причине");
const std::string Later = alarmLine("09:40:00", "18-00031", "выше контрольной границы", 1702, "сменили щуп");
// Later as a station still writing it: cut inside its cause.
const size_t LaterCut = Later.size() - 8;

std::string recordLine(int i) {
    char line[96];
    std::snprintf(line, sizeof line, "14.12.2018;09:00:%02d;18-%05d;\xD2\xE5\xF1\xF2;%d;OK;3;\r\n", i, i, 1400 + i);
    return line;
}

void appendBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

constexpr const char* AlarmsAsRows =
    "SELECT s.name, to_char(a.local_time, 'DD.MM.YYYY HH24:MI:SS'), "
    "to_char(a.recorded_at AT TIME ZONE 'UTC', 'HH24:MI:SS'), a.serial, a.rule, a.current_ua::text, a.cause, "
    "a.occurrence::text FROM alarms a JOIN stations s ON s.id = a.station_id ORDER BY a.local_time, a.position";

TRows rowsOf(std::initializer_list<std::vector<std::string>> rows) {
    return TRows(rows);
}

ProgramRun tervixctl(std::vector<std::string> words) {
    words.insert(words.begin(), TervixctlProgram());
    return runProgram(words);
}

TSenderOptions senderOptions(const std::string& conninfo, const ScratchDir& dir) {
    TSenderOptions o = testSenderOptions(conninfo, dir.path());
    o.alarmsPath = dir.file("Tervix.alarms");
    o.timeZone = "Europe/Moscow";
    return o;
}

} // namespace

// The step from the previous schema keeps every record and adds the alarms table, keyed so that one
// alarm cannot be stored twice, whatever its cause says.
TEST(StoreAlarms, TheSchemaStepAddsTheirTableAndKeepsEveryRecord) {
    TestDatabase db(false);
    TPgConnection conn;
    ASSERT_TRUE(conn.Connect(db.conninfo)) << conn.Message();
    ASSERT_TRUE(ApplyMigrations(conn, 3).ok) << conn.Message();
    ScratchDir dir;
    writeBytes(dir.file("Tervix.log"), recordLine(1) + recordLine(2) + recordLine(2));
    ASSERT_TRUE(ImportJournal(conn, "st-1", "pc-1", dir.file("Tervix.log")).ok) << conn.Message();
    const TRows before = db.rows(RecordsAsLines);
    ASSERT_EQ(before.size(), 3u);
    EXPECT_EQ(db.value("SELECT to_regclass('alarms')::text"), "");

    const TMigrationResult migrated = ApplyMigrations(conn);
    ASSERT_TRUE(migrated.ok) << conn.Message();
    EXPECT_EQ(migrated.from, 3);
    EXPECT_EQ(migrated.to, 4);
    EXPECT_EQ(db.rows(RecordsAsLines), before);
    const TMigrationResult again = ApplyMigrations(conn);
    EXPECT_TRUE(again.ok && again.from == 4 && again.to == 4);

    const std::string insert = "INSERT INTO alarms (station_id, local_time, serial, rule, current_ua, cause, "
                               "occurrence, position) VALUES (1, '2018-12-14 09:00:05', '18-00007', 'r', 1505, ";
    EXPECT_TRUE(conn.Exec(insert + "'first', 1, 1)")) << conn.Message();
    EXPECT_FALSE(conn.Exec(insert + "'another cause', 1, 2)"));
    EXPECT_EQ(conn.State(), "23505") << conn.Message();
    conn.Rollback();
    EXPECT_TRUE(conn.Exec(insert + "'first', 2, 2)")) << "an identical line is the next occurrence: " << conn.Message();
}

// Sent as the file grows, each alarm once: after a restart of the sender, with a file cut back and
// written on, with identical lines (two occurrences) and with a line still being written.
TEST(StoreAlarms, TheSenderStoresEachAlarmOnceWhateverHappensToTheFile) {
    TestDatabase db;
    ScratchDir dir;
    writeBytes(dir.file("Tervix.log"), recordLine(1));
    writeBytes(dir.file("Tervix.alarms"), Rising + "not an alarm;\r\n" + Beyond);
    const TRows first = rowsOf({
        {"st-1", "14.12.2018 09:00:05", "06:00:05", "18-00007", "6 плат подряд растёт", "1505", "замена щупа", "1"},
        {"st-1", "14.12.2018 09:00:05", "06:00:05", "18-00007", "вне допуска", "1505", "таб\tи \\ в причине", "1"},
    });
    {
        TRecordSender sender(senderOptions(db.conninfo, dir));
        sender.Start();
        ASSERT_TRUE(eventually([&] { return sender.Status().alarmsStored == 2; })) << sender.Status().alarmsProblem;
        EXPECT_EQ(db.rows(AlarmsAsRows), first);
        EXPECT_EQ(db.value("SELECT count(*) FROM records"), "1");

        appendBytes(dir.file("Tervix.alarms"), Rising + Later.substr(0, LaterCut));
        ASSERT_TRUE(eventually([&] { return sender.Status().alarmsStored == 3; }));
        EXPECT_EQ(db.value("SELECT count(*) FROM alarms"), "3") << "no row of a line without its end";
        EXPECT_EQ(db.value("SELECT max(occurrence) FROM alarms WHERE rule = '6 плат подряд растёт'"), "2");
        appendBytes(dir.file("Tervix.alarms"), Later.substr(LaterCut));
        ASSERT_TRUE(eventually([&] { return sender.Status().alarmsStored == 4; }));
        EXPECT_EQ(db.rows(AlarmsAsRows).back(),
                  (std::vector<std::string>{"st-1", "14.12.2018 09:40:00", "06:40:00", "18-00031",
                                            "выше контрольной границы", "1702", "сменили щуп", "1"}));
        EXPECT_EQ(sender.Status().alarmsWaiting, 0u);
    }
    // A new sender reads the whole file again: nothing doubles.
    {
        TRecordSender sender(senderOptions(db.conninfo, dir));
        sender.Start();
        ASSERT_TRUE(eventually([&] { return sender.Status().alarmsStored == 4; }));
        EXPECT_EQ(db.value("SELECT count(*) FROM alarms"), "4");
        // Cut back to its first line and written on: only the new alarm is new.
        writeBytes(dir.file("Tervix.alarms"), Rising + alarmLine("10:00:00", "18-00040", "вне допуска", 1700, "x"));
        ASSERT_TRUE(eventually([&] { return db.value("SELECT count(*) FROM alarms") == "5"; }));
        ASSERT_TRUE(eventually([&] { return sender.Status().alarmsStored == 2; }));
        EXPECT_EQ(db.value("SELECT count(*) FROM alarms"), "5");
    }
}

// A server that comes back as an older copy, without alarms it had: the sender's next connection
// sends them again, and the alarms it still has stay once.
TEST(StoreAlarms, AServerBackWithoutThemGetsThemAgain) {
    TestDatabase db;
    ScratchDir dir;
    writeBytes(dir.file("Tervix.log"), recordLine(1));
    writeBytes(dir.file("Tervix.alarms"), Rising + Beyond + Later);
    TRecordSender sender(senderOptions(db.conninfo, dir));
    sender.Start();
    ASSERT_TRUE(eventually([&] { return db.value("SELECT count(*) FROM alarms") == "3"; }));
    const TRows stored = db.rows(AlarmsAsRows);
    db.rows("DELETE FROM alarms WHERE serial = '18-00031'");
    db.rows("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = current_database() AND pid <> "
            "pg_backend_pid()");
    // The next record finds the connection gone.
    appendBytes(dir.file("Tervix.log"), recordLine(2));
    ASSERT_TRUE(eventually([&] { return db.value("SELECT count(*) FROM records") == "2"; })) << sender.Status().message;
    ASSERT_TRUE(eventually([&] { return db.value("SELECT count(*) FROM alarms") == "3"; })) << sender.Status().message;
    EXPECT_EQ(db.rows(AlarmsAsRows), stored);
}

// Alarms wait in the file while the store cannot take them (a schema from before their table, a
// role not let to write them) and go once it can; the records go meanwhile.
struct AlarmWaitCase {
    const char* name;
    bool oldSchema;      // the database at the step before the alarms table
    const char* problem; // in the sender's words for the wait
};

void PrintTo(const AlarmWaitCase& c, std::ostream* os) {
    *os << c.name;
}

class StoreAlarmsWait : public ::testing::TestWithParam<AlarmWaitCase> {};

TEST_P(StoreAlarmsWait, AlarmsWaitInTheFileWithoutHoldingUpRecords) {
    const AlarmWaitCase& c = GetParam();
    TestDatabase db(false);
    TPgConnection admin;
    ASSERT_TRUE(admin.Connect(db.conninfo));
    ASSERT_TRUE(ApplyMigrations(admin, c.oldSchema ? 3 : StoreSchemaVersion).ok) << admin.Message();
    // The rights a station's role has on the records, and nothing on the alarms yet.
    const std::string role = "tervix_st_" + std::to_string(::getpid());
    db.rows("DROP ROLE IF EXISTS " + role);
    db.rows("CREATE ROLE " + role + " LOGIN");
    db.rows("GRANT SELECT ON ALL TABLES IN SCHEMA public TO " + role);
    db.rows("GRANT INSERT, UPDATE ON stations TO " + role);
    db.rows("GRANT USAGE ON ALL SEQUENCES IN SCHEMA public TO " + role);
    db.rows("GRANT INSERT ON records TO " + role);
    std::string conninfo = db.conninfo;
    conninfo.replace(conninfo.find("user=postgres"), 13, "user=" + role);

    ScratchDir dir;
    writeBytes(dir.file("Tervix.log"), recordLine(1) + recordLine(2));
    writeBytes(dir.file("Tervix.alarms"), Rising + Beyond);
    TRecordSender sender(senderOptions(conninfo, dir));
    sender.Start();
    ASSERT_TRUE(eventually([&] { return sender.Status().alarmsWaiting == 2; })) << sender.Status().message;
    ASSERT_TRUE(eventually([&] { return db.value("SELECT count(*) FROM records") == "2"; })) << sender.Status().message;
    appendBytes(dir.file("Tervix.log"), recordLine(3));
    ASSERT_TRUE(eventually([&] { return db.value("SELECT count(*) FROM records") == "3"; }))
        << "records go on while the alarms wait: " << sender.Status().message;
    const TSenderStatus waiting = sender.Status();
    EXPECT_EQ(waiting.alarmsWaiting, 2u);
    EXPECT_NE(waiting.alarmsProblem.find(c.problem), std::string::npos) << waiting.alarmsProblem;
    EXPECT_EQ(waiting.problem, TPgProblem::None) << waiting.message;

    if (c.oldSchema) {
        ASSERT_TRUE(ApplyMigrations(admin).ok) << admin.Message();
    }
    db.rows("GRANT SELECT, INSERT ON alarms TO " + role);
    ASSERT_TRUE(eventually([&] { return sender.Status().alarmsWaiting == 0; })) << sender.Status().alarmsProblem;
    EXPECT_EQ(db.value("SELECT count(*) FROM alarms"), "2");
    EXPECT_EQ(sender.Status().alarmsProblem, "");
    sender.Stop();
    db.rows("DROP OWNED BY " + role);
    db.rows("DROP ROLE " + role);
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreAlarmsWait,
                         ::testing::Values(AlarmWaitCase{"SchemaBeforeTheirTable", true, "db-init"},
                                           AlarmWaitCase{"NoInsertRight", false, "permission denied"}),
                         [](const auto& test) { return std::string(test.param.name); });

// db-import takes a station's alarms file as its sender sends it: what the sender stored, or an
// earlier import, is there already.
TEST(StoreAlarms, DbImportTakesAnAlarmsFileOnce) {
    TestDatabase db;
    ScratchDir dir;
    const std::string file = dir.file("Tervix.alarms");
    writeBytes(dir.file("Tervix.log"), recordLine(1));
    writeBytes(file, Rising + "14.12.2018;09:00:06;18-00008;r;12a;c;\r\n" + Beyond);
    {
        TRecordSender sender(senderOptions(db.conninfo, dir));
        sender.Start();
        ASSERT_TRUE(eventually([&] { return sender.Status().alarmsStored == 2; }));
    }
    appendBytes(file, Later + Later.substr(0, 12));
    const std::vector<std::string> import = {"db-import",     file,   "--station",       "st-1", "--time-zone",
                                             "Europe/Moscow", "--db", db.programConninfo};
    const ProgramRun first = tervixctl(import);
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(first.out, file + ": 4 lines, 1 new, 2 there already, 1 set aside\n");
    EXPECT_NE(first.err.find("1 lines are no alarm"), std::string::npos) << first.err;
    EXPECT_NE(first.err.find("has no line end: no alarm yet"), std::string::npos) << first.err;
    const ProgramRun again = tervixctl(import);
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(again.out, file + ": 4 lines, 0 new, 3 there already, 1 set aside\n");
    EXPECT_EQ(db.value("SELECT count(*) FROM alarms"), "3");
    EXPECT_EQ(db.value("SELECT string_agg(to_char(recorded_at AT TIME ZONE 'UTC', 'HH24:MI:SS'), ',' ORDER BY "
                       "local_time, position) FROM alarms"),
              "06:00:05,06:00:05,06:40:00");

    // Another PC's file needs its station named, as a journal does.
    const ProgramRun unnamed = tervixctl({"db-import", file, "--db", db.programConninfo});
    EXPECT_EQ(unnamed.exitCode, 2) << unnamed.err;
    EXPECT_NE(unnamed.err.find("is not this station's alarms file"), std::string::npos) << unnamed.err;
    // The station's own file goes in under the station's own name, which its sender used.
    writeBytes(dir.file("Tervix.ini"), "[Database]\r\nConnection=" + db.conninfo + "\r\nStation=st-1\r\n");
    ::setenv("TERVIX_DATA_DIR", (dir.path().string() + "/").c_str(), 1);
    const ProgramRun own = tervixctl({"db-import", file, "--time-zone", "Europe/Moscow"});
    ::unsetenv("TERVIX_DATA_DIR");
    EXPECT_EQ(own.exitCode, 0) << own.err;
    EXPECT_EQ(own.out, file + ": 4 lines, 0 new, 3 there already, 1 set aside\n");
    EXPECT_EQ(db.value("SELECT count(*) FROM stations"), "1");
}
