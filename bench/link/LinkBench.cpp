// Exchange times between COM and the simulated stand over a pseudo-terminal. Prints figures; never fails on time.
#include "bench/link/ExchangeFigures.h"
#include "link/StandExchange.h"
#include "link/StandMonitor.h"
#include "standsim/StandSim.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    // A count that is not a number reads as 0 and is raised to 10. The paced series below run a
    // tenth of the rounds, again at least 10.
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
    PrintUnpacedExchanges(port, rounds);

    // The pace is set only now, so the unpaced figures above are taken without it.
    sim.SetPace(115200);
    // Bytes times ten bits, in milliseconds: 690 bits take 5.990 ms, so a median of 6.29 ms prints
    // as +5.0%.
    const double wire = 69 * 10 * 1000.0 / 115200;
    const Figures paced = measure(std::max(10, rounds / 10), [&] { return WriteFlash(port, 0x8000, block); });
    print("cmdFlashWrite paced at 115200", paced);
    std::printf("  wire time %.3f ms; median over wire time %+.1f%%\n", wire, (paced.median / wire - 1) * 100);
    // By the same sum, 150 bits take 1.302 ms.
    const double statusWire = 15 * 10 * 1000.0 / 115200;
    const Figures pacedStatus = measure(std::max(10, rounds / 10), [&] { return QueryStatus(port, status); });
    print("cmdStatus paced at 115200", pacedStatus);
    std::printf("  wire time %.3f ms; median over wire time %+.1f%%\n", statusWire,
                (pacedStatus.median / statusWire - 1) * 100);

    // What the status poll's settle costs: the same request and answer without the quiet looked for
    // behind it, then the poll as the tick runs it.
    const auto request = BuildRequest(cmdStatus);
    const Figures answerAlone = measure(std::max(10, rounds / 10), [&] {
        std::array<uint8_t, StatusAnswerLength> bytes{};
        if (!port.Settle(port.ReadTimeoutMs(StatusAnswerLength)))
            return false;
        // Old input is dropped before the request goes out; clearing after the write could throw
        // away the start of the answer.
        port.ClearBuffers();
        (void)port.Write(request.bytes.data(), static_cast<uint32_t>(request.length));
        // A short read or a bad sum makes the round return false, so it does not pass for a good
        // exchange.
        return port.Read(bytes.data(), static_cast<uint32_t>(bytes.size())) && StandChecksumOk(bytes);
    });
    print("cmdStatus answer alone, paced", answerAlone);
    TStandMonitor monitor(port);
    bool identified = false;
    uint8_t standNumber = 0;
    uint8_t standVersion = 0;
    // The status and ident variables live outside the lambda, so one set serves all ticks. A tick
    // with any outcome but Polled returns false.
    const Figures tick = measure(std::max(10, rounds / 10), [&] {
        return monitor.Tick({status, identified, standNumber, standVersion}).outcome == MonitorOutcome::Polled;
    });
    print("status tick (TStandMonitor), paced", tick);
    // The settle's cost is a difference of two medians from separate series, so it can come out
    // negative, hence the printed sign. Dividing the tick by 10 gives percent of 1000 ms: 25 ms is
    // 2.5%.
    std::printf("  settle %u ms behind each status answer: the poll takes %+.3f ms over the answer alone "
                "(wire time %.3f ms); the tick is %.1f%% of its 1000 ms period\n",
                StatusSettleMs, pacedStatus.median - answerAlone.median, statusWire, tick.median / 10);
    return 0;
}
