#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// Times in a report are the stations' own wall-clock readings counted as seconds since
// 1970-01-01 00:00 of that same clock: records carry no time zone, and stations of one line share
// one anyway.
using TWallTime = int64_t;

// The stretch of time a report covers: from inclusive, to exclusive.
struct TReportPeriod {
    TWallTime from = 0;
    TWallTime to = 0;
    std::string title; // UTF-8, e.g. "16.12.2026, смена 1 (08:00-20:00)"
};

// A shift: its start and end as minutes after midnight; an end not after the start is on the
// next day.
struct TShift {
    int start = 0;
    int end = 0;
};

// What a report is asked for, whatever its source.
struct TReportQuery {
    TReportPeriod period;
    std::optional<int> stand;
    std::string station;                              // empty: every station
    std::optional<std::pair<int, int>> currentLimits; // µA, the board's specified range
    int pauseMinutes = 10;
    // The line's shifts: the time between them is neither a pause nor working time. None: the
    // line works around the clock.
    std::vector<TShift> shifts;
    std::map<std::string, std::string> errorNames; // an error's code ("4") to what it means, UTF-8
};

// The individuals chart of one stand's currents of passed boards, in time order.
struct TChartPoint {
    int64_t index = 0; // 1-based position in the whole series, kept when points are thinned
    TWallTime time = 0;
    int current = 0;
    bool outside = false; // beyond the control limits
    bool inRun = false;   // one of 8 or more in a row on one side of the centre line
};

struct TControlChart {
    int64_t count = 0;
    double mean = 0;
    double movingRangeMean = 0; // MR̄: mean of |x(i) - x(i-1)|
    double upper = 0;           // mean + 2.66·MR̄
    double lower = 0;
    int64_t pointsOutside = 0;
    int64_t runs = 0; // runs of 8 or more on one side
    // What a stable process would show on as many points by chance alone.
    double expectedOutside = 0;
    double expectedRuns = 0;
    std::optional<double> cpk;              // with specified limits and some spread
    std::optional<double> shareOutsideSpec; // share of points outside the specified limits
    std::vector<TChartPoint> points;        // thinned to what a screen shows, extremes kept
};

struct THistogram {
    int64_t first = 0; // lower edge of bin 0, µA
    int64_t width = 1; // at most HistogramBins bins, whatever the currents' spread
    std::vector<int64_t> counts;
};

// One stand of one station.
struct TStandReport {
    std::string station; // UTF-8
    int stand = 0;
    int64_t programmed = 0;   // "Программирование" with "OK"
    int64_t reprogrammed = 0; // "Повтор програм." with "OK"
    int64_t programmingErrors = 0;
    int64_t passedBoards = 0; // distinct serial numbers with a passed test
    int64_t passedTests = 0;
    // Boards with a first programming ("Программирование", "OK"): distinct serials, and each record
    // without a serial as a board of its own.
    int64_t firstProgrammedBoards = 0;
    int64_t unserialledBoards = 0;       // of those, the records without a serial: no test matches them
    int64_t yieldBoards = 0;             // of the ones with a serial, those that also passed a test in the period
    std::optional<double> yield;         // see MatchedYield
    std::optional<double> passedPerHour; // boards passed per hour of the period asked for
    TWallTime first = 0;
    TWallTime last = 0;
    // All of these count the seconds within the line's shifts only.
    int64_t longestPause = 0;                   // between two records in a row
    int64_t pauseSeconds = 0;                   // the pauses between its first and last record, added up
    int64_t workingSeconds = 0;                 // from its first to its last record, less those pauses
    std::optional<double> passedPerWorkingHour; // boards passed per working hour
    int64_t idleBefore = 0;                     // from the period's start to its first record
    int64_t idleAfter = 0;                      // from its last record to the period's end
    std::vector<int64_t> passedPerBucket;       // passed tests per bucket of the report
    TControlChart chart;
    THistogram histogram;
};

struct TPause {
    std::string station;
    int stand = 0;
    TWallTime from = 0; // the records on either side of it
    TWallTime to = 0;
    int64_t seconds = 0; // of those between them, the ones within a shift
};

struct TErrorCount {
    std::string result; // "Ошибка 4", UTF-8
    int64_t count = 0;
};

struct TRepeatedPass {
    std::string serial;
    int64_t count = 0; // distinct seconds with a pass
    std::vector<TWallTime> times;
    std::vector<std::string> stands; // "станция/стенд"
};

// Two records of one serial in the same second are one pass (an identical line written twice).

// The line as a whole: boards counted once however many stands saw them.
struct TLineReport {
    int64_t programmed = 0;
    int64_t reprogrammed = 0;
    int64_t programmingErrors = 0;
    int64_t passedTests = 0;
    int64_t programmedBoards = 0;  // distinct serials with a first programming, and each one without a serial
    int64_t unserialledBoards = 0; // of those, the records without a serial
    int64_t passedBoards = 0;      // distinct serials with a passed test
    int64_t yieldBoards = 0;       // distinct serials with both
    std::optional<double> yield;
    std::optional<double> passedPerHour;
};

// A drift alarm the station raised and the cause its operator gave (Tervix.alarms).
struct TReportAlarm {
    std::string station; // UTF-8
    TWallTime time = 0;
    std::string serial;
    std::string rule;  // UTF-8, as DriftRuleName gives it
    int current = 0;   // µA
    std::string cause; // UTF-8
};

struct TReport {
    TReportQuery query;
    std::string source; // UTF-8: what the numbers were read from
    int64_t records = 0;
    int64_t bucketSeconds = 3600;     // an hour; a day for long periods
    std::vector<TStandReport> stands; // by station, then stand
    TLineReport line;
    std::vector<TPause> pauses; // longer than the query's pauseMinutes, longest first, at most PauseListLimit
    int64_t pauseCount = 0;     // all of them, also those the list leaves out
    int64_t pauseSeconds = 0;
    std::vector<TErrorCount> errors;     // most frequent first
    std::vector<TRepeatedPass> repeated; // at most RepeatedListLimit, by serial
    int64_t repeatedTotal = 0;
    std::vector<TReportAlarm> alarms; // in time order (SortAlarms)
    // False for a record store whose schema predates its alarms table: the stations' files then
    // hold the only copy.
    bool alarmsStored = true;
    // The page would pass ReportCellLimit: it holds no stand then, and standsFound says how many
    // there were.
    bool tooLarge = false;
    int64_t standsFound = 0;
};

inline constexpr size_t RepeatedListLimit = 1000;
inline constexpr size_t PauseListLimit = 1000;
// Points a chart keeps at most: about a screen's width.
inline constexpr size_t ChartPointLimit = 1000;
inline constexpr int HistogramBins = 20;

// Buckets of passed tests: hours up to a week, days beyond.
[[nodiscard]] inline int64_t BucketSecondsFor(const TReportPeriod& p) {
    return p.to - p.from <= 7 * 86400 ? 3600 : 86400;
}
[[nodiscard]] inline int64_t BucketsOf(const TReportPeriod& p) {
    const int64_t width = BucketSecondsFor(p);
    return (p.to - p.from + width - 1) / width;
}
// Every stand has a count per bucket in the page's table, its chart and its data: the page grows
// with stands times buckets. Ten years of days, and a line's worth of stands over a year or two.
inline constexpr int64_t ReportBucketLimit = 3660;
inline constexpr int64_t ReportCellLimit = 200000;
[[nodiscard]] inline bool ReportFits(const TReportPeriod& p, int64_t stands) {
    const int64_t buckets = BucketsOf(p);
    return buckets <= ReportBucketLimit && stands <= ReportCellLimit / std::max<int64_t>(buckets, 1);
}
