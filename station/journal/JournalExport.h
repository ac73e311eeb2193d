#pragma once

#include "journal/Excel.h"
#include "journal/JournalGrid.h"

#include <optional>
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
// columns as wide as their longest text. The title (Windows-1251) names the worksheet. As a
// spreadsheet turns typed text into values, a date becomes a date cell, a time a time cell, and
// the row number, the current and the stand number become numbers; a text that is no such value
// (a malformed line, a date that does not exist) stays text, as does every header.
[[nodiscard]] TExportResult ExportGridToExcel(const TJournalGrid& grid, std::string_view title,
                                              const std::string& path);

// The width in characters a spreadsheet gives a column that fits text (UTF-8) in its default
// font, padding included.
[[nodiscard]] double FittedColumnWidth(std::string_view utf8Text);
// The same for a header text, which shares its cell with the filter's button.
[[nodiscard]] double FittedHeaderWidth(std::string_view utf8Text);

// The values a journal text stands for, as the export writes them; nothing when the text is not
// one. A date is day, month and a four-digit year joined by one separator used twice (the
// record's own date order, whatever separator the station's locale gave it); a time is hours,
// minutes and seconds likewise; a number is an integer of up to 15 digits with an optional minus.
[[nodiscard]] std::optional<TCellDate> JournalDateValue(std::string_view text);
[[nodiscard]] std::optional<TCellTime> JournalTimeValue(std::string_view text);
[[nodiscard]] std::optional<double> JournalNumberValue(std::string_view text);
