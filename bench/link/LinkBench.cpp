// Exchange times between COM and the simulated stand over a pseudo-terminal. Prints figures; never fails on time.
#include "ExchangeFigures.h"
#include "StandExchange.h"
#include "StandSim.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    // At least 10 rounds, also for text that is no number.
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
    // Has to run before SetPace, which slows the exchanges that follow.
    PrintUnpacedExchanges(port, rounds);

    sim.SetPace(115200);
    // 36 bytes out and 33 back, 10 bits each: 5.990 ms.
    const double wire = 69 * 10 * 1000.0 / 115200;
    // A tenth of the rounds is enough here, as each takes about 6 ms or more: 200 of them need
    // some 1.2 s.
    const Figures paced = measure(std::max(10, rounds / 10), [&] { return WriteFlash(port, 0x8000, block); });
    print("cmdFlashWrite paced at 115200", paced);
    std::printf("  wire time %.3f ms; median over wire time %+.1f%%\n", wire, (paced.median / wire - 1) * 100);
    // 2 bytes out and 13 back: 1.302 ms.
    const double statusWire = 15 * 10 * 1000.0 / 115200;
    const Figures pacedStatus = measure(std::max(10, rounds / 10), [&] { return QueryStatus(port, status); });
    print("cmdStatus paced at 115200", pacedStatus);
    std::printf("  wire time %.3f ms; median over wire time %+.1f%%\n", statusWire,
                (pacedStatus.median / statusWire - 1) * 100);
    return 0;
}
