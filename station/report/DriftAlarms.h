#pragma once

#include "report/ReportData.h"

#include <string>
#include <string_view>
#include <vector>

// The station's drift alarms, one line each in Tervix.alarms beside its journal (Windows-1251, CR
// LF, each field followed by ';' as in the journal): date;time;serial;rule;value µA;cause;
inline constexpr const char* DriftAlarmsFileName = "Tervix.alarms";

// The alarms of the period among those bytes, in time order, texts as UTF-8; a line that does not
// read as one is left out.
[[nodiscard]] std::vector<TReportAlarm> ParseDriftAlarms(std::string_view bytes, const std::string& station,
                                                         const TReportPeriod& period);

// Oldest first; alarms of one second by station (bytes of the UTF-8 name, as the store's "C"
// collation orders them), each station's in the order its file has them.
void SortAlarms(std::vector<TReportAlarm>& alarms);
