#include "report/WallTime.h"

#include "journal/JournalRecord.h"

#include <array>
#include <cstdio>
#include <ctime>

namespace {

// Days since 1970-01-01, negative before it. The year is taken to begin in March, which puts the
// leap day at its end and January and February in the year before: 1970-01-01 becomes year 1969,
// day 306, and gives 4 * 146097 + 135080 - 719468 = 0.
int64_t daysFromCivil(int y, int m, int d) {
    y -= m <= 2 ? 1 : 0;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

struct TCivil {
    int year, month, day, hour, minute, second;
};

TCivil civilOf(TWallTime t) {
    // Rounds down rather than toward zero, so secs stays within 0..86399 before 1970 too: t = -1
    // gives day -1 and 86399 seconds, 31.12.1969 23:59:59.
    int64_t days = t >= 0 ? t / 86400 : (t - 86399) / 86400;
    const int64_t secs = t - days * 86400;
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t doe = days - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months counted from March, 0..11: day 306 gives 10, January, which belongs to the next
    // calendar year.
    const int64_t mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const int y = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
    return {y, m, d, static_cast<int>(secs / 3600), static_cast<int>(secs / 60 % 60), static_cast<int>(secs % 60)};
}

} // namespace

TWallTime WallTimeOf(int year, int month, int day, int hour, int minute, int second) {
    return daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
}

TWallTime WallNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#if defined(_WIN32)
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    return WallTimeOf(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}

std::string FormatWallTime(TWallTime t) {
    const TCivil c = civilOf(t);
    char text[32];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d:%02d", c.day, c.month, c.year, c.hour, c.minute,
                  c.second);
    return text;
}

std::string FormatWallMinute(TWallTime t) {
    // The cut relies on a four-digit year: "05.03.2024 07:08:09" gives "05.03.2024 07:08".
    return FormatWallTime(t).substr(0, 16);
}

std::string FormatWallDate(TWallTime t) {
    return FormatWallTime(t).substr(0, 10);
}

std::string IsoDate(TWallTime t) {
    const TCivil c = civilOf(t);
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", c.year, c.month, c.day);
    return text;
}

std::string FormatDuration(int64_t seconds) {
    char text[48];
    if (seconds < 60)
        std::snprintf(text, sizeof text, "%lld с", static_cast<long long>(seconds));
    else if (seconds < 3600 && seconds % 60 != 0)
        std::snprintf(text, sizeof text, "%lld мин %02lld с", static_cast<long long>(seconds / 60),
                      static_cast<long long>(seconds % 60));
    else if (seconds < 3600)
        std::snprintf(text, sizeof text, "%lld мин", static_cast<long long>(seconds / 60));
    else
        std::snprintf(text, sizeof text, "%lld ч %02lld мин", static_cast<long long>(seconds / 3600),
                      static_cast<long long>(seconds / 60 % 60));
    return text;
}

std::optional<TWallTime> ParseJournalTime(std::string_view date, std::string_view time) {
    const auto t = ParseJournalRecordTime(date, time);
    if (!t)
        return std::nullopt;
    return WallTimeOf(t->year, t->month, t->day, t->hour, t->minute, t->second);
}

std::optional<TTypedTime> ParseTypedTime(std::string_view text) {
    std::array<int, 3> d{};
    const std::string_view datePart = text.substr(0, std::min<size_t>(text.size(), 10));
    if (datePart.size() != 10 || !ReadNumberRuns(datePart, d, "-:") || !ValidJournalDate(d[0], d[1], d[2]))
        return std::nullopt;
    TTypedTime out{WallTimeOf(d[0], d[1], d[2]), false};
    if (text.size() == 10)
        return out;
    if (text[10] != ' ' && text[10] != 'T')
        return std::nullopt;
    const std::string_view clock = text.substr(11);
    std::array<int, 3> hms{};
    std::array<int, 2> hm{};
    if (clock.size() == 8 && ReadNumberRuns(clock, hms, "-:")) {
    } else if (clock.size() == 5 && ReadNumberRuns(clock, hm, "-:")) {
        hms = {hm[0], hm[1], 0};
    } else {
        return std::nullopt;
    }
    if (hms[0] > 23 || hms[1] > 59 || hms[2] > 59)
        return std::nullopt;
    out.time += hms[0] * 3600 + hms[1] * 60 + hms[2];
    out.hasClock = true;
    return out;
}
