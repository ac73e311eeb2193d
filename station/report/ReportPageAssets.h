#pragma once

// The page's own style sheet and the script that draws its charts from the embedded data.
extern const char* const ReportStyleSheet;
extern const char* const ReportChartScript;
// The chart library's licence, shown at the foot of the page.
extern const char* const ChartJsLicence;
