#pragma once

#include "report/ReportData.h"
#include "report/ReportSettings.h"

#include <optional>
#include <string>
#include <vector>

// What a shift report is asked for: tervixctl report's options, or none of them and the running
// shift for the station's button.
struct TReportOptions {
    std::string db;              // --db CONNINFO
    bool journalsGiven = false;  // --journal FILE..., or the station's own journal
    std::string storeConnection; // the station's [Database] Connection; empty: none set
    std::string day;             // --day YYYY-MM-DD
    std::string from;            // --from T
    std::string to;              // --to T
    std::optional<int> shift;    // --shift N
    // With no period asked for: the shift running now, else the day so far (the station's button);
    // without it the whole of today.
    bool runningShift = false;
    std::string out; // --out FILE.html
};

enum class TReportSource { Journals, Store };

// Why the options give no report; the caller chooses the words.
enum class TReportRefusal {
    None,
    BothSources,  // --db and --journal together
    NoSource,     // neither, and no [Database] connection either
    FromToAlone,  // --from without --to (or the reverse), or with --day or --shift
    BadTime,      // a --from or --to that is no time: text holds it
    ToBeforeFrom, // --to not after --from
    BadDay,       // a --day that is no date: text holds it
    NoSuchShift,  // a --shift past the shifts set
};

struct TReportChoice {
    TReportRefusal refusal = TReportRefusal::None;
    std::string text; // the refused option's value
    TReportSource source = TReportSource::Journals;
    std::string connection;       // with the store: its connection string
    bool connectionGiven = false; // named by --db rather than by the settings
    TReportPeriod period;
    std::string file;       // --out, else the period's own name, report-....html
    bool fileGiven = false; // --out given
};

// The source, period and file of the report the options ask for at the moment now. Refusals come
// in this order: two sources, the period, no source.
[[nodiscard]] TReportChoice ChooseReport(const TReportOptions& options, const std::vector<TShift>& shifts,
                                         TWallTime now);
