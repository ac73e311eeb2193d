/*
 * Reads the report's settings from an ini section and turns shifts into wall-clock periods. The
 * parsers for shifts and current limits refuse the whole text on any malformed part, while the one
 * for error names skips bad entries and keeps the rest. ReadReportSettings falls back on defaults
 * where a value is refused. ShiftAt relies on ShiftPeriod for each shift's bounds, so both treat
 * shifts past midnight alike.
 */
#include "report/ReportSettings.h"

#include "report/WallTime.h"
#include "settings/Fastini.h"
#include "text/Windows1251.h"

#include <cstdio>

namespace {

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// Digits only: a sign, an inner blank or an empty text gives nothing. The callers allow at most 6
// digits, which keeps v far from overflowing.
std::optional<int> wholeNumber(std::string_view s, size_t maxDigits) {
    if (s.empty() || s.size() > maxDigits)
        return std::nullopt;
    int v = 0;
    for (const char c : s) {
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return v;
}

// "HH:MM" to minutes after midnight.
std::optional<int> clockMinutes(std::string_view s) {
    s = trimmed(s);
    const size_t colon = s.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    const auto h = wholeNumber(s.substr(0, colon), 2);
    const auto m = wholeNumber(s.substr(colon + 1), 2);
    // Minutes need exactly two digits, hours may have one: "8:05" gives 8 * 60 + 5 = 485, "8:5" is
    // refused. So is "24:00"; a shift ending at midnight is written with 00:00.
    if (!h || !m || *h > 23 || *m > 59 || s.size() - colon - 1 != 2)
        return std::nullopt;
    return *h * 60 + *m;
}

} // namespace

std::optional<std::vector<TShift>> ParseShifts(std::string_view text) {
    std::vector<TShift> shifts;
    while (true) {
        const size_t comma = text.find(',');
        // Without a comma the count is npos and substr takes all that is left. An empty text or a
        // trailing comma yields a piece without a dash, so a successful result holds at least one
        // shift.
        const std::string_view one = text.substr(0, comma);
        const size_t dash = one.find('-');
        if (dash == std::string_view::npos)
            return std::nullopt;
        const auto start = clockMinutes(one.substr(0, dash));
        const auto end = clockMinutes(one.substr(dash + 1));
        if (!start || !end)
            return std::nullopt;
        shifts.push_back({*start, *end});
        if (comma == std::string_view::npos)
            break;
        text.remove_prefix(comma + 1);
    }
    return shifts;
}

std::optional<std::pair<int, int>> ParseCurrentLimits(std::string_view text) {
    text = trimmed(text);
    const size_t dash = text.find('-');
    if (dash == std::string_view::npos)
        return std::nullopt;
    const auto lo = wholeNumber(trimmed(text.substr(0, dash)), 6);
    const auto hi = wholeNumber(trimmed(text.substr(dash + 1)), 6);
    if (!lo || !hi || *lo >= *hi)
        return std::nullopt;
    return std::make_pair(*lo, *hi);
}

std::map<std::string, std::string> ParseErrorNames(std::string_view text) {
    std::map<std::string, std::string> names;
    while (!text.empty()) {
        const size_t comma = text.find(',');
        const std::string_view one = text.substr(0, comma);
        const size_t colon = one.find(':');
        if (colon != std::string_view::npos) {
            const std::string_view code = trimmed(one.substr(0, colon));
            const std::string_view name = trimmed(one.substr(colon + 1));
            // The code is rewritten as a plain number, so "07" and "7" share the key "7" and the
            // later entry wins.
            if (wholeNumber(code, 3) && !name.empty())
                names[std::to_string(*wholeNumber(code, 3))] = std::string(name);
        }
        if (comma == std::string_view::npos)
            break;
        text.remove_prefix(comma + 1);
    }
    return names;
}

TReportSettings ReadReportSettings(const TFastIniFile& ini) {
    TReportSettings s;
    s.shifts = *ParseShifts(DefaultShifts);
    if (const auto shifts = ParseShifts(ini.ReadString(ReportSection, "Shifts", DefaultShifts)))
        s.shifts = *shifts;
    s.currentLimits = ParseCurrentLimits(ini.ReadString(ReportSection, "CurrentLimits", ""));
    // The file is Windows-1251 like every other of the station; the page is UTF-8.
    s.errorNames = ParseErrorNames(Cp1251ToUtf8(ini.ReadString(ReportSection, "ErrorNames", "")));
    const int pause = ini.ReadInteger(ReportSection, "PauseMinutes", 10);
    // Zero, negative or more than a day's 1440 minutes leaves the default standing.
    if (pause > 0 && pause <= 24 * 60)
        s.pauseMinutes = pause;
    return s;
}

TReportPeriod ShiftPeriod(TWallTime day, int number, const TShift& shift) {
    TReportPeriod p;
    p.from = day + shift.start * 60;
    // An end at or before the start falls on the next day: 20:00-08:00 is 1200 to 480 and lasts 12
    // hours. Equal times make a full 24 hours.
    p.to = day + shift.end * 60 + (shift.end <= shift.start ? 86400 : 0);
    char title[96];
    std::snprintf(title, sizeof title, "%s, смена %d (%02d:%02d–%02d:%02d)", FormatWallDate(day).c_str(), number,
                  shift.start / 60, shift.start % 60, shift.end / 60, shift.end % 60);
    p.title = title;
    return p;
}

std::optional<TShiftAt> ShiftAt(TWallTime moment, const std::vector<TShift>& shifts) {
    // The doubled remainder keeps the time of day within 0..86399 for negative moments too.
    const TWallTime today = moment - ((moment % 86400) + 86400) % 86400;
    // Yesterday is tried as well, since a shift may run past midnight: at 03:00 the 20:00-08:00
    // shift is found under the day before. No shift exceeds 24 hours, so two days suffice. Where
    // shifts overlap, today's come first, then list order.
    for (const TWallTime day : {today, today - 86400}) {
        for (size_t i = 0; i < shifts.size(); ++i) {
            const TReportPeriod p = ShiftPeriod(day, static_cast<int>(i) + 1, shifts[i]);
            if (moment >= p.from && moment < p.to)
                return TShiftAt{day, static_cast<int>(i) + 1};
        }
    }
    return std::nullopt;
}
