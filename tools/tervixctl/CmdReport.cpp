// report: the line's shift report as one self-contained HTML page, from the record store or from
// journal files.
#include "journal/JournalName.h"
#include "report/ChartJs.h"
#include "report/JournalReport.h"
#include "report/ReportChoice.h"
#include "report/ReportHtml.h"
#include "report/ReportSettings.h"
#include "report/StoreReport.h"
#include "report/WallTime.h"
#include "settings/Fastini.h"
#include "settings/File.h"
#include "settings/Func.h"
#include "store/PgConnection.h"
#include "store/StoreSettings.h"
#include "tervixctl/CommandLineText.h"
#include "tervixctl/Commands.h"
#include "tervixctl/ConsoleText.h"
#include "tervixctl/VisibleText.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

const std::string Usage =
    std::string(
        "usage: tervixctl report [--db CONNINFO | --journal [NAME=]FILE...] [--day YYYY-MM-DD | --from T --to T | "
        "--shift N [--day YYYY-MM-DD]]\n"
        "                        [--stand N] [--station NAME] [--current-limits LO-HI] [--out FILE.html]\n"
        "  T is YYYY-MM-DD or \"YYYY-MM-DD HH:MM\"; a --to without a time takes that whole day\n"
        "  a journal's station is NAME, else its file name without the extension (") +
    StationJournalName + ": its folder's name)\n";

// The options as typed, before their meaning is checked. An empty string stands for an option not
// given, so an empty value counts as none; the numbers use optional because 0 is a valid stand.
// Entry k of journals and entry k of journalsUtf8 come from the same word and must be added
// together.
struct ReportOptions {
    std::string db;
    std::vector<std::string> journals;
    std::vector<std::string> journalsUtf8; // the same words in UTF-8, for the stations they name
    bool journalGiven = false;
    std::string day;
    std::string from;
    std::string to;
    std::optional<int> shift;
    std::optional<int> stand;
    std::string station;
    std::string limits;
    std::string out;
};

int usage(const char* why, const std::string& what = {}) {
    PrintText(stderr, "tervixctl report: %s%s\n%s", why, what.c_str(), Usage.c_str());
    return ExitUsage;
}

// The whole text must be a number from lo to hi. "7x" and an empty text are refused, while "+7"
// passes because strtol takes a sign. A number too long for long comes back as its limit and so
// falls outside the ranges used here.
std::optional<int> wholeNumber(const std::string& text, int lo, int hi) {
    char* end = nullptr;
    const long n = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || n < lo || n > hi)
        return std::nullopt;
    return static_cast<int>(n);
}

// Fills o; an empty string when all is well, else what was wrong.
std::string parse(const std::vector<std::string>& args, ReportOptions& o) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        // Moves i onto the value, so after this call args[i] is the value and no longer the
        // option. The --station branch relies on that when it converts args[i], and the loop's own
        // step then goes on to the next option.
        auto take = [&](std::string& out) { out = args[++i]; };
        if (a == "--journal") {
            o.journalGiven = true;
            // Takes every word up to the next one that starts with "--", so "--journal a.log b.log
            // --day 2024-05-01" gives two files. A later --journal adds to the same list.
            while (i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0) {
                o.journals.push_back(args[++i]);
                // The line above has already moved i onto this word, so both lists get the same
                // argument.
                o.journalsUtf8.push_back(ArgumentAsUtf8(args, i));
            }
            if (o.journals.empty())
                return "--journal needs at least one file";
            continue;
        }
        if (a.rfind("--", 0) != 0)
            return "unexpected word '" + a + "'";
        if (!hasValue)
            return a + " needs a value";
        std::string value;
        take(value);
        if (a == "--db")
            o.db = value;
        else if (a == "--day")
            o.day = value;
        else if (a == "--from")
            o.from = value;
        else if (a == "--to")
            o.to = value;
        else if (a == "--station")
            o.station = ArgumentAsUtf8(args, i);
        else if (a == "--current-limits")
            o.limits = value;
        else if (a == "--out")
            o.out = value;
        else if (a == "--shift") {
            // 99 is just a bound for reading the number. Whether the line has such a shift is
            // found out later from the settings, and periodRefusal words that answer.
            o.shift = wholeNumber(value, 1, 99);
            if (!o.shift)
                return "--shift takes a shift number from 1, not '" + value + "'";
        } else if (a == "--stand") {
            o.stand = wholeNumber(value, 0, 255);
            if (!o.stand)
                return "--stand takes 0 to 255, not '" + value + "'";
        } else {
            return "unknown option " + a;
        }
    }
    return {};
}

// The station's own settings when its data folder holds them; nothing is created.
std::optional<TFastIniFile> stationIni() {
    // The file is opened as an existing one, so a missing file gives nothing and is not created.
    // The probe is closed before TFastIniFile is built on the same path, and in_place builds that
    // object straight inside the optional.
    const std::string path = GetAppDataDir("Tervix") + "Tervix.ini";
    TFile probe;
    if (!probe.Open(path, FileAccess::Read, FileFlags::Normal, FileCreation::OpenExisting, FileSharing::Read))
        return std::nullopt;
    probe.Close();
    return std::optional<TFastIniFile>(std::in_place, path, false);
}

// The words for a period the options do not give; empty when they give one.
std::string periodRefusal(const TReportChoice& choice, const TReportSettings& settings) {
    // The two refusals about sources give an empty string here, because CmdReport answers them
    // itself with other texts and, for BothSources, another exit code.
    switch (choice.refusal) {
    case TReportRefusal::FromToAlone:
        return "--from and --to go together, without --day or --shift";
    case TReportRefusal::BadTime:
        return "a time reads YYYY-MM-DD or \"YYYY-MM-DD HH:MM\", not '" + choice.text + "'";
    case TReportRefusal::ToBeforeFrom:
        return "--to must come after --from";
    case TReportRefusal::BadDay:
        return "--day takes a date YYYY-MM-DD, not '" + choice.text + "'";
    case TReportRefusal::NoSuchShift:
        return "there are " + std::to_string(settings.shifts.size()) + " shifts in [Report] Shifts";
    case TReportRefusal::None:
    case TReportRefusal::BothSources:
    case TReportRefusal::NoSource:
        break;
    }
    return {};
}

bool stdoutIsTerminal() {
#if defined(_WIN32)
    return _isatty(_fileno(stdout)) != 0;
#else
    return isatty(fileno(stdout)) != 0;
#endif
}

bool writeAll(std::FILE* out, const std::string& bytes) {
#if defined(_WIN32)
    // The page's bytes as they are: Windows' text mode would put a CR before every LF.
    if (_setmode(_fileno(out), _O_BINARY) == -1)
        return false;
#endif
    // The flush is part of the check: fwrite may only have filled the buffer, and a full disk or a
    // closed pipe would then show up no sooner than here.
    return std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size() && std::fflush(out) == 0;
}

} // namespace

// The steps run from cheap to costly: options, settings, choice of source and period, reading the
// records, then building and writing the page. Each refusal returns before the next step, so no
// output is written until the whole page has been built.
int CmdReport(const std::vector<std::string>& args) {
    ReportOptions o;
    if (const std::string why = parse(args, o); !why.empty())
        return usage(why.c_str());
    // Without a settings file the report works from DefaultShifts and the default values of
    // TReportSettings; the dereference below relies on DefaultShifts being a text that ParseShifts
    // accepts.
    const std::optional<TFastIniFile> ini = stationIni();
    TReportSettings settings;
    if (ini)
        settings = ReadReportSettings(*ini);
    else
        settings.shifts = *ParseShifts(DefaultShifts);
    TReportOptions asked;
    asked.db = o.db;
    asked.journalsGiven = o.journalGiven;
    // The stored connection is read only when --db is not given, so the command line wins over the
    // settings.
    if (ini && o.db.empty())
        asked.storeConnection = ReadStoreSettings(*ini).connection;
    asked.day = o.day;
    asked.from = o.from;
    asked.to = o.to;
    asked.shift = o.shift;
    asked.out = o.out;
    const TReportChoice choice = ChooseReport(asked, settings.shifts, WallNow());
    // The refusals in choice are not answered all at once. Two sources are refused here, a wrong
    // period after the current limits have been read, and a missing source last, so a mistake in
    // the period is reported even where no source is set.
    if (choice.refusal == TReportRefusal::BothSources) {
        PrintText(stderr, "tervixctl report: --db and --journal exclude each other\n");
        return ExitRefused;
    }

    TReportQuery query;
    query.stand = o.stand;
    query.station = o.station;
    query.pauseMinutes = settings.pauseMinutes;
    query.shifts = settings.shifts;
    query.currentLimits = settings.currentLimits;
    query.errorNames = settings.errorNames;
    // A value on the command line replaces the limits from the settings for this report. An empty
    // result means the text could not be read, and it must not go on as "no limits".
    if (!o.limits.empty()) {
        query.currentLimits = ParseCurrentLimits(o.limits);
        if (!query.currentLimits)
            return usage("--current-limits takes LO-HI in whole µA with LO below HI, not ", "'" + o.limits + "'");
    }
    if (const std::string why = periodRefusal(choice, settings); !why.empty())
        return usage(why.c_str());
    query.period = choice.period;
    // Tested before any source is opened, so a period that is far too long costs no reading.
    if (BucketsOf(query.period) > ReportBucketLimit) {
        // The days in the message are rounded up: 36 hours are 129600 seconds, and (129600 +
        // 86399) / 86400 gives 2.
        PrintText(stderr, "tervixctl report: a report covers at most %lld days, not %lld\n",
                  static_cast<long long>(ReportBucketLimit),
                  static_cast<long long>((query.period.to - query.period.from + 86399) / 86400));
        return ExitRefused;
    }

    if (choice.refusal == TReportRefusal::NoSource) {
        PrintText(stderr, "tervixctl report: no source: give --db CONNINFO, --journal FILE... or set "
                          "Connection in the [Database] section of Tervix.ini\n");
        return ExitUsage;
    }

    TReport report;
    if (choice.source == TReportSource::Journals) {
        std::vector<TNamedJournal> named;
        for (size_t k = 0; k < o.journals.size(); ++k) {
            // The file as the system names it, the station as the store and the page hold it.
            named.push_back(NamedJournal(o.journals[k]));
            // The word is taken apart twice: the path comes from the argument as the system gave
            // it, or the file might not open, and the station from its UTF-8 form. This line
            // replaces just the station.
            named.back().station = NamedJournal(o.journalsUtf8[k]).station;
        }
        // Without this check the records of two files would stand under one station. a/line.log
        // and b/line.log are such a pair, since both are named "line" unless NAME= is given.
        if (const std::string shared = SharedJournalName(named); !shared.empty()) {
            PrintText(stderr,
                      "tervixctl report: two journals would both be station '%s'; name each with "
                      "--journal NAME=FILE\n",
                      shared.c_str());
            return ExitUsage;
        }
        std::vector<TReportJournal> journals;
        for (const TNamedJournal& j : named)
            journals.push_back({j.station, j.path, {}});
        TJournalReportResult r = ReportFromJournals(query, journals);
        if (!r.ok) {
            PrintText(stderr, "tervixctl report: cannot read %s\n", r.failedPath.c_str());
            return ExitFileFailed;
        }
        report = std::move(r.report);
    } else {
        TPgConnection db;
        if (!db.Connect(choice.connection, StoreConnectionPolicy(choice.connectionGiven))) {
            PrintText(stderr, "tervixctl report: cannot connect: %s\n", VisibleText(db.Message()).c_str());
            return ExitStoreFailed;
        }
        if (!ReportFromStore(db, query, report)) {
            // The connection works but the tables are missing, which the user can mend, so this
            // case names the command to run. Both cases end with the same exit code.
            if (db.Problem() == TPgProblem::Schema)
                PrintText(stderr,
                          "tervixctl report: the database has no record tables yet: run tervixctl "
                          "db-init (%s)\n",
                          VisibleText(db.Message()).c_str());
            else
                PrintText(stderr, "tervixctl report: %s\n", VisibleText(db.Message()).c_str());
            return ExitStoreFailed;
        }
    }
    // Tested before the check for no stands, so a report given up for its size is not mistaken for
    // a period without records.
    if (report.tooLarge) {
        // The size of a bucket gives the word for the message: from 86400 seconds the page counts
        // in days, below that in hours.
        const bool days = report.bucketSeconds >= 86400;
        PrintText(stderr,
                  "tervixctl report: the page would hold %lld stands of %lld %s each, more than %lld numbers: "
                  "narrow the period, or name --stand or --station\n",
                  static_cast<long long>(report.standsFound), static_cast<long long>(BucketsOf(query.period)),
                  days ? "days" : "hours", static_cast<long long>(ReportCellLimit));
        return ExitRefused;
    }
    // An empty period makes no page, so a file already there under the output name is not replaced
    // by an empty report.
    if (report.stands.empty()) {
        PrintText(stderr, "tervixctl report: no record in %s\n", query.period.title.c_str());
        return ExitNotFound;
    }
    const std::vector<std::string> chartJs = ChartJsPaths(GetExeDir());
    const THtmlResult page = ReportHtml(report, chartJs);
    if (!page.ok) {
        // Lists each path that was tried, joined by commas, so the user sees where the library was
        // looked for.
        std::string looked;
        for (const std::string& path : chartJs)
            looked += (looked.empty() ? "" : ", ") + path;
        PrintText(stderr, "tervixctl report: cannot read the chart library (%s; package libjs-chart.js)\n",
                  looked.c_str());
        return ExitFileFailed;
    }
    // The page goes to stdout when no file was named and stdout is a pipe or a file. On a terminal
    // it goes to the file in choice instead, so the screen is not filled with HTML.
    if (!choice.fileGiven && !stdoutIsTerminal()) {
        if (!writeAll(stdout, page.html)) {
            PrintText(stderr, "tervixctl report: cannot write the page to the standard output\n");
            return ExitFileFailed;
        }
        return ExitOk;
    }
    const std::string& path = choice.file;
    if (!ReplaceFileContents(path, page.html)) {
        PrintText(stderr, "tervixctl report: cannot write %s\n", FileNameAsUtf8(path).c_str());
        return ExitFileFailed;
    }
    // The name of the written file goes to stderr, which keeps stdout for the page itself.
    PrintText(stderr, "%s\n", FileNameAsUtf8(path).c_str());
    return ExitOk;
}
