#pragma once

#include "journal/JournalLocale.h"
#include "link/SerialNumber.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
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

// The action and result words the station writes, in Windows-1251 as its journal holds them.
inline constexpr std::string_view JournalActionProgramming =
    "\xCF\xF0\xEE\xE3\xF0\xE0\xEC\xEC\xE8\xF0\xEE\xE2\xE0\xED\xE8\xE5";
inline constexpr std::string_view JournalActionReprogramming = "\xCF\xEE\xE2\xF2\xEE\xF0 \xEF\xF0\xEE\xE3\xF0\xE0\xEC.";
inline constexpr std::string_view JournalActionTesting = "\xD2\xE5\xF1\xF2\xE8\xF0\xEE\xE2\xE0\xED\xE8\xE5";
inline constexpr std::string_view JournalResultOk = "OK";
inline constexpr std::string_view JournalResultErrorPrefix = "\xCE\xF8\xE8\xE1\xEA\xE0 ";
// The same words in UTF-8, as the record store holds them.
inline constexpr const char* JournalActionProgrammingUtf8 = "Программирование";
inline constexpr const char* JournalActionReprogrammingUtf8 = "Повтор програм.";
inline constexpr const char* JournalActionTestingUtf8 = "Тестирование";
inline constexpr const char* JournalResultErrorPrefixUtf8 = "Ошибка ";

// A line whose record (after any NUL bytes) is longer than this is no record the station wrote,
// unless its seven fields lie whole within this many bytes: then what follows them is junk.
inline constexpr size_t JournalRecordLimit = 4096;

// The current the stand reports is 16 bits wide.
inline constexpr uint32_t JournalCurrentMaxUa = 65535;

// Where the record of one whole line lies. A line ends at its LF; a line without one is not
// finished and is no record yet. NUL bytes (a power loss's leftovers) are junk and the record the
// station appended after them is the text after the last NUL. A line with nothing but its end
// after them is no record.
struct TJournalLineShape {
    size_t textAt = 0; // the record's first byte within the line
    bool record = false;
    bool junk = false; // NUL bytes before the record, or a line too long: bytes that are no record
};
[[nodiscard]] TJournalLineShape JournalLineShapeOf(std::string_view line);

// One journal line read as a record: its fields by name, as the bytes of the file hold them
// (split as SplitJournalLine splits them), and what the store and the report make of them.
struct TJournalLineRecord {
    std::string_view date;
    std::string_view time;
    std::string_view serial;
    std::string_view action;
    std::string_view current;
    std::string_view result;
    std::string_view stand;

    // The local date and time it carries; nothing when the fields name no real moment.
    [[nodiscard]] std::optional<TJournalTime> When() const;
    // The digits of a whole field, nothing otherwise; a current wider than 16 bits is none.
    [[nodiscard]] std::optional<uint32_t> StandNumber() const;
    [[nodiscard]] std::optional<uint32_t> CurrentUa() const;
};

// The record of one line (with or without its end), or nothing when the line is none.
[[nodiscard]] std::optional<TJournalLineRecord> ReadJournalRecord(std::string_view line);

// The whole field's digits (at most nine), else nothing.
[[nodiscard]] std::optional<uint32_t> JournalNumber(std::string_view text);

// Runs of at most five digits with one separator between each, the whole text used, exactly as
// many runs as `out` holds. An empty `separators` takes any character that is no digit; else only
// those characters separate.
[[nodiscard]] bool ReadNumberRuns(std::string_view text, std::span<int> out, std::string_view separators = {});

// A day of the Gregorian calendar in the years a journal's dates can take (1900 to 9999).
[[nodiscard]] bool ValidJournalDate(int year, int month, int day);

// The date field (day, month, year) and time field (hours, minutes, seconds), each three runs of
// digits between single other characters, whatever separators the station's system used.
[[nodiscard]] std::optional<TJournalTime> ParseJournalRecordTime(std::string_view date, std::string_view time);
