#pragma once

#include "ReportData.h"

#include <string>

// Where Debian's libjs-chart.js puts the library.
inline constexpr const char* DefaultChartJsPath = "/usr/share/javascript/chart.js/chart.min.js";

struct THtmlResult {
    bool ok = false;
    std::string html;
};

// The report as one page in Russian that needs nothing beyond itself: the chart library read from
// chartJsPath and embedded, the report's numbers embedded as JSON (element "report-data"), every
// chart's numbers also as a table, and a Content-Security-Policy that lets no request leave the
// page. Fails only when the chart library cannot be read.
[[nodiscard]] THtmlResult ReportHtml(const TReport& report, const std::string& chartJsPath = DefaultChartJsPath);
