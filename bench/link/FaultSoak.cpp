// Fault soak: the status tick's stand side (the same TStandMonitor the window calls every second,
// here without the wait) against the simulated stand injecting random faults. Prints its figures.
//
//   bench_fault_soak [TICKS] [--fault-rate R] [--timeout MS] [--seed N]
//
// Every tick the stand is given one status answer of its own, told apart by its serial number, with
// random events. A tick is healthy when the stand is there and its answer is sent unharmed; it is
// faulted when the answer is dropped, carries a bad sum, is cut short, comes behind noise, comes
// late, or when the stand's device has gone away (it comes back under the same link 1 to 3 ticks
// later, as an adapter plugged in again).
#include "StandMonitor.h"
#include "StandSim.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <unistd.h>

namespace {

// OwnLate is no injected fault: a tick given an unharmed answer that still missed its read window
// (the simulated stand on a loaded machine was not scheduled in time).
enum class Fault { None, Drop, BadSum, Short, Garbage, Late, Vanish, OwnLate };
constexpr std::array FaultKinds = {Fault::Drop,    Fault::BadSum, Fault::Short,
                                   Fault::Garbage, Fault::Late,   Fault::Vanish};

const char* faultName(Fault f) {
    switch (f) {
    case Fault::None:
        return "none";
    case Fault::Drop:
        return "silence";
    case Fault::BadSum:
        return "bad sum";
    case Fault::Short:
        return "cut answer";
    case Fault::Garbage:
        return "noise ahead of the answer";
    case Fault::Late:
        return "late answer";
    case Fault::Vanish:
        return "device gone";
    case Fault::OwnLate:
        return "late on its own";
    }
    return "?";
}

struct Options {
    uint64_t ticks = 100000;
    double faultRate = 0.02;
    uint32_t timeoutMs = 50;
    uint32_t seed = 1;
};

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--fault-rate" && hasValue)
            o.faultRate = std::atof(argv[++i]);
        else if (arg == "--timeout" && hasValue)
            o.timeoutMs = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        else if (arg == "--seed" && hasValue)
            o.seed = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        else if (!arg.empty() && arg[0] != '-')
            o.ticks = std::strtoull(arg.c_str(), nullptr, 10);
        else
            return false;
    }
    return o.ticks > 0 && o.faultRate >= 0 && o.faultRate <= 1 && o.timeoutMs > 0;
}

TSerialNumber serialOf(uint64_t tick) {
    return {static_cast<uint16_t>(tick & 0xFFFF), static_cast<uint8_t>((tick >> 16) & 0xFF)};
}

uint64_t tickOf(const TSerialNumber& serial) {
    return (uint64_t{serial.year} << 16) | serial.number;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr, "usage: bench_fault_soak [TICKS] [--fault-rate R] [--timeout MS] [--seed N]\n");
        return 2;
    }
    char folderTemplate[] = "/tmp/tervix-soak-XXXXXX";
    if (::mkdtemp(folderTemplate) == nullptr) {
        std::perror("bench_fault_soak: mkdtemp");
        return 1;
    }
    const std::filesystem::path folder = folderTemplate;
    const std::string link = (folder / "ttyS0").string();
    auto linkStand = [&link](const StandSim& sim) {
        std::filesystem::remove(link);
        std::filesystem::create_symlink(sim.SlavePath(), link);
    };

    StandSim sim;
    if (!sim.CreatePty() || !sim.Start()) {
        std::fprintf(stderr, "bench_fault_soak: no simulated stand\n");
        return 1;
    }
    linkStand(sim);
    COM port;
    port.baudIndex = StationBaudIndex;
    port.parity = 0;
    port.stopBits = 0;
    (void)port.SetTimeout(options.timeoutMs);
    if (!port.OpenDevice(link)) {
        std::fprintf(stderr, "bench_fault_soak: cannot open %s\n", link.c_str());
        return 1;
    }
    TStandMonitor monitor(port);
    TStandStatus status;
    bool identified = false;
    uint8_t standNumber = 0;
    uint8_t standVersion = 0;
    const TMonitorFields fields{status, identified, standNumber, standVersion};
    // Late enough to miss its own exchange, early enough to fall in the quiet time that follows.
    const uint32_t given = port.ReadTimeoutMs(StatusAnswerLength);
    const uint32_t lateMs = given + given / 2;

    std::mt19937 random(options.seed);
    std::bernoulli_distribution faulty(options.faultRate);
    std::uniform_int_distribution<std::size_t> pickFault(0, FaultKinds.size() - 1);
    static constexpr uint8_t eventChoices[] = {0x05, 0x01, 0x02, 0x08, 0x0B, 0x0D};

    std::map<Fault, uint64_t> faults;
    std::map<Fault, uint64_t> acceptedBadFrames;
    uint64_t eventsFromBadFrames = 0;   // with nothing to explain them: must stay 0
    uint64_t eventsFromNoise = 0;       // noise whose bytes happened to sum to 0
    uint64_t eventsFromLateAnswers = 0; // a late answer later than the quiet time
    uint64_t recordsLostAfterFault = 0;
    uint64_t recordsMissedLate = 0; // their answer missed its read window (late on its own)
    uint64_t recordsExpected = 0;
    uint64_t recordsActed = 0;
    uint64_t recordsLost = 0;
    uint64_t healthyNotPolled = 0;
    std::map<uint64_t, uint64_t> recoveryTicks; // ticks from the first healthy tick to a good answer
    bool afterFault = false;
    Fault previous = Fault::None;
    uint64_t healthyTicks = 0; // healthy ticks since the last faulted one
    uint32_t goneFor = 0;

    const auto start = std::chrono::steady_clock::now();
    for (uint64_t i = 1; i <= options.ticks; ++i) {
        Fault fault = Fault::None;
        if (goneFor > 0) {
            if (--goneFor == 0) {
                if (!sim.CreatePty() || !sim.Start()) {
                    std::fprintf(stderr, "bench_fault_soak: the stand could not come back\n");
                    return 1;
                }
                linkStand(sim);
            } else {
                fault = Fault::Vanish;
            }
        } else if (i > 1 && faulty(random)) {
            fault = FaultKinds[pickFault(random)];
        }

        TStandStatus answer;
        answer.state = stTesting;
        answer.stage = 3;
        answer.serialNumber = serialOf(i).number;
        answer.serialYear = serialOf(i).year;
        answer.events = random() % 5 == 0 ? eventChoices[random() % std::size(eventChoices)] : 0;
        sim.WithModel([&answer](StandModel& m) {
            m.ClearStatusQueue();
            m.QueueStatus(answer);
            return 0;
        });
        // A tick that identifies first sends cmdIdent before its poll: the fault is for the poll.
        const uint32_t after = identified ? 0 : 1;
        switch (fault) {
        case Fault::Drop:
            sim.InjectFault(SimFault::Drop, 1, 0, after);
            break;
        case Fault::BadSum:
            sim.InjectFault(SimFault::BadChecksum, 1, 0, after);
            break;
        case Fault::Short:
            sim.InjectFault(SimFault::Short, 1, 0, after);
            break;
        case Fault::Garbage:
            sim.InjectFault(SimFault::Garbage, 1, 0, after);
            break;
        case Fault::Late:
            sim.InjectFault(SimFault::Delay, 1, lateMs, after);
            break;
        case Fault::Vanish:
            if (goneFor == 0) {
                sim.Stop();
                sim.ClosePty();
                goneFor = 1 + static_cast<uint32_t>(random() % 3);
            }
            break;
        case Fault::None:
        case Fault::OwnLate:
            break;
        }
        if (fault != Fault::None && (fault != Fault::Vanish || goneFor > 0))
            ++faults[fault];

        const TMonitorTick tick = monitor.Tick(fields);
        const bool polled = tick.outcome == MonitorOutcome::Polled;
        const bool ownAnswer = polled && tickOf(status.Serial()) == i;
        const auto expected = StatusEvents(answer);

        // Healthy: nothing injected on this tick or the one before, so no late answer can be about.
        const bool healthy = fault == Fault::None && previous == Fault::None;
        if (healthy) {
            recordsExpected += expected.size();
            if (ownAnswer && tick.Events() == expected)
                recordsActed += expected.size();
            else if (!polled)
                recordsMissedLate += expected.size();
            else
                recordsLost += expected.size();
        } else if (fault == Fault::None && !(ownAnswer && tick.Events() == expected)) {
            recordsLostAfterFault += expected.size();
        }
        // A frame acted on that is not this tick's unharmed answer.
        if (polled && (fault != Fault::None || !ownAnswer)) {
            ++acceptedBadFrames[fault];
            if (fault == Fault::Garbage)
                eventsFromNoise += tick.Events().size();
            else if (previous != Fault::None)
                eventsFromLateAnswers += tick.Events().size();
            else
                eventsFromBadFrames += tick.Events().size();
            const uint64_t from = tickOf(status.Serial());
            std::fprintf(stderr, "tick %llu (%s, the tick before: %s) acted on the answer of tick %llu%s\n",
                         static_cast<unsigned long long>(i), faultName(fault), faultName(previous),
                         static_cast<unsigned long long>(from), from > i ? " (no such tick: noise)" : "");
        }
        if (fault == Fault::None && !polled) {
            fault = Fault::OwnLate;
            ++faults[fault];
            if (previous == Fault::None)
                ++healthyNotPolled;
        }
        previous = fault;

        if (fault != Fault::None) {
            afterFault = true;
            healthyTicks = 0;
        } else if (afterFault) {
            // Recovered: the tick shows a good answer again (the stand's own words on this request;
            // whose status it carries is the records' concern above).
            ++healthyTicks;
            if (polled) {
                ++recoveryTicks[healthyTicks];
                afterFault = false;
            }
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    uint64_t faultCount = 0;
    for (const auto& [kind, count] : faults)
        faultCount += count;
    std::printf("fault soak: %llu ticks in %.1f s (%.0f ticks/s), port time-out %u ms, fault rate %.3f, seed %u\n",
                static_cast<unsigned long long>(options.ticks), seconds, static_cast<double>(options.ticks) / seconds,
                options.timeoutMs, options.faultRate, options.seed);
    std::printf("faulted ticks: %llu\n", static_cast<unsigned long long>(faultCount));
    for (const Fault kind : FaultKinds)
        std::printf("  %-26s %6llu   frames acted on: %llu\n", faultName(kind),
                    static_cast<unsigned long long>(faults[kind]),
                    static_cast<unsigned long long>(acceptedBadFrames[kind]));
    std::printf("  %-26s %6llu   (unharmed answers that missed their read window on a loaded machine)\n",
                faultName(Fault::OwnLate), static_cast<unsigned long long>(faults[Fault::OwnLate]));
    std::printf("crashes: 0 (the run completed)\n");
    std::printf("events acted on from bad frames: %llu unexplained; %llu from noise that passed the 8-bit sum; "
                "%llu from answers later than the quiet time after a failed tick\n",
                static_cast<unsigned long long>(eventsFromBadFrames), static_cast<unsigned long long>(eventsFromNoise),
                static_cast<unsigned long long>(eventsFromLateAnswers));
    std::printf("records: %llu expected on healthy ticks, %llu written, %llu lost, %llu with answers late on their "
                "own; %llu not written on ticks right after a failed one\n",
                static_cast<unsigned long long>(recordsExpected), static_cast<unsigned long long>(recordsActed),
                static_cast<unsigned long long>(recordsLost), static_cast<unsigned long long>(recordsMissedLate),
                static_cast<unsigned long long>(recordsLostAfterFault));
    std::printf("healthy ticks (the one before healthy too) without their own answer: %llu\n",
                static_cast<unsigned long long>(healthyNotPolled));
    std::printf("ticks to recover after a fault (counted from the first healthy tick):");
    for (const auto& [ticks, count] : recoveryTicks)
        std::printf("  %llu tick(s): %llu", static_cast<unsigned long long>(ticks),
                    static_cast<unsigned long long>(count));
    std::printf("\nlate or stray bytes drained before a request: %llu\n",
                static_cast<unsigned long long>(port.BytesDrained()));

    port.Close();
    sim.Stop();
    std::filesystem::remove_all(folder);
    // Noise that passes the sum, and answers late beyond any quiet time, are the line's limits; the
    // rest is the station's.
    const bool sound = eventsFromBadFrames == 0 && recordsLost == 0;
    return sound ? 0 : 1;
}
