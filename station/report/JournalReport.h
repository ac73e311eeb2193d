#pragma once

#include "ReportData.h"

#include <string>
#include <string_view>
#include <vector>

// One journal to report on: the station it belongs to and its bytes (or its path).
struct TReportJournal {
    std::string station; // UTF-8
    std::string path;
    std::string bytes; // used instead of the path when the path is empty
};

// The station a journal file stands for: its file name without the folder and the extension.
[[nodiscard]] std::string StationOfJournalPath(const std::string& path);

struct TJournalReportResult {
    bool ok = false;
    std::string failedPath; // the file that could not be read
    TReport report;
};

// Reads every journal as the journal window does and builds the report of the query.
[[nodiscard]] TJournalReportResult ReportFromJournals(const TReportQuery& query,
                                                      const std::vector<TReportJournal>& journals);

// A journal's whole bytes, read at once so that the station's writer is kept waiting as briefly as
// possible; false when it cannot be read.
[[nodiscard]] bool ReadJournalBytes(const std::string& path, std::string& bytes);
