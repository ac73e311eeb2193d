// How long a serial-number range write holds the window's thread: against the simulated stand
// answering, and falling silent at its first write or at its last byte, beside the station's
// time-out for one EPROM write answer. Prints figures; never fails on time.

#include "link/Com.h"
#include "link/StandMemory.h"
#include "link/StandProtocol.h"
#include "service/SerialRange.h"
#include "standsim/StandSim.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

template <class F> double timedMs(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;

    StandSim sim;
    if (!sim.CreatePty() || !sim.Start()) {
        std::fprintf(stderr, "cannot start the simulated stand\n");
        return 1;
    }
    COM port;
    port.baudIndex = StationBaudIndex;
    port.parity = 0;
    port.stopBits = 0;
    (void)port.SetTimeout(StationTimeoutMs);
    if (!port.OpenDevice(sim.SlavePath())) {
        std::fprintf(stderr, "cannot open %s\n", sim.SlavePath().c_str());
        return 1;
    }
    sim.SetPace(115200);

    // Every part changes: nine EPROM writes when the stand answers them all.
    const TSerialRange stored{100, {1, 18}, {100, 18}};
    const TSerialRange wanted{0, {5, 19}, {200, 19}};
    std::printf("serial range write of 9 bytes at 115200 baud; one write answer may take %u ms\n",
                port.ReadTimeoutMs(EpromWriteAnswerLength));
    struct Case {
        const char* name;
        uint32_t silentAfter; // answers before the stand falls silent; 9: it never does
    };
    const Case cases[] = {{"answering", 9}, {"silent from the first write", 0}, {"silent at the last byte", 8}};
    for (const Case& c : cases) {
        double worst = 0;
        TSerialRangeWrite report;
        for (int run = 0; run < runs; ++run) {
            // The range as stored, and a quiet line, before each run.
            sim.InjectFault(SimFault::None);
            sim.WithModel([&](StandModel& m) {
                const uint8_t bytes[] = {100, 0, 0, 0xFF, 1, 0, 18, 0xFF, 100, 0, 18};
                for (uint32_t i = 0; i < sizeof bytes; ++i)
                    m.Eprom()[EpromSerialCount + i] = bytes[i];
                return 0;
            });
            TSerialRange readBack;
            if (!ReadSerialRange(port, readBack)) {
                std::fprintf(stderr, "the range could not be read before run %d\n", run);
                return 1;
            }
            if (c.silentAfter < 9)
                sim.InjectFault(SimFault::Silent, 0, 0, c.silentAfter);
            const double ms = timedMs([&] { report = WriteSerialRange(port, stored, wanted); });
            worst = std::max(worst, ms);
        }
        std::printf("%-28s longest %7.1f ms, %u byte(s) confirmed, %u unconfirmed\n", c.name, worst,
                    report.bytesWritten, report.bytesFailed);
    }
    sim.InjectFault(SimFault::None);
    return 0;
}
