// Exchange times through a named serial port to a stand or to standsim running apart, for the
// system's own serial layer (the Windows COM under wine, say). Prints figures; never fails on time.
//   bench_link_port (--port DEVICE | --com N) [ROUNDS]     --com N is COM N (ttyS(N-1) on Linux)
#include "bench/link/ExchangeFigures.h"
#include "link/StandExchange.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    std::string device;
    int com = -1;
    int rounds = 2000;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--port" && i + 1 < argc)
            device = argv[++i];
        else if (arg == "--com" && i + 1 < argc)
            com = std::atoi(argv[++i]);
        else
            rounds = std::max(10, std::atoi(argv[i]));
    }
    if (device.empty() && com < 1) {
        std::fprintf(stderr, "usage: bench_link_port (--port DEVICE | --com N) [ROUNDS]\n");
        return 2;
    }
    COM port;
    port.baudIndex = StationBaudIndex;
    port.parity = 0;
    port.stopBits = 0;
    (void)port.SetTimeout(StationTimeoutMs);
    port.portIndex = com - 1;
    if (!(device.empty() ? port.Open() : port.OpenDevice(device))) {
        std::fprintf(stderr, "cannot open %s (system error %d)\n", port.DevicePath().c_str(), port.LastError());
        return 1;
    }
    std::printf("COM %s <-> stand, %d exchanges each\n", port.DevicePath().c_str(), rounds);
    PrintUnpacedExchanges(port, rounds);
    return 0;
}
