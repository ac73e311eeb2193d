#pragma once

#include "settings/Failure.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

// Queue counts and line states kept by ClearErrors (12 bytes, like the system's port status record).
struct TComStat {
    uint32_t flags = 0;
    uint32_t inQueue = 0;
    uint32_t outQueue = 0;
};

// Purge flags and escape codes carry the values of the Windows serial interface, so that callers
// written for it keep working; the POSIX side translates them.
inline constexpr uint32_t PurgeTxAbort = 0x0001;
inline constexpr uint32_t PurgeRxAbort = 0x0002;
inline constexpr uint32_t PurgeTxClear = 0x0004;
inline constexpr uint32_t PurgeRxClear = 0x0008;
inline constexpr uint32_t PurgeAll = PurgeTxAbort | PurgeRxAbort | PurgeTxClear | PurgeRxClear;
// Output aborted and both buffers discarded; pending reads are left alone.
inline constexpr uint32_t PurgeBuffers = PurgeTxAbort | PurgeTxClear | PurgeRxClear;

inline constexpr uint32_t EscSetXoff = 1;
inline constexpr uint32_t EscSetXon = 2;
inline constexpr uint32_t EscSetRts = 3;
inline constexpr uint32_t EscClrRts = 4;
inline constexpr uint32_t EscSetDtr = 5;
inline constexpr uint32_t EscClrDtr = 6;
inline constexpr uint32_t EscSetBreak = 8;
inline constexpr uint32_t EscClrBreak = 9;

// Bits of ModemStatus(), as the Windows interface reports them.
inline constexpr uint32_t ModemCtsOn = 0x0010;
inline constexpr uint32_t ModemDsrOn = 0x0020;
inline constexpr uint32_t ModemRingOn = 0x0040;
inline constexpr uint32_t ModemRlsdOn = 0x0080;

inline constexpr uint32_t BaudTableSize = 12;
inline constexpr uint32_t BaudTable[BaudTableSize] = {110,  300,   600,   1200,  2400,  4800,
                                                      9600, 19200, 38400, 56000, 57600, 115200};
// The station's settings: 115200 baud, 500 ms time-out constant.
inline constexpr uint32_t StationBaudIndex = 11;
inline constexpr uint32_t StationTimeoutMs = 500;
// The least quiet after an open before the first request, however short the time-out: the program
// that had the port before may have waited longer for its answer.
inline constexpr uint32_t OpenQuietMs = 100;
// The quiet that ends a burst of bytes on the line. A stand sends an answer back to back, but a USB
// serial adapter hands on what it has received only every 16 ms (its latency timer), so bytes sent
// together may come this far apart.
inline constexpr uint32_t LineBurstGapMs = 20;
// Bursts drained before a request that are kept for whoever reads unasked frames (at most this
// many, each at most this long). A stand that was held up may answer every request it was sent
// meanwhile in one go: a minute of once-a-second polls is some 800 bytes.
inline constexpr std::size_t KeptBurstCount = 16;
inline constexpr std::size_t KeptBurstBytes = 1024;
// The number in a device name is the port index plus the base: Windows names COM1 port index 0.
#ifdef _WIN32
inline constexpr const char* DefaultDeviceTemplate = "\\\\.\\COM%d";
inline constexpr int32_t DeviceNumberBase = 1;
#else
inline constexpr const char* DefaultDeviceTemplate = "/dev/ttyS%d";
inline constexpr int32_t DeviceNumberBase = 0;
#endif

// Per-byte time-out multiplier in milliseconds for a baud index.
[[nodiscard]] uint32_t ComByteMultiplier(uint32_t baudIndex);

// The station's serial channel to the stand: raw 8-bit, no flow control, request/answer use.
// Time-outs: a read of n bytes ends when they have arrived, after more than T ms of silence between
// two received bytes, or after n x m + T ms in all (T = timeout, m = per-byte multiplier); a write of
// n bytes takes at most n x m + T ms. Every failure is a false result; nothing throws.
//
// On POSIX the port index n opens the device named by the template with its one "%d" replaced by n
// (default "/dev/ttyS%d": index 0 is COM1's Linux name); on Windows by n + 1 (default "\\.\COM%d").
// OpenDevice opens an explicit path instead.
class COM {
public:
    COM() = default;
    explicit COM(std::string deviceTemplate);
    virtual ~COM();
    COM(const COM&) = delete;
    COM& operator=(const COM&) = delete;

    // Settings read by Open; set them while the port is closed.
    int32_t portIndex = 1;
    uint32_t baudIndex = 7;
    uint32_t parity = 0;   // 0 none, 1 odd, 2 even, 3 mark, 4 space
    uint32_t stopBits = 2; // 0 one, 1 one and a half, 2 two
    uint32_t inQueueSize = 4096;
    uint32_t outQueueSize = 4096;
    uint32_t traceOn = 0; // non-zero: every transfer writes an entry to "Com.log"

    [[nodiscard]] virtual bool IsOpen() const;
    // Opens the device for portIndex with the fields above; false when already open.
    virtual bool Open();
    // Sets portIndex, baudIndex, parity and stopBits, then Open().
    bool Open(int32_t port, uint32_t baud, uint32_t parityCode = 0, uint32_t stopBitsCode = 0);
    // As Open() for an explicit device path (a pseudo-terminal, a /dev/serial/by-id link).
    bool OpenDevice(const std::string& devicePath);
    // True when already closed or closed cleanly. A failed answer's quiet still owed is waited for
    // first, so that the next program to open the port does not meet that answer.
    virtual bool Close();
    // Stores the time-out constant; applied at once when open (result of ApplyTimeouts), else at Open.
    virtual bool SetTimeout(uint32_t ms);

    virtual bool PutByte(uint8_t byte);
    virtual bool Write(const void* buffer, uint32_t count);
    // Writes the request, then collects the answer byte by byte until it is complete or limitMs passed.
    virtual bool Transact(const void* request, uint32_t requestLength, void* answer, uint32_t answerLength,
                          uint32_t limitMs, bool clearFirst);
    virtual bool GetByte(uint8_t& byte);
    // True only when exactly count bytes arrived; bytes that did arrive stay in the buffer.
    virtual bool Read(void* buffer, uint32_t count);
    // The byte from GetByte, or 0 when it failed.
    virtual uint8_t GetChar();
    virtual bool PutChar(uint8_t byte);
    virtual bool EscapeFunction(uint32_t code);
    virtual bool Purge(uint32_t flags);
    // Modem status bits (ModemCtsOn ...); 0 when closed or when the line cannot be queried.
    [[nodiscard]] virtual uint32_t ModemStatus();
    virtual void ClearErrors();

    bool ApplyTimeouts();
    void SetDtr(bool on);
    void SetRts(bool on);
    bool ClearBuffers();
    void Trace();

    // Answers carry no tag, so a late one would pass for the answer to the next request. After a
    // failed answer the next request must wait until the line has been quiet for ms (the purge
    // before writing only drops what has already arrived). A port just opened owes the first
    // request's whole answer time-out (OpenQuietMs at the least): an earlier program may have left
    // a request unanswered.
    void RequireQuiet(uint32_t ms);
    // Before a request whose answer may take answerMs: discards what arrives until the line has been
    // quiet for the time owed, counted from the request for quiet (or the open) or from the last
    // byte discarded. When no quiet is owed, bytes already waiting are taken off as one burst (to
    // its end) instead. What is taken is kept for TakeDrainedBursts. False when the port is closed
    // or fails, or the line will not fall quiet.
    bool Settle(uint32_t answerMs);
    // True when the request about to go out follows a wait for quiet (an open or a failed answer).
    // Its answer may still be the late one that the wait was for, if it came just after the wait:
    // the caller then checks with ConfirmQuiet that nothing follows the answer.
    [[nodiscard]] bool QuietWaited() const { return m_quietWaited; }
    // True when the request about to go out follows a refused answer (not merely an open): an
    // answer read now may be the late one of that earlier request.
    [[nodiscard]] bool FollowsFailure() const { return m_followsFailure; }
    // After an answer read just after a wait for quiet: true when nothing more arrives within the
    // time-out constant (the silence that ends a read). A byte that does arrive is what a stand
    // answering in order sends for this request after an earlier request's late answer, which is
    // then the one that was read; the line then owes quiet again.
    bool ConfirmQuiet();
    // The longest a read of count bytes may take under the time-outs in force (count x m + T).
    [[nodiscard]] uint32_t ReadTimeoutMs(uint32_t count) const;
    // Bytes thrown away by Settle, or by the caller through CountDrained, since the object was made.
    [[nodiscard]] uint64_t BytesDrained() const { return m_bytesDrained; }
    void CountDrained(std::size_t count) { m_bytesDrained += count; }
    // Bytes found waiting before a request on a line that owed no quiet (they came after the last
    // exchange ended), taken as bursts of their own rather than purged unseen.
    [[nodiscard]] uint64_t StrayBytes() const { return m_strayBytes; }
    // Answers refused (each asked for quiet) since the object was made.
    [[nodiscard]] uint64_t AnswersRefused() const { return m_answersRefused; }
    // What Settle took off the line before requests, burst by burst (a burst ends after
    // LineBurstGapMs of quiet), oldest first, since the last call; bursts too long to be an answer
    // are left out. A late answer is one of them.
    [[nodiscard]] std::vector<std::vector<uint8_t>> TakeDrainedBursts();
    // After an answer: appends to bytes whatever follows it, until the line has been quiet for
    // quietMs (for at most limitMs in all). With quietMs 0, only what is already waiting. False
    // when the port is closed or fails, or the line keeps talking past limitMs.
    bool ReadFollowing(std::vector<uint8_t>& bytes, uint32_t quietMs, uint32_t limitMs);
    // True while open when a transfer failed in a way that means the device is gone (unplugged,
    // hung up): the port will not work again until it is closed and opened anew.
    [[nodiscard]] bool DeviceLost() const { return IsOpen() && m_deviceLost; }

    void SetDeviceTemplate(std::string deviceTemplate) { m_deviceTemplate = std::move(deviceTemplate); }
    [[nodiscard]] const std::string& DeviceTemplate() const { return m_deviceTemplate; }
    // The device path for a port index under the template.
    [[nodiscard]] std::string DeviceName(int32_t port) const;
    // The device opened last (kept after Close).
    [[nodiscard]] const std::string& DevicePath() const { return m_devicePath; }

    [[nodiscard]] uint32_t BytesWritten() const { return m_bytesWritten; }
    [[nodiscard]] uint32_t BytesRead() const { return m_bytesRead; }
    [[nodiscard]] bool Failed() const { return m_failed != 0; }
    [[nodiscard]] bool DtrOn() const { return m_dtrOn != 0; }
    [[nodiscard]] bool RtsOn() const { return m_rtsOn != 0; }
    [[nodiscard]] uint32_t CommErrors() const { return m_commErrors; }
    [[nodiscard]] const TComStat& PortStatus() const { return m_portStatus; }
    [[nodiscard]] uint32_t TimeoutMs() const { return m_timeoutMs; }
    // The system's error code of the last failed system call (errno on POSIX), 0 if none.
    [[nodiscard]] TSystemCode LastError() const { return m_lastError; }
    [[nodiscard]] const std::string& TraceLine() const { return m_traceLine; }

private:
    bool openPath(const std::string& path);
    // One burst: its first byte within firstWithinMs, the rest until LineBurstGapMs of quiet or
    // until limitMs from now; empty when nothing came. False when the port fails.
    bool readBurst(uint32_t firstWithinMs, uint32_t limitMs, std::vector<uint8_t>& burst);
    void keepBurst(std::vector<uint8_t> burst);
    // Before the purge: bytes already waiting are taken off as one burst and kept.
    bool takeStray(uint32_t answerMs);
    void traceText(std::string text);
    // After a failed system call: notes whether its error means the device is gone.
    void noteFailure();

    std::intptr_t m_handle = -1;
    uint32_t m_bytesWritten = 0;
    uint32_t m_bytesRead = 0;
    uint8_t m_dtrOn = 0;
    uint8_t m_rtsOn = 0;
    uint8_t m_failed = 0;
    uint32_t m_commErrors = 0;
    TComStat m_portStatus;
    uint32_t m_timeoutMs = 100;
    std::string m_traceLine;
    std::string m_deviceTemplate = DefaultDeviceTemplate;
    std::string m_devicePath;
    TSystemCode m_lastError = 0;
    // The time-outs in force, set by ApplyTimeouts (the POSIX side enforces them on every call).
    uint32_t m_intervalMs = 0;
    uint32_t m_multiplierMs = 0;
    uint32_t m_constantMs = 0;
    uint32_t m_quietOwedMs = 0;
    uint32_t m_quietFrom = 0;
    bool m_openQuietOwed = false;
    bool m_quietWaited = false;
    bool m_failureOwed = false;
    bool m_followsFailure = false;
    uint64_t m_bytesDrained = 0;
    uint64_t m_strayBytes = 0;
    uint64_t m_answersRefused = 0;
    std::deque<std::vector<uint8_t>> m_drainedBursts;
    bool m_deviceLost = false;
};
