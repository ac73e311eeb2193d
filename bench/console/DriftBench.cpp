// What the drift alarm costs the station's tick: the whole tick of a passed board (the exchange
// with the simulated stand, the journal line, the drift watch, the chart's repaint request), the
// watch's share of it, and the chart's repaint, which runs after the tick in the event loop.
// Prints figures; never fails on time.
#include "console/DriftChart.h"
#include "console/UMain.h"
#include "report/DriftWatch.h"
#include "report/WallTime.h"
#include "standsim/StandSim.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Taken by value, so sorting leaves the caller's samples in the order they were measured. An even
// count gives the upper of the two middle values: of 150 samples it returns element 75. The vector
// must not be empty.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double msSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The floor of 20 leaves at least 10 samples for either kind of tick, so median() gets no
    // empty vector. An argument that is not a number reads as 0 and is raised to 20.
    const int rounds = argc > 1 ? std::max(20, std::atoi(argv[1])) : 300;

    QTemporaryDir data;
    StandSim sim;
    if (!data.isValid() || !sim.CreatePty() || !sim.Start())
        return 1;
    // The link carries the name that the ini's ttyS%d pattern gives for ComPort=0, so the station
    // reaches the pseudo-terminal through its usual settings.
    std::filesystem::create_symlink(sim.SlavePath(), data.filePath(QStringLiteral("ttyS0")).toStdString());
    {
        QFile ini(data.filePath(QStringLiteral("Tervix.ini")));
        if (!ini.open(QIODevice::WriteOnly))
            return 1;
        ini.write(("[SETUP]\r\nComPort=0\r\nPortDevice=" + data.filePath(QStringLiteral("ttyS%d")).toStdString() +
                   "\r\n[Report]\r\nCurrentLimits=1400-1600\r\n")
                      .c_str());
    }
    // Set before the form is constructed, so the folder is already known when the form starts up.
    qputenv("TERVIX_DATA_DIR", data.path().toLocal8Bit());
    TMainOrvelForm station;
    // Ticks come from the direct calls below; a running timer could add one of its own.
    station.Timer1->stop();
    station.show();
    station.Timer1Timer(); // the stand identified

    std::vector<double> passedTicks;
    std::vector<double> idleTicks;
    std::vector<double> repaints;
    for (int i = 0; i < rounds; ++i) {
        TStandStatus s;
        s.state = 100;
        s.stage = 10;
        // Odd rounds report a passed board and even ones nothing, so both kinds of tick are
        // sampled under the same conditions.
        s.events = (i % 2) ? evTestPassed : 0;
        s.serialYear = 18;
        s.serialNumber = static_cast<uint16_t>(i + 1);
        // Stays within 1500 to 1512, inside the 1400-1600 limits of the ini: round 2 gives 14 % 13
        // = 1, hence 1501.
        s.currentUa = static_cast<uint16_t>(1500 + (i * 7) % 13);
        sim.QueueStatus(s);
        const auto tick = Clock::now();
        station.Timer1Timer();
        (s.events ? passedTicks : idleTicks).push_back(msSince(tick));
        // grab() renders the chart at once, so the repaint is timed without running the event
        // loop.
        const auto paint = Clock::now();
        (void)station.DriftChart->grab();
        repaints.push_back(msSince(paint));
    }

    TDriftWatch watch(std::make_pair(1400, 1600));
    const int adds = 1'000'000;
    const auto start = Clock::now();
    size_t alarms = 0;
    for (int i = 0; i < adds; ++i)
        alarms += watch.Add(i, "18-00001", 1500 + (i * 7) % 13).size();
    // Milliseconds to microseconds per call: 250 ms over a million adds is 0.25 µs.
    const double perAdd = msSince(start) * 1000.0 / adds;

    std::printf("the station's tick against the simulated stand, %d ticks (figures that mean something come from "
                "--preset release)\n",
                rounds);
    std::printf("  tick without a result:        median %.3f ms\n", median(idleTicks));
    std::printf("  tick with a passed board:     median %.3f ms (journal line, drift watch, chart update asked)\n",
                median(passedTicks));
    std::printf("  of it the drift watch:        %.3f µs a board (%d boards, %zu alarms)\n", perAdd, adds, alarms);
    std::printf("  the chart's repaint:          median %.3f ms, after the tick in the event loop\n", median(repaints));
    sim.Stop();
    return 0;
}
