#pragma once

#include "JournalLocale.h"
#include "SerialNumber.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// The local date and time of one record, taken once.
struct TJournalTime {
    int year = 0; // full year, e.g. 2018
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

[[nodiscard]] TJournalTime JournalNow();

inline constexpr int JournalFieldCount = 7;

// The seven fields of a record in file order: date, time, serial, action, current, result,
// stand. Bytes in Windows-1251, as they go to the file and into columns 1 to 7 of the grid.
using TJournalFields = std::array<std::string, JournalFieldCount>;

[[nodiscard]] TJournalFields MakeJournalFields(const TJournalTime& when, const TJournalSeparators& separators,
                                               const TSerialNumber& serial, std::string_view action, uint16_t currentUa,
                                               std::string_view result, uint8_t standNumber);

// Every field followed by ";", then CR LF.
[[nodiscard]] std::string JournalLine(const TJournalFields& fields);

// The fields of one line as JournalLine wrote them, the line's end (CR, LF) already removed or
// not: each field ends at its ";"; text after the seventh ";" is ignored, and a field without
// its ";" is taken up to the end of the line, the fields after it empty.
[[nodiscard]] std::array<std::string_view, JournalFieldCount> SplitJournalLine(std::string_view line);
