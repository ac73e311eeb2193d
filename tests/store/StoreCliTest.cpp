// tervixctl's record store commands on a known set of journals.

#include "tests/common/RunProgram.h"
#include "tests/common/TervixctlProgram.h"
#include "tests/store/PgTest.h"

#include <algorithm>

namespace {

// Runs the tervixctl program against a test database and compares its exit codes and printed text
// with exact expectations. The fixture's SetUp creates the schema and imports two journals, as
// stations A and B, so its tests start from the same 13 records. Tests then go through the command
// line and use direct SQL where they must check the tables or plant a row that they need.
const std::string Data = TERVIX_TEST_DATA;

ProgramRun tervixctl(std::vector<std::string> words) {
    words.insert(words.begin(), TervixctlProgram());
    return runProgram(words);
}

class StoreCli : public ::testing::Test {
protected:
    // The order matters: db-init must create the tables before either import can write to them. A
    // failed ASSERT here makes googletest skip the test body, so no test runs on a half-filled
    // store.
    void SetUp() override {
        const std::vector<std::string> runs[] = {
            {"db-init", "--db", db.programConninfo},
            {"db-import", Data + "/stand3.log", "--station", "A", "--db", db.programConninfo},
            {"db-import", Data + "/stand5.log", "--station", "B", "--db", db.programConninfo},
        };
        for (const auto& words : runs) {
            const ProgramRun run = tervixctl(words);
            ASSERT_EQ(run.exitCode, 0) << words[0] << ": " << run.err;
        }
    }
    // googletest builds a new fixture object for each test. The expected counts rely on starting
    // afresh: the Cyrillic test adds nine records, which would break the total of 13 checked
    // elsewhere.
    TestDatabase db{false};
};

} // namespace

TEST_F(StoreCli, InitAndImportAgainChangeNothing) {
    const ProgramRun init = tervixctl({"db-init", "--db", db.programConninfo});
    EXPECT_EQ(init.exitCode, 0) << init.err;
    EXPECT_EQ(init.out, "schema at version 4, nothing to do\n");
    EXPECT_EQ(db.value("SELECT count(*) FROM schema_migrations"), "4");
    // The same file is given twice in one command, so both passes must recognise lines stored by
    // SetUp: nine there already each time, none new.
    const ProgramRun again = tervixctl(
        {"db-import", Data + "/stand3.log", Data + "/stand3.log", "--station", "A", "--db", db.programConninfo});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(again.out, Data + "/stand3.log: 9 lines, 0 new, 9 there already, 0 set aside\n" + Data +
                             "/stand3.log: 9 lines, 0 new, 9 there already, 0 set aside\n");
    // Nine lines from stand3.log and four from stand5.log make 13; the repeated imports add
    // nothing.
    EXPECT_EQ(db.value("SELECT count(*) FROM records"), "13");
}

// A station named in Cyrillic on the command line is stored, traced and reported in UTF-8, under
// that name alone.
TEST_F(StoreCli, ACyrillicStationNamedOnTheCommandLine) {
    // This file is already stored for station A, yet all nine lines count as new here: the station
    // is part of what makes a line a duplicate.
    const ProgramRun import =
        tervixctl({"db-import", Data + "/stand3.log", "--station", "Юг-2", "--db", db.programConninfo});
    ASSERT_EQ(import.exitCode, 0) << import.err;
    EXPECT_EQ(import.out, Data + "/stand3.log: 9 lines, 9 new, 0 there already, 0 set aside\n");
    EXPECT_EQ(db.rows("SELECT name FROM stations ORDER BY name"),
              (std::vector<std::vector<std::string>>{{"A"}, {"B"}, {"Юг-2"}}));

    const ProgramRun trace = tervixctl({"trace", "18-00123", "--db", db.programConninfo});
    EXPECT_EQ(trace.exitCode, 0) << trace.err;
    EXPECT_NE(trace.out.find("  Юг-2  stand 3  18-00123  "), std::string::npos) << trace.out;

    const ProgramRun report = tervixctl({"report", "--db", db.programConninfo, "--day", "2018-12-14", "--station",
                                         "Юг-2", "--current-limits", "1400-1600"});
    ASSERT_EQ(report.exitCode, 0) << report.err;
    EXPECT_NE(report.out.find("\"station\":\"Юг-2\""), std::string::npos);
    EXPECT_EQ(report.out.find("\"station\":\"A\""), std::string::npos);
    EXPECT_EQ(report.out.find("\"station\":\"B\""), std::string::npos);

    // A journal named on the command line is that station's too.
    const ProgramRun journal = tervixctl({"report", "--journal", "Юг-2=" + Data + "/stand3.log", "--day", "2018-12-14",
                                          "--station", "Юг-2", "--current-limits", "1400-1600"});
    // No --db is given in this run, so the page has to come from the journal file alone.
    ASSERT_EQ(journal.exitCode, 0) << journal.err;
    EXPECT_NE(journal.out.find("\"station\":\"Юг-2\""), std::string::npos);
}

TEST_F(StoreCli, TraceListsABoardAcrossStationsOldestFirst) {
    struct Case {
        std::string typed;
        int exitCode;
        std::string out;
    };
    // The two stations are merged by time: A at 08:03, B at 08:05 and 08:06, A at 08:10. Listing
    // station by station would put the 08:10 line second.
    const std::string board123 = "14.12.2018 08:03:00  A  stand 3  18-00123  Тестирование  1500  OK\n"
                                 "14.12.2018 08:05:00  B  stand 5  18-00123  Тестирование  1490  OK\n"
                                 "14.12.2018 08:06:00  B  stand 5  18-00123  Программирование  0  Ошибка 6\n"
                                 "14.12.2018 08:10:00  A  stand 3  18-00123  Программирование  0  OK\n";
    // Exit code 0 means records were found, 8 a well-formed number with no records, and 5 a number
    // that is refused. 18-123 is padded to 18-00123, but 2018-00123 is not shortened to it. 70000
    // would not fit in 16 bits, nor 256 in 8.
    const Case cases[] = {
        {"18-00123", 0, board123},
        {"18-123", 0, board123},
        {"18-00200", 0,
         "14.12.2018 08:07:00  B  stand 5  18-00200  Тестирование  1420  OK\n"
         "14.12.2018 08:08:00  B  stand 5  18-00200  Тестирование  1420  OK\n"},
        {"18-00999", 8, ""},
        // What cannot name one board is refused, never searched for as another one.
        {"18", 5, ""},
        {"2018-00123", 5, ""},
        {"18-70000", 5, ""},
        {"18-abc", 5, ""},
        {"18-12x", 5, ""},
        {"256-00123", 5, ""},
    };
    for (const Case& c : cases) {
        const ProgramRun run = tervixctl({"trace", c.typed, "--db", db.programConninfo});
        EXPECT_EQ(run.exitCode, c.exitCode) << c.typed << ": " << run.err;
        EXPECT_EQ(run.out, c.out) << c.typed;
        if (c.exitCode == 5) {
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.typed << ": " << run.err;
        }
    }
}

// What a role or a station wrote is printed as the store holds it, but nothing of it steers the
// terminal: control characters, C1 controls and the characters that turn a line around are shown
// as escapes, a backslash as two.
TEST_F(StoreCli, TracePrintsControlCharactersAsVisibleEscapes) {
    db.value("INSERT INTO records (station_id, journal, line_offset, recorded_at, local_time, serial, action, "
             "current_ua, result, stand_number, occurrence) SELECT id, 9, 0, '2018-12-14 05:00:00+00', "
             "'2018-12-14 08:00:00', '18-00777', E'\\033[2J\\033[H\\u009b31m\\u202e\\\\', 1500, "
             "E'\\033[32mOK\\033[0m\\r\\n\\t\\u007f', 3, 1 FROM stations WHERE name = 'A' RETURNING 1");
    const ProgramRun run = tervixctl({"trace", "18-00777", "--db", db.programConninfo});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "14.12.2018 08:00:00  A  stand 3  18-00777  \\x1b[2J\\x1b[H\\u009b31m\\u202e\\\\  1500  "
                       "\\x1b[32mOK\\x1b[0m\\x0d\\x0a\\x09\\x7f\n");
}

TEST_F(StoreCli, SummaryCountsPerStand) {
    const std::string header = "stand  programmed   errors  tested   median uA   min uA   max uA\n";
    struct Case {
        std::vector<std::string> options;
        std::string out;
    };
    // Stand 5 has three test records on 14 December, but board 18-00200 accounts for two of them,
    // so tested is 2. A stand without tests shows dashes and not zeros, and a day without records
    // prints the header alone and still exits with 0.
    const Case cases[] = {
        {{"--day", "2018-12-14"},
         "2018-12-14\n" + header +
             "3               4        1       3        1550     1500     1600\n"
             "5               0        1       2        1420     1420     1490\n"},
        {{"--day", "2018-12-14", "--stand", "5"},
         "2018-12-14\n" + header + "5               0        1       2        1420     1420     1490\n"},
        {{"--day", "2018-12-15"},
         "2018-12-15\n" + header + "3               0        1       0           -        -        -\n"},
        {{"--day", "2018-12-16"}, "2018-12-16\n" + header},
    };
    for (const Case& c : cases) {
        std::vector<std::string> words{"summary", "--db", db.programConninfo};
        words.insert(words.end(), c.options.begin(), c.options.end());
        const ProgramRun run = tervixctl(words);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, c.out) << c.options[1];
    }
    // A date that does not exist, a date in another format, a stand above 255 and an option
    // without its value all end with exit code 2, unlike the 5 that trace gives for a bad board
    // number.
    for (const std::vector<std::string>& wrong : std::vector<std::vector<std::string>>{
             {"--day", "2018-02-30"}, {"--day", "14.12.2018"}, {"--stand", "256"}, {"--stand"}}) {
        std::vector<std::string> words{"summary", "--db", db.programConninfo};
        words.insert(words.end(), wrong.begin(), wrong.end());
        EXPECT_EQ(tervixctl(words).exitCode, 2) << wrong[0];
    }
}

// A plain TEST, so the fixture's database is not set up. libpq takes a host beginning with a slash
// as a socket directory, and this one does not exist, so the attempt fails without any network.
TEST(StoreCliConnection, SaysWhenThereIsNoDatabase) {
    const ProgramRun unreachable = tervixctl({"db-init", "--db", "host=/nonexistent port=5432"});
    EXPECT_EQ(unreachable.exitCode, 7);
    EXPECT_NE(unreachable.err.find("cannot connect"), std::string::npos) << unreachable.err;
}
