/*
 * Turns the bytes of an alarm file into report alarms: each line is cut out, parsed, checked
 * against the period and converted to UTF-8, then the whole list is sorted. The sort is a separate
 * function because a report over several journals has to order their joined lists again.
 */
#include "report/DriftAlarms.h"

#include "report/WallTime.h"
#include "store/AlarmLine.h"
#include "text/Windows1251.h"

#include <algorithm>

std::vector<TReportAlarm> ParseDriftAlarms(std::string_view bytes, const std::string& station,
                                           const TReportPeriod& period) {
    std::vector<TReportAlarm> alarms;
    while (!bytes.empty()) {
        size_t end = bytes.find('\n');
        std::string_view line = bytes.substr(0, end);
        // Without a final newline the rest of the bytes is the last line, and it is still parsed.
        bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const auto a = ReadAlarmLine(line);
        if (!a)
            continue;
        const TRecordTime& t = a->time;
        const TWallTime when = WallTimeOf(t.year, t.month, t.day, t.hour, t.minute, t.second);
        // The period is half-open: an alarm exactly at period.to is left out.
        if (when < period.from || when >= period.to)
            continue;
        alarms.push_back(
            {station, when, Cp1251ToUtf8(a->serial), Cp1251ToUtf8(a->rule), a->current, Cp1251ToUtf8(a->cause)});
    }
    SortAlarms(alarms);
    return alarms;
}

void SortAlarms(std::vector<TReportAlarm>& alarms) {
    std::stable_sort(alarms.begin(), alarms.end(), [](const TReportAlarm& a, const TReportAlarm& b) {
        return a.time != b.time ? a.time < b.time : a.station < b.station;
    });
}
