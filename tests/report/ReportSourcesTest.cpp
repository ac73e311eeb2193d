// tervixctl report over a known two-station, two-shift data set, once from its journal files and
// once from the record store they were loaded into: the page's embedded numbers are the known ones
// and the same from both sources. A real browser then opens the page.
#include "store/HostName.h"
#include "store/JournalImport.h"
#include "tests/common/RunProgram.h"
#include "tests/common/ScratchDir.h"
#include "tests/common/TervixctlProgram.h"
#include "tests/store/PgTest.h"
#include "text/Windows1251.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <stdlib.h>
#include <string>
#include <vector>

namespace {

const std::string Tervixctl = TervixctlProgram();
const std::string North = std::string(TERVIX_TEST_DATA) + "/north.log";
const std::string South = std::string(TERVIX_TEST_DATA) + "/south.log";
const std::string Flatten = std::string(TERVIX_REPORT_SCRIPTS) + "/flatten_json.py";

using TFlat = std::map<std::string, std::string>;

// Turns the script's key=value lines into a map with dotted keys such as stands.0.station. It
// serves both the report page and the browser's JSON result. A failed run is only noted with
// EXPECT, as ASSERT cannot be used in a function that returns a value, so the caller may get an
// empty map.
TFlat flatten(const std::string& path) {
    const ProgramRun run = runProgram({"/usr/bin/python3", Flatten, path});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    TFlat out;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        // Splits at the first equals sign, so a value that contains one stays whole. Lines without
        // one are dropped.
        const size_t eq = line.find('=');
        if (eq != std::string::npos)
            out[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return out;
}

// The report's data with the one value that names the source left out.
TFlat data(const std::string& page) {
    TFlat d = flatten(page);
    d.erase("source");
    return d;
}

// The station's settings folder for the programs this test starts, as long as it lives.
class DataFolder {
public:
    explicit DataFolder(const std::string& folder) {
        if (const char* before = std::getenv("TERVIX_DATA_DIR"))
            m_before = before;
        ::setenv("TERVIX_DATA_DIR", folder.c_str(), 1);
    }
    ~DataFolder() {
        if (m_before)
            ::setenv("TERVIX_DATA_DIR", m_before->c_str(), 1);
        else
            ::unsetenv("TERVIX_DATA_DIR");
    }
    DataFolder(const DataFolder&) = delete;
    DataFolder& operator=(const DataFolder&) = delete;

private:
    std::optional<std::string> m_before;
};

// Takes the arguments by value because it puts the program and its subcommand in front of them;
// callers give only the options.
ProgramRun report(std::vector<std::string> args) {
    args.insert(args.begin(), {Tervixctl, "report"});
    return runProgram(args);
}

class ReportSources : public ::testing::Test {
protected:
    void SetUp() override {
        TPgConnection conn;
        ASSERT_TRUE(conn.Connect(db.conninfo)) << conn.Message();
        // The store is filled from the very files that the journal reports read, so a difference
        // between the two pages comes from the way a source is read and not from the data. A
        // failed import ends the test before its body runs.
        ASSERT_TRUE(ImportJournal(conn, "north", HostName(), North).ok) << conn.Message();
        ASSERT_TRUE(ImportJournal(conn, "south", HostName(), South).ok) << conn.Message();
    }

    // The same report from both sources; both pages' data, journals first.
    std::pair<TFlat, TFlat> both(const std::vector<std::string>& period) {
        std::vector<std::string> fromJournals = {"--journal", North, South, "--out", dir.file("journals.html")};
        std::vector<std::string> fromStore = {"--db", db.programConninfo, "--out", dir.file("store.html")};
        for (const std::string& word : period) {
            fromJournals.push_back(word);
            fromStore.push_back(word);
        }
        const ProgramRun j = report(fromJournals);
        const ProgramRun s = report(fromStore);
        EXPECT_EQ(j.exitCode, 0) << j.err;
        EXPECT_EQ(s.exitCode, 0) << s.err;
        return {data(dir.file("journals.html")), data(dir.file("store.html"))};
    }

    // Looks each key up in both sources' data.
    static void expectKnown(const TFlat& journals, const TFlat& store,
                            const std::vector<std::pair<std::string, std::string>>& known) {
        for (const auto& [key, value] : known) {
            EXPECT_EQ(journals.count(key) ? journals.at(key) : "<none>", value) << "journals: " << key;
            EXPECT_EQ(store.count(key) ? store.at(key) : "<none>", value) << "store: " << key;
        }
        EXPECT_EQ(journals, store);
    }

    TestDatabase db;
    ScratchDir dir;
    // The programs read the settings of a station folder of the test's own (none: the defaults),
    // not whatever the PC's shared data folder holds at the time.
    DataFolder settings{dir.file("station")};
};

// The cells of the stands table's "Линия" row, tags left out.
std::vector<std::string> lineRowCells(const std::string& page) {
    std::vector<std::string> cells;
    const size_t row = page.find("<tr class=\"line\">");
    const size_t rowEnd = page.find("</tr>", row);
    if (row == std::string::npos || rowEnd == std::string::npos)
        return cells;
    for (size_t at = page.find("<td", row); at < rowEnd; at = page.find("<td", at)) {
        const size_t open = page.find('>', at) + 1;
        const size_t close = page.find("</td>", open);
        cells.push_back(page.substr(open, close - open));
        at = close;
    }
    return cells;
}

std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

TEST_F(ReportSources, DayShiftHasTheKnownNumbersFromBothSources) {
    const auto [journals, store] = both({"--shift", "1", "--day", "2026-12-15", "--current-limits", "1450-1550"});
    const std::pair<const char*, const char*> known[] = {
        {"title", "15.12.2026, смена 1 (08:00–20:00)"},
        {"records", "19"},
        {"stands.length", "2"},
        {"stands.0.station", "north"},
        {"stands.0.stand", "3"},
        {"stands.0.programmed", "4"},
        {"stands.0.reprogrammed", "1"},
        {"stands.0.programmingErrors", "3"},
        {"stands.0.passedBoards", "4"},
        {"stands.0.passedTests", "5"},
        {"stands.0.passedPerHour", "0.3333333333"}, // 4 boards in a shift of 12 hours
        // 18-00001, 00002 and 00004 of the four first programmed passed; 00005 was never tested.
        {"stands.0.firstProgrammedBoards", "4"},
        {"stands.0.yieldBoards", "3"},
        {"stands.0.yield", "0.75"},
        {"stands.0.first", "15.12.2026 08:05:00"},
        {"stands.0.last", "15.12.2026 09:14:00"},
        {"stands.0.longestPauseSeconds", "2580"},
        // 69 minutes from first to last record less the 43-minute pause; the 10 minutes to 09:14
        // are exactly the pause length, so no pause.
        {"stands.0.pauseSeconds", "2580"},
        {"stands.0.workingSeconds", "1560"},
        {"stands.0.passedPerWorkingHour", "9.230769231"},
        {"stands.0.idleBeforeSeconds", "300"},
        {"stands.0.idleAfterSeconds", "38760"},
        {"stands.0.passedPerBucket.0", "3"},
        {"stands.0.passedPerBucket.1", "2"},
        {"stands.0.passedPerBucket.2", "0"},
        {"stands.0.chart.count", "5"},
        {"stands.0.chart.mean", "1508"},
        {"stands.0.chart.movingRangeMean", "27.5"},
        {"stands.0.chart.upper", "1581.15"},
        {"stands.0.chart.lower", "1434.85"},
        {"stands.0.chart.cpk", "0.5742545455"},
        {"stands.0.chart.shareOutsideSpec", "0"},
        {"stands.1.station", "south"},
        {"stands.1.stand", "5"},
        {"stands.1.programmed", "2"},
        {"stands.1.programmingErrors", "1"},
        {"stands.1.passedBoards", "2"},
        {"stands.1.passedTests", "3"}, // 18-00101's line twice: two records
        {"stands.1.yield", "1"},
        {"stands.1.longestPauseSeconds", "240"},
        {"stands.1.workingSeconds", "480"},
        {"stands.1.passedPerWorkingHour", "15"},
        {"stands.1.passedPerBucket.2", "3"}, // tests, as passedTests
        {"stands.1.chart.shareOutsideSpec", "1"},
        // The line counts each board once: 6 first programmed, 6 passed, 5 of them both.
        {"line.programmed", "6"},
        {"line.programmingErrors", "4"},
        {"line.passedTests", "8"},
        {"line.programmedBoards", "6"},
        {"line.passedBoards", "6"},
        {"line.yieldBoards", "5"},
        {"line.yield", "0.8333333333"},
        {"line.passedPerHour", "0.5"},
        {"pauseCount", "1"},
        {"pauseSeconds", "2580"},
        {"pauses.length", "1"},
        {"pauses.0.station", "north"},
        {"pauses.0.from", "15.12.2026 08:17:00"},
        {"pauses.0.to", "15.12.2026 09:00:00"},
        {"errors.length", "3"},
        {"errors.0.result", "Ошибка 4"},
        {"errors.0.count", "2"},
        {"errors.0.cumulativeShare", "0.5"},
        {"errors.1.code", "7"},
        {"errors.2.code", "9"},
        {"errors.2.cumulativeShare", "1"},
        // 18-00101's identical line twice is one pass, not a board passed twice.
        {"repeatedTotal", "1"},
        {"repeated.0.serial", "18-00002"},
        {"repeated.0.count", "2"},
        {"repeated.0.stands.0", "north/3"},
    };
    for (const auto& [key, value] : known) {
        EXPECT_EQ(journals.count(key) ? journals.at(key) : "<none>", value) << "journals: " << key;
        EXPECT_EQ(store.count(key) ? store.at(key) : "<none>", value) << "store: " << key;
    }
    EXPECT_EQ(journals, store);
}

TEST_F(ReportSources, OtherPeriodsAndFiltersAgreeBetweenSources) {
    // These periods cross midnight, span several days, filter by stand and by station, and cut
    // into the middle of a shift, where the two sources could most easily choose different
    // records.
    const std::vector<std::vector<std::string>> periods = {
        {"--shift", "2", "--day", "2026-12-15"},
        {"--from", "2026-12-14", "--to", "2026-12-16", "--current-limits", "1490-1600"},
        {"--day", "2026-12-15", "--stand", "5"},
        {"--day", "2026-12-15", "--station", "north"},
        {"--from", "2026-12-15 08:10", "--to", "2026-12-15 09:02"},
    };
    for (const auto& period : periods) {
        const auto [journals, store] = both(period);
        EXPECT_EQ(journals, store) << period[0] << " " << period[1];
        // Two empty reports would also be equal, so each period must find at least one stand.
        EXPECT_NE(journals.at("stands.length"), "0");
    }
    // The night shift: north pauses twice across midnight, the board 18-00002 is south's once.
    const auto [night, unused] = both({"--shift", "2", "--day", "2026-12-15"});
    // 9000 seconds are two and a half hours. The last record, at 02:01 on the 16th, still counts
    // to the shift of the 15th.
    EXPECT_EQ(night.at("stands.0.longestPauseSeconds"), "9000");
    EXPECT_EQ(night.at("pauses.length"), "2");
    EXPECT_EQ(night.at("stands.0.last"), "16.12.2026 02:01:00");
    EXPECT_EQ(night.at("repeatedTotal"), "0");
    // Three days: 18-00002 passed three times on two stations; the record of the 14th is in.
    const auto [days, unused2] = both({"--from", "2026-12-14", "--to", "2026-12-16"});
    // Over three days the bars are one hour wide. South's first record, at 19:59 on the 14th,
    // shows that the first day of the range is included.
    EXPECT_EQ(days.at("bucketSeconds"), "3600");
    EXPECT_EQ(days.at("repeated.0.serial"), "18-00002");
    EXPECT_EQ(days.at("repeated.0.count"), "3");
    EXPECT_EQ(days.at("repeated.0.stands.1"), "south/5");
    EXPECT_EQ(days.at("stands.1.first"), "14.12.2026 19:59:00");
}

TEST_F(ReportSources, NothingFoundAndWrongCommandLines) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* says;
    };
    const Case cases[] = {
        {{"--journal", North, "--day", "2026-12-01", "--out", dir.file("x.html")}, 8, "no record"},
        {{"--db", db.programConninfo, "--day", "2026-12-01", "--out", dir.file("x.html")}, 8, "no record"},
        {{"--db", db.programConninfo, "--journal", North}, 5, "exclude"},
        {{"--journal", dir.file("missing.log"), "--day", "2026-12-15"}, 4, "cannot read"},
        {{"--journal", North, "--current-limits", "1550-1450"}, 2, "--current-limits"},
        {{"--journal", North, "--day", "15.12.2026"}, 2, "--day"},
        {{"--journal", North, "--shift", "3"}, 2, "shifts"},
        {{"--journal", North, "--from", "2026-12-15"}, 2, "--from and --to"},
        {{"--journal", North, "--from", "2026-12-15 24:00", "--to", "2026-12-16"}, 2, "not '2026-12-15 24:00'"},
        {{"--journal"}, 2, "--journal needs"},
        // Centuries would be a page of a count per stand and day: refused before anything is read.
        {{"--journal", North, "--from", "1900-01-01", "--to", "2026-12-31", "--out", dir.file("x.html")},
         5,
         "at most 3660 days, not 46386"},
        {{"--db", db.conninfo, "--from", "1900-01-01", "--to", "2026-12-31", "--out", dir.file("x.html")},
         5,
         "at most 3660 days"},
        {{"--db", "host=/nonexistent port=1 dbname=x connect_timeout=2", "--day", "2026-12-15"}, 7, "connect"},
    };
    for (const Case& k : cases) {
        const ProgramRun r = report(k.args);
        EXPECT_EQ(r.exitCode, k.exitCode) << k.args[0] << " " << (k.args.size() > 1 ? k.args[1] : "") << r.err;
        EXPECT_NE(r.err.find(k.says), std::string::npos) << r.err;
    }
    // Nothing was written for a report of nothing.
    EXPECT_FALSE(std::filesystem::exists(dir.file("x.html")));
    // Without --out and with a pipe for the output, the page goes there.
    const ProgramRun piped = report({"--journal", North, "--day", "2026-12-15"});
    EXPECT_EQ(piped.exitCode, 0) << piped.err;
    EXPECT_EQ(piped.out.rfind("<!DOCTYPE html>", 0), 0u);
}

// Three stations' journals all called Tervix.log: each is its folder's station, or named outright;
// two that would merge into one station unasked are refused.
TEST_F(ReportSources, StationsJournalsAreToldApart) {
    const std::string northCopy = dir.file("st-north/Tervix.log");
    const std::string southCopy = dir.file("st-south/Tervix.log");
    const std::string sameFolderName = dir.file("old/st-north/Tervix.log");
    for (const auto& [from, to] : {std::pair{North, northCopy}, {South, southCopy}, {North, sameFolderName}}) {
        std::filesystem::create_directories(std::filesystem::path(to).parent_path());
        std::filesystem::copy_file(from, to);
    }
    const std::vector<std::string> day = {"--day", "2026-12-15", "--out", dir.file("named.html")};
    auto withDay = [&](std::vector<std::string> args) {
        args.insert(args.end(), day.begin(), day.end());
        return args;
    };

    const ProgramRun byFolder = report(withDay({"--journal", northCopy, southCopy}));
    ASSERT_EQ(byFolder.exitCode, 0) << byFolder.err;
    TFlat page = flatten(dir.file("named.html"));
    EXPECT_EQ(page.at("source"), "журналы: st-north, st-south");
    EXPECT_EQ(page.at("stands.0.station"), "st-north");

    const ProgramRun named = report(withDay({"--journal", "Север=" + northCopy, "Юг=" + southCopy}));
    ASSERT_EQ(named.exitCode, 0) << named.err;
    page = flatten(dir.file("named.html"));
    EXPECT_EQ(page.at("source"), "журналы: Север, Юг");

    const ProgramRun merged = report(withDay({"--journal", northCopy, sameFolderName}));
    EXPECT_EQ(merged.exitCode, 2);
    EXPECT_NE(merged.err.find("two journals would both be station 'st-north'"), std::string::npos) << merged.err;
    const ProgramRun apart = report(withDay({"--journal", northCopy, "old=" + sameFolderName}));
    EXPECT_EQ(apart.exitCode, 0) << apart.err;
}

// A real browser opens the page offline: no console error (a violation of the page's own policy
// would be one), no request, every chart drawn, the tables hold the numbers.
TEST_F(ReportSources, ChromiumShowsEveryChartWithoutErrorsOrRequests) {
    const std::string page = dir.file("store.html");
    const ProgramRun made = report({"--db", db.programConninfo, "--from", "2026-12-14", "--to", "2026-12-16",
                                    "--current-limits", "1490-1600", "--out", page});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const std::string result = dir.file("browser.json");
    const ProgramRun browser =
        runProgram({"/usr/bin/python3", std::string(TERVIX_REPORT_SCRIPTS) + "/browser_check.py", page, result});
    ASSERT_EQ(browser.exitCode, 0) << browser.err;
    const TFlat b = flatten(result);
    EXPECT_EQ(b.at("errors.length"), "0") << (b.count("errors.0") ? b.at("errors.0") : "");
    EXPECT_EQ(b.at("requests.length"), "0") << (b.count("requests.0") ? b.at("requests.0") : "");
    // The hourly bars, the Pareto, and a control chart and a histogram for each of the two stands.
    EXPECT_EQ(b.at("chartsDrawnAttribute"), "6");
    ASSERT_EQ(b.at("charts.length"), "6");
    for (int i = 0; i < 6; ++i) {
        const std::string id = b.at("charts." + std::to_string(i) + ".id");
        EXPECT_GT(std::stod(b.at("charts." + std::to_string(i) + ".inkShare")), 0.02) << id;
    }
    const std::pair<const char*, const char*> cells[] = {
        {"tables.table-stands.1.0", "north"},
        {"tables.table-stands.1.5", "6"}, // boards passed by north/3 over the three days
        {"tables.table-stands.2.1", "5"},
        {"tables.table-pareto.1.0", "Ошибка 4"},
        {"tables.table-pareto.1.1", "3"},
        {"tables.table-pareto.1.2", "60,0"},      // 3 of the 5 errors
        {"tables.table-control-0.1.1", "1505,0"}, // mean of 1500 1520 1480 1510 1530 1490 1505
        {"tables.table-repeated.1.0", "18-00002"},
        {"tables.table-repeated.1.1", "3"},
    };
    for (const auto& [key, value] : cells)
        EXPECT_EQ(b.count(key) ? b.at(key) : "<none>", value) << key;
}

// One damaged journal, reported from its file and from the store it was imported into: the
// same records by the one line rule, and db-import's counts add up to its lines.
TEST_F(ReportSources, ADamagedJournalGivesTheSameNumbersFromBothSources) {
    const std::string programming = "\xCF\xF0\xEE\xE3\xF0\xE0\xEC\xEC\xE8\xF0\xEE\xE2\xE0\xED\xE8\xE5";
    const std::string testing = "\xD2\xE5\xF1\xF2\xE8\xF0\xEE\xE2\xE0\xED\xE8\xE5";
    const std::string journal = "17.12.2026;10:00:00;18-00201;" + programming + ";0;OK;4;\r\n" +
                                // A power loss's NULs, then the record the station appended after them.
                                std::string(300, '\0') + "17.12.2026;10:01:00;18-00201;" + testing + ";1500;OK;4;\r\n" +
                                // Seven whole fields, then junk past 4 KiB on the same line.
                                "17.12.2026;10:02:00;18-00202;" + programming + ";0;OK;4;" + std::string(5000, 'x') +
                                "\r\n" +
                                // The last ';' missing: the stand is the field up to the line's end.
                                "17.12.2026;10:03:00;18-00202;" + testing + ";1510;OK;4\r\n" + "no record at all\r\n" +
                                std::string(20, '\0') + "\r\n" +
                                // Unfinished: no record yet.
                                "17.12.2026;10:04:00;18-00203;" + programming + ";0;OK;4;";
    const std::string path = dir.file("west.log");
    {
        std::ofstream out(path, std::ios::binary);
        out << journal;
    }
    const ProgramRun import =
        runProgram({Tervixctl, "db-import", path, "--station", "west", "--db", db.programConninfo});
    ASSERT_EQ(import.exitCode, 0) << import.err;
    // The record after NULs, the junk-ended one, the one without its ';' and the line of text are
    // stored; the line of NULs is set aside.
    EXPECT_EQ(import.out, path + ": 6 lines, 5 new, 0 there already, 1 set aside\n");
    EXPECT_NE(import.err.find("1 lines are no record"), std::string::npos) << import.err;
    EXPECT_NE(import.err.find("2 records stored without the NUL bytes or junk"), std::string::npos) << import.err;
    EXPECT_NE(import.err.find("1 lines stored have no readable date and time"), std::string::npos) << import.err;
    EXPECT_NE(import.err.find("the last line (" + std::to_string(journal.size() - journal.rfind('\n') - 1) +
                              " bytes) has no line end"),
              std::string::npos)
        << import.err;

    const ProgramRun j =
        report({"--journal", path, "--station", "west", "--day", "2026-12-17", "--out", dir.file("journals.html")});
    const ProgramRun s = report(
        {"--db", db.programConninfo, "--station", "west", "--day", "2026-12-17", "--out", dir.file("store.html")});
    ASSERT_EQ(j.exitCode, 0) << j.err;
    ASSERT_EQ(s.exitCode, 0) << s.err;
    const TFlat journals = data(dir.file("journals.html"));
    const TFlat store = data(dir.file("store.html"));
    const std::pair<const char*, const char*> known[] = {
        {"records", "4"},
        {"stands.length", "1"},
        {"stands.0.station", "west"},
        {"stands.0.stand", "4"},
        {"stands.0.programmed", "2"},
        {"stands.0.passedBoards", "2"},
        {"stands.0.last", "17.12.2026 10:03:00"},
    };
    for (const auto& [key, value] : known) {
        EXPECT_EQ(journals.count(key) ? journals.at(key) : "<none>", value) << "journals: " << key;
        EXPECT_EQ(store.count(key) ? store.at(key) : "<none>", value) << "store: " << key;
    }
    EXPECT_EQ(journals, store);
}

// The data set's 17 December holds its borders: a gap of exactly the pause length, a record
// without a stand, records of kinds the report does not count, a constant current, currents on
// the specified limits, a run beside a point beyond the limits, and the damaged lines a journal
// can hold (a record after NUL bytes, one with junk past 4 KiB, one without its last ';', and an
// unfinished last line).
TEST_F(ReportSources, TheDataSetsBordersHaveTheKnownNumbersFromBothSources) {
    const auto [journals, store] = both({"--day", "2026-12-17", "--current-limits", "1450-1550"});
    expectKnown(journals, store,
                {
                    // Stand 3's 15, the standless one, stand 7's 3 and south's 4: no test with an
                    // error, no other action.
                    {"records", "23"},
                    {"stands.length", "4"},
                    {"stands.0.station", "north"},
                    {"stands.0.stand", "-1"},
                    {"stands.0.passedTests", "1"},
                    {"stands.1.stand", "3"},
                    // Three of the five programmings are the damaged lines.
                    {"stands.1.programmed", "5"},
                    {"stands.1.passedTests", "10"},
                    {"stands.1.firstProgrammedBoards", "5"},
                    {"stands.1.yieldBoards", "1"},
                    {"stands.1.first", "17.12.2026 08:00:00"},
                    {"stands.1.last", "17.12.2026 19:55:00"},
                    // 08:09 to 08:19 is exactly ten minutes: no pause; 08:19 to 08:30 and 08:32
                    // to 19:55 are.
                    {"stands.1.longestPauseSeconds", "40980"},
                    {"stands.1.pauseSeconds", "41640"},
                    {"stands.1.workingSeconds", "1260"},
                    {"stands.1.passedPerWorkingHour", "28.57142857"},
                    {"stands.1.idleBeforeSeconds", "28800"},
                    {"stands.1.idleAfterSeconds", "14700"},
                    // Nine at 1500 and 1501, then 1700.
                    {"stands.1.chart.count", "10"},
                    {"stands.1.chart.mean", "1520.4"},
                    {"stands.1.chart.movingRangeMean", "23.11111111"},
                    {"stands.1.chart.upper", "1581.875556"},
                    {"stands.1.chart.lower", "1458.924444"},
                    {"stands.1.chart.pointsOutside", "1"},
                    {"stands.1.chart.runs", "1"},
                    {"stands.1.chart.expectedOutside", "0.027"},
                    {"stands.1.chart.expectedRuns", "0.015625"},
                    {"stands.1.chart.shareOutsideSpec", "0.1"},
                    // A point's marks: 1 beyond the control limits, 2 in a run.
                    {"stands.1.chart.points.0.3", "2"},
                    {"stands.1.chart.points.8.3", "2"},
                    {"stands.1.chart.points.9.0", "10"},
                    {"stands.1.chart.points.9.2", "1700"},
                    {"stands.1.chart.points.9.3", "1"},
                    // One current throughout: every point on both control limits, none beyond.
                    {"stands.2.stand", "7"},
                    {"stands.2.chart.count", "3"},
                    {"stands.2.chart.upper", "1500"},
                    {"stands.2.chart.lower", "1500"},
                    {"stands.2.chart.pointsOutside", "0"},
                    {"stands.2.chart.points.0.3", "0"},
                    {"stands.2.chart.points.2.3", "0"},
                    // 1450 and 1550 are inside the limits, 1449 is not.
                    {"stands.3.station", "south"},
                    {"stands.3.chart.count", "4"},
                    {"stands.3.chart.shareOutsideSpec", "0.25"},
                    {"pauseCount", "2"},
                    {"pauseSeconds", "41640"},
                    {"pauses.0.from", "17.12.2026 08:32:00"},
                    {"pauses.1.from", "17.12.2026 08:19:00"},
                    {"pauses.1.seconds", "660"},
                    {"line.programmed", "5"},
                    {"line.passedTests", "18"},
                    {"line.passedBoards", "18"},
                    {"errors.length", "0"},
                });
    // The unfinished last line is no record; the leap day's two are.
    const auto [next, nextStore] = both({"--day", "2026-12-18"});
    EXPECT_EQ(next.at("records"), "3");
    EXPECT_EQ(next.at("stands.0.last"), "18.12.2026 09:30:00");
    EXPECT_EQ(next, nextStore);
    const auto [leap, leapStore] = both({"--day", "2024-02-29"});
    EXPECT_EQ(leap.at("records"), "2");
    EXPECT_EQ(leap.at("stands.0.passedBoards"), "1");
    EXPECT_EQ(leap, leapStore);
}

// A fresh board has no serial when it is programmed: its record carries "00-00000", and only its
// test, after the stand has given it one, names the board. Each such programming is a board of its
// own; the yield is matched over the programmings with a serial, and is unknown without any.
TEST_F(ReportSources, ProgrammingsWithoutASerialAreBoardsOfTheirOwnFromBothSources) {
    auto programmed = [](const std::string& time, const std::string& serial, int stand) {
        return "17.12.2026;" + time + ";" + serial + ";" + Utf8ToCp1251("Программирование") + ";0;OK;" +
               std::to_string(stand) + ";\r\n";
    };
    auto passed = [](const std::string& time, const std::string& serial, int stand) {
        return "17.12.2026;" + time + ";" + serial + ";" + Utf8ToCp1251("Тестирование") + ";1500;OK;" +
               std::to_string(stand) + ";\r\n";
    };
    const std::string none = "00-00000";
    const std::string sentence = "Записи программирования без серийного номера (00-00000) нельзя сопоставить с "
                                 "прошедшими тест платами";
    struct Case {
        const char* station;
        std::string journal;
        std::vector<std::pair<std::string, std::string>> known;
        const char* lineProgrammed; // the "Линия" row's cells on the page
        const char* lineYield;
    } cases[] = {
        {"fresh",
         // As the stand's board cycles write it: no board has a serial before its test.
         programmed("10:00:00", none, 7) + passed("10:01:00", "27-00001", 7) + programmed("10:02:00", none, 7) +
             passed("10:03:00", "27-00002", 7) + programmed("10:04:00", none, 7) + passed("10:05:00", "27-00003", 7) +
             programmed("10:06:00", none, 7),
         {{"stands.0.programmed", "4"},
          {"stands.0.firstProgrammedBoards", "4"},
          {"stands.0.unserialledBoards", "4"},
          {"stands.0.passedBoards", "3"},
          {"stands.0.yieldBoards", "0"},
          {"stands.0.yield", "null"},
          {"line.programmedBoards", "4"},
          {"line.unserialledBoards", "4"},
          {"line.passedBoards", "3"},
          {"line.yieldBoards", "0"},
          {"line.yield", "null"}},
         "4",
         "—"},
        {"mixed",
         // One board with a serial passed, one did not (yet); two fresh ones count as programmed only.
         programmed("10:00:00", "18-00010", 4) + passed("10:01:00", "18-00010", 4) + programmed("10:02:00", none, 4) +
             passed("10:03:00", "27-00001", 4) + programmed("10:04:00", "18-00011", 4) +
             programmed("10:05:00", none, 4),
         {{"stands.0.programmed", "4"},
          {"stands.0.firstProgrammedBoards", "4"},
          {"stands.0.unserialledBoards", "2"},
          {"stands.0.yieldBoards", "1"},
          {"stands.0.yield", "0.5"},
          {"line.programmedBoards", "4"},
          {"line.yieldBoards", "1"},
          {"line.yield", "0.5"}},
         "4",
         "50,0"},
        {"twostands",
         // One board with a serial programmed on both stands is one board of the line; the fresh
         // ones are one each, on whichever stand.
         programmed("10:00:00", none, 1) + programmed("10:01:00", "18-00020", 1) + programmed("10:02:00", none, 1) +
             programmed("10:03:00", none, 2) + programmed("10:04:00", "18-00020", 2) +
             passed("10:05:00", "18-00020", 2),
         {{"stands.length", "2"},
          {"stands.0.firstProgrammedBoards", "3"},
          {"stands.0.unserialledBoards", "2"},
          {"stands.0.yield", "0"},
          {"stands.1.firstProgrammedBoards", "2"},
          {"stands.1.unserialledBoards", "1"},
          {"stands.1.yield", "1"},
          {"line.programmed", "5"},
          {"line.programmedBoards", "4"},
          {"line.unserialledBoards", "3"},
          {"line.yieldBoards", "1"},
          {"line.yield", "1"}},
         "4",
         "100,0"},
        {"serialled",
         // Serials throughout: counted as always, and the page says nothing of missing ones.
         programmed("10:00:00", "18-00030", 3) + passed("10:01:00", "18-00030", 3) +
             programmed("10:02:00", "18-00031", 3) + programmed("10:03:00", "18-00031", 3),
         {{"stands.0.programmed", "3"},
          {"stands.0.firstProgrammedBoards", "2"},
          {"stands.0.unserialledBoards", "0"},
          {"stands.0.yield", "0.5"},
          {"line.programmedBoards", "2"},
          {"line.yield", "0.5"}},
         "2",
         "50,0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.station);
        const std::string path = dir.file(std::string(c.station) + ".log");
        {
            std::ofstream out(path, std::ios::binary);
            out << c.journal;
        }
        const ProgramRun import =
            runProgram({Tervixctl, "db-import", path, "--station", c.station, "--db", db.programConninfo});
        ASSERT_EQ(import.exitCode, 0) << import.err;
        const std::string journalsPage = dir.file(std::string(c.station) + "-journals.html");
        const std::string storePage = dir.file(std::string(c.station) + "-store.html");
        const ProgramRun j =
            report({"--journal", path, "--station", c.station, "--day", "2026-12-17", "--out", journalsPage});
        const ProgramRun s =
            report({"--db", db.programConninfo, "--station", c.station, "--day", "2026-12-17", "--out", storePage});
        ASSERT_EQ(j.exitCode, 0) << j.err;
        ASSERT_EQ(s.exitCode, 0) << s.err;
        expectKnown(data(journalsPage), data(storePage), c.known);
        const bool unserialled = c.journal.find(none) != std::string::npos;
        for (const std::string& page : {journalsPage, storePage}) {
            const std::string html = readWhole(page);
            const std::vector<std::string> cells = lineRowCells(html);
            ASSERT_GE(cells.size(), 7u) << page;
            EXPECT_EQ(cells[2], c.lineProgrammed) << page;
            EXPECT_EQ(cells[6], c.lineYield) << page;
            EXPECT_EQ(html.find(sentence) != std::string::npos, unserialled) << page;
        }
    }
}

// Two days of a line that works one day shift: the night between is no stand's pause, no working
// time and no idle time; a stop within the shift still is a pause.
TEST_F(ReportSources, HoursBetweenShiftsAreNoPause) {
    const std::vector<std::string> twoDays = {"--from",    "2026-12-17", "--to",    "2026-12-18",
                                              "--station", "north",      "--stand", "3"};
    // Around the clock, 19:55 to 08:03 is a pause of twelve hours.
    const auto [clock, clockStore] = both(twoDays);
    EXPECT_EQ(clock, clockStore);
    EXPECT_EQ(clock.at("pauseCount"), "5");
    EXPECT_EQ(clock.at("stands.0.longestPauseSeconds"), "43680");

    std::filesystem::create_directories(dir.file("settings"));
    {
        std::ofstream ini(dir.file("settings/Tervix.ini"), std::ios::binary);
        ini << "[Report]\r\nShifts=08:00-20:00\r\nPauseMinutes=10\r\n";
    }
    const DataFolder folder(dir.file("settings") + "/");
    const auto [journals, store] = both(twoDays);
    expectKnown(journals, store,
                {
                    {"stands.length", "1"},
                    {"stands.0.first", "17.12.2026 08:00:00"},
                    {"stands.0.last", "18.12.2026 09:30:00"},
                    // 19:55 to 08:03 holds eight minutes of the shift: no pause. 08:03 to 09:00 and
                    // 09:00 to 09:30 on the 18th are, beside the 17th's two.
                    {"pauseCount", "4"},
                    {"pauseSeconds", "46860"},
                    {"pauses.0.seconds", "40980"},
                    {"pauses.1.from", "18.12.2026 08:03:00"},
                    {"pauses.1.seconds", "3420"},
                    {"stands.0.longestPauseSeconds", "40980"},
                    {"stands.0.pauseSeconds", "46860"},
                    // The 17th's 1260 s and the eight minutes around the night.
                    {"stands.0.workingSeconds", "1740"},
                    {"stands.0.passedBoards", "12"},
                    {"stands.0.passedPerWorkingHour", "24.82758621"},
                    // Nothing of the shift before 08:00 on the 17th; 09:30 to 20:00 on the 18th.
                    {"stands.0.idleBeforeSeconds", "0"},
                    {"stands.0.idleAfterSeconds", "37800"},
                });
}

// Eleven days are charted per day: the line's days in one chart, each stand's in a small chart of
// its own, never a bar per stand and day side by side.
TEST_F(ReportSources, APeriodOfDaysChartsTheLineAndEachStandApart) {
    const std::string page = dir.file("days.html");
    // A station named with quotes: the page's attributes that name it must hold the name whole.
    const ProgramRun made = report({"--journal", "north \"А\"=" + North, South, "--from", "2026-12-10", "--to",
                                    "2026-12-20", "--current-limits", "1450-1550", "--out", page});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const TFlat d = flatten(page);
    EXPECT_EQ(d.at("bucketSeconds"), "86400");
    EXPECT_EQ(d.at("bucketLabels.length"), "11");
    ASSERT_EQ(d.at("stands.length"), "4");
    const std::string result = dir.file("browser.json");
    const ProgramRun browser =
        runProgram({"/usr/bin/python3", std::string(TERVIX_REPORT_SCRIPTS) + "/browser_check.py", page, result});
    ASSERT_EQ(browser.exitCode, 0) << browser.err;
    const TFlat b = flatten(result);
    EXPECT_EQ(b.at("errors.length"), "0") << (b.count("errors.0") ? b.at("errors.0") : "");
    EXPECT_EQ(b.at("requests.length"), "0");
    // The line's days, four stands' small charts, the Pareto, a control chart and a histogram each.
    EXPECT_EQ(b.at("chartsDrawnAttribute"), "14");
    std::map<std::string, double> ink;
    for (int i = 0; i < std::stoi(b.at("charts.length")); ++i)
        ink[b.at("charts." + std::to_string(i) + ".id")] = std::stod(b.at("charts." + std::to_string(i) + ".inkShare"));
    for (const char* id : {"chart-hourly", "chart-daily-0", "chart-daily-1", "chart-daily-2", "chart-daily-3"}) {
        ASSERT_EQ(ink.count(id), 1u) << id;
        EXPECT_GT(ink.at(id), 0.01) << id;
    }
    EXPECT_EQ(b.at("charts.1.id"), "chart-daily-0");
    EXPECT_EQ(b.at("charts.1.label"), "Прошедшие платы по дням: north \"А\", стенд -1");
    EXPECT_EQ(b.at("charts.4.label"), "Прошедшие платы по дням: south, стенд 5");
    // The days' numbers stay a table: a day per row, a stand per column.
    EXPECT_EQ(b.at("tables.table-hourly.length"), "12");
    EXPECT_EQ(b.at("tables.table-hourly.8.0"), "17.12.2026");
    EXPECT_EQ(b.at("tables.table-hourly.8.2"), "10");
}

// The stations' drift alarms beside their journals, and the same files loaded into the store: the
// report lists the same alarms in the same order and words from both. Alarms of one second are
// listed by station, then as their file has them.
TEST_F(ReportSources, AlarmsAreListedAlikeFromTheStationsFilesAndFromTheStore) {
    const std::string alarms[][2] = {
        {"south", "15.12.2026;09:00:00;18-00105;8 плат подряд ниже среднего;1390;не подтверждена до закрытия "
                  "станции;\r\n"
                  "15.12.2026;07:59:59;18-00104;ниже контрольной границы;1380;сетевой фильтр;\r\n"},
        {"north", "15.12.2026;09:00:00;18-00005;6 плат подряд растёт;1530;замена щупа;\r\n"
                  "this is no alarm\r\n"
                  "15.12.2026;09:00:00;18-00005;вне допуска;1530;щуп <b>&</b> \"новый\";\r\n"
                  "14.12.2026;23:30:00;18-00003;выше контрольной границы;1620;;\r\n"}};
    std::vector<std::string> journals = {"--journal"};
    for (const auto& [station, lines] : alarms) {
        std::filesystem::create_directories(dir.file(station));
        std::filesystem::copy_file(station == "north" ? North : South, dir.file(station + "/Tervix.log"));
        writeBytes(dir.file(station + "/Tervix.alarms"), Utf8ToCp1251(lines));
        const ProgramRun import = runProgram({Tervixctl, "db-import", dir.file(station + "/Tervix.alarms"), "--station",
                                              station, "--db", db.programConninfo});
        ASSERT_EQ(import.exitCode, 0) << import.err;
        journals.push_back(station + "=" + dir.file(station + "/Tervix.log"));
    }
    auto section = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t at = page.find("<section id=\"alarms\">");
        return at == std::string::npos ? std::string() : page.substr(at, page.find("</section>", at) - at);
    };
    const std::vector<std::vector<std::string>> periods = {
        {"--day", "2026-12-15"},
        {"--from", "2026-12-14", "--to", "2026-12-16"},
        {"--day", "2026-12-15", "--station", "south"},
        {"--day", "2026-12-15", "--stand", "3"},
    };
    for (const auto& period : periods) {
        std::vector<std::string> fromJournals = journals;
        std::vector<std::string> fromStore = {"--db", db.programConninfo};
        for (std::vector<std::string>* args : {&fromJournals, &fromStore}) {
            args->push_back("--out");
            args->push_back(dir.file(args == &fromStore ? "store.html" : "journals.html"));
            args->insert(args->end(), period.begin(), period.end());
        }
        const ProgramRun j = report(fromJournals);
        const ProgramRun s = report(fromStore);
        ASSERT_EQ(j.exitCode, 0) << j.err;
        ASSERT_EQ(s.exitCode, 0) << s.err;
        const TFlat fromFiles = data(dir.file("journals.html"));
        EXPECT_EQ(fromFiles, data(dir.file("store.html"))) << period[0] << " " << period[1];
        EXPECT_NE(fromFiles.at("alarms.length"), "0") << period[0] << " " << period[1];
        EXPECT_EQ(section(dir.file("journals.html")), section(dir.file("store.html")));
    }
    // The day's list, known (south's journal given first): the night's alarm of the 14th is not in it, nor the line
    // that is none.
    const ProgramRun day = report({"--db", db.programConninfo, "--out", dir.file("store.html"), "--day", "2026-12-15"});
    ASSERT_EQ(day.exitCode, 0) << day.err;
    const TFlat page = data(dir.file("store.html"));
    EXPECT_EQ(page.at("alarms.length"), "4");
    const char* expected[][6] = {
        {"south", "15.12.2026 07:59:59", "18-00104", "ниже контрольной границы", "1380", "сетевой фильтр"},
        {"north", "15.12.2026 09:00:00", "18-00005", "6 плат подряд растёт", "1530", "замена щупа"},
        {"north", "15.12.2026 09:00:00", "18-00005", "вне допуска", "1530", "щуп <b>&</b> \"новый\""},
        {"south", "15.12.2026 09:00:00", "18-00105", "8 плат подряд ниже среднего", "1390",
         "не подтверждена до закрытия станции"},
    };
    const char* keys[] = {"station", "time", "serial", "rule", "current", "cause"};
    for (size_t i = 0; i < std::size(expected); ++i)
        for (size_t k = 0; k < std::size(keys); ++k)
            EXPECT_EQ(page.at("alarms." + std::to_string(i) + "." + keys[k]), expected[i][k]) << i << " " << keys[k];
    EXPECT_NE(
        section(dir.file("store.html")).find("<td class=\"text\">щуп &lt;b&gt;&amp;&lt;/b&gt; &quot;новый&quot;</td>"),
        std::string::npos)
        << section(dir.file("store.html"));
}
