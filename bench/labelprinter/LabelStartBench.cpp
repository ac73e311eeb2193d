// How long one label takes, from starting EtiqorR to the label handed over: to the PDF file, and through
// a private cupsd to the DYMO LabelWriter queue (the program ends once CUPS has accepted the job).
// Prints median, minimum and maximum; never fails on time.
#include "tests/labelprinter/PrivateCups.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// An odd number, so with no failures the median is a true middle value: element 7 of 0 to 14.
constexpr int Runs = 15;

// When no run succeeds the three times stay 0, and only failures tells that nothing was measured.
struct TFigures {
    double median = 0;
    double minimum = 0;
    double maximum = 0;
    int failures = 0;
};

// Starts the program afresh for each run, one after another, so a figure covers the whole life of
// a process and not just its printing.
TFigures Measure(const QString& program, const QProcessEnvironment& environment, const QStringList& arguments) {
    std::vector<double> seconds;
    TFigures figures;
    for (int i = 0; i < Runs; ++i) {
        QProcess process;
        process.setProcessEnvironment(environment);
        QElapsedTimer clock;
        // Started before the process, so that loading the program counts as part of the label's
        // time.
        clock.start();
        process.start(program, arguments);
        // False after 30 s, and also when the program could not be started at all; both count as
        // failures.
        const bool finished = process.waitForFinished(30000);
        const double elapsed = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            ++figures.failures;
            // Does nothing to a process that has already ended. One that hangs is killed and
            // waited for, so it is gone before the QProcess is destroyed and the next run starts.
            process.kill();
            process.waitForFinished();
            continue;
        }
        seconds.push_back(elapsed);
    }
    // front(), back() and the median need at least one sample.
    if (seconds.empty()) {
        return figures;
    }
    std::sort(seconds.begin(), seconds.end());
    figures.median = seconds[seconds.size() / 2];
    figures.minimum = seconds.front();
    figures.maximum = seconds.back();
    return figures;
}

// The number of runs printed is that of the successful ones: two failures out of 15 show as 13
// runs, 2 failed.
void Report(const char* path, const TFigures& figures) {
    std::printf("%-28s median %.3f s  min %.3f s  max %.3f s  (%d runs, %d failed; target < 0.5 s)\n", path,
                figures.median, figures.minimum, figures.maximum, Runs - figures.failures, figures.failures);
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    const QString program = QStringLiteral(TERVIX_BIN_DIR "/EtiqorR");
    QTemporaryDir dir;
    if (!dir.isValid() || !QFile::exists(program)) {
        std::fprintf(stderr, "labelprinter_bench: no EtiqorR at %s\n", qPrintable(program));
        return 1;
    }
    const QStringList arguments{QStringLiteral("SN=18-00123")};

    // A copy handed to the child processes; the benchmark's own environment stays as it is.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("ETIQOR_OUTPUT"), dir.filePath(QStringLiteral("label.pdf")));
    Report("EtiqorR to PDF file", Measure(program, environment, arguments));

    TPrivateCups cups({{QStringLiteral("DYMO_LabelWriter_400"), QStringLiteral("DYMO LabelWriter 400"), true}});
    // Still exit status 0: the PDF figures are already printed, and a machine without a usable
    // cupsd is no failure of the benchmark.
    if (!cups.Problem().isEmpty()) {
        std::printf("EtiqorR to CUPS: not measured (%s)\n", qPrintable(cups.Problem()));
        return 0;
    }
    // The variable has to go, or the program would go on writing the PDF file instead of printing
    // to the queue.
    environment.remove(QStringLiteral("ETIQOR_OUTPUT"));
    environment.insert(QStringLiteral("CUPS_SERVER"), cups.Socket());
    Report("EtiqorR to CUPS queue", Measure(program, environment, arguments));
    // Outside the measured time. The jobs get time to finish before main returns and the private
    // cupsd goes away with cups.
    if (!cups.WaitUntilIdle(120)) {
        std::printf("(the queue did not empty within 120 s)\n");
    }
    return 0;
}
