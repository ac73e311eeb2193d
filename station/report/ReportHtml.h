#pragma once

#include "report/ReportData.h"

#include <string>
#include <vector>

struct THtmlResult {
    bool ok = false;
    std::string html;
};

// The report as one page in Russian that needs nothing beyond itself: the chart library read from
// the first of chartJsPaths that holds it (ChartJs.h) and embedded, the report's numbers embedded as JSON (element
// "report-data"), every chart's numbers also as a table, and a Content-Security-Policy that lets no request leave the
// page. Fails only when the chart library cannot be read.
[[nodiscard]] THtmlResult ReportHtml(const TReport& report, const std::vector<std::string>& chartJsPaths);
// With the chart library where ChartJsPaths looks for it beside this program.
[[nodiscard]] THtmlResult ReportHtml(const TReport& report);
