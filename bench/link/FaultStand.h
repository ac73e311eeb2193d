#pragma once

// A stand of the soak's own, apart from the simulator's device model: it answers cmdIdent and
// cmdStatus on the master side of a pseudo-terminal, spoils a share of its status answers in the
// ways a line does, and keeps the book of every status frame it sent, so that what the station
// recorded can be checked against what really went out.

#include "link/StandProtocol.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

enum class StandFault {
    None,
    Silence,     // no answer
    Late,        // the answer after its poll gave up
    Cut,         // the last byte missing
    BadSum,      // the last byte wrong
    Noise,       // 32 bytes of noise, the first 13 made to pass the sum with the unused bits clear
    NoiseBits,   // 13 bytes of noise that pass the sum but carry an unused event bit
    NoiseAhead,  // 1 to 8 noise bytes, then the answer
    NoiseBehind, // the answer, then 3 noise bytes
    Storm,       // the answer, then some tens of milliseconds later a storm of noise
};
inline constexpr std::array SoakFaults = {StandFault::Silence,    StandFault::Late,        StandFault::Cut,
                                          StandFault::BadSum,     StandFault::Noise,       StandFault::NoiseBits,
                                          StandFault::NoiseAhead, StandFault::NoiseBehind, StandFault::Storm};
[[nodiscard]] const char* FaultName(StandFault fault);

// One status frame the stand sent whole.
struct TSentFrame {
    uint8_t events = 0;
    // Noise went out in the same write: nothing tells the frame from noise, it must be refused.
    bool glued = false;
    // Other bytes (noise, a spoiled answer) came within the margin around it, directly or through
    // frames written back to back with it: taking it or refusing it are both sound.
    bool near = false;
    StandFault fault = StandFault::None;
};

struct TFaultStandOptions {
    double faultRate = 0.2;
    uint32_t seed = 1;
    // The station's answer time-out for a status poll (count x m + T) and its read interval T.
    uint32_t answerMs = 63;
    uint32_t intervalMs = 50;
    // Quiet that separates bursts on the station's side, and the margin for a loaded machine.
    uint32_t gapMs = 20;
    uint32_t marginMs = 50;
};

class FaultStand {
public:
    explicit FaultStand(TFaultStandOptions options);
    ~FaultStand();
    FaultStand(const FaultStand&) = delete;
    FaultStand& operator=(const FaultStand&) = delete;

    [[nodiscard]] bool Start();
    void Stop();
    [[nodiscard]] const std::string& SlavePath() const { return m_slavePath; }

    // Serial (year << 16 | number) of every status frame sent whole.
    [[nodiscard]] std::map<uint32_t, TSentFrame> SentFrames();
    [[nodiscard]] std::map<StandFault, uint64_t> Faults();
    [[nodiscard]] uint64_t StatusRequests() const { return m_statusRequests; }

private:
    void run();
    void serveStatus();
    void write(const std::vector<uint8_t>& bytes, bool frame, uint32_t serial, bool glued, uint8_t events = 0);
    void sleepMs(uint32_t ms);
    std::vector<uint8_t> noise(std::size_t length);

    TFaultStandOptions m_options;
    int m_master = -1;
    int m_slaveKeep = -1;
    std::string m_slavePath;
    std::thread m_thread;
    std::atomic<bool> m_running{false};
    std::mt19937 m_random;
    std::mutex m_mutex;
    std::map<uint32_t, TSentFrame> m_sent;
    std::map<StandFault, uint64_t> m_faults;
    std::atomic<uint64_t> m_statusRequests{0};
    uint32_t m_nextSerial = 1;
    StandFault m_fault = StandFault::None;
    std::chrono::steady_clock::time_point m_lastWriteEnd{};
    std::chrono::steady_clock::time_point m_lastSpoilEnd{};
    std::vector<uint32_t> m_chain;
    std::vector<uint32_t> m_lastChain;
    bool m_chainSpoiled = false;
};
