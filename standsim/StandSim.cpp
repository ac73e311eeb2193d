/*
 * Serves a StandModel on the master side of a pseudo-terminal from one thread. run waits for
 * input, onBytes cuts the bytes into requests, serveFrame gets the model's answer and applies an
 * injected fault, and send writes it at the set pace. m_mutex guards the model and the settings
 * and is released before any waiting or sending, so a slow answer does not hold up other callers.
 * CreatePty or AttachMaster must come before Start, and Stop before ClosePty, which does nothing
 * while the stand runs.
 */
#include "standsim/StandSim.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// A request whose bytes stop coming for this long is abandoned, as a stand's receiver would.
constexpr auto FrameGap = std::chrono::milliseconds(100);
// With a state file, memories are saved once the line has been quiet this long.
constexpr int SaveAfterQuietMs = 200;

} // namespace

StandSim::StandSim(StandModel model) : m_model(std::move(model)) {}

StandSim::~StandSim() {
    // The order matters: ClosePty returns at once while m_running is set, and the thread must be
    // gone before its descriptors are closed.
    Stop();
    ClosePty();
}

void StandSim::ClosePty() {
    if (m_running)
        return;
    if (m_master >= 0)
        ::close(m_master);
    if (m_slaveKeep >= 0)
        ::close(m_slaveKeep);
    m_master = m_slaveKeep = -1;
    // Half a request from the old terminal must not be completed by bytes from a new one.
    m_frame.clear();
}

bool StandSim::CreatePty() {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0)
        return false;
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        ::close(master);
        return false;
    }
    char name[128];
    if (::ptsname_r(master, name, sizeof name) != 0) {
        ::close(master);
        return false;
    }
    // Only now is the descriptor handed to the object; the failures above close it themselves and
    // leave the members as they were.
    AttachMaster(master);
    m_slavePath = name;
    m_slaveKeep = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_slaveKeep >= 0) {
        // Raw from the start, so nothing is echoed or translated before a station configures it.
        termios tio{};
        if (::tcgetattr(m_slaveKeep, &tio) == 0) {
            ::cfmakeraw(&tio);
            (void)::tcsetattr(m_slaveKeep, TCSANOW, &tio);
        }
    }
    return true;
}

// Non-blocking mode lets send get EAGAIN when the terminal is full and wait with an eye on the
// stop pipe, where a blocking write could keep Stop waiting in join.
void StandSim::AttachMaster(int masterFd) {
    m_master = masterFd;
    const int flags = ::fcntl(m_master, F_GETFL);
    (void)::fcntl(m_master, F_SETFL, flags | O_NONBLOCK);
}

bool StandSim::Start() {
    if (m_running || m_master < 0)
        return false;
    // The pipe has to exist before the thread, which polls its read end from the first round.
    if (::pipe2(m_stopPipe, O_CLOEXEC) != 0)
        return false;
    m_running = true;
    m_thread = std::thread([this] { run(); });
    return true;
}

void StandSim::Stop() {
    if (!m_running)
        return;
    // The byte is never read, so the pipe stays readable and ends every wait in the thread,
    // whether in run, send or waitUntil. The pipe may be closed only after the join.
    const char byte = 1;
    (void)!::write(m_stopPipe[1], &byte, 1);
    m_thread.join();
    m_running = false;
    ::close(m_stopPipe[0]);
    ::close(m_stopPipe[1]);
    m_stopPipe[0] = m_stopPipe[1] = -1;
    // With the thread gone no further request can change the memories, so this last save does not
    // wait for a quiet line.
    saveState();
}

void StandSim::SetPace(uint32_t baud) {
    std::lock_guard lock(m_mutex);
    m_paceBaud = baud;
}

void StandSim::InjectFault(SimFault fault, uint32_t count, uint32_t delayMs, uint32_t after) {
    std::lock_guard lock(m_mutex);
    m_fault = fault;
    m_faultCount = count;
    m_delayMs = delayMs;
    // The after count is used up first. With count 2 and after 1, the first answer goes out
    // unharmed, the next two are faulty, and the fault then clears itself.
    m_faultAfter = fault == SimFault::None ? 0 : after;
}

void StandSim::SetStateFile(std::string path) {
    std::lock_guard lock(m_mutex);
    m_stateFile = std::move(path);
}

void StandSim::QueueStatus(const TStandStatus& status) {
    std::lock_guard lock(m_mutex);
    m_model.QueueStatus(status);
}

std::vector<uint8_t> StandSim::ReadEprom(uint32_t address, uint32_t count) {
    std::lock_guard lock(m_mutex);
    return m_model.EpromBytes(address, count);
}

std::vector<uint8_t> StandSim::ReadFlash(uint32_t address, uint32_t count) {
    std::lock_guard lock(m_mutex);
    return m_model.FlashBytes(address, count);
}

void StandSim::saveState() {
    std::lock_guard lock(m_mutex);
    if (m_stateFile.empty() || !m_model.memoryChanged)
        return;
    // The flag is cleared only when the save worked; otherwise run still sees it set and tries
    // again after the next quiet period.
    if (m_model.SaveState(m_stateFile))
        m_model.memoryChanged = false;
}

void StandSim::run() {
    uint8_t buffer[512];
    for (;;) {
        bool dirty = false;
        {
            std::lock_guard lock(m_mutex);
            dirty = m_model.memoryChanged && !m_stateFile.empty();
        }
        pollfd fds[2] = {{m_master, POLLIN, 0}, {m_stopPipe[0], POLLIN, 0}};
        // The timeout is set only when there is something to save, so a result of 0 means the line
        // has been quiet for SaveAfterQuietMs. Each arriving byte starts that wait again.
        const int ready = ::poll(fds, 2, dirty ? SaveAfterQuietMs : -1);
        if (ready < 0 && errno != EINTR)
            return;
        // Tested ahead of the terminal, so that steady input cannot put off a stop.
        if (fds[1].revents != 0)
            return;
        if (ready == 0) {
            saveState();
            continue;
        }
        if (fds[0].revents & POLLIN) {
            const ssize_t n = ::read(m_master, buffer, sizeof buffer);
            if (n > 0)
                onBytes(buffer, static_cast<std::size_t>(n), Clock::now());
        } else if (fds[0].revents & (POLLHUP | POLLERR)) {
            // No slave open (ours failed to open): wait for a client without spinning.
            if (!waitUntil(Clock::now() + std::chrono::milliseconds(20)))
                return;
        }
    }
}

void StandSim::onBytes(const uint8_t* bytes, std::size_t count, Clock::time_point now) {
    for (std::size_t i = 0; i < count; ++i) {
        // The gap is noticed only when the next byte arrives; that byte then starts a new request.
        // Bytes from one read share the same time, so a gap can only fall between reads.
        if (!m_frame.empty() && now - m_lastByte > FrameGap) {
            m_frame.clear();
            ++m_framesRefused;
        }
        if (m_frame.empty()) {
            // A byte that starts no known request is dropped alone and counted, so the search for
            // a start goes on at the very next byte.
            if (RequestLength(bytes[i]) == 0) {
                ++m_framesRefused;
                continue;
            }
            m_frameStart = now;
        }
        m_frame.push_back(bytes[i]);
        m_lastByte = now;
        if (m_frame.size() == RequestLength(m_frame[0])) {
            serveFrame(m_frameStart);
            m_frame.clear();
        }
    }
}

void StandSim::serveFrame(Clock::time_point firstByte) {
    // A stand never answers a frame whose checksum is wrong.
    if (!StandChecksumOk(m_frame)) {
        ++m_framesRefused;
        return;
    }
    std::vector<uint8_t> answer;
    SimFault fault = SimFault::None;
    uint32_t delayMs = 0;
    {
        std::lock_guard lock(m_mutex);
        // The model carries out the request before any fault is applied: a write whose answer is
        // dropped has still changed the memory.
        answer = m_model.Answer(m_frame);
        if (m_fault != SimFault::None && m_faultAfter > 0) {
            --m_faultAfter;
        } else if (m_fault != SimFault::None) {
            fault = m_fault;
            delayMs = m_delayMs;
            const bool forever = m_fault == SimFault::Silent && m_faultCount == 0;
            // A count of 0 or 1 ends the fault with this answer; 2 drops to 1 and leaves it on for
            // one more. Only Silent with count 0 stays on.
            if (!forever && (m_faultCount <= 1 || --m_faultCount == 0)) {
                m_fault = SimFault::None;
                m_faultCount = 0;
            }
        }
    }
    switch (fault) {
    case SimFault::Drop:
    case SimFault::Silent:
        return;
    case SimFault::BadChecksum:
        // Adding 1 changes the byte whatever its value, as 255 becomes 0.
        if (!answer.empty())
            answer.back() = static_cast<uint8_t>(answer.back() + 1);
        break;
    case SimFault::Short:
        if (!answer.empty())
            answer.pop_back();
        break;
    case SimFault::Delay:
        if (!waitUntil(Clock::now() + std::chrono::milliseconds(delayMs)))
            return;
        break;
    case SimFault::Garbage: {
        // 1 to 8 bytes of noise; a small generator of our own, so that runs repeat.
        std::vector<uint8_t> noisy;
        m_noiseSeed = m_noiseSeed * 1103515245u + 12345u;
        const uint32_t length = 1 + (m_noiseSeed >> 16) % 8;
        for (uint32_t i = 0; i < length; ++i) {
            m_noiseSeed = m_noiseSeed * 1103515245u + 12345u;
            noisy.push_back(static_cast<uint8_t>(m_noiseSeed >> 16));
        }
        noisy.insert(noisy.end(), answer.begin(), answer.end());
        answer = std::move(noisy);
        break;
    }
    case SimFault::Shifted:
        if (answer.size() > 3) {
            unsigned sum = 0;
            for (std::size_t i = 0; i + 3 < answer.size(); ++i)
                sum += answer[i];
            m_noiseSeed = m_noiseSeed * 1103515245u + 12345u;
            const auto first = static_cast<uint8_t>(m_noiseSeed >> 16);
            const uint8_t second = 0x5A;
            // Brings the three noise bytes and all but the last three answer bytes to a sum of 0
            // modulo 256. If those answer bytes sum to 10 and first is 198, then 10 + 198 + 90 is
            // 298, its low byte is 42, and third is 214: 512 in total.
            const auto third = static_cast<uint8_t>(0x100 - ((sum + first + second) & 0xFF));
            answer.insert(answer.begin(), {first, second, third});
        }
        break;
    case SimFault::Trailing:
        answer.insert(answer.end(), {0x13, 0x37, 0xC4});
        break;
    case SimFault::None:
        break;
    }
    send(std::move(answer), firstByte, m_frame.size());
}

void StandSim::send(std::vector<uint8_t> answer, Clock::time_point requestStart, std::size_t requestLength) {
    uint32_t baud = 0;
    {
        std::lock_guard lock(m_mutex);
        baud = m_paceBaud;
    }
    std::size_t sent = 0;
    bool counted = false;
    // At 115200 baud a byte takes 86805 ns. Even the largest uint32_t baud leaves 2 ns, so the
    // division by byteTime below cannot be by zero.
    const auto byteTime = std::chrono::nanoseconds(baud == 0 ? 0 : 10'000'000'000LL / baud);
    const auto answerStart = requestStart + byteTime * static_cast<int64_t>(requestLength);
    while (sent < answer.size()) {
        std::size_t due = answer.size();
        if (baud != 0) {
            // Bytes leave one wire time apart; whatever is due by now goes in one write.
            const auto next = answerStart + byteTime * static_cast<int64_t>(sent + 1);
            if (!waitUntil(next))
                return;
            const auto elapsed = Clock::now() - answerStart;
            // A late wake-up is made good in one write: 300 µs after answerStart at 115200 baud,
            // three bytes are due. The next line keeps at least one byte to write.
            due = std::min<std::size_t>(answer.size(), static_cast<std::size_t>(elapsed / byteTime));
            due = std::max(due, sent + 1);
        }
        // Counted as the last bytes go out: a client that has read the whole answer must find it
        // counted, and the write below may wake it before this thread runs again.
        if (due == answer.size() && !counted) {
            ++m_answersSent;
            counted = true;
        }
        const ssize_t n = ::write(m_master, answer.data() + sent, due - sent);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        // A full terminal or an interrupted call is tried again after the poll; any other error
        // gives up the rest of the answer.
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return;
        pollfd fds[2] = {{m_master, POLLOUT, 0}, {m_stopPipe[0], POLLIN, 0}};
        if (::poll(fds, 2, 100) > 0 && fds[1].revents != 0)
            return;
    }
}

bool StandSim::waitUntil(Clock::time_point deadline) {
    for (;;) {
        // The time left is worked out anew each round, so an interrupted wait neither ends early
        // nor starts over. ppoll is used because poll's milliseconds are too coarse for byte times
        // below 0.1 ms.
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero())
            return true;
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        const timespec timeout{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
        pollfd stop{m_stopPipe[0], POLLIN, 0};
        const int ready = ::ppoll(&stop, 1, &timeout, nullptr);
        if (ready > 0)
            return false;
    }
}
