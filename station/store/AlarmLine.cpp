/*
 * Splits semicolon-separated lines into alarms and turns a file's whole lines into tab-separated
 * rows. ReadAlarmLine alone decides whether a line is an alarm; AlarmRows asks it about each line
 * and counts the refused ones. The parsed texts are views into the caller's bytes, which must
 * outlive them.
 */
#include "store/AlarmLine.h"

#include <charconv>
#include <map>
#include <tuple>
#include <vector>

std::optional<TAlarmLine> ReadAlarmLine(std::string_view line) {
    std::string_view f[6];
    size_t count = 0;
    while (!line.empty() && count < 6) {
        const size_t semicolon = line.find(';');
        f[count++] = line.substr(0, semicolon);
        if (semicolon == std::string_view::npos)
            break;
        line.remove_prefix(semicolon + 1);
    }
    // A line that ends at its fifth semicolon has five fields and is refused; an empty cause needs
    // the sixth, as in "5;;". Text after a sixth semicolon is ignored.
    if (count < 6)
        return std::nullopt;
    const auto when = ParseRecordTime(f[0], f[1]);
    int current = 0;
    const auto parsed = std::from_chars(f[4].data(), f[4].data() + f[4].size(), current);
    // The number must fill its field: "12 " and "+12" are refused, and so is a value too large for
    // int.
    if (!when || parsed.ec != std::errc{} || parsed.ptr != f[4].data() + f[4].size())
        return std::nullopt;
    return TAlarmLine{*when, f[2], f[3], current, f[5]};
}

TAlarmRows AlarmRows(std::string_view bytes, TLocalZone& zone) {
    TAlarmRows out;
    using TKey = std::tuple<int, int, int, int, int, int, std::string_view, std::string_view, int>;
    std::map<TKey, uint32_t> seen;
    for (size_t at = 0;;) {
        const size_t end = bytes.find('\n', at);
        if (end == std::string_view::npos)
            break;
        std::string_view line = bytes.substr(at, end - at);
        at = end + 1;
        out.end = at;
        ++out.lines;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const auto a = ReadAlarmLine(line);
        if (!a) {
            ++out.setAside;
            continue;
        }
        ++out.alarms;
        const TRecordTime& t = a->time;
        // The cause is not part of the key, so two lines that differ only in it get occurrences 1
        // and 2.
        const uint32_t occurrence =
            ++seen[TKey{t.year, t.month, t.day, t.hour, t.minute, t.second, a->serial, a->rule, a->current}];
        AppendRecordInstant(out.rows, t, zone);
        out.rows += '\t';
        AppendCopyText(out.rows, a->serial);
        out.rows += '\t';
        AppendCopyText(out.rows, a->rule);
        out.rows += '\t';
        out.rows += std::to_string(a->current);
        out.rows += '\t';
        AppendCopyText(out.rows, a->cause);
        out.rows += '\t';
        out.rows += std::to_string(occurrence);
        out.rows += '\t';
        out.rows += std::to_string(out.alarms);
        out.rows += '\n';
    }
    return out;
}
