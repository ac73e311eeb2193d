// The sender against a real server: every journal line stored once, in order, whatever the
// server, the network or the journal's operator do meanwhile.

#include "store/JournalFollower.h"
#include "store/RecordSender.h"
#include "tests/common/ScratchDir.h"
#include "tests/store/PgTest.h"
#include "tests/store/SenderTestTools.h"
#include "text/Windows1251.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Each i gives a different line because the serial carries i itself; the time is 09:00:00 plus i
// seconds, and the current starts again after 250 lines. For i = 260 that is 09:04:20, 18-00260
// and 1410. The action is in Windows-1251 bytes, so stored lines must be compared after the
// conversion in asRows.
std::string recordLine(int i) {
    char line[96];
    std::snprintf(line, sizeof line, "14.12.2018;%02d:%02d:%02d;18-%05d;\xD2\xE5\xF1\xF2;%d;OK;3;\r\n", 9 + i / 3600,
                  i / 60 % 60, i % 60, i, 1400 + i % 250);
    return line;
}

// Binary mode keeps the \r\n as given. The stream closes on return, so the bytes are in the file
// before the caller goes on to check what the sender did.
void appendBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The journal's lines as the table should give them back.
std::vector<std::vector<std::string>> asRows(const std::vector<std::string>& lines) {
    std::vector<std::vector<std::string>> rows;
    for (std::string line : lines) {
        // The table's text has no line end, so both bytes of \r\n are taken off, in whichever
        // order they come. The loop variable is a copy, so the caller's lines keep theirs.
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        rows.push_back({Cp1251ToUtf8(line)});
    }
    return rows;
}

} // namespace

TEST(StoreSender, StoresEveryLineOnceInOrderAcrossAServerStop) {
    // The cluster is declared before the database and the sender, so it is destroyed after them.
    // The database lives in it because the test halts the whole server.
    PrivateCluster cluster;
    ASSERT_TRUE(cluster.started);
    TestDatabase db(true, cluster.dir);
    ScratchDir dir;
    std::vector<std::string> lines;
    // The expected list and the file grow together, one line at a time, so lines holds exactly
    // what the journal holds at each check below.
    auto write = [&](int from, int to) {
        for (int i = from; i < to; ++i) {
            lines.push_back(recordLine(i));
            appendBytes(dir.file("Tervix.log"), lines.back());
        }
    };
    write(0, 100);
    TRecordSender sender(testSenderOptions(db.conninfo, dir.path()));
    sender.Start();
    // The stored count is asked for along with the backlog, since an empty backlog alone does not
    // show that these 100 lines were the ones sent.
    ASSERT_TRUE(eventually([&] { return sender.Status().backlog == 0 && sender.Status().stored == 100; }));

    ASSERT_TRUE(cluster.run("halt"));
    write(100, 250);
    // The records written while the server is away wait, and the backlog says how many.
    ASSERT_TRUE(eventually([&] { return sender.Status().backlog == 150; }));
    EXPECT_NE(sender.Status().problem, TPgProblem::None);
    // A second of failed retries must neither lose nor double count the waiting lines: the backlog
    // has to be the same 150 afterwards.
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(sender.Status().backlog, 150u);
    ASSERT_TRUE(cluster.run("resume"));
    // These 50 lines arrive while the earlier 150 may still be waiting, so old and new have to go
    // out in journal order. The stored count runs on across the stop: 100 + 150 + 50 = 300.
    write(250, 300);
    ASSERT_TRUE(eventually([&] { return sender.Status().backlog == 0 && sender.Status().stored == 300; }))
        << "backlog " << sender.Status().backlog;
    EXPECT_EQ(sender.Status().problem, TPgProblem::None);
    sender.Stop();

    // The test's own connection was opened before the halt and did not survive it.
    db.reconnect();
    // Neither side is sorted here, unlike in the test of replaced journals, so a line stored out
    // of order fails as surely as a lost or doubled one.
    EXPECT_EQ(db.rows(RecordsAsLines), asRows(lines));
    EXPECT_EQ(db.value("SELECT count(*) FROM records"), "300");
}

TEST(StoreSender, AReplacedOrCutJournalSendsOnlyItsNewRecords) {
    TestDatabase db;
    ScratchDir dir;
    const std::string log = dir.file("Tervix.log");
    const std::string a = recordLine(1);
    const std::string b = recordLine(2);
    const std::string c = recordLine(3);
    const std::string d = recordLine(4);
    const std::string e = recordLine(5);
    const std::string f = recordLine(6);
    // Each step: what the file holds now, and the records it adds to the table.
    struct Step {
        const char* what;
        std::string file;
        std::vector<std::string> added;
    };
    const Step steps[] = {
        {"first lines", a + b + c, {a, b, c}},
        {"a line added", a + b + c + d, {d}},
        {"replaced by another journal", e + f, {e, f}},
        {"emptied, then written again", b, {}},
        {"written on", b + c, {}},
        // The same first line and the same length, but not the lines that were sent.
        {"cut back and written on", b + d, {}},
        {"written on again", b + d + f + recordLine(7), {recordLine(7)}},
        {"restored from an older copy and written on", a + b + recordLine(8), {recordLine(8)}},
    };
    TRecordSender sender(testSenderOptions(db.conninfo, dir.path()));
    sender.Start();
    std::vector<std::string> stored;
    for (const Step& s : steps) {
        writeBytes(log, s.file);
        sender.Wake();
        stored.insert(stored.end(), s.added.begin(), s.added.end());
        // For a step that adds nothing this can hold at once, before the sender has looked at the
        // new file. The pause and the full comparison after it are what catch a row sent again.
        ASSERT_TRUE(eventually([&] {
            return db.value("SELECT count(*) FROM records") == std::to_string(stored.size()) &&
                   sender.Status().backlog == 0;
        })) << s.what
            << ": " << db.value("SELECT count(*) FROM records") << " rows";
        std::this_thread::sleep_for(300ms); // a second look must add nothing
        auto expected = asRows(stored);
        auto actual = db.rows(RecordsAsLines);
        // The file is replaced between steps, so the order of the query need not be the order of
        // sending. Sorting keeps duplicates, so a record stored twice still fails the comparison.
        std::sort(expected.begin(), expected.end());
        std::sort(actual.begin(), actual.end());
        EXPECT_EQ(actual, expected) << s.what;
    }
}

struct RefusalCase {
    const char* name;
    std::string conninfo; // {dir} and {db} are filled in
    TPgProblem problem;
};

// GoogleTest finds this overload by the argument's type, so it has to stay in the same namespace
// as RefusalCase. Without it a failure would print the struct's raw bytes.
void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

class StoreSenderRefused : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(StoreSenderRefused, SaysWhyRetriesWithBackOffAndLeavesTheJournalAlone) {
    TestDatabase db;
    ScratchDir dir;
    // The wildcards match any host, port and database, but only the user tervix_pw gets this
    // password. The mode is set to 0600 because libpq ignores a password file that group or others
    // may access, and the variable must be set before the sender connects.
    writeBytes(dir.file("pgpass"), "*:*:*:tervix_pw:wrong\n");
    ::chmod(dir.file("pgpass").c_str(), 0600);
    ::setenv("PGPASSFILE", dir.file("pgpass").c_str(), 1);
    std::string conninfo = GetParam().conninfo;
    // Only the cases that need the real test server carry the placeholder; the others keep their
    // unreachable address as it is.
    if (const size_t at = conninfo.find("{dir}"); at != std::string::npos)
        conninfo.replace(at, 5, TERVIX_TEST_PG_DIR);
    const std::string journal = recordLine(1) + recordLine(2);
    writeBytes(dir.file("Tervix.log"), journal);

    TSenderOptions o = testSenderOptions(conninfo, dir.path());
    o.retryFirst = 200ms;
    o.retryMax = 800ms;
    TRecordSender sender(o);
    // The clock is read before Start, so the measured time also covers the attempts themselves.
    // That can only lengthen it, which keeps the lower bound below valid on a slow machine.
    const auto started = std::chrono::steady_clock::now();
    sender.Start();
    ASSERT_TRUE(eventually([&] { return sender.Status().failures >= 3; }));
    const auto elapsed = std::chrono::steady_clock::now() - started;
    // One copy, taken before Stop, so that all the checks below look at the same moment.
    const TSenderStatus status = sender.Status();
    sender.Stop();
    ::unsetenv("PGPASSFILE");

    EXPECT_EQ(status.problem, GetParam().problem) << status.message;
    EXPECT_FALSE(status.message.empty());
    EXPECT_EQ(status.backlog, 2u);
    // Three attempts with waits of 200 and 400 ms between them.
    EXPECT_GE(elapsed, 600ms);
    EXPECT_EQ(readBytes(dir.file("Tervix.log")), journal);
    EXPECT_EQ(db.value("SELECT count(*) FROM records"), "0");
}

INSTANTIATE_TEST_SUITE_P(
    Connections, StoreSenderRefused,
    ::testing::Values(
        RefusalCase{"WrongPassword", "host={dir} port=5432 user=tervix_pw dbname=postgres", TPgProblem::Refused},
        // The server asks for a password that the password file does not hold: libpq gives up
        // without an answer of the server's, yet a server did answer.
        RefusalCase{"NoPassword", "host={dir} port=5432 user=tervix_pw dbname=postgres passfile=/nonexistent",
                    TPgProblem::Refused},
        RefusalCase{"NoSuchDatabase", "host={dir} port=5432 user=postgres dbname=nowhere", TPgProblem::NoDatabase},
        RefusalCase{"NothingListening", "host=127.0.0.1 port=1 user=postgres", TPgProblem::Unreachable},
        RefusalCase{"NoServerSocket", "host=/nonexistent port=5432 user=postgres", TPgProblem::Unreachable}),
    [](const auto& test) { return std::string(test.param.name); });

// The data folder may be shared with other operators: links planted under the progress file's
// names (and the fixed temporary name it once had) make the sender write nothing of theirs.
TEST(StoreSender, ProgressNeverWritesThroughAPlantedLink) {
    ScratchDir dir;
    const std::string victim = dir.file("someone-elses");
    appendBytes(victim, "theirs\n");
    std::filesystem::create_symlink(victim, dir.file("Tervix.sent.new"));
    std::filesystem::create_symlink(victim, dir.file("Tervix.sent"));

    TSendProgress progress;
    EXPECT_FALSE(LoadSendProgress(dir.file("Tervix.sent"), progress)) << "a link is not read as our progress";
    // Every field gets a different value, so two fields swapped in writing or reading would show
    // in the comparison at the end.
    progress = {7, 0x1234, 4096, 0x5678, 44};
    ASSERT_TRUE(SaveSendProgress(dir.file("Tervix.sent"), progress));
    EXPECT_EQ(readBytes(victim), "theirs\n");
    EXPECT_FALSE(std::filesystem::is_symlink(dir.file("Tervix.sent"))) << "the link itself was replaced";
    TSendProgress read;
    ASSERT_TRUE(LoadSendProgress(dir.file("Tervix.sent"), read));
    EXPECT_EQ(read, progress);
}

// The server takes the connection but not the rows: its reason is kept and shown, the sender
// backs off, and once the server takes rows again the journal arrives whole.
struct RowRefusalCase {
    const char* name;
    const char* refuse; // run as the superuser in the test's database ({user}: the sender's role)
    const char* allow;
    // The SQLSTATE the server gives for the refusal, which the sender's status must pass on
    // unchanged.
    const char* state;
};

void PrintTo(const RowRefusalCase& c, std::ostream* os) {
    *os << c.name;
}

class StoreSenderRowsRefused : public ::testing::TestWithParam<RowRefusalCase> {};

TEST_P(StoreSenderRowsRefused, KeepsTheServersReasonBacksOffAndSendsOnceAllowed) {
    TestDatabase db;
    // Roles belong to the whole cluster, not to one database, so the process id keeps test runs
    // side by side apart. A role left by a broken-off run with the same id is dropped first.
    const std::string role = "tervix_ro_" + std::to_string(::getpid());
    auto fill = [&](std::string sql) {
        // Every occurrence is replaced, not just the first; the loop ends because the role name
        // does not contain the placeholder.
        for (size_t at; (at = sql.find("{user}")) != std::string::npos;)
            sql.replace(at, 6, role);
        for (size_t at; (at = sql.find("{db}")) != std::string::npos;)
            sql.replace(at, 4, db.value("SELECT current_database()"));
        return sql;
    };
    db.rows("DROP ROLE IF EXISTS " + role);
    db.rows("CREATE ROLE " + role + " LOGIN");
    db.rows("GRANT SELECT ON ALL TABLES IN SCHEMA public TO " + role);
    // The role may do everything the sender needs except insert into records. That gap is the
    // whole refusal in the NoInsertRight case, whose own refuse statement changes nothing.
    db.rows("GRANT INSERT, UPDATE ON stations TO " + role);
    db.rows("GRANT USAGE ON ALL SEQUENCES IN SCHEMA public TO " + role);
    db.rows(fill(GetParam().refuse));
    ScratchDir dir;
    const std::string journal = recordLine(1) + recordLine(2) + recordLine(3);
    writeBytes(dir.file("Tervix.log"), journal);
    std::string conninfo = db.conninfo;
    // 13 is the length of "user=postgres". The text must be present, as replace throws
    // std::out_of_range when find returns npos.
    conninfo.replace(conninfo.find("user=postgres"), 13, "user=" + role);
    TSenderOptions o = testSenderOptions(conninfo, dir.path());
    o.retryFirst = 200ms;
    o.retryMax = 800ms;
    TRecordSender sender(o);
    const auto started = std::chrono::steady_clock::now();
    sender.Start();
    ASSERT_TRUE(eventually([&] { return sender.Status().failures >= 3; }));
    const auto elapsed = std::chrono::steady_clock::now() - started;
    // Between failures the refusal stays on show, never "no problem".
    for (int i = 0; i < 20; ++i) {
        // Twenty looks 25 ms apart cover about half a second, so a status that is cleared for a
        // moment during a wait or a new attempt has a chance to be seen.
        const TSenderStatus status = sender.Status();
        ASSERT_TRUE(status.rowsRefused) << i << ": " << status.message;
        ASSERT_NE(status.problem, TPgProblem::None) << i;
        EXPECT_EQ(status.state, GetParam().state) << status.message;
        EXPECT_FALSE(status.message.empty());
        EXPECT_EQ(status.backlog, 3u);
        std::this_thread::sleep_for(25ms);
    }
    EXPECT_GE(elapsed, 600ms) << "three attempts with waits of 200 and 400 ms between them";
    EXPECT_EQ(db.value("SELECT count(*) FROM records"), "0");

    db.rows(fill(GetParam().allow));
    ASSERT_TRUE(eventually([&] { return db.value("SELECT count(*) FROM records") == "3"; })) << sender.Status().message;
    // The rows can be seen in the table before the sender has updated its status, so the end of
    // the problem is waited for separately.
    ASSERT_TRUE(eventually([&] { return sender.Status().problem == TPgProblem::None; }));
    EXPECT_FALSE(sender.Status().rowsRefused);
    sender.Stop();
    EXPECT_EQ(db.rows(RecordsAsLines), asRows(journalLines(journal)));
    // PostgreSQL refuses to drop a role that still holds privileges; DROP OWNED takes back the
    // grants in this database first.
    db.rows("DROP OWNED BY " + role);
    db.rows("DROP ROLE " + role);
}

// A default set with ALTER DATABASE applies only to sessions started afterwards. In the read-only
// case both the refusal and its end therefore reach the sender through a new connection, so a
// sender that kept its old one for ever would never recover.
INSTANTIATE_TEST_SUITE_P(
    Servers, StoreSenderRowsRefused,
    ::testing::Values(RowRefusalCase{"NoInsertRight", "SELECT 1", "GRANT INSERT ON records TO {user}", "42501"},
                      RowRefusalCase{"ReadOnlyServer",
                                     "GRANT INSERT ON records TO {user}; "
                                     "ALTER DATABASE {db} SET default_transaction_read_only = on",
                                     "ALTER DATABASE {db} RESET default_transaction_read_only", "25006"}),
    [](const auto& test) { return std::string(test.param.name); });

// A later db-init may bring the schema past this program's: the station keeps sending while the
// columns it writes are there, and says plainly when they are not (never "run db-init").
TEST(StoreSender, ANewerSchemaIsNoMissingSchema) {
    struct Case {
        const char* name;
        const char* change;
        bool sends;
    };
    const Case cases[] = {
        {"a column added", "ALTER TABLE records ADD COLUMN operator text", true},
        {"a column renamed", "ALTER TABLE records RENAME COLUMN current_ua TO current_na", false},
    };
    for (const Case& c : cases) {
        // Each case gets its own database, since the schema change would otherwise carry over into
        // the next one.
        TestDatabase db;
        // The recorded version is put one past the program's own, so the two cases differ only in
        // whether a column that the sender writes is still there.
        db.rows(std::string("INSERT INTO schema_migrations (version) VALUES (") +
                std::to_string(StoreSchemaVersion + 1) + "); " + c.change);
        ScratchDir dir;
        writeBytes(dir.file("Tervix.log"), recordLine(1) + recordLine(2));
        TRecordSender sender(testSenderOptions(db.conninfo, dir.path()));
        sender.Start();
        if (c.sends) {
            EXPECT_TRUE(eventually([&] { return db.value("SELECT count(*) FROM records") == "2"; }))
                << c.name << ": " << sender.Status().message;
            EXPECT_EQ(sender.Status().problem, TPgProblem::None) << c.name;
        } else {
            ASSERT_TRUE(eventually([&] { return sender.Status().failures >= 1; })) << c.name;
            const TSenderStatus status = sender.Status();
            EXPECT_EQ(status.problem, TPgProblem::Schema) << c.name;
            EXPECT_NE(status.message.find("newer"), std::string::npos) << status.message;
            EXPECT_EQ(status.message.find("db-init"), std::string::npos) << status.message;
        }
        sender.Stop();
        // This program's db-init leaves a newer schema alone and says so.
        const ProgramRun init =
            runProgram({std::string(TERVIX_BIN_DIR) + "/tervixctl", "db-init", "--db", db.conninfo});
        EXPECT_EQ(init.exitCode, 0) << init.err;
        EXPECT_NE(init.out.find("newer"), std::string::npos) << init.out;
        // db-init must succeed without lowering the version or adding to it, whichever change the
        // case made.
        EXPECT_EQ(db.value("SELECT max(version) FROM schema_migrations"), std::to_string(StoreSchemaVersion + 1));
    }
}
