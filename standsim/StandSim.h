#pragma once

#include "standsim/StandModel.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

enum class SimFault {
    None,
    Drop,        // the next answers are not sent
    BadChecksum, // the next answers carry a wrong last byte
    Short,       // the next answers lose their last byte
    Delay,       // the next answers come after delayMs
    Silent,      // nothing is answered until the fault is cleared
    Garbage,     // a burst of random bytes goes out ahead of the next answers, as noise on a line would
    Shifted,     // three noise bytes ahead of the next answers, made so that the answer's length of bytes
                 // read from the first of them passes the sum (the rest of the answer behind them)
    Trailing,    // three noise bytes right behind the next answers
};

// A stand on a pseudo-terminal: the device model behind the master side, served on a thread.
// Every public call is safe from any thread while the stand runs.
class StandSim {
public:
    explicit StandSim(StandModel model = StandModel{});
    ~StandSim();
    StandSim(const StandSim&) = delete;
    StandSim& operator=(const StandSim&) = delete;

    // Creates a pseudo-terminal; the station opens SlavePath(). False when the system refuses.
    [[nodiscard]] bool CreatePty();
    // Serves a master descriptor made elsewhere; the stand takes it over.
    void AttachMaster(int masterFd);
    [[nodiscard]] const std::string& SlavePath() const { return m_slavePath; }

    [[nodiscard]] bool Start();
    void Stop();
    // A stopped stand lets go of its pseudo-terminal: the device disappears and whoever has it open
    // sees a hang-up, as with an adapter pulled out. CreatePty makes a new one.
    void ClosePty();

    // Answers leave at the wire time of baud with 10 bits per byte (8N1), the request's own wire
    // time counted from its first byte; 0: as fast as the terminal takes them.
    void SetPace(uint32_t baud);
    // Applies to the next count answers (Silent and count 0: until cleared with SimFault::None),
    // once after more answers have gone out unharmed.
    void InjectFault(SimFault fault, uint32_t count = 1, uint32_t delayMs = 700, uint32_t after = 0);
    // Memories saved here after writes (once the line is quiet) and on Stop.
    void SetStateFile(std::string path);

    // Runs f on the model under the stand's lock.
    template <class F> auto WithModel(F&& f) {
        std::lock_guard lock(m_mutex);
        return f(m_model);
    }
    void QueueStatus(const TStandStatus& status);
    [[nodiscard]] std::vector<uint8_t> ReadEprom(uint32_t address, uint32_t count);
    [[nodiscard]] std::vector<uint8_t> ReadFlash(uint32_t address, uint32_t count);

    // One line of the control channel; the reply line (no line end): "ok", data, or "error ...".
    [[nodiscard]] std::string Control(const std::string& line);

    [[nodiscard]] uint64_t AnswersSent() const { return m_answersSent; }
    [[nodiscard]] uint64_t FramesRefused() const { return m_framesRefused; }

private:
    friend struct StandSimControl;

    void run();
    void onBytes(const uint8_t* bytes, std::size_t count, std::chrono::steady_clock::time_point now);
    void serveFrame(std::chrono::steady_clock::time_point firstByte);
    void send(std::vector<uint8_t> answer, std::chrono::steady_clock::time_point requestStart,
              std::size_t requestLength);
    // Sleeps until deadline; false when the stand is stopping.
    bool waitUntil(std::chrono::steady_clock::time_point deadline);
    void saveState();

    std::mutex m_mutex;
    StandModel m_model;
    int m_master = -1;
    int m_slaveKeep = -1; // our own slave descriptor: the master never sees a hang-up between clients
    int m_stopPipe[2] = {-1, -1};
    std::string m_slavePath;
    std::thread m_thread;
    std::atomic<bool> m_running{false};

    std::vector<uint8_t> m_frame;
    std::chrono::steady_clock::time_point m_frameStart;
    std::chrono::steady_clock::time_point m_lastByte;

    uint32_t m_paceBaud = 0;
    SimFault m_fault = SimFault::None;
    uint32_t m_faultCount = 0;
    uint32_t m_delayMs = 700;
    uint32_t m_faultAfter = 0;
    uint32_t m_noiseSeed = 1;
    std::string m_stateFile;
    std::atomic<uint64_t> m_answersSent{0};
    std::atomic<uint64_t> m_framesRefused{0};
};
