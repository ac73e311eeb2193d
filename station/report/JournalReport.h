#pragma once

#include "report/ReportData.h"

#include <string>
#include <string_view>
#include <vector>

// One journal to report on: the station it belongs to and its bytes (or its path).
struct TReportJournal {
    std::string station; // UTF-8
    std::string path;
    std::string bytes; // used instead of the path when the path is empty
};

// The station a journal file stands for: its file name without the folder and the extension; the
// station's own journal, which every station calls StationJournalName, takes its folder's name instead.
[[nodiscard]] std::string StationOfJournalPath(const std::string& path);

// A journal as a command line names it: NAME=FILE gives the station's name itself (NAME holds no
// folder separator, so that a path with '=' in a folder's name stays a path); a plain FILE is
// named by StationOfJournalPath.
struct TNamedJournal {
    std::string station;
    std::string path;
    bool named = false; // the name was given, not taken from the path
};
[[nodiscard]] TNamedJournal NamedJournal(const std::string& argument);

// The first station name that two journals would share although one of them was not named
// outright: their records would merge into one station silently. Empty when there is none.
[[nodiscard]] std::string SharedJournalName(const std::vector<TNamedJournal>& journals);

struct TJournalReportResult {
    bool ok = false;
    std::string failedPath; // the file that could not be read
    TReport report;
};

// Reads every journal as the journal window does and builds the report of the query.
[[nodiscard]] TJournalReportResult ReportFromJournals(const TReportQuery& query,
                                                      const std::vector<TReportJournal>& journals);

// A journal's whole bytes, read at once so that the station's writer is kept waiting as briefly as
// possible; false when it cannot be read, and when a link stands in its place (never followed).
[[nodiscard]] bool ReadJournalBytes(const std::string& path, std::string& bytes);
