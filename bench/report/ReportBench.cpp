// Figures of the shift report: a ten-stand line's year of 1,000,000 records in the record store
// (its own private server) and as ten journal files; the report of one day and of the whole year
// from the store, and of the year from the journals, with the page's size.
#include "report/JournalReport.h"
#include "report/ReportHtml.h"
#include "report/ReportJson.h"
#include "report/StoreReport.h"
#include "report/WallTime.h"
#include "store/JournalImport.h"
#include "store/PgConnection.h"
#include "store/StoreSchema.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int Stands = 10;
constexpr int RecordsPerStand = 100000;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

int run(const std::string& command) {
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) {
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One stand's year: boards programmed (now and then after an error or twice) and tested, about
// every 5 minutes around the clock, with the current wandering a little.
std::string standJournal(int stand, TWallTime yearStart) {
    // "Программирование", "Повтор програм.", "Тестирование" in Windows-1251.
    const std::string programming = "\xCF\xF0\xEE\xE3\xF0\xE0\xEC\xEC\xE8\xF0\xEE\xE2\xE0\xED\xE8\xE5";
    const std::string again = "\xCF\xEE\xE2\xF2\xEE\xF0\x20\xEF\xF0\xEE\xE3\xF0\xE0\xEC\x2E";
    const std::string testing = "\xD2\xE5\xF1\xF2\xE8\xF0\xEE\xE2\xE0\xED\xE8\xE5";
    const std::string error = "\xCE\xF8\xE8\xE1\xEA\xE0 ";
    std::string text;
    text.reserve(static_cast<size_t>(RecordsPerStand) * 56);
    uint32_t seed = 12345u + static_cast<uint32_t>(stand);
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7fff;
    };
    const int64_t step = 365LL * 86400 / (RecordsPerStand / 2);
    TWallTime t = yearStart + stand * 7;
    int serial = stand * 100000;
    char line[128];
    auto put = [&](const std::string& action, int current, const std::string& result) {
        const std::string when = FormatWallTime(t);
        std::snprintf(line, sizeof line, "%s;%s;%02d-%05d;%s;%d;%s;%d;\r\n", when.substr(0, 10).c_str(),
                      when.substr(11).c_str(), 26, serial % 100000, action.c_str(), current, result.c_str(), stand);
        text += line;
    };
    for (int written = 0; written < RecordsPerStand;) {
        ++serial;
        const uint32_t roll = next() % 100;
        if (roll < 3) {
            put(programming, 0, error + std::to_string(1 + next() % 9));
            ++written;
            t += 20;
        }
        put(roll < 5 ? again : programming, 0, "OK");
        t += 40;
        const int current = 1500 + static_cast<int>(next() % 61) - 30 + static_cast<int>((t - yearStart) / 8640000);
        put(testing, current, "OK");
        written += 2;
        t += step - 60 + (roll == 99 ? 3600 : 0);
    }
    return text;
}

// The machine may be shared: beside the wall-clock time, this process's own processor time (the
// server's work for a store report is not in it).
double cpuSeconds() {
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

void figure(const char* what, double seconds, double cpu, size_t pageBytes, const char* target) {
    std::printf("  %-40s %7.2f s (this process's processor: %6.2f s)   page %5.2f MB   (target %s)\n", what, seconds,
                cpu, static_cast<double>(pageBytes) / 1e6, target);
}

// The server's own time for the statements logged since offset (with log_min_duration_statement
// at 0, every statement writes "duration: N ms"): on a loaded machine the wall clock alone says
// little about the queries.
double serverSeconds(const std::string& log, std::streamoff offset, int& statements) {
    std::ifstream in(log, std::ios::binary);
    in.seekg(offset);
    std::string line;
    double ms = 0;
    statements = 0;
    while (std::getline(in, line)) {
        // auto_explain's "duration: N ms  plan:" repeats an execution already counted.
        const size_t at = line.find("duration: ");
        if (at == std::string::npos || line.find(" ms  plan:", at) != std::string::npos)
            continue;
        ms += std::strtod(line.c_str() + at + 10, nullptr);
        ++statements;
    }
    return ms / 1000;
}

std::streamoff fileSize(const std::string& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? 0 : static_cast<std::streamoff>(size);
}

} // namespace

int main() {
    const std::string work =
        std::filesystem::temp_directory_path() / ("tervix-report-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(work);
    const std::string dir = "/tmp/tervix-pgr-" + std::to_string(::getpid());
    if (run(std::string(TERVIX_PGCLUSTER) + " start " + dir) != 0) {
        std::fprintf(stderr, "report_bench: cannot start a PostgreSQL cluster\n");
        return 1;
    }
    const std::string conninfo = "host=" + dir + " port=5432 user=postgres dbname=postgres";
    TPgConnection db;
    if (!db.Connect(conninfo) || !ApplyMigrations(db).ok) {
        std::fprintf(stderr, "report_bench: %s\n", db.Message().c_str());
        return 1;
    }
    const TWallTime yearStart = WallTimeOf(2025, 1, 1);
    std::vector<TReportJournal> journals;
    auto start = Clock::now();
    for (int s = 1; s <= Stands; ++s) {
        const std::string path = work + "/stand" + std::to_string(s) + ".log";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << standJournal(s, yearStart);
        journals.push_back({"stand" + std::to_string(s), path, {}});
    }
    std::printf("shift report, a ten-stand line's year: %d records (made in %.1f s)\n", Stands * RecordsPerStand,
                secondsSince(start));
    start = Clock::now();
    for (const TReportJournal& j : journals) {
        if (!ImportJournal(db, j.station, "bench", j.path).ok) {
            std::fprintf(stderr, "report_bench: import: %s\n", db.Message().c_str());
            return 1;
        }
    }
    db.Exec("ANALYZE records");
    std::printf("  loaded into the store in %.1f s\n", secondsSince(start));

    TReportQuery day;
    day.period = {WallTimeOf(2025, 6, 11), WallTimeOf(2025, 6, 12), "11.06.2025"};
    day.currentLimits = std::make_pair(1450, 1600);
    TReportQuery year = day;
    year.period = {yearStart, WallTimeOf(2026, 1, 1), "2025"};

    // TERVIX_BENCH_EXPLAIN=FILE: the plans of the report's statements, with their measured times
    // (auto_explain), are written to FILE.
    const char* explainTo = std::getenv("TERVIX_BENCH_EXPLAIN");
    const std::string serverLog = dir + "/server.log";
    if (!db.Exec("SET log_min_duration_statement = 0") ||
        (explainTo && !(db.Exec("LOAD 'auto_explain'") && db.Exec("SET auto_explain.log_min_duration = 0") &&
                        db.Exec("SET auto_explain.log_analyze = on") && db.Exec("SET auto_explain.log_buffers = on"))))
        std::fprintf(stderr, "report_bench: %s\n", db.Message().c_str());

    TReport yearFromStore;
    const auto fromStore = [&](const TReportQuery& q, const char* what, const char* target) {
        const std::streamoff logStart = fileSize(serverLog);
        const auto t0 = Clock::now();
        const double c0 = cpuSeconds();
        TReport report;
        if (!ReportFromStore(db, q, report)) {
            std::fprintf(stderr, "report_bench: %s\n", db.Message().c_str());
            return;
        }
        const THtmlResult page = ReportHtml(report);
        figure(what, secondsSince(t0), cpuSeconds() - c0, page.html.size(), target);
        int statements = 0;
        const double server = serverSeconds(serverLog, logStart, statements);
        std::printf("  %-40s %7.2f s in the server's %d statements\n", "", server, statements);
        std::ofstream(work + "/" + q.period.title + ".html", std::ios::binary) << page.html;
        yearFromStore = std::move(report);
    };
    fromStore(day, "one day from the store (10 stands)", "<= 1 s");
    // With one day shift the server also counts each gap in shift time; the year around the clock
    // comes last, for the comparison with the journals below.
    TReportQuery dayShift = year;
    dayShift.shifts = {{8 * 60, 20 * 60}};
    fromStore(dayShift, "the year from the store, one day shift", "<= 5 s, page <= 3 MB");
    {
        const auto t0 = Clock::now();
        const double c0 = cpuSeconds();
        const TJournalReportResult r = ReportFromJournals(dayShift, journals);
        const THtmlResult page = ReportHtml(r.report);
        figure("the year from the journals, one day shift", secondsSince(t0), cpuSeconds() - c0, page.html.size(),
               "<= 3 s");
        TReport journalsReport = r.report;
        journalsReport.source = yearFromStore.source;
        std::printf("  with one day shift, the store and the journals agree: %s (pauses: %lld)\n",
                    ReportJson(journalsReport) == ReportJson(yearFromStore) ? "yes" : "NO",
                    static_cast<long long>(r.report.pauseCount));
    }
    fromStore(year, "the year from the store", "<= 5 s, page <= 3 MB");
    {
        const auto t0 = Clock::now();
        const double c0 = cpuSeconds();
        const TJournalReportResult r = ReportFromJournals(year, journals);
        const THtmlResult page = ReportHtml(r.report);
        figure("the year from the ten journal files", secondsSince(t0), cpuSeconds() - c0, page.html.size(), "<= 3 s");
        // A faster query must not change a number: both sources give the same report.
        TReport journalsReport = r.report;
        journalsReport.source = yearFromStore.source;
        std::printf("  the year's numbers from the store and from the journals agree: %s\n",
                    ReportJson(journalsReport) == ReportJson(yearFromStore) ? "yes" : "NO");
        std::printf("  records in the year's report: %lld, chart points per stand: %zu\n",
                    static_cast<long long>(r.report.records),
                    r.report.stands.empty() ? size_t{0} : r.report.stands[0].chart.points.size());
    }
    db.Close();
    if (explainTo)
        std::filesystem::copy_file(serverLog, explainTo, std::filesystem::copy_options::overwrite_existing);
    run(std::string(TERVIX_PGCLUSTER) + " stop " + dir);
    std::filesystem::remove_all(work);
    return 0;
}
