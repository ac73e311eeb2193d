// The report's borders, each where a plausible slip would move a number: a value on a limit, a
// gap of exactly the pause length, a record without a stand or of no kind the report counts, the
// last repeated serial the list keeps, the leap day and the hour that does not exist, the marks of
// a chart point, and the page's quoting.
#include "report/ControlChart.h"
#include "report/HtmlText.h"
#include "report/JournalReport.h"
#include "report/ReportBuilder.h"
#include "report/ReportJson.h"
#include "report/WallTime.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The station's texts in Windows-1251, as its journal holds them.
const std::string Programming = "\xCF\xF0\xEE\xE3\xF0\xE0\xEC\xEC\xE8\xF0\xEE\xE2\xE0\xED\xE8\xE5";
const std::string Testing = "\xD2\xE5\xF1\xF2\xE8\xF0\xEE\xE2\xE0\xED\xE8\xE5";

std::string line(const char* time, const char* serial, const std::string& action, int current, const char* result,
                 const char* stand = "3") {
    char text[160];
    std::snprintf(text, sizeof text, "15.12.2026;%s;%s;%s;%d;%s;%s;\r\n", time, serial, action.c_str(), current, result,
                  stand);
    return text;
}

TReport fromJournal(const std::string& bytes, int pauseMinutes = 10) {
    TReportQuery q;
    q.period = {WallTimeOf(2026, 12, 15), WallTimeOf(2026, 12, 16), "15.12.2026"};
    q.pauseMinutes = pauseMinutes;
    q.currentLimits = std::make_pair(1450, 1550);
    const TJournalReportResult r = ReportFromJournals(q, {{"north", {}, bytes}});
    EXPECT_TRUE(r.ok);
    return r.report;
}

std::vector<TMeasurement> series(const std::vector<int>& values) {
    std::vector<TMeasurement> s;
    for (size_t i = 0; i < values.size(); ++i)
        s.emplace_back(WallTimeOf(2026, 12, 15, 8) + static_cast<int64_t>(i) * 60, values[i]);
    return s;
}

} // namespace

// A constant current has both control limits on every point: none of them is beyond.
TEST(ReportEdges, APointOnAControlLimitIsNotBeyondIt) {
    const TControlChart c = ComputeControlChart(series({1500, 1500, 1500, 1500, 1500}), std::make_pair(1450, 1550));
    EXPECT_DOUBLE_EQ(c.upper, 1500.0);
    EXPECT_DOUBLE_EQ(c.lower, 1500.0);
    EXPECT_EQ(c.pointsOutside, 0);
    for (const TChartPoint& p : c.points)
        EXPECT_FALSE(p.outside) << p.index;
    // No spread: no Cpk to divide by it.
    EXPECT_FALSE(c.cpk.has_value());
}

TEST(ReportEdges, AValueOnASpecifiedLimitIsInside) {
    const TControlChart c = ComputeControlChart(series({1450, 1500, 1550, 1500}), std::make_pair(1450, 1550));
    ASSERT_TRUE(c.shareOutsideSpec.has_value());
    EXPECT_DOUBLE_EQ(*c.shareOutsideSpec, 0.0);
    const TControlChart beyond = ComputeControlChart(series({1449, 1500, 1551, 1500}), std::make_pair(1450, 1550));
    EXPECT_DOUBLE_EQ(*beyond.shareOutsideSpec, 0.5);
}

// A pause is a gap longer than PauseMinutes: ten minutes to the second is none.
TEST(ReportEdges, AGapOfExactlyThePauseLengthIsNoPause) {
    const TReport exact = fromJournal(line("08:00:00", "18-00001", Testing, 1500, "OK") +
                                      line("08:10:00", "18-00002", Testing, 1500, "OK"));
    EXPECT_TRUE(exact.pauses.empty());
    ASSERT_EQ(exact.stands.size(), 1u);
    EXPECT_EQ(exact.stands[0].longestPause, 600);
    const TReport longer = fromJournal(line("08:00:00", "18-00001", Testing, 1500, "OK") +
                                       line("08:10:01", "18-00002", Testing, 1500, "OK"));
    ASSERT_EQ(longer.pauses.size(), 1u);
    EXPECT_EQ(longer.pauses[0].to - longer.pauses[0].from, 601);
}

// The store files a record without a stand number under -1; stand 0 is a stand of its own.
TEST(ReportEdges, ARecordWithoutAStandIsNotStandZero) {
    const TReport r = fromJournal(line("08:00:00", "18-00001", Testing, 1500, "OK", "") +
                                  line("08:01:00", "18-00002", Testing, 1500, "OK", "0"));
    ASSERT_EQ(r.stands.size(), 2u);
    EXPECT_EQ(r.stands[0].stand, -1);
    EXPECT_EQ(r.stands[0].passedTests, 1);
    EXPECT_EQ(r.stands[1].stand, 0);
    EXPECT_EQ(r.stands[1].passedTests, 1);
}

// Only programming, reprogramming, programming errors and passed tests are records of the report.
TEST(ReportEdges, RecordsOfOtherKindsAreNotCounted) {
    const std::string counted =
        line("08:00:00", "18-00001", Programming, 0, "OK") + line("08:01:00", "18-00001", Testing, 1500, "OK");
    const std::string others[] = {
        line("08:02:00", "18-00002", Testing, 1500, "\xCE\xF8\xE8\xE1\xEA\xE0 3"), // a test with an error
        line("08:03:00", "18-00002", "\xC7\xE0\xEF\xE8\xF1\xFC", 0, "OK"),         // another action
        line("08:04:00", "18-00002", Programming, 0, "?"),                         // an unknown result
    };
    const TReport plain = fromJournal(counted);
    for (const std::string& other : others) {
        const TReport r = fromJournal(counted + other);
        EXPECT_EQ(r.records, plain.records) << other;
        ASSERT_EQ(r.stands.size(), 1u) << other;
        EXPECT_EQ(r.stands[0].programmed, 1) << other;
        EXPECT_EQ(r.stands[0].programmingErrors, 0) << other;
        EXPECT_EQ(r.stands[0].passedTests, 1) << other;
        EXPECT_EQ(r.stands[0].last, plain.stands[0].last) << other;
        EXPECT_TRUE(r.errors.empty()) << other;
    }
}

TEST(ReportEdges, TheRepeatedListKeepsItsLimitAndCountsTheRest) {
    std::vector<TReportRecord> records;
    const size_t serials = RepeatedListLimit + 1;
    for (size_t i = 0; i < serials; ++i) {
        char serial[16];
        std::snprintf(serial, sizeof serial, "18-%05zu", i);
        for (int pass = 0; pass < 2; ++pass) {
            TReportRecord r;
            r.station = "north";
            r.stand = 3;
            r.time = WallTimeOf(2026, 12, 15, 8) + static_cast<int64_t>(i) * 2 + pass;
            r.current = 1500;
            r.kind = TRecordKind::Passed;
            r.serial = serial;
            records.push_back(r);
        }
    }
    TReportQuery q;
    q.period = {WallTimeOf(2026, 12, 15), WallTimeOf(2026, 12, 16), "15.12.2026"};
    const TReport r = BuildReport(q, records, "test");
    EXPECT_EQ(r.repeatedTotal, static_cast<int64_t>(serials));
    ASSERT_EQ(r.repeated.size(), RepeatedListLimit);
    EXPECT_EQ(r.repeated.back().serial, "18-00999");
}

TEST(ReportEdges, LeapDaysAndHoursThatDoNotExist) {
    EXPECT_EQ(ParseJournalTime("29.02.2024", "12:00:00"), WallTimeOf(2024, 2, 29, 12));
    EXPECT_FALSE(ParseJournalTime("29.02.2023", "12:00:00"));
    EXPECT_FALSE(ParseJournalTime("29.02.2100", "12:00:00"));
    EXPECT_EQ(ParseJournalTime("29.02.2000", "00:00:00"), WallTimeOf(2000, 2, 29));
    const auto leap = ParseTypedTime("2024-02-29");
    ASSERT_TRUE(leap);
    EXPECT_EQ(leap->time, WallTimeOf(2024, 2, 29));
    for (const char* bad : {"2026-12-15 24:00", "2026-12-15 23:60", "2026-12-15 23:59:60", "2023-02-29"})
        EXPECT_FALSE(ParseTypedTime(bad)) << bad;
    const auto last = ParseTypedTime("2026-12-15 23:59:59");
    ASSERT_TRUE(last);
    EXPECT_EQ(last->time, WallTimeOf(2026, 12, 15, 23, 59, 59));
}

// A chart point's flags: 1 beyond the control limits, 2 in a run; the page draws each its own way.
TEST(ReportEdges, BeyondTheLimitsAndInARunAreMarkedApart) {
    // Nine low then one far high: the nine are a run, the high is beyond.
    std::vector<TReportRecord> records;
    const int currents[] = {1500, 1501, 1500, 1501, 1500, 1501, 1500, 1501, 1500, 1700};
    for (int i = 0; i < 10; ++i) {
        TReportRecord r;
        r.station = "north";
        r.stand = 3;
        r.time = WallTimeOf(2026, 12, 15, 8, i);
        r.current = currents[i];
        r.kind = TRecordKind::Passed;
        r.serial = "18-0000" + std::to_string(i);
        records.push_back(r);
    }
    TReportQuery q;
    q.period = {WallTimeOf(2026, 12, 15), WallTimeOf(2026, 12, 16), "15.12.2026"};
    const TReport r = BuildReport(q, records, "test");
    ASSERT_EQ(r.stands.size(), 1u);
    const TControlChart& c = r.stands[0].chart;
    EXPECT_EQ(c.runs, 1);
    EXPECT_EQ(c.pointsOutside, 1);
    const std::string json = ReportJson(r);
    const std::string first = "[1," + std::to_string(WallTimeOf(2026, 12, 15, 8, 0)) + ",1500,2]";
    const std::string last = "[10," + std::to_string(WallTimeOf(2026, 12, 15, 8, 9)) + ",1700,1]";
    EXPECT_NE(json.find(first), std::string::npos) << json;
    EXPECT_NE(json.find(last), std::string::npos) << json;
}

TEST(ReportEdges, HtmlEscapeQuotesEverythingThatEndsAText) {
    EXPECT_EQ(HtmlEscape("<a href=\"x\" title='y'>&</a>"),
              "&lt;a href=&quot;x&quot; title=&#39;y&#39;&gt;&amp;&lt;/a&gt;");
}
