#include "report/ReportBuilder.h"

#include "journal/JournalRecord.h"
#include "report/ControlChart.h"

#include <algorithm>
#include <map>
#include <tuple>
#include <unordered_set>

namespace {

constexpr std::string_view ActionProgramming = JournalActionProgrammingUtf8;
constexpr std::string_view ActionReprogramming = JournalActionReprogrammingUtf8;
constexpr std::string_view ActionTesting = JournalActionTestingUtf8;
constexpr std::string_view ResultOk = JournalResultOk;
constexpr std::string_view ResultErrorPrefix = JournalResultErrorPrefixUtf8;

// Station and stand lead so that a stand's records are adjacent. Current and serial settle equal
// times, so the order of the input does not show in the chart.
bool before(const TReportRecord& a, const TReportRecord& b) {
    return std::tie(a.station, a.stand, a.time, a.current, a.serial) <
           std::tie(b.station, b.stand, b.time, b.current, b.serial);
}

} // namespace

TRecordKind RecordKindOf(std::string_view action, std::string_view result) {
    // Expects UTF-8 texts, as the constants above are; the same texts in Windows-1251 would all
    // come out as Other.
    if (action == ActionTesting && result == ResultOk)
        return TRecordKind::Passed;
    if (action == ActionProgramming && result == ResultOk)
        return TRecordKind::Programmed;
    if (action == ActionReprogramming && result == ResultOk)
        return TRecordKind::Reprogrammed;
    if (action == ActionProgramming && result.substr(0, ResultErrorPrefix.size()) == ResultErrorPrefix)
        return TRecordKind::ProgrammingError;
    return TRecordKind::Other;
}

void SortErrors(std::vector<TErrorCount>& errors) {
    std::sort(errors.begin(), errors.end(), [](const TErrorCount& a, const TErrorCount& b) {
        // Equal counts are ordered by text, which makes the result the same on every run.
        return a.count != b.count ? a.count > b.count : a.result < b.result;
    });
}

// BuildReport gets this order by itself, because it collects repeated serials from passes sorted
// by serial.
void SortRepeated(std::vector<TRepeatedPass>& repeated) {
    std::sort(repeated.begin(), repeated.end(),
              [](const TRepeatedPass& a, const TRepeatedPass& b) { return a.serial < b.serial; });
}

std::optional<double> Share(int64_t part, int64_t whole) {
    if (whole <= 0)
        return std::nullopt;
    return static_cast<double>(part) / static_cast<double>(whole);
}

std::optional<double> PerHour(int64_t count, int64_t seconds) {
    if (seconds <= 0)
        return std::nullopt;
    return static_cast<double>(count) * 3600.0 / static_cast<double>(seconds);
}

// A first programming without a serial is a board, but no passed test can be told to be its own:
// the yield is taken over the boards with a serial alone, and the others count only as
// programmed. Counted as not passed they would pull the yield down for boards nobody saw fail;
// with no board of the period carrying a serial the yield is not known (nothing, shown as "—").
std::optional<double> MatchedYield(int64_t passed, int64_t boards, int64_t unserialled) {
    return Share(passed, boards - unserialled);
}

void FinishStand(TStandReport& s, const TReportPeriod& period, const TShiftDay& shifts) {
    s.yield = MatchedYield(s.yieldBoards, s.firstProgrammedBoards, s.unserialledBoards);
    // Over the hours asked for: one board in a twelve-hour shift is a twelfth of a board an hour.
    s.passedPerHour = PerHour(s.passedBoards, period.to - period.from);
    // The nights and the hours between shifts are nobody's working time, nor a stand's idle time.
    const int64_t first = ShiftSecondsTo(s.first, shifts);
    const int64_t last = ShiftSecondsTo(s.last, shifts);
    s.workingSeconds = std::max<int64_t>(0, last - first - s.pauseSeconds);
    s.passedPerWorkingHour = PerHour(s.passedBoards, s.workingSeconds);
    s.idleBefore = std::max<int64_t>(0, first - ShiftSecondsTo(period.from, shifts));
    s.idleAfter = std::max<int64_t>(0, ShiftSecondsTo(period.to, shifts) - last);
}

void AddToLine(TLineReport& line, const TStandReport& s) {
    line.programmed += s.programmed;
    line.reprogrammed += s.reprogrammed;
    line.programmingErrors += s.programmingErrors;
    line.passedTests += s.passedTests;
    // A board without a serial is one of its stand's alone: no other stand's record can be it.
    line.unserialledBoards += s.unserialledBoards;
}

void FinishLine(TLineReport& line, const TReportPeriod& period) {
    line.yield = MatchedYield(line.yieldBoards, line.programmedBoards, line.unserialledBoards);
    line.passedPerHour = PerHour(line.passedBoards, period.to - period.from);
}

void SortPauses(std::vector<TPause>& pauses) {
    std::sort(pauses.begin(), pauses.end(), [](const TPause& a, const TPause& b) {
        const int64_t la = a.seconds;
        const int64_t lb = b.seconds;
        return la != lb ? la > lb : std::tie(a.station, a.stand, a.from) < std::tie(b.station, b.stand, b.from);
    });
}

namespace {

// A passed test: its serial, its time and where it was made (an index into the places).
struct TPass {
    std::string_view serial;
    TWallTime time;
    size_t where;
};

// The line's pauses, longest first, as many as the report lists; their count and time are of all.
void listPauses(TReport& report) {
    report.pauseCount = static_cast<int64_t>(report.pauses.size());
    for (const TPause& p : report.pauses)
        report.pauseSeconds += p.seconds;
    SortPauses(report.pauses);
    if (report.pauses.size() > PauseListLimit)
        report.pauses.resize(PauseListLimit);
}

void listErrors(TReport& report, const std::map<std::string, int64_t>& errors) {
    for (const auto& [result, count] : errors)
        report.errors.push_back({result, count});
    SortErrors(report.errors);
}

// A serial that passed in more than one second passed more than once.
void listRepeated(TReport& report, std::vector<TPass> passes, const std::vector<std::string>& places) {
    std::sort(passes.begin(), passes.end(), [&](const TPass& a, const TPass& b) {
        return std::tie(a.serial, a.time, places[a.where]) < std::tie(b.serial, b.time, places[b.where]);
    });
    for (size_t begin = 0; begin < passes.size();) {
        size_t end = begin + 1;
        while (end < passes.size() && passes[end].serial == passes[begin].serial)
            ++end;
        int64_t seconds = 1;
        for (size_t i = begin + 1; i < end; ++i)
            seconds += passes[i].time != passes[i - 1].time ? 1 : 0;
        if (seconds > 1) {
            ++report.repeatedTotal;
            if (report.repeated.size() < RepeatedListLimit) {
                TRepeatedPass p{std::string(passes[begin].serial), seconds, {}, {}};
                for (size_t i = begin; i < end; ++i) {
                    if (p.times.empty() || p.times.back() != passes[i].time)
                        p.times.push_back(passes[i].time);
                    const std::string& where = places[passes[i].where];
                    if (std::find(p.stands.begin(), p.stands.end(), where) == p.stands.end())
                        p.stands.push_back(where);
                }
                report.repeated.push_back(std::move(p));
            }
        }
        begin = end;
    }
}

// What the stands add up to for the whole line, gathered stand by stand.
struct TLineTally {
    std::map<std::string, int64_t> errors;
    // Every passed test as (serial, time, place); sorted once, the repeated serials are runs in it.
    std::vector<TPass> passes;
    std::vector<std::string> places;
    std::unordered_set<std::string> lineProgrammed;
    std::unordered_set<std::string> linePassed;
};

// The records of the period, stand and station asked for, each stand's together in time order.
void selectRecords(std::vector<TReportRecord>& records, const TReportQuery& query) {
    std::erase_if(records, [&](const TReportRecord& r) {
        return r.time < query.period.from || r.time >= query.period.to || (query.stand && r.stand != *query.stand) ||
               (!query.station.empty() && r.station != query.station);
    });
    std::sort(records.begin(), records.end(), before);
}

int64_t countStands(const std::vector<TReportRecord>& records) {
    int64_t stands = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        if (i == 0 || records[i].station != records[i - 1].station || records[i].stand != records[i - 1].stand)
            ++stands;
    }
    return stands;
}

// Past the last record of the stand whose first record is at begin.
size_t standEnd(const std::vector<TReportRecord>& records, size_t begin) {
    size_t end = begin;
    while (end < records.size() && records[end].station == records[begin].station &&
           records[end].stand == records[begin].stand)
        ++end;
    return end;
}

// One stand from its records [begin, end); its pauses go to the report's, its boards to the tally.
TStandReport standReport(const std::vector<TReportRecord>& records, size_t begin, size_t end, const TReportQuery& query,
                         const TShiftDay& shifts, TReport& report, TLineTally& tally) {
    TStandReport s;
    s.station = records[begin].station;
    s.stand = records[begin].stand;
    s.first = records[begin].time;
    s.last = records[end - 1].time;
    s.passedPerBucket.assign(static_cast<size_t>(BucketsOf(query.period)), 0);
    std::unordered_set<std::string> boards;
    std::unordered_set<std::string> firstProgrammed;
    std::vector<TMeasurement> series;
    tally.places.push_back(s.station + "/" + std::to_string(s.stand));
    const size_t where = tally.places.size() - 1;
    for (size_t i = begin; i < end; ++i) {
        const TReportRecord& r = records[i];
        if (i > begin) {
            const int64_t gap = ShiftSecondsTo(r.time, shifts) - ShiftSecondsTo(records[i - 1].time, shifts);
            s.longestPause = std::max(s.longestPause, gap);
            if (gap > query.pauseMinutes * 60LL) {
                report.pauses.push_back({s.station, s.stand, records[i - 1].time, r.time, gap});
                s.pauseSeconds += gap;
            }
        }
        switch (r.kind) {
        case TRecordKind::Programmed:
            ++s.programmed;
            if (r.serial == NoSerial) {
                ++s.unserialledBoards;
            } else {
                firstProgrammed.insert(r.serial);
                tally.lineProgrammed.insert(r.serial);
            }
            break;
        case TRecordKind::Reprogrammed:
            ++s.reprogrammed;
            break;
        case TRecordKind::ProgrammingError:
            ++s.programmingErrors;
            ++tally.errors[r.result];
            break;
        case TRecordKind::Passed:
            ++s.passedTests;
            boards.insert(r.serial);
            tally.linePassed.insert(r.serial);
            // A test record without a readable current counts, but has no point on the chart.
            if (r.current >= 0)
                series.emplace_back(r.time, r.current);
            ++s.passedPerBucket[static_cast<size_t>((r.time - query.period.from) / report.bucketSeconds)];
            tally.passes.push_back({r.serial, r.time, where});
            break;
        case TRecordKind::Other:
            break;
        }
    }
    s.passedBoards = static_cast<int64_t>(boards.size());
    s.firstProgrammedBoards = static_cast<int64_t>(firstProgrammed.size()) + s.unserialledBoards;
    for (const std::string& serial : firstProgrammed)
        s.yieldBoards += boards.count(serial) > 0 ? 1 : 0;
    FinishStand(s, query.period, shifts);
    AddToLine(report.line, s);
    s.chart = ComputeControlChart(series, query.currentLimits);
    s.histogram = ComputeHistogram(series);
    return s;
}

// The boards of the whole line: one board programmed on a stand and passed on another is one.
void finishLine(TReport& report, const TLineTally& tally, const TReportPeriod& period) {
    report.line.programmedBoards = static_cast<int64_t>(tally.lineProgrammed.size()) + report.line.unserialledBoards;
    report.line.passedBoards = static_cast<int64_t>(tally.linePassed.size());
    for (const std::string& serial : tally.lineProgrammed)
        report.line.yieldBoards += tally.linePassed.count(serial) > 0 ? 1 : 0;
    FinishLine(report.line, period);
}

} // namespace

TReport BuildReport(const TReportQuery& query, std::vector<TReportRecord> records, std::string source) {
    TReport report;
    report.query = query;
    report.source = std::move(source);
    report.bucketSeconds = BucketSecondsFor(query.period);
    const TShiftDay shifts = ShiftDayOf(query.shifts);

    selectRecords(records, query);
    report.records = static_cast<int64_t>(records.size());
    report.standsFound = countStands(records);
    if (!ReportFits(query.period, report.standsFound)) {
        report.tooLarge = true;
        return report;
    }

    TLineTally tally;
    for (size_t begin = 0; begin < records.size();) {
        const size_t end = standEnd(records, begin);
        report.stands.push_back(standReport(records, begin, end, query, shifts, report, tally));
        begin = end;
    }
    finishLine(report, tally, query.period);

    listPauses(report);
    listErrors(report, tally.errors);
    listRepeated(report, std::move(tally.passes), tally.places);
    return report;
}
