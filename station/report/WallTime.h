#pragma once

#include "report/ReportData.h"

#include <optional>
#include <string>
#include <string_view>

[[nodiscard]] TWallTime WallTimeOf(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
// This machine's clock as a wall-clock reading of its own time zone.
[[nodiscard]] TWallTime WallNow();

// "DD.MM.YYYY HH:MM:SS", "DD.MM.YYYY HH:MM", "DD.MM.YYYY"
[[nodiscard]] std::string FormatWallTime(TWallTime t);
[[nodiscard]] std::string FormatWallMinute(TWallTime t);
[[nodiscard]] std::string FormatWallDate(TWallTime t);
// "YYYY-MM-DD", for file names
[[nodiscard]] std::string IsoDate(TWallTime t);
// "1 ч 05 мин", "12 мин", "1 мин 48 с", "40 с"
[[nodiscard]] std::string FormatDuration(int64_t seconds);

// A journal record's date (day, month, year) and time (hours, minutes, seconds) with whatever
// single separators the station's system used; nothing unless they name a real moment.
[[nodiscard]] std::optional<TWallTime> ParseJournalTime(std::string_view date, std::string_view time);

// "YYYY-MM-DD", or with a time "YYYY-MM-DD HH:MM[:SS]" (also with "T" between).
struct TTypedTime {
    TWallTime time = 0;
    bool hasClock = false;
};
[[nodiscard]] std::optional<TTypedTime> ParseTypedTime(std::string_view text);
