/*
 * Condenses a list of records into one report. BuildReport first filters by the query, then sorts
 * so that each stand's records lie together in time order, and walks these groups to fill one
 * TStandReport each. Errors and passed tests are gathered across all stands on the way and become
 * their own lists at the end. The order matters: filtering keeps the bucket indexes in range, and
 * without sorting neither the groups nor the gaps between neighbours would mean anything.
 */
#include "ReportBuilder.h"

#include "ControlChart.h"

#include <algorithm>
#include <map>
#include <tuple>
#include <unordered_set>

namespace {

constexpr std::string_view ActionProgramming = "Программирование";
constexpr std::string_view ActionReprogramming = "Повтор програм.";
constexpr std::string_view ActionTesting = "Тестирование";
constexpr std::string_view ResultOk = "OK";
constexpr std::string_view ResultErrorPrefix = "Ошибка ";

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

std::optional<double> PassedPerHour(int64_t boards, TWallTime first, TWallTime last) {
    // A single record, or several within one second, spans no time and has no rate. Otherwise 30
    // boards in 5400 seconds give 30 * 3600 / 5400 = 20 per hour.
    if (last <= first)
        return std::nullopt;
    return static_cast<double>(boards) * 3600.0 / static_cast<double>(last - first);
}

TReport BuildReport(const TReportQuery& query, std::vector<TReportRecord> records, std::string source) {
    TReport report;
    report.query = query;
    report.source = std::move(source);
    report.bucketSeconds = BucketSecondsFor(query.period);
    // Rounded up, so that a last partial bucket gets its place: 5400 seconds in buckets of 3600
    // give (5400 + 3599) / 3600 = 2.
    const size_t buckets =
        static_cast<size_t>((query.period.to - query.period.from + report.bucketSeconds - 1) / report.bucketSeconds);

    std::erase_if(records, [&](const TReportRecord& r) {
        return r.time < query.period.from || r.time >= query.period.to || (query.stand && r.stand != *query.stand) ||
               (!query.station.empty() && r.station != query.station);
    });
    std::sort(records.begin(), records.end(), before);
    report.records = static_cast<int64_t>(records.size());

    std::map<std::string, int64_t> errors;
    // Every passed test as (serial, time, place); sorted once, the repeated serials are runs in it.
    struct TPass {
        // A view into the serial held by records, so records must not be changed or reordered once
        // passes is being filled.
        std::string_view serial;
        TWallTime time;
        size_t where;
    };
    std::vector<TPass> passes;
    std::vector<std::string> places;

    for (size_t begin = 0; begin < records.size();) {
        size_t end = begin;
        // The record at begin matches itself, so a group has at least one record and end - 1 is
        // valid below.
        while (end < records.size() && records[end].station == records[begin].station &&
               records[end].stand == records[begin].stand)
            ++end;
        TStandReport s;
        s.station = records[begin].station;
        s.stand = records[begin].stand;
        s.first = records[begin].time;
        s.last = records[end - 1].time;
        s.passedPerBucket.assign(buckets, 0);
        std::unordered_set<std::string> boards;
        std::vector<TMeasurement> series;
        places.push_back(s.station + "/" + std::to_string(s.stand));
        const size_t where = places.size() - 1;
        for (size_t i = begin; i < end; ++i) {
            const TReportRecord& r = records[i];
            // Pauses lie between neighbouring records of one stand, whatever their kind. The time
            // before the first record and after the last is not counted.
            if (i > begin) {
                const int64_t gap = r.time - records[i - 1].time;
                s.longestPause = std::max(s.longestPause, gap);
                // Strictly longer: with 10 minutes a gap of 600 seconds is not listed, one of 601
                // is.
                if (gap > query.pauseMinutes * 60LL)
                    report.pauses.push_back({s.station, s.stand, records[i - 1].time, r.time});
            }
            switch (r.kind) {
            case TRecordKind::Programmed:
                ++s.programmed;
                break;
            case TRecordKind::Reprogrammed:
                ++s.reprogrammed;
                break;
            case TRecordKind::ProgrammingError:
                ++s.programmingErrors;
                ++errors[r.result];
                break;
            case TRecordKind::Passed:
                ++s.passedTests;
                // The set keeps a serial once, so a board tested twice adds two to passedTests but
                // one to passedBoards.
                boards.insert(r.serial);
                // A test record without a readable current counts, but has no point on the chart.
                if (r.current >= 0)
                    series.emplace_back(r.time, r.current);
                // Whole buckets since the start of the period: with a start at 08:00 and hourly
                // buckets, 10:30 is 9000 / 3600 = index 2.
                ++s.passedPerBucket[static_cast<size_t>((r.time - query.period.from) / report.bucketSeconds)];
                passes.push_back({r.serial, r.time, where});
                break;
            case TRecordKind::Other:
                break;
            }
        }
        s.passedBoards = static_cast<int64_t>(boards.size());
        s.passedPerHour = PassedPerHour(s.passedBoards, s.first, s.last);
        s.chart = ComputeControlChart(series, query.currentLimits);
        s.histogram = ComputeHistogram(series);
        report.stands.push_back(std::move(s));
        begin = end;
    }
    // What remains is the first pauses by station, stand and time, not the longest ones.
    if (report.pauses.size() > PauseListLimit)
        report.pauses.resize(PauseListLimit);

    for (const auto& [result, count] : errors)
        report.errors.push_back({result, count});
    SortErrors(report.errors);

    // Compares places by name rather than by index, as the numbering is internal to this function.
    std::sort(passes.begin(), passes.end(), [&](const TPass& a, const TPass& b) {
        return std::tie(a.serial, a.time, places[a.where]) < std::tie(b.serial, b.time, places[b.where]);
    });
    for (size_t begin = 0; begin < passes.size();) {
        size_t end = begin + 1;
        while (end < passes.size() && passes[end].serial == passes[begin].serial)
            ++end;
        if (end - begin > 1) {
            // Counted past the list limit too, so the reader can be told how many serials the list
            // leaves out.
            ++report.repeatedTotal;
            if (report.repeated.size() < RepeatedListLimit) {
                TRepeatedPass p{std::string(passes[begin].serial), static_cast<int64_t>(end - begin), {}, {}};
                // Every pass adds its time, but a place is named once, in the order of its first
                // pass. The count and the number of places may therefore differ.
                for (size_t i = begin; i < end; ++i) {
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
    return report;
}
