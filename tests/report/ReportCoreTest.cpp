// The report's arithmetic without a source: control limits, Cpk, the marks on the chart, thinning,
// and the report of the smallest cases.
#include "report/ChartJs.h"
#include "report/ControlChart.h"
#include "report/HtmlText.h"
#include "report/JournalReport.h"
#include "report/ReportBuilder.h"
#include "report/ReportHtml.h"
#include "report/ReportJson.h"
#include "report/ReportSettings.h"
#include "report/ShiftTime.h"
#include "report/WallTime.h"
#include "settings/File.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace {

// One measurement a minute from 08:00, in the order given. The order matters: moving ranges and
// runs are taken between neighbours.
std::vector<TMeasurement> seriesOf(const std::vector<int>& values) {
    std::vector<TMeasurement> s;
    for (size_t i = 0; i < values.size(); ++i)
        s.emplace_back(WallTimeOf(2026, 12, 15, 8) + static_cast<int64_t>(i) * 60, values[i]);
    return s;
}

// The whole of 15.12.2026, from midnight to midnight. Limits, shifts and error names stay at their
// defaults; a test that needs them sets them on the copy it gets.
TReportQuery dayQuery() {
    TReportQuery q;
    q.period = {WallTimeOf(2026, 12, 15), WallTimeOf(2026, 12, 16), "15.12.2026"};
    return q;
}

// A record on the day dayQuery() covers, from one fixed station and stand, so that records made
// here fall into one stand's report unless a test changes them. The serial is also the same by
// default, which makes two passed records a repeated test of one board.
TReportRecord record(int hour, int minute, TRecordKind kind, int current = 1500, const char* serial = "18-00001") {
    TReportRecord r;
    r.station = "north";
    r.stand = 3;
    r.time = WallTimeOf(2026, 12, 15, hour, minute);
    r.kind = kind;
    r.current = current;
    r.serial = serial;
    // Only errors carry a result text. The code 4 in it is the one the error name test gives a
    // name to.
    if (kind == TRecordKind::ProgrammingError)
        r.result = "Ошибка 4";
    return r;
}

} // namespace

// Worked by hand: mean 1508; moving ranges 20, 40, 30, 20 give MR̄ 27.5; limits 1508 ± 73.15;
// σ = 27.5 / 1.128 = 24.379; Cpk = min(1550 - 1508, 1508 - 1450) / (3σ) = 42 / 73.138 = 0.5743.
TEST(ControlChart, LimitsAndCpkOfAHandWorkedCase) {
    const TControlChart c = ComputeControlChart(seriesOf({1500, 1520, 1480, 1510, 1530}), std::make_pair(1450, 1550));
    EXPECT_EQ(c.count, 5);
    EXPECT_DOUBLE_EQ(c.mean, 1508.0);
    EXPECT_DOUBLE_EQ(c.movingRangeMean, 27.5);
    EXPECT_NEAR(c.upper, 1581.15, 1e-9);
    EXPECT_NEAR(c.lower, 1434.85, 1e-9);
    ASSERT_TRUE(c.cpk.has_value());
    EXPECT_NEAR(*c.cpk, 42.0 * 1.128 / (3 * 27.5), 1e-12);
    EXPECT_NEAR(*c.cpk, 0.5743, 1e-4);
    ASSERT_TRUE(c.shareOutsideSpec.has_value());
    EXPECT_DOUBLE_EQ(*c.shareOutsideSpec, 0.0);
    EXPECT_EQ(c.pointsOutside, 0);
    EXPECT_EQ(c.runs, 0);

    // Two of five beyond narrower specified limits: 1480 below 1490, 1530 above 1525.
    const TControlChart narrow =
        ComputeControlChart(seriesOf({1500, 1520, 1480, 1510, 1530}), std::make_pair(1490, 1525));
    EXPECT_DOUBLE_EQ(*narrow.shareOutsideSpec, 0.4);
    // The nearer limit decides: 1525 - 1508 = 17 above against 1508 - 1490 = 18 below.
    EXPECT_NEAR(*narrow.cpk, 17.0 * 1.128 / (3 * 27.5), 1e-12);
    // No specified limits, no Cpk.
    EXPECT_FALSE(ComputeControlChart(seriesOf({1500, 1520}), std::nullopt).cpk.has_value());
}

// Mean 106.1, MR̄ 80 / 9 = 8.89, upper limit 129.74: the 160 at the end is the only point beyond.
TEST(ControlChart, PointBeyondTheLimitsIsMarked) {
    const TControlChart c =
        ComputeControlChart(seriesOf({100, 102, 98, 101, 99, 100, 102, 98, 101, 160}), std::nullopt);
    EXPECT_NEAR(c.mean, 106.1, 1e-9);
    // The nine ranges are 2, 4, 3, 2, 1, 2, 4, 3 and 59, together 80. The outlier widens the
    // limits itself through the last one, and still lies beyond them.
    EXPECT_NEAR(c.movingRangeMean, 80.0 / 9.0, 1e-9);
    EXPECT_EQ(c.pointsOutside, 1);
    ASSERT_EQ(c.points.size(), 10u);
    for (size_t i = 0; i < 9; ++i)
        EXPECT_FALSE(c.points[i].outside) << i;
    EXPECT_TRUE(c.points[9].outside);
    EXPECT_EQ(c.points[9].current, 160);
}

TEST(ControlChart, RunsOfEightOnOneSideAreMarked) {
    struct Case {
        std::vector<int> values;
        int64_t runs;
        // Index of the run's first point, counted from 0. It has no meaning when runLength is 0,
        // which stands for no run at all.
        size_t firstInRun;
        size_t runLength;
    };
    const Case cases[] = {
        // Mean 3: the eight highs in the middle are a run.
        {{1, 0, 1, 0, 5, 6, 5, 6, 5, 6, 5, 6, 1, 0, 1, 0}, 1, 4, 8},
        // Seven highs are not.
        {{1, 0, 1, 0, 5, 6, 5, 6, 5, 6, 5, 1, 0, 1, 0}, 0, 0, 0},
        // A run at the very end, ten long, all marked.
        {{9, 9, 9, 9, 9, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1, 6, 10},
    };
    for (const Case& k : cases) {
        const TControlChart c = ComputeControlChart(seriesOf(k.values), std::nullopt);
        EXPECT_EQ(c.runs, k.runs) << k.values.size();
        // Compared for every point, so a run must be marked from its first point on, not only from
        // the eighth, where it becomes one, and nothing next to it may be marked.
        for (size_t i = 0; i < c.points.size(); ++i)
            EXPECT_EQ(c.points[i].inRun, k.runLength > 0 && i >= k.firstInRun && i < k.firstInRun + k.runLength)
                << "point " << i << " of case with " << k.values.size() << " values";
    }
}

TEST(ControlChart, ThinningKeepsEachStretchsExtremes) {
    std::vector<int> values;
    // The values cycle through 1500 to 1506. The moving range averages about 12 / 7 = 1.71, which
    // puts the limits about 4.6 from the mean of 1503, so none of these ordinary points is beyond
    // them.
    for (int i = 0; i < 100000; ++i)
        values.push_back(1500 + i % 7);
    // One spike and one dip among 100000 points: taking every so many points would very likely
    // lose both.
    values[54321] = 2400;
    values[777] = 600;
    const TControlChart c = ComputeControlChart(seriesOf(values), std::nullopt);
    // The count is that of the whole series; only the list of points is thinned.
    EXPECT_EQ(c.count, 100000);
    EXPECT_LE(c.points.size(), ChartPointLimit);
    EXPECT_GE(c.points.size(), ChartPointLimit / 2);
    bool spike = false;
    bool dip = false;
    for (size_t i = 0; i < c.points.size(); ++i) {
        // Positions in a chart count from 1, so values[54321] is point 54322. Its mark must
        // survive the thinning along with its value.
        spike = spike || (c.points[i].index == 54322 && c.points[i].current == 2400 && c.points[i].outside);
        dip = dip || (c.points[i].index == 778 && c.points[i].current == 600 && c.points[i].outside);
        // Strictly rising indexes show that the points stay in time order and that no point is
        // kept twice, as could happen where one point is both the lowest and the highest of its
        // stretch.
        if (i > 0) {
            EXPECT_LT(c.points[i - 1].index, c.points[i].index);
        }
    }
    EXPECT_TRUE(spike);
    EXPECT_TRUE(dip);
}

TEST(ControlChart, HistogramBinsCoverEveryValue) {
    const THistogram h = ComputeHistogram(seriesOf({1480, 1500, 1520, 1510, 1530}));
    EXPECT_EQ(h.first, 1480);
    // 1530 - 1480 + 1 = 51 values; 51 / 20 = 2.55 is rounded up to a width of 3, which makes 17
    // bins.
    EXPECT_EQ(h.width, 3); // 51 values wide in at most 20 bins
    int64_t total = 0;
    for (const int64_t n : h.counts)
        total += n;
    EXPECT_EQ(total, 5);
    // The highest value must land in the last bin, not one past it: (1530 - 1480) / 3 = 16, the
    // index of the seventeenth bin.
    EXPECT_EQ(h.counts.back(), 1); // 1530
    // Without measurements there is no lowest value to start from, so there are no bins either.
    EXPECT_TRUE(ComputeHistogram({}).counts.empty());
}

// A role of the store can write any integer: the whole int range in at most HistogramBins bins,
// each value in the bin whose edges hold it.
TEST(ControlChart, CurrentsAcrossTheWholeIntRange) {
    constexpr int Min = std::numeric_limits<int>::min();
    constexpr int Max = std::numeric_limits<int>::max();
    // The extremes in both orders, equal values at the very bottom, and neighbours at the very
    // top, where one step further would leave int.
    const std::vector<std::vector<int>> cases = {
        {Min, Max}, {Max, Min, 1500}, {Min, 0}, {Max - 1, Max}, {Min, Min}, {0, Max, Max, 0},
    };
    for (const std::vector<int>& values : cases) {
        const std::vector<TMeasurement> series = seriesOf(values);
        const THistogram h = ComputeHistogram(series);
        ASSERT_FALSE(h.counts.empty());
        EXPECT_LE(h.counts.size(), static_cast<size_t>(HistogramBins)) << values.front();
        int64_t total = 0;
        for (const int64_t n : h.counts)
            total += n;
        EXPECT_EQ(total, static_cast<int64_t>(values.size()));
        for (const int v : values) {
            EXPECT_GE(v, h.first);
            // The upper edge is worked out in 64 bits, because for a series that reaches the
            // highest int it lies beyond the int range.
            EXPECT_LT(v, h.first + static_cast<int64_t>(h.counts.size()) * h.width);
        }
        const TControlChart c = ComputeControlChart(series, std::make_pair(1450, 1550));
        EXPECT_EQ(c.count, static_cast<int64_t>(values.size()));
        // A difference of two extremes taken in int would overflow and could come out negative.
        EXPECT_GE(c.movingRangeMean, 0.0);
    }
    // The largest range there is: 2147483647 + 2147483648 = 4294967295, one more bit than an int
    // can hold.
    EXPECT_DOUBLE_EQ(ComputeControlChart(seriesOf({Min, Max}), std::nullopt).movingRangeMean, 4294967295.0);
}

// The page holds a count per stand and bucket: past ReportCellLimit of them it is not made.
TEST(Report, APageOfTooManyStandsTimesDaysIsNotMade) {
    struct Case {
        int64_t days;
        int stands;
        bool fits;
    };
    // 3000 days times 66 stands is 198000 and fits; times 67 it is 201000 and does not. One stand
    // over 3661 days is far below that and refused all the same, so the length of the period has a
    // bound of its own.
    for (const Case& c : {Case{3000, 66, true}, Case{3000, 67, false}, Case{3660, 1, true}, Case{3661, 1, false},
                          Case{1, 1000, true}}) {
        TReportQuery q;
        q.period = {WallTimeOf(2016, 1, 1), WallTimeOf(2016, 1, 1) + c.days * 86400, "period"};
        std::vector<TReportRecord> records;
        for (int stand = 0; stand < c.stands; ++stand) {
            TReportRecord r = record(8, 0, TRecordKind::Passed);
            // The time from record() lies outside this period, so it is replaced by one in the
            // period's first seconds.
            r.time = q.period.from + stand;
            r.stand = stand;
            records.push_back(r);
        }
        const TReport report = BuildReport(q, records, "test");
        EXPECT_EQ(report.tooLarge, !c.fits) << c.days << " days, " << c.stands << " stands";
        // A report that is too large carries no stands at all, but standsFound still holds their
        // number, so the refusal can say how many there were.
        EXPECT_EQ(report.stands.size(), c.fits ? static_cast<size_t>(c.stands) : 0u);
        EXPECT_EQ(report.standsFound, c.stands);
    }
}

TEST(Report, SmallestCasesGiveAPage) {
    struct Case {
        const char* name;
        std::vector<TReportRecord> records;
    };
    const Case cases[] = {
        {"one record", {record(9, 0, TRecordKind::Passed)}},
        {"no passed board",
         {record(9, 0, TRecordKind::Programmed), record(9, 5, TRecordKind::ProgrammingError, 0, "18-00002")}},
        {"never paused",
         {record(9, 0, TRecordKind::Programmed), record(9, 1, TRecordKind::Passed), record(9, 5, TRecordKind::Passed)}},
    };
    for (const Case& k : cases) {
        TReportQuery q = dayQuery();
        // The specified limits are set in all three cases, so a missing Cpk cannot come from
        // missing limits: with one board there is no moving range to work it out from.
        q.currentLimits = std::make_pair(1450, 1550);
        const TReport r = BuildReport(q, k.records, "test");
        ASSERT_EQ(r.stands.size(), 1u) << k.name;
        const TStandReport& s = r.stands[0];
        // The longest gap in these cases is five minutes, which is too short to be listed as a
        // pause.
        EXPECT_TRUE(r.pauses.empty()) << k.name;
        const THtmlResult page = ReportHtml(r);
        ASSERT_TRUE(page.ok) << k.name;
        EXPECT_NE(page.html.find("id=\"no-pauses\""), std::string::npos) << k.name;
        const std::string json = ReportJson(r);
        // The cases share the checks above; what follows holds for one of them only and is picked
        // by its name.
        if (std::string(k.name) == "one record") {
            EXPECT_EQ(s.chart.count, 1);
            EXPECT_EQ(s.chart.pointsOutside, 0);
            EXPECT_FALSE(s.chart.cpk.has_value());
            // One board in a day of 24 hours; no time between records to work in.
            ASSERT_TRUE(s.passedPerHour.has_value());
            // Without shifts in the query the rate is taken over all 24 hours of the period.
            EXPECT_DOUBLE_EQ(*s.passedPerHour, 1.0 / 24.0);
            EXPECT_EQ(s.workingSeconds, 0);
            // No working time means no rate, rather than a division by zero; the JSON must then
            // say null, not 0.
            EXPECT_FALSE(s.passedPerWorkingHour.has_value());
            EXPECT_EQ(s.longestPause, 0);
            EXPECT_NE(json.find("\"passedPerWorkingHour\":null"), std::string::npos);
            EXPECT_NE(json.find("\"cpk\":null"), std::string::npos);
        } else if (std::string(k.name) == "no passed board") {
            EXPECT_EQ(s.passedBoards, 0);
            EXPECT_EQ(s.chart.count, 0);
            EXPECT_TRUE(s.histogram.counts.empty());
            EXPECT_EQ(s.programmingErrors, 1);
            EXPECT_NE(page.html.find("Прошедших плат нет"), std::string::npos);
            // Without a passed board the page has a sentence instead of the chart, so no element
            // for a chart may remain.
            EXPECT_EQ(page.html.find("chart-control-0"), std::string::npos);
        } else {
            // From 09:01 to 09:05. This is reported as the longest gap even though it is not
            // listed among the pauses.
            EXPECT_EQ(s.longestPause, 240);
            EXPECT_EQ(s.passedTests, 2);
            // Both passed records have the same serial: two tests, one board, and one entry among
            // the repeated ones.
            EXPECT_EQ(s.passedBoards, 1);
            ASSERT_EQ(r.repeated.size(), 1u);
            EXPECT_EQ(r.repeated[0].count, 2);
        }
    }
}

TEST(Report, PageAllowsOnlyItsOwnScriptsAndEscapesTexts) {
    TReportRecord r = record(9, 0, TRecordKind::Passed);
    // A name that would close the page's script element and open an image, if it were written out
    // as it stands in the data or in the text.
    r.station = "</script><img src=x>";
    const TReport report = BuildReport(dayQuery(), {r}, "test");
    const THtmlResult page = ReportHtml(report);
    ASSERT_TRUE(page.ok);
    // The page's policy lets a script run only if its hash is listed, so a script that got in
    // through a text would not be run.
    EXPECT_NE(page.html.find("default-src 'none'; script-src 'sha256-"), std::string::npos);
    EXPECT_EQ(page.html.find("<img src=x>"), std::string::npos);
    EXPECT_EQ(page.html.find("'unsafe-inline'"), std::string::npos);
    // Without the chart library no page is made at all, rather than one with empty charts.
    EXPECT_FALSE(ReportHtml(report, {"/nonexistent/chart.min.js"}).ok);
}

TEST(ReportChartJs, BesideTheProgramFirstThenTheSystemsPlace) {
    // The folder is passed with its closing slash, and the file name is simply expected after it.
    const std::vector<std::string> paths = ChartJsPaths("/opt/tervix/");
    ASSERT_FALSE(paths.empty());
    EXPECT_EQ(paths[0], "/opt/tervix/chart.min.js");
#if defined(_WIN32)
    EXPECT_EQ(paths.size(), 1u) << "a Windows PC has no system place for it";
#else
    EXPECT_EQ(paths, (std::vector<std::string>{"/opt/tervix/chart.min.js", ChartJsSystemPath}));
#endif

    // Only the beginning of the file names below; no folder of this name is made.
    const std::string dir =
        ::testing::TempDir() + "chartjs-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed());
    const std::string beside = dir + "-beside.js";
    // An empty file exists and can be opened, but must count as missing, so the search goes on to
    // the next path.
    const std::string empty = dir + "-empty.js";
    const std::string system = dir + "-system.js";
    ASSERT_TRUE(ReplaceFileContents(beside, "/* beside */"));
    ASSERT_TRUE(ReplaceFileContents(empty, ""));
    ASSERT_TRUE(ReplaceFileContents(system, "/* system */"));
    const struct {
        const char* name;
        std::vector<std::string> paths;
        const char* found; // nullptr: none
    } cases[] = {
        {"beside the program", {beside, system}, "/* beside */"},
        {"missing beside", {dir + "-none.js", system}, "/* system */"},
        {"empty beside", {empty, system}, "/* system */"},
        {"nowhere", {dir + "-none.js", empty}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Filled beforehand to show that a failed search empties the string and does not leave old
        // text in it.
        std::string library = "stale";
        EXPECT_EQ(ReadChartJs(c.paths, library), c.found != nullptr);
        EXPECT_EQ(library, c.found ? c.found : "");
        const TReport report = BuildReport(dayQuery(), {record(9, 0, TRecordKind::Passed)}, "test");
        // The page is built from the same list of paths, so it must succeed and fail together with
        // ReadChartJs and contain the text that was found.
        const THtmlResult page = ReportHtml(report, c.paths);
        EXPECT_EQ(page.ok, c.found != nullptr);
        if (c.found) {
            EXPECT_NE(page.html.find(c.found), std::string::npos);
        }
    }
    // The loop above uses only EXPECT checks, so the files are removed even when a case fails.
    for (const std::string& f : {beside, empty, system})
        std::remove(f.c_str());
}

TEST(ReportSettings, ShiftsLimitsAndTheShiftRunningNow) {
    const auto shifts = ParseShifts("08:00-20:00,20:00-08:00");
    ASSERT_TRUE(shifts);
    ASSERT_EQ(shifts->size(), 2u);
    // The end, 08:00, is earlier in the day than the start, 20:00, so it belongs to the following
    // day.
    const TReportPeriod night = ShiftPeriod(WallTimeOf(2026, 12, 15), 2, (*shifts)[1]);
    EXPECT_EQ(night.from, WallTimeOf(2026, 12, 15, 20));
    EXPECT_EQ(night.to, WallTimeOf(2026, 12, 16, 8));
    struct Case {
        TWallTime at;
        TWallTime day;
        int number;
    };
    // A shift holds its first second and not its last bound: 19:59:59 is still shift 1, 20:00 is
    // shift 2. The hours after midnight count for the day on which the shift began, so 03:00 on
    // the 16th is shift 2 of the 15th.
    const Case cases[] = {
        {WallTimeOf(2026, 12, 16, 3), WallTimeOf(2026, 12, 15), 2},
        {WallTimeOf(2026, 12, 16, 8), WallTimeOf(2026, 12, 16), 1},
        {WallTimeOf(2026, 12, 16, 19, 59, 59), WallTimeOf(2026, 12, 16), 1},
        {WallTimeOf(2026, 12, 16, 20), WallTimeOf(2026, 12, 16), 2},
    };
    for (const Case& k : cases) {
        const auto s = ShiftAt(k.at, *shifts);
        ASSERT_TRUE(s) << FormatWallTime(k.at);
        EXPECT_EQ(s->day, k.day) << FormatWallTime(k.at);
        EXPECT_EQ(s->number, k.number) << FormatWallTime(k.at);
    }
    // An hour that no shift covers gives an empty result, not the nearest shift.
    EXPECT_FALSE(ShiftAt(WallTimeOf(2026, 12, 16, 7), *ParseShifts("08:00-16:00")));
    // One bad part refuses the whole text, even an empty part after a closing comma.
    for (const char* bad : {"", "08:00", "8-20", "25:00-08:00", "08:00-20:00,"})
        EXPECT_FALSE(ParseShifts(bad)) << bad;
    EXPECT_EQ(ParseCurrentLimits(" 1450-1550 "), std::make_pair(1450, 1550));
    // The lower limit must be below the upper one; equal limits are refused as well, and so is a
    // minus sign in front.
    for (const char* bad : {"", "1550-1450", "1450", "a-b", "-5-10", "1450-1450"})
        EXPECT_FALSE(ParseCurrentLimits(bad)) << bad;
}

TEST(WallTime, JournalAndTypedTimes) {
    EXPECT_EQ(ParseJournalTime("14.12.2018", "09:05:07"), WallTimeOf(2018, 12, 14, 9, 5, 7));
    // The journal's separators may be dots, slashes or colons, but the order of day, month and
    // year stays the same.
    EXPECT_EQ(ParseJournalTime("14/12/2018", "09.05.07"), WallTimeOf(2018, 12, 14, 9, 5, 7));
    // A day the month does not have is refused, not carried over into March.
    EXPECT_FALSE(ParseJournalTime("31.02.2018", "09:05:07"));
    EXPECT_FALSE(ParseJournalTime("14.12.2018", "24:00:00"));
    EXPECT_EQ(FormatWallTime(WallTimeOf(2024, 2, 29, 23, 59, 58)), "29.02.2024 23:59:58");
    const auto typed = ParseTypedTime("2026-12-15 20:30");
    ASSERT_TRUE(typed);
    EXPECT_TRUE(typed->hasClock);
    EXPECT_EQ(typed->time, WallTimeOf(2026, 12, 15, 20, 30));
    EXPECT_FALSE(ParseTypedTime("2026-13-01"));
    // Typed times have the year first; the journal's own order is not accepted here.
    EXPECT_FALSE(ParseTypedTime("15.12.2026"));
}

// The journal reader tells the kinds from the journal's own bytes: the same as from UTF-8 texts.
TEST(Report, JournalBytesGiveTheKnownKinds) {
    // The first piece is a std::string, because two literals cannot be joined with +. The first
    // and third lines name the same operation and differ in the result, OK or an error, which is
    // what makes one a programmed board and the other an error.
    const std::string journal =
        std::string("15.12.2026;08:00:00;18-00001;") +
        "\xCF\xF0\xEE\xE3\xF0\xE0\xEC\xEC\xE8\xF0\xEE\xE2\xE0\xED\xE8\xE5;0;OK;3;\r\n" +
        "15.12.2026;08:01:00;18-00001;" + "\xCF\xEE\xE2\xF2\xEE\xF0 \xEF\xF0\xEE\xE3\xF0\xE0\xEC.;0;OK;3;\r\n" +
        "15.12.2026;08:02:00;18-00001;" +
        "\xCF\xF0\xEE\xE3\xF0\xE0\xEC\xEC\xE8\xF0\xEE\xE2\xE0\xED\xE8\xE5;0;\xCE\xF8\xE8\xE1\xEA\xE0 12;3;\r\n" +
        "15.12.2026;08:03:00;18-00001;" + "\xD2\xE5\xF1\xF2\xE8\xF0\xEE\xE2\xE0\xED\xE8\xE5;1512;OK;3;\r\n";
    const TJournalReportResult r = ReportFromJournals(dayQuery(), {{"north", {}, journal}});
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.report.stands.size(), 1u);
    const TStandReport& s = r.report.stands[0];
    EXPECT_EQ(s.programmed, 1);
    EXPECT_EQ(s.reprogrammed, 1);
    EXPECT_EQ(s.programmingErrors, 1);
    EXPECT_EQ(s.passedTests, 1);
    ASSERT_EQ(r.report.errors.size(), 1u);
    // The result comes out in UTF-8, whatever bytes the journal held.
    EXPECT_EQ(r.report.errors[0].result, "Ошибка 12");
    // The chart's first point is the current of the passed test; the zeros in the programming
    // lines are not measurements.
    EXPECT_EQ(s.chart.points.at(0).current, 1512);
}

// The station runs under the operator's locale, where printf writes "1510,98": the page's data and
// its Russian numbers must not depend on it.
TEST(Report, NumbersAreTheSameUnderARussianLocale) {
    std::vector<TReportRecord> records;
    const int currents[] = {1500, 1513, 1489, 1507, 1521, 1494, 1502};
    for (int i = 0; i < 7; ++i)
        records.push_back(record(9, i, TRecordKind::Passed, currents[i], i % 2 ? "18-00001" : "18-00002"));
    TReportQuery q = dayQuery();
    q.currentLimits = std::make_pair(1450, 1550);
    const TReport report = BuildReport(q, records, "test");
    const std::string inC = ReportJson(report);
    const std::string ruNumber = RuNumber(1510.98, 1);

    // Copied into a string, since the text setlocale returns may be overwritten by its next call.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    // Fails when the locale is not installed; otherwise the comparison below would pass without
    // having tested anything.
    ASSERT_NE(std::setlocale(LC_ALL, "ru_RU.UTF-8"), nullptr) << "no ru_RU.UTF-8 locale on this machine";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    const std::string underRussian = ReportJson(report);
    const std::string ruNumberUnderRussian = RuNumber(1510.98, 1);
    // Restored before the checks below, so that a failing one cannot leave the Russian locale to
    // the tests after it.
    std::setlocale(LC_ALL, before.c_str());

    ASSERT_STREQ(probe, "1,5") << "the locale does not change printf: the test shows nothing";
    EXPECT_EQ(underRussian, inC);
    EXPECT_EQ(underRussian.find(",98"), std::string::npos);
    // The sum of the seven currents is 10526, and 10526 / 7 = 1503.714286.
    EXPECT_NE(inC.find("\"mean\":1503.714286"), std::string::npos) << inC.substr(0, 400);
    // Russian numbers always have a decimal comma, under either locale, and are rounded: 1510.98
    // with one decimal is 1511,0.
    EXPECT_EQ(ruNumberUnderRussian, "1511,0");
    EXPECT_EQ(ruNumber, "1511,0");
}

// Every station calls its journal Tervix.log: a journal is named by its folder then, or outright.
TEST(Report, JournalsAreToldApartByTheirNames) {
    // A name stands before '=' only if it is not empty and has no slash in it; otherwise the whole
    // argument is a path. Without a name the station is called after the file, or after the folder
    // when the file is Tervix.log, where a "." in the path does not count as a folder.
    const struct {
        const char* argument;
        const char* station;
        const char* path;
        bool named;
    } cases[] = {
        {"north.log", "north", "north.log", false},
        {"/data/south.log", "south", "/data/south.log", false},
        {"/var/lib/st-3/Tervix.log", "st-3", "/var/lib/st-3/Tervix.log", false},
        {"/var/lib/st-3/./Tervix.log", "st-3", "/var/lib/st-3/./Tervix.log", false},
        {"Север-2=/var/lib/Tervix/Tervix.log", "Север-2", "/var/lib/Tervix/Tervix.log", true},
        {"/data/a=b/x.log", "x", "/data/a=b/x.log", false}, // '=' in a folder's name: a path
        {"=x.log", "=x", "=x.log", false},
    };
    for (const auto& c : cases) {
        const TNamedJournal j = NamedJournal(c.argument);
        EXPECT_EQ(j.station, c.station) << c.argument;
        EXPECT_EQ(j.path, c.path) << c.argument;
        EXPECT_EQ(j.named, c.named) << c.argument;
    }

    const auto shared = [](std::vector<std::string> arguments) {
        std::vector<TNamedJournal> journals;
        for (const std::string& a : arguments)
            journals.push_back(NamedJournal(a));
        // Gives the first name that journals share by accident, or an empty string when there is
        // none.
        return SharedJournalName(journals);
    };
    EXPECT_EQ(shared({"/a/st-1/Tervix.log", "/b/st-2/Tervix.log", "/c/st-3/Tervix.log"}), "");
    EXPECT_EQ(shared({"/a/line/Tervix.log", "/b/line/Tervix.log"}), "line");
    EXPECT_EQ(shared({"north.log", "/old/north.log"}), "north");
    // A name given outright for one journal only does not excuse the clash: the other one got the
    // same name from its file.
    EXPECT_EQ(shared({"north.log", "north=/other/Tervix.log"}), "north");
    // Two journals named the same outright are one station on purpose.
    EXPECT_EQ(shared({"north=/a/Tervix.log", "north=/b/Tervix.log"}), "");
}

// [Report] ErrorNames names an error code wherever the page shows it.
TEST(ReportSettings, ErrorNamesNameTheCodes) {
    // Spaces around code and name are dropped, and 07 becomes 7. Entries without a numeric code,
    // without a name or without a colon are skipped, and the good ones beside them stay.
    const auto names = ParseErrorNames(" 4: Нет ответа платы ,07:Ошибка верификации,x:нет,9:, 12 ");
    EXPECT_EQ(names, (std::map<std::string, std::string>{{"4", "Нет ответа платы"}, {"7", "Ошибка верификации"}}));

    TReportQuery q = dayQuery();
    q.errorNames = names;
    const TReport r =
        BuildReport(q, {record(9, 0, TRecordKind::ProgrammingError), record(9, 1, TRecordKind::Passed)}, "test");
    // The code is taken out of the result text, so the lookup works on the same text the records
    // carry.
    EXPECT_EQ(ErrorName(q, "Ошибка 4"), "Нет ответа платы");
    // A code without a name gives an empty string, not an error.
    EXPECT_EQ(ErrorName(q, "Ошибка 5"), "");
    EXPECT_NE(ReportJson(r).find("\"code\":\"4\",\"name\":\"Нет ответа платы\""), std::string::npos);
    const THtmlResult page = ReportHtml(r);
    ASSERT_TRUE(page.ok);
    EXPECT_NE(page.html.find("<td class=\"text\">Ошибка 4 — Нет ответа платы</td>"), std::string::npos);
}

TEST(WallTime, DurationsKeepTheirSecondsUnderAnHour) {
    // Seconds are left out when they are zero, and always from one hour on: 3725 s is 1 h 2 min 5
    // s and shows as 1 ч 02 мин. The smaller unit has two digits after a larger one, as in 10 мин
    // 05 с.
    const std::pair<int64_t, const char*> cases[] = {
        {40, "40 с"},         {60, "1 мин"},        {108, "1 мин 48 с"},
        {605, "10 мин 05 с"}, {3600, "1 ч 00 мин"}, {3725, "1 ч 02 мин"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(FormatDuration(seconds), text) << seconds;
}

// The shift time between two moments, for shifts that cross midnight, overlap, leave hours
// between them or cover the whole day, over days and before 1970.
TEST(ShiftTime, SecondsWithinTheShiftsBetweenTwoMoments) {
    struct Case {
        const char* shifts;
        TWallTime from;
        TWallTime to;
        int64_t seconds;
    };
    // In the first row five minutes remain before 20:00 and three pass after 08:00, which makes 8
    // * 60. The 1969 row takes eight hours of one day and four of the next, so counting must not
    // break where the time value turns from negative to positive.
    const Case cases[] = {
        {"08:00-20:00", WallTimeOf(2026, 12, 17, 19, 55), WallTimeOf(2026, 12, 18, 8, 3), 8 * 60},
        {"08:00-20:00", WallTimeOf(2026, 12, 17, 9), WallTimeOf(2026, 12, 17, 9, 30), 30 * 60},
        {"08:00-20:00", WallTimeOf(2026, 12, 17, 20), WallTimeOf(2026, 12, 18, 8), 0},
        {"08:00-20:00", WallTimeOf(2026, 12, 14), WallTimeOf(2026, 12, 21), 7 * 12 * 3600},
        {"08:00-20:00,20:00-08:00", WallTimeOf(2026, 12, 17, 19, 55), WallTimeOf(2026, 12, 18, 8, 3), 12 * 3600 + 480},
        // A night shift alone: its evening part and its morning part.
        {"22:00-06:00", WallTimeOf(2026, 12, 17, 21), WallTimeOf(2026, 12, 17, 23), 3600},
        {"22:00-06:00", WallTimeOf(2026, 12, 18, 5), WallTimeOf(2026, 12, 18, 7), 3600},
        // Overlapping shifts count their common hours once.
        {"08:00-16:00,12:00-20:00", WallTimeOf(2026, 12, 17, 7), WallTimeOf(2026, 12, 17, 21), 12 * 3600},
        // Eight hours between two shifts.
        {"06:00-14:00,22:00-06:00", WallTimeOf(2026, 12, 17, 13), WallTimeOf(2026, 12, 17, 23), 2 * 3600},
        {"08:00-20:00", WallTimeOf(1969, 12, 31, 12), WallTimeOf(1970, 1, 1, 12), 12 * 3600},
    };
    for (const Case& k : cases) {
        const auto shifts = ParseShifts(k.shifts);
        ASSERT_TRUE(shifts) << k.shifts;
        const TShiftDay day = ShiftDayOf(*shifts);
        // ShiftSecondsTo counts shift time up to one moment. The time between two moments is the
        // difference of two such counts, whatever point the count starts from.
        EXPECT_EQ(ShiftSecondsTo(k.to, day) - ShiftSecondsTo(k.from, day), k.seconds)
            << k.shifts << " " << FormatWallTime(k.from) << " - " << FormatWallTime(k.to);
    }
    // No shifts named: the line works around the clock.
    EXPECT_EQ(ShiftSecondsTo(WallTimeOf(2026, 12, 18, 8, 3), ShiftDayOf({})), WallTimeOf(2026, 12, 18, 8, 3));
}

// A journal over two days of one day shift: the night is nobody's pause, a stop in the shift is.
TEST(ShiftTime, TheNightBetweenShiftsIsNoPause) {
    auto at = [](int day, int hour, int minute) {
        TReportRecord r;
        r.station = "north";
        r.stand = 3;
        r.time = WallTimeOf(2026, 12, day, hour, minute);
        r.kind = TRecordKind::Passed;
        // Built from day, hour and minute, so each record is a different board and none counts as
        // repeated.
        r.serial = "18-" + std::to_string(day * 10000 + hour * 100 + minute);
        return r;
    };
    TReportQuery q;
    q.period = {WallTimeOf(2026, 12, 17), WallTimeOf(2026, 12, 19), "17.12.2026 – 18.12.2026"};
    q.shifts = *ParseShifts("08:00-20:00");
    // In shift time the four gaps are 11 h 55 min, 8 min across the night, 57 min and 5 min. By
    // the clock the night gap is over twelve hours, and without the shifts it would be the longest
    // pause.
    const TReport r = BuildReport(q, {at(17, 8, 0), at(17, 19, 55), at(18, 8, 3), at(18, 9, 0), at(18, 9, 5)}, "test");
    ASSERT_EQ(r.stands.size(), 1u);
    const TStandReport& s = r.stands[0];
    ASSERT_EQ(r.pauses.size(), 2u);
    EXPECT_EQ(r.pauses[0].from, WallTimeOf(2026, 12, 17, 8));
    EXPECT_EQ(r.pauses[0].seconds, 11 * 3600 + 55 * 60);
    EXPECT_EQ(r.pauses[1].from, WallTimeOf(2026, 12, 18, 8, 3));
    EXPECT_EQ(r.pauses[1].seconds, 57 * 60);
    EXPECT_EQ(s.longestPause, 11 * 3600 + 55 * 60);
    // The eight minutes around the night and the five at the end.
    EXPECT_EQ(s.workingSeconds, 13 * 60);
    // The first board passed at 08:00 sharp, the moment the shift began.
    EXPECT_EQ(s.idleBefore, 0);
    // From the last board at 09:05 to the end of the shift at 20:00 is 10 h 55 min; the hours from
    // 20:00 to midnight are not counted as idle.
    EXPECT_EQ(s.idleAfter, 20 * 3600 - (9 * 3600 + 5 * 60));
}

// The chance hits of a stable process: beyond the limits 0.27 % of the points, and the runs of 8
// against an exact count over every way n points can fall on the two sides of the centre.
TEST(ControlChart, ChanceHitsOfAStableProcess) {
    // Small enough to try every pattern, at most 2^16 = 65536, and chosen around 8, where the
    // first run becomes possible.
    for (int n : {1, 2, 7, 8, 9, 10, 13, 16}) {
        double runs = 0;
        // Each bit of sides is the side of the centre one point falls on, so the loop goes once
        // through all equally likely patterns.
        for (uint32_t sides = 0; sides < (1u << n); ++sides) {
            int length = 1;
            for (int i = 1; i <= n; ++i) {
                // i goes up to n itself, so that the last stretch is closed and counted too; i < n
                // is tested first because there is no point n to compare.
                if (i < n && ((sides >> i) & 1u) == ((sides >> (i - 1)) & 1u)) {
                    ++length;
                    continue;
                }
                // A stretch is one run however long it is: ten points on one side add 1, not 3.
                runs += length >= 8 ? 1 : 0;
                length = 1;
            }
        }
        // The average over all patterns. For n = 8 only the two with all points on one side have a
        // run: 2 / 256.
        runs /= static_cast<double>(1u << n);
        std::vector<int> values(static_cast<size_t>(n));
        // The values themselves do not matter for the expected numbers, only how many there are.
        for (int i = 0; i < n; ++i)
            values[static_cast<size_t>(i)] = 1500 + (i % 3) * 7;
        const TControlChart c = ComputeControlChart(seriesOf(values), std::nullopt);
        EXPECT_NEAR(c.expectedRuns, runs, 1e-12) << n;
        // A single point has no moving range and so no limits to fall beyond: nothing is expected,
        // rather than 0.0027.
        EXPECT_NEAR(c.expectedOutside, n > 1 ? 0.0027 * n : 0.0, 1e-12) << n;
    }
    std::vector<int> year(3650, 1500);
    const TControlChart big = ComputeControlChart(seriesOf(year), std::nullopt);
    EXPECT_NEAR(big.expectedOutside, 9.855, 1e-9);
    // The exact count grows by 1 / 256 with each point from 2 / 256 at eight, so it is (n - 6) /
    // 256, and 3650 - 6 = 3644.
    EXPECT_NEAR(big.expectedRuns, 3644.0 / 256.0, 1e-12);
}
