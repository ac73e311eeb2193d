#include "DriftAlarms.h"

#include "WallTime.h"
#include "Windows1251.h"

#include <algorithm>
#include <charconv>

namespace {

std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> out;
    while (!line.empty()) {
        const size_t semicolon = line.find(';');
        out.push_back(line.substr(0, semicolon));
        if (semicolon == std::string_view::npos)
            break;
        line.remove_prefix(semicolon + 1);
    }
    return out;
}

} // namespace

std::vector<TReportAlarm> ParseDriftAlarms(std::string_view bytes, const std::string& station,
                                           const TReportPeriod& period) {
    std::vector<TReportAlarm> alarms;
    while (!bytes.empty()) {
        size_t end = bytes.find('\n');
        std::string_view line = bytes.substr(0, end);
        bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const std::vector<std::string_view> f = fields(line);
        if (f.size() < 6)
            continue;
        const auto when = ParseJournalTime(f[0], f[1]);
        int current = 0;
        const auto parsed = std::from_chars(f[4].data(), f[4].data() + f[4].size(), current);
        if (!when || parsed.ec != std::errc{} || parsed.ptr != f[4].data() + f[4].size())
            continue;
        if (*when < period.from || *when >= period.to)
            continue;
        alarms.push_back({station, *when, Cp1251ToUtf8(f[2]), Cp1251ToUtf8(f[3]), current, Cp1251ToUtf8(f[5])});
    }
    std::stable_sort(alarms.begin(), alarms.end(),
                     [](const TReportAlarm& a, const TReportAlarm& b) { return a.time < b.time; });
    return alarms;
}
