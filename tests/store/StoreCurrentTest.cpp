// A current in the records table is what the stand can report. Rows a role wrote with any other
// integer before the check existed are kept, and every report still reads them.

#include "tests/common/RunProgram.h"
#include "tests/common/ScratchDir.h"
#include "tests/common/TervixctlProgram.h"
#include "tests/store/PgTest.h"
#include "tests/store/SenderTestTools.h"

#include <fstream>
#include <sstream>

namespace {

// The words are taken by value, so putting the program's path in front leaves the caller's list
// alone.
ProgramRun tervixctl(std::vector<std::string> words) {
    words.insert(words.begin(), TervixctlProgram());
    return runProgram(words);
}

// Reads the whole file with its line ends untouched. A file that is missing or empty gives an
// empty string, so a page that was never written shows up as a failed search in the checks below.
std::string fileText(const std::string& path) {
    std::ostringstream text;
    text << std::ifstream(path, std::ios::binary).rdbuf();
    return text.str();
}

} // namespace

TEST(StoreCurrent, ExtremeCurrentsStoredBeforeTheCheckAreKeptAndEveryReportReadsThem) {
    TestDatabase db(false);
    TPgConnection conn;
    ASSERT_TRUE(conn.Connect(db.conninfo)) << conn.Message();
    // Stopping at step 2 leaves the table without the check. On a fully migrated table the two
    // extreme rows below would be refused.
    ASSERT_TRUE(ApplyMigrations(conn, 2).ok) << conn.Message();
    ASSERT_TRUE(conn.Exec(R"sql(
INSERT INTO stations (name) VALUES ('A');
INSERT INTO records (station_id, journal, line_offset, recorded_at, local_time, serial, serial_year, serial_number,
                     action, current_ua, result, stand_number, occurrence) VALUES
  (1, 1, 0, '2026-12-15 06:00:00+00', '2026-12-15 09:00:00', '18-00001', 18, 1, 'Тестирование', -2147483648, 'OK', 3, 1),
  (1, 1, 46, '2026-12-15 06:10:00+00', '2026-12-15 09:10:00', '18-00002', 18, 2, 'Тестирование', 2147483647, 'OK', 3, 1),
  (1, 1, 92, '2026-12-15 06:20:00+00', '2026-12-15 09:20:00', '18-00003', 18, 3, 'Тестирование', 1500, 'OK', 3, 1);
)sql")) << conn.Message();

    // Ordering by line_offset (0, 46, 92) fixes the order of the joined text, so one comparison
    // covers both the values and the number of rows.
    const std::string currents = "SELECT string_agg(current_ua::text, ',' ORDER BY line_offset) FROM records";
    const TMigrationResult migrated = ApplyMigrations(conn);
    ASSERT_TRUE(migrated.ok) << conn.Message();
    EXPECT_EQ(migrated.from, 2);
    EXPECT_EQ(migrated.to, StoreSchemaVersion);
    EXPECT_EQ(db.value(currents), "-2147483648,2147483647,1500") << "rows stored before the step are kept";

    // From now on the table takes only what a stand reports.
    const char* insert = "INSERT INTO records (station_id, journal, line_offset, serial, action, current_ua, result, "
                         "occurrence) VALUES (1, 2, $1, 'x', 'T', $2, 'OK', 1)";
    struct Case {
        const char* current;
        bool taken;
    };
    // 65535 is the last current taken and 65536 the first refused. 2147483647, which a row above
    // already holds, is now refused for a new row.
    for (const Case& c :
         {Case{"0", true}, Case{"65535", true}, Case{"65536", false}, Case{"-1", false}, Case{"2147483647", false}}) {
        // The same text serves as line_offset and current_ua, so no two attempts share an offset,
        // and journal 2 keeps them apart from the rows above.
        EXPECT_EQ(conn.ExecParams(insert, {c.current, c.current}), c.taken) << c.current << ": " << conn.Message();
        if (!c.taken) {
            // 23514 is PostgreSQL's check_violation. A repeated key or a number too large for the
            // column would fail with another code.
            EXPECT_EQ(conn.State(), "23514") << c.current << ": " << conn.Message();
        }
    }

    ScratchDir dir;
    const ProgramRun page =
        tervixctl({"report", "--db", db.programConninfo, "--day", "2026-12-15", "--out", dir.file("day.html")});
    ASSERT_EQ(page.exitCode, 0) << page.err;
    const std::string html = fileText(dir.file("day.html"));
    // Searching for the whole cell makes a shortened or wrapped number fail.
    EXPECT_NE(html.find("<td>2147483647</td>"), std::string::npos);
    EXPECT_NE(html.find("<td>-2147483648</td>"), std::string::npos);

    const ProgramRun summary = tervixctl({"summary", "--db", db.programConninfo, "--day", "2026-12-15"});
    ASSERT_EQ(summary.exitCode, 0) << summary.err;
    // 1500 is the middle one of the three dated currents; their mean would be about 500. The
    // smallest and largest follow it.
    EXPECT_NE(summary.out.find(" 1500 -2147483648 2147483647\n"), std::string::npos) << summary.out;
}

// The check is the only change of step 3: a station updated before db-init ran keeps sending into
// a database at step 2.
TEST(StoreCurrent, AStationSendsIntoADatabaseOneStepOlder) {
    TestDatabase db(false);
    TPgConnection conn;
    ASSERT_TRUE(conn.Connect(db.conninfo)) << conn.Message();
    // The database stays at step 2 for the rest of this test.
    ASSERT_TRUE(ApplyMigrations(conn, 2).ok) << conn.Message();
    ScratchDir dir;
    writeBytes(dir.file("Tervix.log"), "14.12.2018;09:05:07;18-00123;T;1520;OK;3;\r\n");
    TRecordSender sender(testSenderOptions(db.conninfo, dir.path()));
    sender.Start();
    // The sender stores in the background, so its status is polled. With EXPECT, a timeout still
    // lets the test reach Stop and the look at the table.
    EXPECT_TRUE(eventually([&] { return sender.Status().stored == 1; })) << sender.Status().message;
    sender.Stop();
    EXPECT_EQ(db.value("SELECT current_ua FROM records"), "1520");
}
