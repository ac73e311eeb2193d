// db-init, db-import, trace, summary: the line's record store from a shell.
#include "journal/JournalName.h"
#include "link/SerialNumber.h"
#include "report/DriftAlarms.h"
#include "service/TypedNumber.h"
#include "settings/Fastini.h"
#include "settings/File.h"
#include "settings/Func.h"
#include "store/HostName.h"
#include "store/JournalImport.h"
#include "store/PgConnection.h"
#include "store/StoreQueries.h"
#include "store/StoreSchema.h"
#include "store/StoreSettings.h"
#include "tervixctl/CommandLineText.h"
#include "tervixctl/Commands.h"
#include "tervixctl/ConsoleText.h"
#include "tervixctl/VisibleText.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>

namespace {

// The result of parseOptions for all four commands. The two given flags keep a typed value apart
// from one filled in from the settings, which the strings no longer show afterwards: dbGiven
// selects the connection policy, stationGiven stops the settings' time zone from being used and
// lifts the own-file check in CmdDbImport.
struct StoreOptions {
    std::string db; // --db, else the station's [Database] Connection
    bool dbGiven = false;
    std::string station; // --station (the shell's UTF-8), else the station's [Database] Station, else the host name
    bool stationGiven = false;
    std::string timeZone; // --time-zone, else (for the station's own journal) its [Database] TimeZone
    // Kept as typed and not checked by parseOptions; CmdSummary replaces an empty day with today's
    // and passes the result through validDay.
    std::string day;
    // No value means that --stand was not typed, which 0 could not express because 0 is a valid
    // stand number.
    std::optional<int> stand;
    // Arguments that are no option, in typed order: the files of db-import or the serial number of
    // trace. The other two commands refuse them.
    std::vector<std::string> words;
};

// The station's own settings when its data folder holds them; nothing is created.
TStoreSettings stationSettings() {
    const std::string path = GetAppDataDir("Tervix") + "Tervix.ini";
    TFile probe;
    // OpenExisting makes the probe fail on a missing file instead of creating it. Default settings
    // are returned then, so a command can still run on what was typed alone.
    if (!probe.Open(path, FileAccess::Read, FileFlags::Normal, FileCreation::OpenExisting, FileSharing::Read))
        return TStoreSettings{};
    probe.Close();
    const TFastIniFile ini(path, false);
    return ReadStoreSettings(ini);
}

// Reads the arguments from left to right, then fills what is still empty from the station's
// settings. False means that the reason is already on stderr, and the callers add only their usage
// line. An option typed twice keeps its last value.
bool parseOptions(const char* command, const std::vector<std::string>& args, StoreOptions& o) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument whatever it looks like, even one with a leading dash, and moves
        // i onto it so that the loop does not read it again as an option.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                PrintText(stderr, "tervixctl %s: %s needs a value\n", command, a.c_str());
                return false;
            }
            out = args[++i];
            return true;
        };
        if (a == "--db") {
            if (!value(o.db))
                return false;
            o.dbGiven = true;
        } else if (a == "--station") {
            if (!value(o.station))
                return false;
            // value() has already moved i from the option to the name, so i is the index of the
            // name here. The UTF-8 text replaces what value() stored.
            o.station = ArgumentAsUtf8(args, i);
            if (o.station.empty()) {
                PrintText(stderr, "tervixctl %s: --station needs a name\n", command);
                return false;
            }
            o.stationGiven = true;
        } else if (a == "--time-zone") {
            if (!value(o.timeZone))
                return false;
        } else if (a == "--day") {
            if (!value(o.day))
                return false;
        } else if (a == "--stand") {
            std::string text;
            if (!value(text))
                return false;
            char* end = nullptr;
            const long n = std::strtol(text.c_str(), &end, 10);
            // strtol stops at the first character it cannot use, so end must have reached the
            // terminator: 12x is refused. A number too large for long comes back as the limit of
            // long and fails the range test.
            if (text.empty() || *end != '\0' || n < 0 || n > 255) {
                PrintText(stderr, "tervixctl %s: --stand takes 0 to 255, not '%s'\n", command, text.c_str());
                return false;
            }
            o.stand = static_cast<int>(n);
        } else if (a.size() > 1 && a[0] == '-') {
            PrintText(stderr, "tervixctl %s: unknown option %s\n", command, a.c_str());
            return false;
        } else {
            o.words.push_back(a);
        }
    }
    // The station's settings only when something is still to be named.
    if (o.db.empty() || o.station.empty() || o.timeZone.empty()) {
        const TStoreSettings settings = stationSettings();
        if (o.db.empty())
            o.db = settings.connection;
        if (o.station.empty())
            o.station = StoreStationName(settings);
        // The station's clock is in the station's zone, not in the zone of the PC that imports.
        if (o.timeZone.empty() && !o.stationGiven)
            o.timeZone = settings.timeZone;
    }
    return true;
}

// Connects, or says why not: ExitOk or the exit code to return.
int connect(const char* command, const StoreOptions& o, TPgConnection& db) {
    // Still empty after parseOptions means that neither the command line nor the settings named a
    // database, which is a usage error and not a failed connection.
    if (o.db.empty()) {
        PrintText(stderr,
                  "tervixctl %s: no database: give --db CONNINFO or set Connection in the [Database] section of "
                  "Tervix.ini\n",
                  command);
        return ExitUsage;
    }
    if (!db.Connect(o.db, StoreConnectionPolicy(o.dbGiven))) {
        PrintText(stderr, "tervixctl %s: cannot connect: %s\n", command, VisibleText(db.Message()).c_str());
        return ExitStoreFailed;
    }
    return ExitOk;
}

// Turns the problem held by the connection into a message and the exit code, so it has to be
// called with the connection on which the call failed. Missing tables get their own text because
// the user can cure that with db-init.
int storeFailed(const char* command, const TPgConnection& db) {
    if (db.Problem() == TPgProblem::Schema)
        PrintText(stderr, "tervixctl %s: the database has no record tables yet: run tervixctl db-init (%s)\n", command,
                  VisibleText(db.Message()).c_str());
    else
        PrintText(stderr, "tervixctl %s: %s\n", command, VisibleText(db.Message()).c_str());
    return ExitStoreFailed;
}

// "YYYY-MM-DD", a real date.
bool validDay(const std::string& day) {
    int y = 0;
    int m = 0;
    int d = 0;
    char tail = 0;
    // The trailing %c catches anything after the day: 2024-01-1x has ten characters but yields
    // four fields, and only exactly three pass. The length test refuses short forms such as
    // 2024-1-1.
    if (day.size() != 10 || std::sscanf(day.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3)
        return false;
    std::tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = m - 1;
    t.tm_mday = d;
    // mktime may move the time by an hour when daylight saving is in force, since tm_isdst is 0
    // here. Starting from noon, such a shift cannot change the date.
    t.tm_hour = 12;
    std::mktime(&t);
    // mktime carries an impossible day over into the next month. 2023-02-30 becomes 2 March, so
    // tm_mon is 2 where m - 1 is 1, and the date is refused.
    return t.tm_year == y - 1900 && t.tm_mon == m - 1 && t.tm_mday == d;
}

// The date by the local clock of the PC that runs the command, in the form validDay accepts.
std::string today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    ::localtime_s(&local, &now);
#else
    ::localtime_r(&now, &local);
#endif
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

} // namespace

// Tells the connection where its text came from, the command line or the settings file, and where
// the CA file lies in the data folder. connect() passes dbGiven as typed.
TConnectionPolicy StoreConnectionPolicy(bool typed) {
    TConnectionPolicy policy;
    policy.caFile = GetAppDataDir("Tervix") + LineCaFileName;
    policy.source = typed ? TConnectionSource::CommandLine : TConnectionSource::Settings;
    return policy;
}

int CmdDbInit(const std::vector<std::string>& args) {
    StoreOptions o;
    if (!parseOptions("db-init", args, o) || !o.words.empty()) {
        PrintText(stderr, "usage: tervixctl db-init [--db CONNINFO]\n");
        return ExitUsage;
    }
    TPgConnection db;
    if (const int code = connect("db-init", o, db); code != ExitOk)
        return code;
    const TMigrationResult result = ApplyMigrations(db);
    if (!result.ok)
        return storeFailed("db-init", db);
    // This test comes first because a newer schema is left as it is and should be reported as
    // newer, not merely as having nothing to do. It still counts as success.
    if (result.from > StoreSchemaVersion)
        PrintText(stdout, "schema at version %d, newer than this program's %d: nothing to do\n", result.from,
                  StoreSchemaVersion);
    else if (result.from == result.to)
        PrintText(stdout, "schema at version %d, nothing to do\n", result.to);
    else
        PrintText(stdout, "schema brought from version %d to %d\n", result.from, result.to);
    return ExitOk;
}

namespace {

// A station's alarms file goes into the alarms table; any other file is a journal.
bool isAlarmsFile(const std::string& path) {
    // Only the last path component is compared, after either kind of slash, and the match is
    // exact, case included. A path without a slash is compared whole.
    const size_t slash = path.find_last_of("/\\");
    return path.substr(slash == std::string::npos ? 0 : slash + 1) == DriftAlarmsFileName;
}

} // namespace

int CmdDbImport(const std::vector<std::string>& args) {
    StoreOptions o;
    if (!parseOptions("db-import", args, o) || o.words.empty()) {
        PrintText(stderr, "usage: tervixctl db-import FILE... [--station NAME [--time-zone ZONE]] [--db CONNINFO]\n");
        return ExitUsage;
    }
    // Without --station only the station's own journal goes in under the station's own name: a
    // journal copied from another PC would otherwise take this PC's name and its boards would
    // appear under two stations.
    if (!o.stationGiven) {
        const std::string own = StationJournalPath(GetAppDataDir("Tervix"));
        const std::string ownAlarms = GetAppDataDir("Tervix") + DriftAlarmsFileName;
        for (const std::string& file : o.words) {
            std::error_code error;
            // equivalent() compares the files themselves, so a relative path or a link to the
            // station's own file passes. With the error argument it returns false instead of
            // throwing, so a file that does not exist is refused here too.
            if (!std::filesystem::equivalent(file, own, error) &&
                !std::filesystem::equivalent(file, ownAlarms, error)) {
                const bool alarms = isAlarmsFile(file);
                PrintText(stderr,
                          "tervixctl db-import: %s is not this station's %s (%s): name the station it comes "
                          "from with --station NAME\n",
                          FileNameAsUtf8(file).c_str(), alarms ? "alarms file" : "journal",
                          FileNameAsUtf8(alarms ? ownAlarms : own).c_str());
                return ExitUsage;
            }
        }
    }
    TPgConnection db;
    if (const int code = connect("db-import", o, db); code != ExitOk)
        return code;
    for (const std::string& file : o.words) {
        const bool alarms = isAlarmsFile(file);
        // Both imports take the same arguments and return the same kind of result, so the
        // reporting below serves journals and alarms alike. HostName() is the PC that imports,
        // which may differ from the station named.
        const TImportResult result = alarms ? ImportAlarms(db, o.station, HostName(), file, o.timeZone)
                                            : ImportJournal(db, o.station, HostName(), file, o.timeZone);
        // A failure ends the command at this file. The files before it have already been imported
        // and reported, and those after it are not tried.
        if (result.fileFailed) {
            PrintText(stderr, "tervixctl db-import: cannot read %s\n", FileNameAsUtf8(file).c_str());
            return ExitFileFailed;
        }
        if (!result.ok)
            return storeFailed("db-import", db);
        // Every whole line is new, there already or set aside.
        const uint64_t there = result.records - static_cast<uint64_t>(result.inserted);
        const std::string name = FileNameAsUtf8(file);
        PrintText(stdout, "%s: %llu lines, %lld new, %llu there already, %llu set aside\n", name.c_str(),
                  static_cast<unsigned long long>(result.lines), static_cast<long long>(result.inserted),
                  static_cast<unsigned long long>(there), static_cast<unsigned long long>(result.setAside));
        // The counts above go to stdout and the remarks from here on to stderr. None of them
        // changes the exit code. Where a format depends on alarms, both texts must take the same
        // arguments in the same order.
        if (result.setAside > 0)
            PrintText(stderr,
                      alarms
                          ? "tervixctl db-import: %s: %llu lines are no alarm, not stored\n"
                          : "tervixctl db-import: %s: %llu lines are no record (too long or NUL bytes), not stored\n",
                      name.c_str(), static_cast<unsigned long long>(result.setAside));
        if (result.damaged > 0)
            PrintText(stderr,
                      "tervixctl db-import: %s: %llu records stored without the NUL bytes or junk on their lines\n",
                      name.c_str(), static_cast<unsigned long long>(result.damaged));
        if (result.undated > 0)
            PrintText(stderr, "tervixctl db-import: %s: %llu lines stored have no readable date and time\n",
                      name.c_str(), static_cast<unsigned long long>(result.undated));
        if (result.unfinished > 0)
            PrintText(stderr,
                      alarms ? "tervixctl db-import: %s: the last line (%llu bytes) has no line end: no alarm yet, "
                               "not stored\n"
                             : "tervixctl db-import: %s: the last line (%llu bytes) has no line end: no record yet, "
                               "not stored\n",
                      name.c_str(), static_cast<unsigned long long>(result.unfinished));
    }
    return ExitOk;
}

int CmdTrace(const std::vector<std::string>& args) {
    StoreOptions o;
    if (!parseOptions("trace", args, o) || o.words.size() != 1) {
        PrintText(stderr, "usage: tervixctl trace YY-NNNNN [--db CONNINFO]\n");
        return ExitUsage;
    }
    const std::string& typed = o.words[0];
    const size_t dash = typed.find('-');
    // Typed as 18-123 or 18-00123, stored as the station prints it. Each part is a number as a
    // whole and in its range, or nothing is searched: a cut or half-read number names another board.
    auto digits = [](std::string_view text) {
        return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
    };
    const std::string year = dash == std::string::npos ? typed : typed.substr(0, dash);
    const std::string number = dash == std::string::npos ? std::string() : typed.substr(dash + 1);
    // The result may be used only after the tests below have passed. Without a dash the number is
    // empty and digits() refuses it; 18-1-2 splits at the first dash and fails on the second part,
    // 1-2.
    const TTypedSerial read = ReadTypedSerial(year, number);
    if (!digits(year) || !digits(number) || !read.Fits()) {
        PrintText(stderr,
                  "tervixctl trace: a serial number reads YY-NNNNN, year 0 to 255 and number 0 to 65535, not "
                  "'%s'\n",
                  typed.c_str());
        return ExitRefused;
    }
    const TSerialNumber serial = read.Serial();
    TPgConnection db;
    if (const int code = connect("trace", o, db); code != ExitOk)
        return code;
    std::vector<TTraceRow> rows;
    // The search uses the serial number written out again from its parsed value, so 18-123 and
    // 18-00123 ask for the same text.
    if (!TraceSerial(db, SerialToText(serial), rows))
        return storeFailed("trace", db);
    for (const TTraceRow& r : rows) {
        // The store holds what a station or a role wrote, escape sequences included: none of it
        // may steer the terminal.
        PrintText(stdout, "%s  %s  stand %s  %s  %s  %s  %s\n", VisibleText(r.localTime).c_str(),
                  VisibleText(r.station).c_str(), r.stand.c_str(), VisibleText(r.serial).c_str(),
                  VisibleText(r.action).c_str(), r.current.c_str(), VisibleText(r.result).c_str());
    }
    // An empty result is not a store failure: the query worked and found nothing, and ExitNotFound
    // lets a script tell that from ExitStoreFailed.
    if (rows.empty()) {
        PrintText(stderr, "tervixctl trace: no record of %s\n", SerialToText(serial).c_str());
        return ExitNotFound;
    }
    return ExitOk;
}

int CmdSummary(const std::vector<std::string>& args) {
    StoreOptions o;
    if (!parseOptions("summary", args, o) || !o.words.empty()) {
        PrintText(stderr, "usage: tervixctl summary [--day YYYY-MM-DD] [--stand N] [--db CONNINFO]\n");
        return ExitUsage;
    }
    if (o.day.empty())
        o.day = today();
    // Checked before connecting, so a mistyped date costs no connection and SummarizeDay gets a
    // day that exists in the calendar.
    if (!validDay(o.day)) {
        PrintText(stderr, "tervixctl summary: --day takes a date YYYY-MM-DD, not '%s'\n", o.day.c_str());
        return ExitUsage;
    }
    TPgConnection db;
    if (const int code = connect("summary", o, db); code != ExitOk)
        return code;
    std::vector<TStandSummary> rows;
    if (!SummarizeDay(db, o.day, o.stand, rows))
        return storeFailed("summary", db);
    // The column widths here must match those of the row format below. The heading is printed even
    // when no row follows, and a day without rows still ends in ExitOk.
    PrintText(stdout, "%s\n%-6s %10s %8s %7s %11s %8s %8s\n", o.day.c_str(), "stand", "programmed", "errors", "tested",
              "median uA", "min uA", "max uA");
    for (const TStandSummary& r : rows) {
        // Stand and currents arrive as text and may be empty. A question mark or a dash fills the
        // column then, so that a missing value cannot be taken for zero.
        PrintText(stdout, "%-6s %10lld %8lld %7lld %11s %8s %8s\n", r.stand.empty() ? "?" : r.stand.c_str(),
                  static_cast<long long>(r.programmed), static_cast<long long>(r.programmingErrors),
                  static_cast<long long>(r.tested), r.currentMedian.empty() ? "-" : r.currentMedian.c_str(),
                  r.currentMin.empty() ? "-" : r.currentMin.c_str(), r.currentMax.empty() ? "-" : r.currentMax.c_str());
    }
    return ExitOk;
}
