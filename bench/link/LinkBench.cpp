// Exchange times between COM and the simulated stand over a pseudo-terminal. Prints figures; never fails on time.
#include "StandExchange.h"
#include "StandSim.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Figures {
    double median = 0;
    double p90 = 0;
    double best = 0;
};

template <class F> Figures measure(int rounds, F&& exchange) {
    std::vector<double> ms;
    ms.reserve(static_cast<std::size_t>(rounds));
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        if (!exchange()) {
            std::fprintf(stderr, "exchange %d failed\n", i);
            return {};
        }
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms[ms.size() * 9 / 10], ms.front()};
}

void print(const char* what, const Figures& f) {
    std::printf("%-34s median %.4f ms   p90 %.4f ms   best %.4f ms\n", what, f.median, f.p90, f.best);
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(10, std::atoi(argv[1])) : 2000;
    StandSim sim;
    if (!sim.CreatePty() || !sim.Start())
        return 1;
    COM port;
    port.baudIndex = StationBaudIndex;
    port.parity = 0;
    port.stopBits = 0;
    (void)port.SetTimeout(StationTimeoutMs);
    if (!port.OpenDevice(sim.SlavePath()))
        return 1;

    TStandStatus status;
    std::array<uint8_t, 32> block{};
    std::printf("COM <-> standsim over a pseudo-terminal, %d exchanges each\n", rounds);
    print("cmdStatus (2 + 13 bytes), no pacing", measure(rounds, [&] { return QueryStatus(port, status); }));
    print("cmdFlashRead (4 + 33), no pacing", measure(rounds, [&] { return ReadFlash(port, 0x8000, block); }));
    print("cmdFlashWrite (36 + 33), no pacing", measure(rounds, [&] { return WriteFlash(port, 0x8000, block); }));

    sim.SetPace(115200);
    const double wire = 69 * 10 * 1000.0 / 115200;
    const Figures paced = measure(std::max(10, rounds / 10), [&] { return WriteFlash(port, 0x8000, block); });
    print("cmdFlashWrite paced at 115200", paced);
    std::printf("  wire time %.3f ms; median over wire time %+.1f%%\n", wire, (paced.median / wire - 1) * 100);
    const double statusWire = 15 * 10 * 1000.0 / 115200;
    const Figures pacedStatus = measure(std::max(10, rounds / 10), [&] { return QueryStatus(port, status); });
    print("cmdStatus paced at 115200", pacedStatus);
    std::printf("  wire time %.3f ms; median over wire time %+.1f%%\n", statusWire,
                (pacedStatus.median / statusWire - 1) * 100);
    return 0;
}
