#pragma once

#include "store/PgConnection.h"

#include <optional>
#include <string>
#include <vector>

// One record of a board as the line's database holds it (texts in UTF-8).
struct TTraceRow {
    std::string localTime; // "DD.MM.YYYY HH:MM:SS" as the station's clock showed it
    std::string station;
    std::string stand;
    std::string serial;
    std::string action;
    std::string current;
    std::string result;
};

// Every record of a serial number, from every station, oldest first.
[[nodiscard]] bool TraceSerial(TPgConnection& db, const std::string& serial, std::vector<TTraceRow>& rows);

// One stand's day: programming records with result OK (first and repeated), programming errors,
// boards that passed their test (distinct serial numbers), and the current of the passed tests.
struct TStandSummary {
    std::string stand;
    int64_t programmed = 0;
    int64_t programmingErrors = 0;
    int64_t tested = 0;
    std::string currentMedian; // µA; empty without passed tests
    std::string currentMin;
    std::string currentMax;
};

// day: "YYYY-MM-DD" of the stations' own calendars; stand: only that stand when given.
[[nodiscard]] bool SummarizeDay(TPgConnection& db, const std::string& day, std::optional<int> stand,
                                std::vector<TStandSummary>& rows);
