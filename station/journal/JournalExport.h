#pragma once

#include "JournalGrid.h"

#include <string>
#include <string_view>

// The title the journal window gives its export, Windows-1251 ("Журнал стенда").
[[nodiscard]] std::string JournalSheetTitle();

struct TExportResult {
    bool ok = false;
    int error = 0;      // libxlsxwriter's code (see TExcel)
    std::string detail; // its English name, for logs and the command line
};

// The whole grid, headers and row numbers included, into a new workbook at path: grid cell
// (r, c) goes to cell (r + 1, c + 1); the header row and the number column on light grey, the
// rest on white; each cell thinly bordered, the table outlined thick, everything centred, the
// columns as wide as their longest text. The title (Windows-1251) names the worksheet.
[[nodiscard]] TExportResult ExportGridToExcel(const TJournalGrid& grid, std::string_view title,
                                              const std::string& path);

// The width in characters a spreadsheet gives a column that fits text (UTF-8) in its default
// font, padding included.
[[nodiscard]] double FittedColumnWidth(std::string_view utf8Text);
