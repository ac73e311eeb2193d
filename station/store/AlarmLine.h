#pragma once

#include "store/StoreRecord.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// One line of the station's Tervix.alarms (Windows-1251, each field followed by ';'):
// date;time;serial;rule;value µA;cause; — the one rule for which lines are alarms, for the report
// from the file, the sender and db-import alike. The texts are the line's own bytes.
struct TAlarmLine {
    TRecordTime time;
    std::string_view serial;
    std::string_view rule;
    int current = 0; // µA
    std::string_view cause;
};

// The line without its line end; nothing when it does not read as an alarm.
[[nodiscard]] std::optional<TAlarmLine> ReadAlarmLine(std::string_view line);

// What the alarms table's rows made of a file's whole lines hold.
struct TAlarmRows {
    std::string rows;      // COPY's text format, AlarmRowColumns
    uint64_t lines = 0;    // whole lines read
    uint64_t alarms = 0;   // of them, alarms (a row each)
    uint64_t setAside = 0; // of them, no alarm: not stored
    uint64_t end = 0;      // bytes of whole lines (a last line without its end is no alarm yet)
};

// Rows of the alarms table for every whole line of a Tervix.alarms file. An alarm is keyed on
// what it is (time, serial, rule, value) and, for identical lines, their count in the file: a file
// sent again, cut back, restored or imported gives each alarm once.
[[nodiscard]] TAlarmRows AlarmRows(std::string_view bytes, TLocalZone& zone);

// The columns AlarmRows fills, in its order. position: the alarm's place among the file's alarms,
// which orders alarms of one second as the file does.
inline constexpr const char* AlarmRowColumns =
    "recorded_at, local_time, serial, rule, current_ua, cause, occurrence, position";
