// Fault soak: the status tick's stand side (the same TStandMonitor the window calls every second,
// here without the wait between ticks) against a stand of its own that spoils a share of its status
// answers (silence, late, cut, bad sum, noise that passes the sum, noise glued ahead or behind,
// storms). Prints its figures; the exit status is 1 when the station recorded an event the stand
// never sent whole (a phantom), lost an event of a frame the stand sent whole and alone, recorded
// one twice, or took a frame with noise glued to it.
//
//   bench_fault_soak [TICKS] [--seconds S] [--fault-rate R] [--timeout MS] [--seed N]
// SOAK_TRACE=1 in the environment prints every tick and every answer the stand sends.
#include "bench/link/FaultStand.h"
#include "link/StandExchange.h"
#include "link/StandMonitor.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace {

// Ticks of 0 means the length is set by seconds; if both are left at 0, parse() puts in a default
// number of ticks.
struct Options {
    uint64_t ticks = 0;
    double seconds = 0;
    double faultRate = 0.2;
    uint32_t timeoutMs = 50;
    uint32_t seed = 1;
};

// Returns false for an unknown option, for an option without its value and for values out of
// range; main then prints the usage and exits with 2. A bare argument is the number of ticks, and
// the last one given wins.
bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--fault-rate" && hasValue)
            o.faultRate = std::atof(argv[++i]);
        else if (arg == "--seconds" && hasValue)
            o.seconds = std::atof(argv[++i]);
        else if (arg == "--timeout" && hasValue)
            o.timeoutMs = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        else if (arg == "--seed" && hasValue)
            o.seed = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        else if (!arg.empty() && arg[0] != '-')
            o.ticks = std::strtoull(arg.c_str(), nullptr, 10);
        else
            return false;
    }
    // Only when neither length was given. With both given, the loop in main goes by ticks and
    // ignores the seconds.
    if (o.ticks == 0 && o.seconds <= 0)
        o.ticks = 2000;
    return o.faultRate >= 0 && o.faultRate <= 1 && o.timeoutMs > 0;
}

// The year fills the upper 16 bits and the number the lower: year 18, number 5 gives 18 * 65536 +
// 5 = 1179653. The stand's list of sent frames is searched by the same key, so the two must stay
// packed alike.
uint32_t serialKey(const TStandStatus& s) {
    return (uint32_t{s.serialYear} << 16) | s.serialNumber;
}

// Turns a recorded event back into the bits of the status frame, so that it can be compared with
// what the stand sent. A first programming needs both bits, a reprogramming only evProgrammed;
// that keeps the two apart as map keys.
uint8_t flagOf(StandEvent e) {
    switch (e) {
    case StandEvent::FirstProgramming:
        return evProgrammed | evFirstProgramming;
    case StandEvent::Reprogramming:
        return evProgrammed;
    case StandEvent::ProgramError:
        return evProgramError;
    case StandEvent::TestPassed:
        return evTestPassed;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: bench_fault_soak [TICKS] [--seconds S] [--fault-rate R] [--timeout MS] [--seed N]\n");
        return 2;
    }
    COM port;
    port.baudIndex = StationBaudIndex;
    port.parity = 0;
    port.stopBits = 0;
    (void)port.SetTimeout(options.timeoutMs);

    TFaultStandOptions standOptions;
    standOptions.faultRate = options.faultRate;
    standOptions.seed = options.seed;
    // The stand gets its timings from the same time-out and settle values as the station's side,
    // so its late answers and gaps stay matched to the port when --timeout changes.
    standOptions.intervalMs = options.timeoutMs;
    standOptions.answerMs =
        static_cast<uint32_t>(StatusAnswerLength) * ComByteMultiplier(StationBaudIndex) + options.timeoutMs;
    standOptions.gapMs = StatusSettleMs;
    FaultStand stand(standOptions);
    // The stand has to run first: its pseudo-terminal is the device the port opens next.
    if (!stand.Start()) {
        std::fprintf(stderr, "bench_fault_soak: no pseudo-terminal for the stand\n");
        return 1;
    }
    if (!port.OpenDevice(stand.SlavePath())) {
        std::fprintf(stderr, "bench_fault_soak: cannot open %s\n", stand.SlavePath().c_str());
        return 1;
    }
    TStandMonitor monitor(port);
    TStandStatus status;
    bool identified = false;
    uint8_t standNumber = 0;
    uint8_t standVersion = 0;
    const TMonitorFields fields{status, identified, standNumber, standVersion};

    // (serial, event flag) -> times recorded
    std::map<std::pair<uint32_t, uint8_t>, uint64_t> recorded;
    std::map<MonitorOutcome, uint64_t> outcomes;
    uint64_t lateFrames = 0; // frames taken that were not the tick's own answer
    uint64_t ticks = 0;
    const auto start = std::chrono::steady_clock::now();
    auto elapsed = [&start] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    // Counts ticks when a number was given, otherwise watches the clock.
    while (options.ticks != 0 ? ticks < options.ticks : elapsed() < options.seconds) {
        const TMonitorTick tick = monitor.Tick(fields);
        ++ticks;
        // The trace goes to stderr, so the figures on stdout stay readable by themselves.
        if (std::getenv("SOAK_TRACE")) {
            std::fprintf(stderr, "tick %llu outcome %d frames", static_cast<unsigned long long>(ticks),
                         static_cast<int>(tick.outcome));
            for (const auto& f : tick.frames)
                std::fprintf(stderr, " %u", serialKey(f.status));
            std::fprintf(stderr, "  refused %llu drained %llu stray %llu\n",
                         static_cast<unsigned long long>(port.AnswersRefused()),
                         static_cast<unsigned long long>(port.BytesDrained()),
                         static_cast<unsigned long long>(port.StrayBytes()));
        }
        ++outcomes[tick.outcome];
        for (std::size_t i = 0; i < tick.frames.size(); ++i) {
            // In a polled tick the last frame is the answer to its own request and those before it
            // came late; in any other outcome all of them did. A polled tick with three frames
            // adds 2, a failed one with a single frame adds 1.
            if (tick.outcome != MonitorOutcome::Polled || i + 1 < tick.frames.size())
                ++lateFrames;
            // A count and not a mere mark, so that an event recorded twice shows up below.
            for (const StandEvent e : tick.frames[i].events)
                ++recorded[{serialKey(tick.frames[i].status), flagOf(e)}];
        }
    }
    // Whatever is still on its way is given its time: the last late answer, a storm's tail.
    for (int i = 0; i < 5; ++i) {
        // These ticks enter neither the tick count nor the outcomes, but their events are
        // recorded; otherwise a frame arriving after the last counted tick would be taken for a
        // loss.
        const TMonitorTick tick = monitor.Tick(fields);
        for (const TStatusSnapshot& f : tick.frames)
            for (const StandEvent e : f.events)
                ++recorded[{serialKey(f.status), flagOf(e)}];
    }
    const double seconds = elapsed();
    // Stopped before its records are fetched, so that no further answer goes out between reading
    // them and judging by them.
    stand.Stop();
    const auto sent = stand.SentFrames();
    const auto faults = stand.Faults();

    uint64_t phantom = 0;
    uint64_t doubled = 0;
    uint64_t takenGlued = 0;
    uint64_t recordedEvents = 0;
    // First direction of the check: whatever the station recorded must trace back to a frame the
    // stand sent whole.
    for (const auto& [key, count] : recorded) {
        recordedEvents += count;
        const auto it = sent.find(key.first);
        // evProgrammed with and without its qualifier are one event each.
        const uint8_t events = it == sent.end() ? 0 : it->second.events;
        // A recorded event is real only if its frame carried exactly that kind of programming. A
        // frame sent with both programming bits but recorded as plain evProgrammed is a phantom,
        // although the evProgrammed bit was in it. The remaining events need only their own bit.
        const bool real = it != sent.end() &&
                          (key.second == (evProgrammed | evFirstProgramming) ? (events & key.second) == key.second
                           : key.second == evProgrammed ? (events & (evProgrammed | evFirstProgramming)) == evProgrammed
                                                        : (events & key.second) != 0);
        if (!real) {
            phantom += count;
            std::fprintf(stderr, "phantom: serial %u events %02X recorded %llu time(s)\n", key.first,
                         unsigned{key.second}, static_cast<unsigned long long>(count));
            // Leaves here because a phantom may have no sent frame at all, and the checks below
            // read it->second.
            continue;
        }
        if (count > 1) {
            // Only the repeats count: an event recorded three times adds 2.
            doubled += count - 1;
            std::fprintf(stderr, "doubled: serial %u events %02X recorded %llu times\n", key.first,
                         unsigned{key.second}, static_cast<unsigned long long>(count));
        }
        // Such a frame was sent whole, so its events pass as real above, but the station ought to
        // have refused it; any record from it counts against the run.
        if (it->second.glued) {
            takenGlued += count;
            std::fprintf(stderr, "taken with noise glued to it: serial %u\n", key.first);
        }
    }
    uint64_t aloneFrames = 0;
    uint64_t aloneEvents = 0;
    uint64_t lost = 0;
    uint64_t gluedFrames = 0;
    uint64_t nearFrames = 0;
    uint64_t nearTaken = 0;
    // Second direction: what the stand sent is looked up among the records, which finds the
    // losses.
    for (const auto& [serial, frame] : sent) {
        std::vector<uint8_t> flags;
        // The bits are split into the same values that flagOf() yields, or the lookups in recorded
        // would miss. A frame with a first programming and a passed test gives two entries, not
        // three.
        if (frame.events & evProgrammed)
            flags.push_back(frame.events & evFirstProgramming ? (evProgrammed | evFirstProgramming) : evProgrammed);
        if (frame.events & evProgramError)
            flags.push_back(evProgramError);
        if (frame.events & evTestPassed)
            flags.push_back(evTestPassed);
        // Nothing is owed for a glued frame: refusing it is right, and taking it was counted
        // above.
        if (frame.glued) {
            ++gluedFrames;
            continue;
        }
        // With other bytes close by, the station may take the frame or refuse it; either is
        // accepted, so the number taken is printed but not judged.
        if (frame.near) {
            ++nearFrames;
            for (const uint8_t f : flags)
                nearTaken += recorded.count({serial, f}) != 0 ? 1 : 0;
            continue;
        }
        ++aloneFrames;
        for (const uint8_t f : flags) {
            ++aloneEvents;
            // The frame stood whole and alone, so there is no excuse for a missing event.
            if (recorded.count({serial, f}) == 0) {
                ++lost;
                // The fault of the answer with the preceding serial key is printed as well, since
                // a late or noisy answer can disturb the exchange after it.
                const auto before = sent.find(serial - 1);
                std::fprintf(stderr, "lost: serial %u events %02X (%s; the answer before: %s)\n", serial,
                             unsigned{frame.events}, FaultName(frame.fault),
                             before == sent.end() ? "not sent whole" : FaultName(before->second.fault));
            }
        }
    }

    std::printf("fault soak: %llu ticks in %.1f s (%.0f ticks/s), port time-out %u ms, settle %u ms, fault rate %.3f, "
                "seed %u\n",
                static_cast<unsigned long long>(ticks), seconds, static_cast<double>(ticks) / seconds,
                options.timeoutMs, StatusSettleMs, options.faultRate, options.seed);
    std::printf("status answers: %llu asked for\n", static_cast<unsigned long long>(stand.StatusRequests()));
    for (const auto& [fault, count] : faults)
        std::printf("  %-28s %8llu\n", FaultName(fault), static_cast<unsigned long long>(count));
    // operator[] adds a zero for an outcome that never occurred, so all three can be printed
    // without asking first.
    std::printf("ticks polled %llu, poll failed %llu, stand unavailable %llu; frames taken late %llu\n",
                static_cast<unsigned long long>(outcomes[MonitorOutcome::Polled]),
                static_cast<unsigned long long>(outcomes[MonitorOutcome::LinkError]),
                static_cast<unsigned long long>(outcomes[MonitorOutcome::Unavailable]),
                static_cast<unsigned long long>(lateFrames));
    std::printf("frames sent whole: %llu alone (%llu events), %llu with noise glued to them, %llu with other bytes "
                "within %u ms (%llu of their events taken)\n",
                static_cast<unsigned long long>(aloneFrames), static_cast<unsigned long long>(aloneEvents),
                static_cast<unsigned long long>(gluedFrames), static_cast<unsigned long long>(nearFrames),
                standOptions.gapMs + standOptions.marginMs, static_cast<unsigned long long>(nearTaken));
    std::printf("events recorded: %llu\n", static_cast<unsigned long long>(recordedEvents));
    std::printf("answers refused: %llu; bytes drained %llu; stray bytes taken before a request %llu\n",
                static_cast<unsigned long long>(port.AnswersRefused()),
                static_cast<unsigned long long>(port.BytesDrained()),
                static_cast<unsigned long long>(port.StrayBytes()));
    std::printf("phantom records: %llu\nlost events from frames sent whole and alone: %llu\ndoubled records: %llu\n"
                "frames taken with noise glued to them: %llu\n",
                static_cast<unsigned long long>(phantom), static_cast<unsigned long long>(lost),
                static_cast<unsigned long long>(doubled), static_cast<unsigned long long>(takenGlued));
    port.Close();
    // At least one event must have been owed and checked. A run whose faults left no frame whole
    // and alone would otherwise pass with four zeros and prove nothing.
    const bool sound = phantom == 0 && lost == 0 && doubled == 0 && takenGlued == 0 && aloneEvents > 0;
    std::printf("%s\n", sound ? "sound" : "NOT SOUND");
    return sound ? 0 : 1;
}
