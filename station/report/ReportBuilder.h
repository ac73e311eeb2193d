#pragma once

#include "report/ReportData.h"
#include "report/ShiftTime.h"

#include <string>
#include <vector>

// What a report needs of one journal record.
enum class TRecordKind { Programmed, Reprogrammed, ProgrammingError, Passed, Other };

struct TReportRecord {
    std::string station; // UTF-8
    int stand = 0;
    TWallTime time = 0;
    int current = 0;
    TRecordKind kind = TRecordKind::Other;
    std::string serial;
    std::string result; // UTF-8, kept for programming errors only
};

// The serial a station writes while the stand has given the board none yet (number 0, year 0):
// every fresh board's programming record carries it, so it names no board.
inline constexpr std::string_view NoSerial = "00-00000";

// The kind of a record from its action and result texts, both UTF-8.
[[nodiscard]] TRecordKind RecordKindOf(std::string_view action, std::string_view result);

// The whole report from records already read, in any order; those outside the query are left out.
[[nodiscard]] TReport BuildReport(const TReportQuery& query, std::vector<TReportRecord> records, std::string source);

// Shared by every source, so that they agree to the last digit.
void SortErrors(std::vector<TErrorCount>& errors);
void SortRepeated(std::vector<TRepeatedPass>& repeated);
// The figures of a stand and of the line that follow from its counts, whatever the source; its
// pauses are already counted in shift time.
void FinishStand(TStandReport& s, const TReportPeriod& period, const TShiftDay& shifts);
// The stand's record counts added to the line's; its boards the line counts apart, once each.
void AddToLine(TLineReport& line, const TStandReport& s);
void FinishLine(TLineReport& line, const TReportPeriod& period);
// Longest (in shift time) first; equal ones by station, stand and time.
void SortPauses(std::vector<TPause>& pauses);
[[nodiscard]] std::optional<double> Share(int64_t part, int64_t whole);
// The yield of boards whose first programming can be matched to their tests.
[[nodiscard]] std::optional<double> MatchedYield(int64_t passed, int64_t boards, int64_t unserialled);
[[nodiscard]] std::optional<double> PerHour(int64_t count, int64_t seconds);
