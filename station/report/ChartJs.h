#pragma once

#include <string>
#include <vector>

// The chart library's file names: Debian's libjs-chart.js, copied beside the programs by the Windows
// installer with its licence.
inline constexpr const char* ChartJsFileName = "chart.min.js";
inline constexpr const char* ChartJsSystemPath = "/usr/share/javascript/chart.js/chart.min.js";

// Where the chart library is looked for, in order: beside the program (programFolder ends in a
// separator), then, but for Windows, where Debian's package keeps it.
[[nodiscard]] std::vector<std::string> ChartJsPaths(const std::string& programFolder);

// The library's bytes from the first of paths that can be read and holds something; false when none.
[[nodiscard]] bool ReadChartJs(const std::vector<std::string>& paths, std::string& library);
