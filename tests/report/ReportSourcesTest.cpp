// tervixctl report over a known two-station, two-shift data set, once from its journal files and
// once from the record store they were loaded into: the page's embedded numbers are the known ones
// and the same from both sources. A real browser then opens the page.
#include "HostName.h"
#include "JournalImport.h"
#include "PgTest.h"
#include "RunProgram.h"
#include "ScratchDir.h"
#include "TervixctlProgram.h"
#include "Windows1251.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace {

const std::string Tervixctl = TervixctlProgram();
const std::string North = std::string(TERVIX_TEST_DATA) + "/north.log";
const std::string South = std::string(TERVIX_TEST_DATA) + "/south.log";
const std::string Flatten = std::string(TERVIX_REPORT_SCRIPTS) + "/flatten_json.py";

using TFlat = std::map<std::string, std::string>;

TFlat flatten(const std::string& path) {
    const ProgramRun run = runProgram({"/usr/bin/python3", Flatten, path});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    TFlat out;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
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

ProgramRun report(std::vector<std::string> args) {
    args.insert(args.begin(), {Tervixctl, "report"});
    return runProgram(args);
}

class ReportSources : public ::testing::Test {
protected:
    void SetUp() override {
        TPgConnection conn;
        ASSERT_TRUE(conn.Connect(db.conninfo)) << conn.Message();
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

    TestDatabase db;
    ScratchDir dir;
};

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
        EXPECT_NE(journals.at("stands.length"), "0");
    }
    // The night shift: north pauses twice across midnight, the board 18-00002 is south's once.
    const auto [night, unused] = both({"--shift", "2", "--day", "2026-12-15"});
    EXPECT_EQ(night.at("stands.0.longestPauseSeconds"), "9000");
    EXPECT_EQ(night.at("pauses.length"), "2");
    EXPECT_EQ(night.at("stands.0.last"), "16.12.2026 02:01:00");
    EXPECT_EQ(night.at("repeatedTotal"), "0");
    // Three days: 18-00002 passed three times on two stations; the record of the 14th is in.
    const auto [days, unused2] = both({"--from", "2026-12-14", "--to", "2026-12-16"});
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
