/*
 * Serves status and ident requests on a worker thread and books each whole status frame before its
 * bytes go out. Control passes from run(), which cuts requests out of the byte stream, to
 * serveStatus(), which makes up a status and draws its fault, and on to write(), which books and
 * sends. The random generator and the serial counter belong to the worker once it runs, while the
 * book and the fault counts are shared with the caller under m_mutex. Start() has to succeed
 * before SlavePath() is of use, and the destructor stops the worker itself.
 */
#include "bench/link/FaultStand.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

} // namespace

const char* FaultName(StandFault fault) {
    switch (fault) {
    case StandFault::None:
        return "none";
    case StandFault::Silence:
        return "silence";
    case StandFault::Late:
        return "late answer";
    case StandFault::Cut:
        return "cut answer";
    case StandFault::BadSum:
        return "bad sum";
    case StandFault::Noise:
        return "noise, 13 passing the sum";
    case StandFault::NoiseBits:
        return "noise with an unused bit";
    case StandFault::NoiseAhead:
        return "noise ahead of the answer";
    case StandFault::NoiseBehind:
        return "noise behind the answer";
    case StandFault::Storm:
        return "storm after the answer";
    }
    return "?";
}

FaultStand::FaultStand(TFaultStandOptions options) : m_options(options), m_random(options.seed) {}

// The worker is joined before the descriptors are closed, as it polls, reads and writes m_master
// until then.
FaultStand::~FaultStand() {
    Stop();
    if (m_master >= 0)
        ::close(m_master);
    if (m_slaveKeep >= 0)
        ::close(m_slaveKeep);
}

bool FaultStand::Start() {
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
        return false;
    char name[128];
    if (::ptsname_r(m_master, name, sizeof name) != 0)
        return false;
    m_slavePath = name;
    // Holding the slave side open keeps the terminal alive while the station closes and reopens
    // its own end; on Linux, reads on the master would otherwise fail with EIO. Raw mode keeps the
    // line discipline from echoing or rewriting binary bytes.
    m_slaveKeep = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios tio{};
    if (m_slaveKeep >= 0 && ::tcgetattr(m_slaveKeep, &tio) == 0) {
        ::cfmakeraw(&tio);
        (void)::tcsetattr(m_slaveKeep, TCSANOW, &tio);
    }
    // The flag goes up before the thread starts, because run() leaves its loop as soon as it reads
    // false.
    m_running = true;
    m_thread = std::thread([this] { run(); });
    return true;
}

// A second call returns at once, so the destructor may follow an explicit Stop(). The join lasts
// until the worker looks at the flag again: up to 50 ms in an idle poll, longer in the sleeps of a
// late answer or a storm.
void FaultStand::Stop() {
    if (!m_running)
        return;
    m_running = false;
    m_thread.join();
}

// Returns a copy taken under the lock. A later write can still mark a booked frame near, so the
// marks are final only after Stop().
std::map<uint32_t, TSentFrame> FaultStand::SentFrames() {
    std::lock_guard lock(m_mutex);
    return m_sent;
}

std::map<StandFault, uint64_t> FaultStand::Faults() {
    std::lock_guard lock(m_mutex);
    return m_faults;
}

void FaultStand::sleepMs(uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::vector<uint8_t> FaultStand::noise(std::size_t length) {
    std::vector<uint8_t> bytes(length);
    for (uint8_t& b : bytes)
        b = static_cast<uint8_t>(m_random());
    return bytes;
}

// Every write is booked. Writes closer together than the station's burst gap form a chain it reads
// as one burst: noise or a spoiled answer in a chain, or within the margin of it, marks each frame
// of the chain near.
void FaultStand::write(const std::vector<uint8_t>& bytes, bool frame, uint32_t serial, bool glued, uint8_t events) {
    const auto gap = std::chrono::milliseconds(m_options.gapMs);
    const auto margin = std::chrono::milliseconds(m_options.gapMs + m_options.marginMs);
    // A glued frame counts both ways: it is booked as a frame and spoils its neighbours as noise
    // does.
    const bool spoils = !frame || glued;
    {
        std::lock_guard lock(m_mutex);
        const auto now = Clock::now();
        const auto sinceLast = now - m_lastWriteEnd;
        // Closer than the station's burst gap: one burst with what went before.
        if (sinceLast >= gap) {
            m_lastChain = std::move(m_chain);
            m_chain.clear();
            m_chainSpoiled = false;
        }
        if (spoils) {
            // With the default gap of 20 ms and margin of 70 ms, noise 5 ms after a frame finds it
            // still in m_chain; after 40 ms the frame has just moved to m_lastChain; from 70 ms
            // on, no earlier frame is marked.
            if (sinceLast < margin)
                for (const uint32_t s : sinceLast >= gap ? m_lastChain : m_chain)
                    m_sent[s].near = true;
            m_chainSpoiled = true;
        }
        if (frame) {
            TSentFrame& sent = m_sent[serial];
            sent.events = events;
            sent.fault = m_fault;
            sent.glued = glued;
            // This looks backwards: the frame is near if its own chain already holds spoiling
            // bytes, or if the last such bytes ended less than the margin ago in an earlier chain.
            sent.near = m_chainSpoiled || now - m_lastSpoilEnd < margin;
            m_chain.push_back(serial);
        }
    }
    std::size_t done = 0;
    // A write may take only part of the bytes, so the loop goes on from done. When nothing is
    // taken it waits at most 50 ms for room, then checks m_running again so that Stop() is not
    // held up.
    while (done < bytes.size() && m_running) {
        const ssize_t n = ::write(m_master, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        pollfd p{m_master, POLLOUT, 0};
        (void)::poll(&p, 1, 50);
    }
    std::lock_guard lock(m_mutex);
    // Taken after the last byte is handed over, so the next write measures the quiet between the
    // two and not the time this one took.
    m_lastWriteEnd = Clock::now();
    if (spoils)
        m_lastSpoilEnd = m_lastWriteEnd;
}

void FaultStand::serveStatus() {
    ++m_statusRequests;
    TStandStatus status;
    status.state = stTesting;
    status.stage = static_cast<uint8_t>(m_random() % 11);
    status.testBits = static_cast<uint8_t>(m_random());
    status.testBits2 = static_cast<uint8_t>(m_random() % 4);
    status.currentUa = static_cast<uint16_t>(1000 + m_random() % 2000);
    // Each request uses up a serial, even if no whole frame follows, so gaps in the book are
    // normal. Serial 65541 (0x10005) goes out as number 5, year 1.
    const uint32_t serial = m_nextSerial++;
    status.serialNumber = static_cast<uint16_t>(serial & 0xFFFF);
    status.serialYear = static_cast<uint8_t>(serial >> 16);
    static constexpr uint8_t eventChoices[] = {0x05, 0x01, 0x02, 0x08, 0x0B, 0x0D, 0x08, 0x08};
    // Half of the answers carry no event. 0x08 fills three of the eight places, so it comes in
    // about 3 of 16 answers.
    status.events = m_random() % 2 == 0 ? eventChoices[m_random() % std::size(eventChoices)] : 0;
    const auto f = StatusFrame(status);
    std::vector<uint8_t> frame(f.begin(), f.end());

    StandFault fault = StandFault::None;
    if (std::bernoulli_distribution(m_options.faultRate)(m_random))
        fault = SoakFaults[m_random() % SoakFaults.size()];
    {
        std::lock_guard lock(m_mutex);
        // Clean answers are counted too, under None.
        ++m_faults[fault];
        m_fault = fault;
    }
    if (std::getenv("SOAK_TRACE"))
        std::fprintf(
            stderr, "  stand: serial %u %s events %02X at %lld ms\n", serial, FaultName(fault), unsigned{status.events},
            static_cast<long long>(
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count() %
                100000));
    switch (fault) {
    case StandFault::None:
        write(frame, true, serial, false, status.events);
        return;
    case StandFault::Silence:
        return;
    case StandFault::Late: {
        // Past its own time-out, up to three times it.
        const uint32_t ms = m_options.answerMs + 1 + m_random() % (2 * m_options.answerMs);
        sleepMs(ms);
        write(frame, true, serial, false, status.events);
        return;
    }
    case StandFault::Cut:
        frame.pop_back();
        write(frame, false, 0, false);
        return;
    case StandFault::BadSum:
        // Adding 1 to 255 modulo 256 can never give the old byte back: 0x10 plus 255 becomes 0x0F.
        frame.back() = static_cast<uint8_t>(frame.back() + 1 + m_random() % 255);
        write(frame, false, 0, false);
        return;
    case StandFault::Noise: {
        // As if a status frame with a test passed: the noise that became a phantom board.
        TStandStatus fake;
        fake.state = stTesting;
        fake.serialNumber = static_cast<uint16_t>(m_random());
        fake.serialYear = 0xEE; // never a serial the stand hands out
        fake.currentUa = static_cast<uint16_t>(m_random());
        fake.events = evTestPassed;
        const auto ff = StatusFrame(fake);
        std::vector<uint8_t> bytes(ff.begin(), ff.end());
        const auto rest = noise(19);
        bytes.insert(bytes.end(), rest.begin(), rest.end());
        write(bytes, false, 0, false);
        return;
    }
    case StandFault::NoiseBits: {
        auto bytes = noise(12);
        bytes[11] = static_cast<uint8_t>(bytes[11] | 0x10 | evTestPassed);
        bytes[10] = 0xEE;
        // The sum is added last, as it has to cover the two bytes forced above.
        bytes.push_back(StandChecksum(bytes));
        write(bytes, false, 0, false);
        return;
    }
    case StandFault::NoiseAhead: {
        auto bytes = noise(1 + m_random() % 8);
        bytes.insert(bytes.end(), frame.begin(), frame.end());
        write(bytes, true, serial, true, status.events);
        return;
    }
    case StandFault::NoiseBehind: {
        auto bytes = frame;
        const auto tail = noise(3);
        bytes.insert(bytes.end(), tail.begin(), tail.end());
        write(bytes, true, serial, true, status.events);
        return;
    }
    case StandFault::Storm: {
        write(frame, true, serial, false, status.events);
        // Waiting at least the gap plus the margin keeps the storm from marking the answer just
        // sent as near.
        sleepMs(m_options.gapMs + m_options.marginMs + m_random() % 250);
        const int bursts = 5 + static_cast<int>(m_random() % 25);
        for (int i = 0; i < bursts && m_running; ++i) {
            write(noise(1 + m_random() % 40), false, 0, false);
            // Pauses of 1 to 15 ms stay under the default gap of 20 ms, so the bursts normally run
            // together into one chain.
            sleepMs(1 + m_random() % 15);
        }
        // The stand speaks again only after a quiet longer than the station's read interval: bytes
        // closer than that are one read, whatever they are.
        sleepMs(m_options.intervalMs + m_options.gapMs + m_options.marginMs);
        return;
    }
    }
}

void FaultStand::run() {
    std::vector<uint8_t> pending;
    while (m_running) {
        pollfd p{m_master, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        uint8_t buffer[256];
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n <= 0)
            continue;
        pending.insert(pending.end(), buffer, buffer + n);
        // Requests that piled up during a sleep are answered one after another here; a lone byte
        // waits in pending for its partner.
        while (pending.size() >= 2) {
            const uint8_t command = pending[0];
            // A request is a command byte and its complement to 256, such as 0x01 with 0xFF. On a
            // mismatch only one byte is dropped, so a request behind a stray byte is still found.
            const bool sound = static_cast<uint8_t>(pending[0] + pending[1]) == 0;
            if (command == cmdStatus && sound) {
                pending.erase(pending.begin(), pending.begin() + 2);
                serveStatus();
            } else if (command == cmdIdent && sound) {
                pending.erase(pending.begin(), pending.begin() + 2);
                std::vector<uint8_t> ident = {7, 3};
                ident.push_back(StandChecksum(ident));
                // The ident answer is sent as a non-frame, so status frames within the margin of
                // it are marked near, just as with noise.
                write(ident, false, 0, false);
            } else {
                pending.erase(pending.begin());
            }
        }
    }
}
