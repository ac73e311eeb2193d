#include "link/Com.h"

#include "link/ComSystem.h"
#include "settings/File.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <ctime>

// Milliseconds allowed per byte, smaller for higher indexes: index 0 gives 100, index 6 gives 2,
// and anything beyond the table gives 1.
uint32_t ComByteMultiplier(uint32_t baudIndex) {
    static constexpr uint32_t multipliers[] = {100, 35, 18, 9, 5, 3, 2};
    return baudIndex < std::size(multipliers) ? multipliers[baudIndex] : 1;
}

namespace {

// The compiler checks every pattern against its arguments.
[[gnu::format(printf, 1, 2)]] std::string format(const char* pattern, ...) {
    // vsnprintf cuts longer text to 95 characters and still ends it with a zero, so a long trace
    // line is shortened rather than overrun.
    char text[96];
    va_list args;
    va_start(args, pattern);
    std::vsnprintf(text, sizeof text, pattern, args);
    va_end(args);
    return text;
}

} // namespace

COM::COM(std::string deviceTemplate) : m_deviceTemplate(std::move(deviceTemplate)) {}

// May block for a while, because Close waits for any quiet still owed.
COM::~COM() {
    Close();
}

bool COM::IsOpen() const {
    return m_handle != comsys::InvalidHandle;
}

// Replaces only the first "%d", with the port index plus DeviceNumberBase. A template without "%d"
// names the same device for every port.
std::string COM::DeviceName(int32_t port) const {
    // The template is substituted by hand, never used as a printf format: it comes from settings.
    const std::size_t at = m_deviceTemplate.find("%d");
    if (at == std::string::npos)
        return m_deviceTemplate;
    std::string name = m_deviceTemplate;
    name.replace(at, 2, std::to_string(port + DeviceNumberBase));
    return name;
}

bool COM::Open() {
    return openPath(DeviceName(portIndex));
}

bool COM::Open(int32_t port, uint32_t baud, uint32_t parityCode, uint32_t stopBitsCode) {
    // Checked before the fields change, so they go on describing the port that is open.
    if (IsOpen())
        return false;
    portIndex = port;
    baudIndex = baud;
    parity = parityCode;
    stopBits = stopBitsCode;
    return Open();
}

bool COM::OpenDevice(const std::string& devicePath) {
    return openPath(devicePath);
}

bool COM::openPath(const std::string& path) {
    if (IsOpen())
        return false;
    m_commErrors = 0;
    m_portStatus = {};
    if (baudIndex >= BaudTableSize) {
        m_lastError = 22; // EINVAL: no such baud rate
        return false;
    }
    m_devicePath = path;
    const comsys::Handle handle = comsys::OpenPort(path, m_lastError);
    if (handle == comsys::InvalidHandle)
        return false;
    m_handle = handle;
    if (inQueueSize == 0)
        inQueueSize = 4096;
    if (outQueueSize == 0)
        outQueueSize = 4096;
    (void)comsys::SetQueueSizes(m_handle, inQueueSize, outQueueSize, m_lastError);
    (void)comsys::PurgePort(m_handle, PurgeAll, m_lastError);
    const comsys::PortSettings settings{BaudTable[baudIndex], parity, stopBits};
    if (!comsys::Configure(m_handle, settings, m_lastError)) {
        const TSystemCode error = m_lastError;
        Close();
        m_lastError = error;
        return false;
    }
    // Windows drops DTR and RTS with the settings; the fields follow.
    m_dtrOn = 0;
    m_rtsOn = 0;
    m_deviceLost = false;
    if (!ApplyTimeouts())
        return false;
    m_quietOwedMs = 0;
    m_quietFrom = comsys::TickMs();
    m_openQuietOwed = true;
    m_quietWaited = false;
    m_failureOwed = false;
    m_followsFailure = false;
    return true;
}

// Closing a port that is not open counts as success. Otherwise owed quiet is waited out first, and
// then the buffers and modem lines are cleared while the handle is still valid.
bool COM::Close() {
    if (!IsOpen())
        return true;
    // A late answer left on the line would be read by whoever opens the port next.
    if (m_quietOwedMs != 0)
        (void)Settle(0);
    // Both debts are dropped even if Settle failed; they belong to this opening of the port.
    m_openQuietOwed = false;
    m_quietOwedMs = 0;
    Purge(PurgeAll);
    SetDtr(false);
    SetRts(false);
    const bool closed = comsys::ClosePort(m_handle, m_lastError);
    // Forgotten even when ClosePort reports an error, so the object counts as closed and can be
    // opened again.
    m_handle = comsys::InvalidHandle;
    return closed;
}

bool COM::ApplyTimeouts() {
    if (!IsOpen())
        return false;
    m_intervalMs = m_timeoutMs;
    m_multiplierMs = ComByteMultiplier(baudIndex);
    m_constantMs = m_timeoutMs;
    return true;
}

// The value is kept even when the port is closed and this returns false; the next open applies it.
bool COM::SetTimeout(uint32_t ms) {
    m_timeoutMs = ms;
    return ApplyTimeouts();
}

void COM::SetDtr(bool on) {
    if (!IsOpen())
        return;
    m_dtrOn = on ? 1 : 0;
    // Fails on a pseudo-terminal, which has no modem lines; the state is still kept.
    (void)EscapeFunction(on ? EscSetDtr : EscClrDtr);
}

void COM::SetRts(bool on) {
    if (!IsOpen())
        return;
    m_rtsOn = on ? 1 : 0;
    (void)EscapeFunction(on ? EscSetRts : EscClrRts);
}

bool COM::ClearBuffers() {
    if (!IsOpen())
        return false;
    return Purge(PurgeBuffers);
}

bool COM::Write(const void* buffer, uint32_t count) {
    m_bytesWritten = 0;
    // Set to failed in advance, so that the early return for a closed port already leaves the
    // right state.
    m_failed = 1;
    if (!IsOpen()) {
        traceText(format("W=%u Not opened...\r\n", count));
        return false;
    }
    uint32_t put = 0;
    // The time limit grows with the length: 10 bytes at 9 ms each with a 200 ms constant may take
    // 290 ms.
    const bool ok = comsys::WritePort(m_handle, buffer, count, put, count * m_multiplierMs + m_constantMs, m_lastError);
    if (!ok)
        noteFailure();
    m_failed = ok ? 0 : 1;
    m_bytesWritten = put;
    ClearErrors();
    traceText(ok ? format("W=%u\r\n", count) : format("W=%u Err=%u\r\n", count, unsigned{m_failed}));
    return ok;
}

bool COM::PutByte(uint8_t byte) {
    m_bytesWritten = 0;
    m_failed = 1;
    if (!IsOpen()) {
        traceText(format("P=%02X Not opened...\r\n", unsigned{byte}));
        return false;
    }
    uint32_t put = 0;
    const bool ok = comsys::WritePort(m_handle, &byte, 1, put, m_multiplierMs + m_constantMs, m_lastError);
    if (!ok)
        noteFailure();
    m_failed = ok ? 0 : 1;
    m_bytesWritten = put;
    ClearErrors();
    traceText(ok ? format("P=%02X\r\n", unsigned{byte})
                 : format("P=%02X Err=%u\r\n", unsigned{byte}, unsigned{m_failed}));
    return ok;
}

bool COM::PutChar(uint8_t byte) {
    return PutByte(byte);
}

bool COM::Read(void* buffer, uint32_t count) {
    m_bytesRead = 0;
    m_failed = 1;
    if (!IsOpen()) {
        traceText(format("R=%u Not opened...\r\n", count));
        return false;
    }
    uint32_t got = 0;
    const bool ok = comsys::ReadPort(m_handle, buffer, count, got, m_intervalMs, ReadTimeoutMs(count), m_lastError);
    if (!ok)
        noteFailure();
    m_failed = ok ? 0 : 1;
    m_bytesRead = got;
    ClearErrors();
    if (!ok) {
        traceText(format("R=%u Err=%u\r\n", count, unsigned{m_failed}));
        return false;
    }
    // Fewer bytes than asked for is a failure even when the system reported none. With 5 of 8
    // received the trace says "R=8 (5)", the result is false and m_bytesRead is 5.
    if (got == count) {
        traceText(format("R=%u\r\n", count));
        return true;
    }
    traceText(format("R=%u (%u)\r\n", count, got));
    m_failed = 1;
    return false;
}

bool COM::GetByte(uint8_t& byte) {
    m_bytesRead = 0;
    m_failed = 1;
    if (!IsOpen()) {
        traceText("G: Not opened...\r\n");
        return false;
    }
    uint32_t got = 0;
    const bool ok = comsys::ReadPort(m_handle, &byte, 1, got, m_intervalMs, ReadTimeoutMs(1), m_lastError);
    if (!ok)
        noteFailure();
    ClearErrors();
    if (ok && got == 1) {
        m_failed = 0;
        m_bytesRead = 1;
        traceText(format("G=%02X\r\n", unsigned{byte}));
        return true;
    }
    // Err=0 means that no byte came in time, Err=1 that the read itself failed.
    traceText(format("G: Err=%d\r\n", ok ? 0 : 1));
    m_failed = 1;
    return false;
}

// Returns 0 both for a received zero byte and for no byte; GetByte tells the two apart.
uint8_t COM::GetChar() {
    uint8_t byte = 0;
    return GetByte(byte) ? byte : 0;
}

// Sends the request, then collects the answer byte by byte until it is complete or limitMs has
// passed. The time is checked only between attempts, so the call can overrun the limit by one
// GetByte. On false, m_bytesRead tells how much of the answer arrived.
bool COM::Transact(const void* request, uint32_t requestLength, void* answer, uint32_t answerLength, uint32_t limitMs,
                   bool clearFirst) {
    m_bytesWritten = 0;
    m_bytesRead = 0;
    m_failed = 1;
    // Drops bytes left from earlier traffic, which would otherwise be taken for the start of this
    // answer.
    if (clearFirst)
        ClearBuffers();
    if (!Write(request, requestLength))
        return false;
    m_bytesWritten = requestLength;
    auto* bytes = static_cast<uint8_t*>(answer);
    const uint32_t start = comsys::TickMs();
    uint32_t count = 0;
    // An answer length of 0 still makes the one attempt; its byte has nowhere to go, so it is dropped.
    uint8_t spare = 0;
    do {
        // count moves only on success, so an attempt that brought nothing is repeated for the same
        // place in the answer.
        uint8_t* place = count < answerLength ? bytes + count : &spare;
        if (GetByte(*place))
            ++count;
    } while (count < answerLength && comsys::TickMs() - start < limitMs);
    // Each GetByte sets m_bytesRead to 0 or 1, so the total has to be stored after the loop.
    m_bytesRead = count;
    return count >= answerLength && answerLength > 0;
}

bool COM::EscapeFunction(uint32_t code) {
    return comsys::Escape(m_handle, code, m_lastError);
}

bool COM::Purge(uint32_t flags) {
    if (comsys::PurgePort(m_handle, flags, m_lastError))
        return true;
    noteFailure();
    return false;
}

// Returns 0 for a closed port and for a failed query as well as when no line is on.
uint32_t COM::ModemStatus() {
    if (!IsOpen())
        return 0;
    uint32_t bits = 0;
    return comsys::ModemBits(m_handle, bits, m_lastError) ? bits : 0;
}

void COM::ClearErrors() {
    if (!IsOpen())
        return;
    TSystemCode error = 0;
    if (!comsys::PortErrors(m_handle, m_commErrors, m_portStatus, error)) {
        m_commErrors = 0xFFFFFFFFu;
        m_portStatus = {};
        // The transfer before may have passed while the device was already gone (wine reads
        // nothing without an error from a port whose line hung up); the line's state says so.
        if (comsys::DeviceGone(error))
            m_deviceLost = true;
    }
}

// For example, 8 bytes at 9 ms each with a 50 ms constant give 122 ms.
uint32_t COM::ReadTimeoutMs(uint32_t count) const {
    return count * m_multiplierMs + m_constantMs;
}

void COM::RequireQuiet(uint32_t ms) {
    ++m_answersRefused;
    m_failureOwed = true;
    m_quietOwedMs = ms;
    m_quietFrom = comsys::TickMs();
}

bool COM::readBurst(uint32_t firstWithinMs, uint32_t limitMs, std::vector<uint8_t>& burst) {
    burst.clear();
    const uint32_t start = comsys::TickMs();
    uint8_t scrap[256];
    uint32_t wait = firstWithinMs == 0 ? 1 : firstWithinMs;
    for (;;) {
        uint32_t got = 0;
        // Ends on a gap of LineBurstGapMs after a byte, or when nothing came within wait.
        if (!comsys::ReadPort(m_handle, scrap, sizeof scrap, got, LineBurstGapMs, wait, m_lastError)) {
            noteFailure();
            return false;
        }
        if (got == 0)
            return true;
        burst.insert(burst.end(), scrap, scrap + got);
        if (comsys::TickMs() - start >= limitMs)
            return true;
        wait = LineBurstGapMs;
    }
}

void COM::keepBurst(std::vector<uint8_t> burst) {
    if (burst.empty() || burst.size() > KeptBurstBytes)
        return;
    if (m_drainedBursts.size() == KeptBurstCount)
        m_drainedBursts.pop_front();
    m_drainedBursts.push_back(std::move(burst));
}

std::vector<std::vector<uint8_t>> COM::TakeDrainedBursts() {
    std::vector<std::vector<uint8_t>> bursts(std::make_move_iterator(m_drainedBursts.begin()),
                                             std::make_move_iterator(m_drainedBursts.end()));
    m_drainedBursts.clear();
    return bursts;
}

bool COM::takeStray(uint32_t answerMs) {
    // Bytes that came after the last exchange ended (a late answer, noise): the purge would drop
    // them unseen, and a burst still coming would run into the next answer.
    ClearErrors();
    if (!IsOpen() || m_portStatus.inQueue == 0)
        return true;
    std::vector<uint8_t> burst;
    if (!readBurst(1, 4 * std::max(answerMs, LineBurstGapMs), burst))
        return false;
    m_strayBytes += burst.size();
    keepBurst(std::move(burst));
    return true;
}

bool COM::Settle(uint32_t answerMs) {
    if (m_openQuietOwed) {
        m_openQuietOwed = false;
        m_quietOwedMs = std::max({m_quietOwedMs, answerMs, OpenQuietMs});
    }
    m_quietWaited = m_quietOwedMs != 0;
    m_followsFailure = m_failureOwed;
    std::vector<uint8_t> burst;
    if (m_quietOwedMs == 0) {
        m_failureOwed = false;
        return takeStray(answerMs);
    }
    if (!IsOpen() || m_deviceLost)
        return false;
    const uint32_t owed = m_quietOwedMs;
    const uint32_t quietSoFar = comsys::TickMs() - m_quietFrom;
    // A line that keeps talking for this long is not waited for: the exchange fails instead.
    const uint32_t limit = 4 * owed;
    const uint32_t start = comsys::TickMs();
    uint32_t wait = quietSoFar >= owed ? 0 : owed - quietSoFar;
    for (;;) {
        // With nothing left to wait, a look at what has come in the meantime (1 ms: the shortest
        // read time-out the system interfaces know).
        if (!readBurst(wait == 0 ? 1 : wait, limit, burst))
            return false;
        if (burst.empty()) {
            m_quietOwedMs = 0;
            m_failureOwed = false;
            // What came in the moment since the last look would go with the purge.
            return takeStray(answerMs);
        }
        m_bytesDrained += burst.size();
        keepBurst(std::move(burst));
        // Whatever came breaks the quiet: it is counted again from its last byte.
        m_quietFrom = comsys::TickMs();
        wait = owed > LineBurstGapMs ? owed - LineBurstGapMs : 1;
        if (m_quietFrom - start >= limit)
            return false;
    }
}

bool COM::ReadFollowing(std::vector<uint8_t>& bytes, uint32_t quietMs, uint32_t limitMs) {
    if (!IsOpen())
        return false;
    // A port that is open only by a subclass' word (a scripted line) has no line behind it to wait on.
    if (m_handle == comsys::InvalidHandle)
        return true;
    ClearErrors();
    if (quietMs == 0 && m_portStatus.inQueue == 0)
        return true;
    const uint32_t start = comsys::TickMs();
    uint8_t scrap[256];
    for (;;) {
        uint32_t got = 0;
        const uint32_t span = quietMs == 0 ? 1 : quietMs;
        if (!comsys::ReadPort(m_handle, scrap, sizeof scrap, got, span, span, m_lastError)) {
            noteFailure();
            return false;
        }
        if (got == 0)
            return true;
        bytes.insert(bytes.end(), scrap, scrap + got);
        if (comsys::TickMs() - start >= limitMs)
            return false;
    }
}

// Listens once for the constant time-out and returns true only if nothing came. Bytes that did
// come are dropped and counted, and the quiet owed to Settle is unchanged.
bool COM::ConfirmQuiet() {
    m_quietWaited = false;
    if (!IsOpen())
        return false;
    uint8_t scrap[256];
    uint32_t got = 0;
    if (!comsys::ReadPort(m_handle, scrap, sizeof scrap, got, m_constantMs, m_constantMs, m_lastError)) {
        noteFailure();
        return false;
    }
    if (got == 0)
        return true;
    m_bytesDrained += got;
    return false;
}

// The mark outlasts the failed call and makes Settle give up at once, until openPath clears it.
void COM::noteFailure() {
    if (comsys::DeviceGone(m_lastError))
        m_deviceLost = true;
}

void COM::traceText(std::string text) {
    if (traceOn == 0)
        return;
    m_traceLine = std::move(text);
    Trace();
}

void COM::Trace() {
    const std::time_t now = std::time(nullptr);
    char stamp[40] = "";
    if (const std::tm* local = std::localtime(&now))
        std::strftime(stamp, sizeof stamp, "%d.%m.%Y %H:%M:%S", local);
    // Entries are appended, so the file keeps every run of the station rather than its last line.
    // Like the station's other files it is never written through a link, and in a folder its
    // group may write it is the group's too.
    TFile log;
    // If the log cannot be opened or positioned, the entry is dropped; the outcome of the transfer
    // is not affected.
    if (!log.Open("Com.log", FileAccess::Write, FileFlags::NoFollow, FileCreation::OpenAlways, FileSharing::None) ||
        !log.Seek(0, SeekOrigin::End))
        return;
    const std::string entry = std::string(stamp) + ": " + m_traceLine;
    log.Write(entry.data(), static_cast<uint32_t>(entry.size()));
}
