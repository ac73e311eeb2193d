// Figures of the record store on a private server of its own (durable settings): catching up a
// backlog of 100,000 journal lines, the poll tick with and without the sender at work, loading a
// journal of 1,000,000 lines beside psql's \copy of the same rows as CSV.
#include "console/UMain.h"
#include "settings/Func.h"
#include "standsim/StandSim.h"
#include "store/JournalImport.h"
#include "store/PgConnection.h"
#include "store/RecordSender.h"
#include "store/StoreSchema.h"

#include <QApplication>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// The steady clock never steps back or jumps when the system time is set, so such a change cannot
// bend a figure.
double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs the command through sh and waits for it to end. The result is the command's exit code, 127
// if sh itself could not be started, or -1 if a signal ended it.
int run(const std::string& command) {
    // Flushed first so that the figures printed so far come out ahead of whatever the child prints
    // to the same output.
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

std::string journalText(int lines) {
    std::string text;
    // A line is 54 bytes with its line end, so 60 a line holds the whole text without growing it
    // on the way.
    text.reserve(static_cast<size_t>(lines) * 60);
    char line[96];
    for (int i = 0; i < lines; ++i) {
        std::snprintf(
            line, sizeof line,
            "%02d.12.2018;%02d:%02d:%02d;18-%05d;\xD2\xE5\xF1\xF2\xE8\xF0\xEE\xE2\xE0\xED\xE8\xE5;%d;OK;%d;\r\n",
            1 + i / 86400 % 28, i / 3600 % 24, i / 60 % 60, i % 60, i % 65536, 1400 + i % 250, 1 + i % 5);
        text += line;
    }
    return text;
}

void writeFile(const std::string& path, const std::string& bytes) {
    // The stream is a temporary, closed at the end of this statement, so the bytes are handed to
    // the system before a reader is started on the file. Binary mode keeps the \r\n as written.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Drops and remakes the database, brings its schema up, and returns the conninfo for it. The name
// goes into the SQL unquoted, where the server folds it to lower case, but into the conninfo as it
// stands, so it must be a plain lower-case identifier.
std::string freshDatabase(const std::string& dir, const std::string& name) {
    TPgConnection admin;
    // A database cannot be dropped by a session connected to it, hence the detour by "postgres". A
    // host that begins with a slash is the folder of the server's Unix socket.
    admin.Connect("host=" + dir + " port=5432 user=postgres dbname=postgres");
    admin.Exec("DROP DATABASE IF EXISTS " + name);
    admin.Exec("CREATE DATABASE " + name);
    const std::string conninfo = "host=" + dir + " port=5432 user=postgres dbname=" + name;
    TPgConnection db;
    db.Connect(conninfo);
    (void)ApplyMigrations(db);
    return conninfo;
}

void backlogCatchUp(const std::string& dir, const std::string& work) {
    const std::string conninfo = freshDatabase(dir, "bench_backlog");
    constexpr int Lines = 100000;
    writeFile(work + "/Tervix.log", journalText(Lines));
    // Removed before the sender is made, so that no earlier progress can shorten the backlog.
    std::filesystem::remove(work + "/Tervix.sent");
    TSenderOptions o;
    o.connection = conninfo;
    o.station = "bench";
    o.journalPath = work + "/Tervix.log";
    o.progressPath = work + "/Tervix.sent";
    TRecordSender sender(o);
    const auto start = Clock::now();
    sender.Start();
    // Looking every 5 ms adds little to the result: at the target rate the backlog takes 5 s, a
    // thousand times as long.
    while (sender.Status().stored < Lines && secondsSince(start) < 300)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const double seconds = secondsSince(start);
    std::printf("  backlog of %d lines caught up in %.2f s: %.0f records/s (target >= 20000)\n", Lines, seconds,
                Lines / seconds);
}

// The tick's time on a simulated stand, with nothing to send and with a backlog being sent.
void tickTimes(const std::string& dir, const std::string& work) {
    StandSim sim;
    if (!sim.CreatePty() || !sim.Start()) {
        std::printf("  tick: no pseudo-terminal\n");
        return;
    }
    const std::string data = work + "/station";
    std::filesystem::remove_all(data);
    std::filesystem::create_directories(data);
    // With ComPort=0 the PortDevice pattern below names ttyS0 in this folder, and the link leads
    // from there to the simulated stand's terminal.
    std::filesystem::create_symlink(sim.SlavePath(), data + "/ttyS0");
    ::setenv("TERVIX_DATA_DIR", data.c_str(), 1);
    // Each call writes its own settings and journal before it makes the station, and the station
    // is gone when the call returns, so the second measurement takes nothing over from the first.
    auto measure = [&](const char* name, const std::string& database, int lines) {
        writeFile(data + "/Tervix.ini", "[SETUP]\r\nComPort=0\r\nPortDevice=" + data + "/ttyS%d\r\n" + database);
        writeFile(data + "/Tervix.log", journalText(lines));
        std::filesystem::remove(data + "/Tervix.sent");
        TMainOrvelForm station;
        // Ticks must come only from the loop below, where each one is timed.
        station.Timer1->stop();
        // Measured once the sender is under way, not while it first counts the backlog.
        const auto waitStart = Clock::now();
        // Without a database in the settings there is no sender, and the null pointer ends the
        // wait at once.
        while (station.RecordSender() && station.RecordSender()->Status().stored == 0 && secondsSince(waitStart) < 60)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // What was stored during the wait is taken off later: 1,000 before the ticks and 4,000
        // after them print as 3,000.
        const uint64_t storedBefore = station.RecordSender() ? station.RecordSender()->Status().stored : 0;
        constexpr int Ticks = 500;
        double worst = 0;
        const auto start = Clock::now();
        // The ticks follow one another without the timer's pauses. The mean is the loop's whole
        // time over 500, so 250 ms in all gives 0.5 ms.
        for (int i = 0; i < Ticks; ++i) {
            const auto tick = Clock::now();
            station.Timer1Timer();
            worst = std::max(worst, secondsSince(tick));
        }
        const double total = secondsSince(start);
        const uint64_t stored = (station.RecordSender() ? station.RecordSender()->Status().stored : 0) - storedBefore;
        std::printf("  tick %-32s mean %.3f ms, worst %.3f ms (%llu lines sent meanwhile)\n", name,
                    total * 1000 / Ticks, worst * 1000, static_cast<unsigned long long>(stored));
    };
    measure("without the sender", "", 0);
    const std::string conninfo = freshDatabase(dir, "bench_tick");
    // At 20,000 records a second this backlog lasts about 10 s, which leaves the sender work to do
    // while the ticks run.
    measure("with the sender catching up", "[Database]\r\nConnection=" + conninfo + "\r\n", 200000);
    sim.Stop();
}

void importMillion(const std::string& dir, const std::string& work) {
    const std::string conninfo = freshDatabase(dir, "bench_import");
    constexpr int Lines = 1000000;
    writeFile(work + "/million.log", journalText(Lines));
    TPgConnection db;
    db.Connect(conninfo);
    auto start = Clock::now();
    const TImportResult first = ImportJournal(db, "bench", "host", work + "/million.log");
    std::printf("  db-import of %d lines: %.2f s (%lld new; target <= 10 s)\n", Lines, secondsSince(start),
                static_cast<long long>(first.inserted));
    // The table now holds the file's rows, so this run shows the cost of reading a journal that is
    // already stored.
    start = Clock::now();
    const TImportResult again = ImportJournal(db, "bench", "host", work + "/million.log");
    std::printf("  db-import of the same file again: %.2f s (%lld new)\n", secondsSince(start),
                static_cast<long long>(again.inserted));
    // The floor: the same rows as CSV into an empty table with the same indexes, by psql \copy.
    const std::string csv = work + "/million.csv";
    // Writing the CSV is preparation and stays outside the timing. Inside double quotes sh leaves
    // the backslash of \copy alone, and the single quotes hold the conninfo, which has spaces,
    // together as one argument.
    run("psql -X -q '" + conninfo + "' -c \"\\copy records TO '" + csv + "' CSV\"");
    // INCLUDING ALL brings the indexes along, so the copy pays for their upkeep too.
    db.Exec("CREATE TABLE copied (LIKE records INCLUDING ALL)");
    start = Clock::now();
    // The time includes starting sh and psql and connecting.
    run("psql -X -q '" + conninfo + "' -c \"\\copy copied FROM '" + csv + "' CSV\"");
    std::printf("  psql \\copy of the same %d rows as CSV: %.2f s\n", Lines, secondsSince(start));
}

} // namespace

int main(int argc, char** argv) {
    // Qt wants its application object before any widget or timer exists, and tickTimes makes a
    // station with a timer.
    QApplication app(argc, argv);
    const std::string work =
        std::filesystem::temp_directory_path() / ("tervix-store-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(work);
    // The process id keeps runs side by side apart. The path is short because a Unix socket's path
    // may be only about 100 bytes long.
    const std::string dir = "/tmp/tervix-pgb-" + std::to_string(::getpid());
    if (run(std::string(TERVIX_PGCLUSTER) + " start " + dir + " durable") != 0) {
        std::fprintf(stderr, "store_bench: cannot start a PostgreSQL cluster\n");
        return 1;
    }
    std::printf("record store\n");
    backlogCatchUp(dir, work);
    tickTimes(dir, work);
    importMillion(dir, work);
    // The connections, sender and stations were locals of the three functions, so they are closed
    // by the time the server stops.
    run(std::string(TERVIX_PGCLUSTER) + " stop " + dir);
    std::filesystem::remove_all(work);
    return 0;
}
