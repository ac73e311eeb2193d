#pragma once

#include "report/ReportData.h"

class TPgConnection;

// The report of the query from the line's record store. The server counts, groups and finds the
// pauses; only the currents of passed boards travel, in time order, since the control chart needs
// their sequence. False when a statement fails (the connection keeps the reason).
[[nodiscard]] bool ReportFromStore(TPgConnection& db, const TReportQuery& query, TReport& report);
