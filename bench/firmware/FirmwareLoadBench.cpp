// A full 32,768-byte firmware load (and a comparison) into the simulated stand, paced at the
// station's 115200 baud and unpaced, against the wire time of the traffic. Prints figures; never
// fails on time.

#include "firmware/FirmwareCompare.h"
#include "firmware/FirmwareLoad.h"
#include "link/Com.h"
#include "link/StandExchange.h"
#include "link/StandMemory.h"
#include "link/StandProtocol.h"
#include "standsim/StandSim.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>

namespace {

constexpr uint32_t Length = FirmwareImageMax;
// The division drops a remainder, so the byte totals below hold only while the image length is a
// whole multiple of the block size.
constexpr uint32_t Blocks = Length / MemoryBlockSize;
constexpr uint32_t Baud = 115200;
constexpr double BitsPerByte = 10.0; // 8N1

// Bytes on the line in both directions.
constexpr uint64_t LoadBytes =
    18 * (4 + EpromWriteAnswerLength) + uint64_t{Blocks} * (MaxRequestLength + FlashWriteAnswerLength);
// One exchange with a 3-byte request comes on top of the per-block reads, whose requests take 4
// bytes.
constexpr uint64_t CompareBytes = (3 + MemoryReadAnswerLength) + uint64_t{Blocks} * (4 + MemoryReadAnswerLength);

// The time the bytes alone need at full line speed, with no gaps between them: 11,520 bytes are
// 115,200 bits and take exactly 1 s.
double wireSeconds(uint64_t bytes) {
    return static_cast<double>(bytes) * BitsPerByte / Baud;
}

// The callable's own return value is dropped, so the callers below carry their results out through
// captured references.
template <class F> double timed(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2;

    StandSim sim;
    if (!sim.CreatePty() || !sim.Start()) {
        std::fprintf(stderr, "cannot start the simulated stand\n");
        return 1;
    }
    // A pseudo-terminal does not slow its bytes to the baud rate set here; the line speed in the
    // paced runs comes from sim.SetPace below.
    COM port;
    port.baudIndex = StationBaudIndex;
    port.parity = 0;
    port.stopBits = 0;
    (void)port.SetTimeout(StationTimeoutMs);
    if (!port.OpenDevice(sim.SlavePath())) {
        std::fprintf(stderr, "cannot open %s\n", sim.SlavePath().c_str());
        return 1;
    }

    auto firmware = std::make_unique<TFirmware>();
    firmware->Fill();
    // The fixed seed gives the same image in every run of the program, as the generator's sequence
    // is set by the C++ standard. The cast keeps the low 8 bits of each number.
    std::mt19937 random(1);
    for (uint32_t i = 0; i < Length; ++i)
        firmware->FirmwareImage[i] = static_cast<uint8_t>(random());

    std::printf("firmware load of %u bytes (%u blocks): %llu bytes on the line, compare: %llu bytes\n", Length, Blocks,
                static_cast<unsigned long long>(LoadBytes), static_cast<unsigned long long>(CompareBytes));

    // The paced runs come first; a pace of 0 stands for no pacing.
    for (const uint32_t pace : {Baud, 0u}) {
        sim.SetPace(pace);
        // Unpaced runs are repeated five times as often: the default of 2 gives 2 paced runs and
        // 10 unpaced ones.
        const int count = pace == 0 ? runs * 5 : runs;
        for (int run = 0; run < count; ++run) {
            TFirmwareResult loaded;
            TFirmwareResult compared;
            // The load has to come before the comparison, which expects to find in the stand the
            // image just written.
            const double load = timed([&] { loaded = WriteFirmwareToStand(port, *firmware, Length); });
            const double compare = timed([&] { compared = CompareFirmwareWithStand(port, *firmware, Length); });
            // A failed load or a mismatch ends the benchmark, since the time of an exchange broken
            // off halfway would say nothing about a full one.
            if (loaded.outcome != FirmwareOutcome::Loaded || compared.outcome != FirmwareOutcome::Matched) {
                std::fprintf(stderr, "run %d failed (load %d, compare %d)\n", run, static_cast<int>(loaded.outcome),
                             static_cast<int>(compared.outcome));
                return 1;
            }
            if (pace != 0) {
                // The percentages show how far the measured time lies above the bare wire time:
                // 3.3 s against 3.0 s prints as +10.00%.
                const double loadWire = wireSeconds(LoadBytes);
                const double compareWire = wireSeconds(CompareBytes);
                std::printf("paced %u baud, run %d: load %.3f s (wire %.3f s, %+.2f%%), compare %.3f s (wire %.3f s, "
                            "%+.2f%%)\n",
                            pace, run + 1, load, loadWire, (load / loadWire - 1) * 100, compare, compareWire,
                            (compare / compareWire - 1) * 100);
                // Block exchanges look only at what is already waiting behind an answer (the port's
                // input count, read after every read anyway); the status poll's wait for quiet on
                // each block would cost this much more.
                std::printf("  settle paid per block: none (bytes already waiting refuse a block); %u ms per block "
                            "would add %.3f s to the load and %.3f s to the compare\n",
                            StatusSettleMs, Blocks * StatusSettleMs / 1000.0, Blocks * StatusSettleMs / 1000.0);
            } else {
                // Without pacing there is no wire time to compare with, so the total is spread
                // over the blocks instead: 0.1 s over 1,000 blocks would be 100 us each.
                std::printf("unpaced, run %d: load %.3f s (%.1f us per block), compare %.3f s (%.1f us per block)\n",
                            run + 1, load, load / Blocks * 1e6, compare, compare / Blocks * 1e6);
            }
        }
    }
    return 0;
}
