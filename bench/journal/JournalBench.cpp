// Figures of the journal: opening a journal of a million lines (beside wc -l on the same file),
// exporting 100,000 rows, writing one record. Each case runs in a child process so that its peak
// memory is its own. Processor time is printed beside the wall time: on a busy machine the wall
// time says more about the neighbours. "journal_bench open" runs the opening cases only;
// "journal_bench shot FILE.png" opens the journal in the window, scrolls into it, selects a row
// and saves what the window shows, to be compared with another build's picture.
#include "journal/JournalExport.h"
#include "journal/JournalGrid.h"
#include "journal/JournalWriter.h"
#include "journal_ui/ULogForm.h"

#include <QApplication>
#include <QScrollBar>
#include <QTableView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Counts the processor time of all threads of this process. A forked child starts again from zero,
// so the parent's work on the journal file is not in its figures.
double processSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Wall and processor time of one step.
class TStopwatch {
public:
    // Reads the clocks without stopping them, so a watch can be asked again later and then covers
    // the longer span.
    [[nodiscard]] std::string Figures() const {
        char text[64];
        std::snprintf(text, sizeof text, "%.3f s (processor %.3f s)", secondsSince(m_wall), processSeconds() - m_cpu);
        return text;
    }

private:
    // The initializers start the watch as it is constructed; assigning a fresh TStopwatch()
    // restarts it.
    Clock::time_point m_wall = Clock::now();
    double m_cpu = processSeconds();
};

double seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// Runs body in a child; prints its peak resident memory next to what body printed.
void inChild(const char* name, const std::function<void()>& body) {
    // Text still in the buffer would be copied into the child by fork() and printed twice.
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) {
        body();
        // _exit() skips the flushing of stdio as well as exit handlers and the destructors of
        // objects copied from the parent, so what body printed has to be flushed by hand.
        std::fflush(stdout);
        ::_exit(0);
    }
    int status = 0;
    // wait4() reports the usage of this one child together with the descendants it waited for, so
    // the wc started through the shell is counted too. Linux gives ru_maxrss in kilobytes, hence
    // the division by 1024.
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    std::printf("  %-44s peak %.1f MB, processor %.3f s\n", name, static_cast<double>(usage.ru_maxrss) / 1024.0,
                seconds(usage.ru_utime) + seconds(usage.ru_stime));
}

// Builds a line from its index alone, so a journal of a given length has the same content each
// time. Index 100 gives 17.05.2020;04:40:01;20-00100, then the fixed text, then 1100;OK;2; and the
// line end. Days stop at 28 to be valid in any month. The fields keep their widths, so a line is
// 54 bytes long and a million lines make 54.0 MB.
std::string recordLine(int i) {
    char line[96];
    std::snprintf(
        line, sizeof line,
        "%02d.%02d.20%02d;%02d:%02d:%02d;%02d-%05d;\xD2\xE5\xF1\xF2\xE8\xF0\xEE\xE2\xE0\xED\xE8\xE5;%d;OK;%d;\r\n",
        1 + i % 28, 1 + i % 12, 18 + i % 7, i % 24, i % 60, (i / 60) % 60, 18 + i % 7, i % 65536, 1000 + i % 600,
        1 + i % 9);
    return line;
}

void makeJournal(const std::string& path, int lines) {
    // Binary mode writes the CR LF of the record lines as it stands. The stream closes when the
    // function returns, so the file is complete before anyone measures or reads it.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (int i = 0; i < lines; ++i)
        out << recordLine(i);
}

} // namespace

int main(int argc, char** argv) {
    // A platform already chosen in the environment is kept, which lets the window cases run on a
    // real display; otherwise no display is needed.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    // The process number keeps runs going on at the same time apart.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("journal-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string big = (folder / "big.log").string();
    // Written once in the parent, before any child starts, so the opening cases share one file and
    // none of them pays for making it.
    makeJournal(big, 1000000);
    std::printf("journal of 1,000,000 lines: %.1f MB\n", static_cast<double>(std::filesystem::file_size(big)) / 1e6);

    if (argc > 2 && std::string(argv[1]) == "shot") {
        // This branch may hold a QApplication in the parent because it returns before the first
        // fork; the window case below makes its own inside the child.
        QApplication app(argc, argv);
        TLogForm form;
        form.resize(700, 400);
        form.show();
        form.OpenJournalFile(QString::fromStdString(big));
        QApplication::processEvents();
        // Goes to the end first and then back up, with events handled in between, so the picture
        // shows the window after real scrolling rather than a first paint.
        form.StringGrid1->verticalScrollBar()->setValue(form.StringGrid1->verticalScrollBar()->maximum());
        QApplication::processEvents();
        form.StringGrid1->verticalScrollBar()->setValue(654321);
        // Just past the scroll position, so that the selected row falls inside the picture.
        form.SetCurrentRow(654325);
        QApplication::processEvents();
        const bool saved = form.grab().save(QString::fromLocal8Bit(argv[2]));
        std::printf("window with rows from 654,322 saved to %s: %d\n", argv[2], saved);
        std::filesystem::remove_all(folder);
        return saved ? 0 : 1;
    }

    inChild("wc -l", [&] {
        const Clock::time_point start = Clock::now();
        // The quotes keep a temporary path with spaces in one piece. The time includes starting
        // the shell and wc.
        const int rc = std::system(("wc -l '" + big + "' >/dev/null").c_str());
        std::printf("  wc -l: %.3f s (exit %d)\n", secondsSince(start), rc);
    });
    inChild("reader (grid core) load, 3 runs", [&] {
        for (int run = 0; run < 3; ++run) {
            // A fresh grid for each run, made before the watch starts, so neither an earlier load
            // nor the construction enters the figure.
            TJournalGrid grid;
            const TStopwatch watch;
            const bool ok = grid.LoadJournalFile(big);
            std::printf("  reader load: %s, %d rows, ok %d\n", watch.Figures().c_str(), grid.RowCount() - 1, ok);
        }
    });
    inChild("window open + scroll + new row", [&] {
        QApplication app(argc, argv);
        TLogForm form;
        form.show();
        QApplication::processEvents();
        // The peak before any journal is opened, to be set against the child's final peak: the
        // difference is what the million lines cost.
        rusage before{};
        ::getrusage(RUSAGE_SELF, &before);
        std::printf("  (window shown, empty: peak %.1f MB)\n", static_cast<double>(before.ru_maxrss) / 1024.0);
        TStopwatch watch;
        // Two watches over the same start: this one is read right after the call returns, the
        // other runs on until the rows are painted.
        TStopwatch openCall;
        const bool ok = form.OpenJournalFile(QString::fromStdString(big));
        const std::string openFigures = openCall.Figures();
        QApplication::processEvents();
        std::printf("  window open of 1,000,000 lines, rows painted: %s, ok %d\n", watch.Figures().c_str(), ok);
        std::printf("    of which the open call (reader, model, selection): %s\n", openFigures.c_str());
        watch = TStopwatch();
        // The processEvents() after a move lets the rows be painted there; without it the two
        // jumps could merge into one repaint.
        form.StringGrid1->verticalScrollBar()->setValue(form.StringGrid1->verticalScrollBar()->maximum());
        QApplication::processEvents();
        form.StringGrid1->verticalScrollBar()->setValue(form.StringGrid1->verticalScrollBar()->maximum() / 2);
        QApplication::processEvents();
        std::printf("  scroll to the end and the middle: %s\n", watch.Figures().c_str());
        watch = TStopwatch();
        const int row = form.AddJournalRow();
        form.SetJournalRecord(row, {"1", "2", "3", "4", "5", "6", "7"});
        QApplication::processEvents();
        std::printf("  new row %d: %s\n", row, watch.Figures().c_str());
    });
    if (argc > 1 && std::string(argv[1]) == "open") {
        std::filesystem::remove_all(folder);
        return 0;
    }

    // Two sizes, the second five times the first, show whether time and memory grow in step with
    // the rows. The second round overwrites both the journal and the workbook of the first.
    for (const int rows : {20000, 100000}) {
        const std::string in = (folder / "export.log").string();
        makeJournal(in, rows);
        const std::string label = "export of " + std::to_string(rows) + " rows";
        inChild(label.c_str(), [&] {
            TJournalGrid grid;
            grid.LoadJournalFile(in);
            // Peak memory never goes down, so the value before the export is needed to tell the
            // export's share from that of the loaded grid.
            rusage loaded{};
            ::getrusage(RUSAGE_SELF, &loaded);
            std::printf("  (grid of %d rows loaded before the export: peak %.1f MB)\n", rows,
                        static_cast<double>(loaded.ru_maxrss) / 1024.0);
            const Clock::time_point start = Clock::now();
            const TExportResult result = ExportGridToExcel(grid, JournalSheetTitle(), (folder / "out.xlsx").string());
            std::printf("  export %d rows: %.3f s, ok %d, %.1f MB file\n", rows, secondsSince(start), result.ok,
                        static_cast<double>(std::filesystem::file_size(folder / "out.xlsx")) / 1e6);
        });
    }

    inChild("write one record (x200)", [&] {
        TJournalWriter writer((folder / "Tervix.log").string());
        std::vector<double> times;
        for (int i = 0; i < 200; ++i) {
            // The line is built before the clock starts, so only the write is timed.
            const std::string line = recordLine(i);
            const Clock::time_point start = Clock::now();
            writer.Write(line);
            times.push_back(secondsSince(start) * 1e3);
        }
        // Sorting serves both figures: of 200 samples the median is element 100 and the maximum is
        // the last.
        std::sort(times.begin(), times.end());
        std::printf("  write one record (open, write, flush to disk, close): median %.3f ms, max %.3f ms\n",
                    times[times.size() / 2], times.back());
    });
    std::filesystem::remove_all(folder);
    return 0;
}
