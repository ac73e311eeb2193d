#pragma once

#include "report/ReportData.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TFastIniFile;

// The [Report] section of Tervix.ini: Shifts=08:00-20:00,20:00-08:00, CurrentLimits=LO-HI (µA),
// PauseMinutes=10, ErrorNames=4:Нет ответа платы,7:Ошибка верификации.
struct TReportSettings {
    std::vector<TShift> shifts;
    std::optional<std::pair<int, int>> currentLimits;
    int pauseMinutes = 10;
    std::map<std::string, std::string> errorNames; // UTF-8
};

inline constexpr const char* ReportSection = "Report";
inline constexpr const char* DefaultShifts = "08:00-20:00,20:00-08:00";

// Values that do not read are left at their defaults.
[[nodiscard]] TReportSettings ReadReportSettings(const TFastIniFile& ini);

[[nodiscard]] std::optional<std::vector<TShift>> ParseShifts(std::string_view text);
// "CODE:NAME,CODE:NAME" (UTF-8); an entry without a whole code or a name is left out.
[[nodiscard]] std::map<std::string, std::string> ParseErrorNames(std::string_view text);
// "LO-HI", whole µA, LO below HI.
[[nodiscard]] std::optional<std::pair<int, int>> ParseCurrentLimits(std::string_view text);

// Shift number (1-based) starting on the given day.
[[nodiscard]] TReportPeriod ShiftPeriod(TWallTime day, int number, const TShift& shift);
// The shift running at that moment: the day it started and its number; nothing when no shift
// covers it.
struct TShiftAt {
    TWallTime day = 0;
    int number = 0;
};
[[nodiscard]] std::optional<TShiftAt> ShiftAt(TWallTime moment, const std::vector<TShift>& shifts);
