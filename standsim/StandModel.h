#pragma once

#include "link/StandMemory.h"
#include "link/StandProtocol.h"
#include "standsim/BoardCycle.h"

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <vector>

// What a stand does with one request, without any I/O: its EPROM and FLASH, the status answers
// (queued exactly by a test, or played by board cycles), identity, board info and serial writes.
class StandModel {
public:
    StandModel();

    // The answer to one whole request whose checksum is right; empty for a byte that is no command.
    [[nodiscard]] std::vector<uint8_t> Answer(std::span<const uint8_t> request);

    [[nodiscard]] std::array<uint8_t, EpromSize>& Eprom() { return m_eprom; }
    [[nodiscard]] std::vector<uint8_t>& Flash() { return m_flash; }
    // Memory bytes from address on, wrapping at the end of the memory.
    [[nodiscard]] std::vector<uint8_t> EpromBytes(uint32_t address, uint32_t count) const;
    [[nodiscard]] std::vector<uint8_t> FlashBytes(uint32_t address, uint32_t count) const;
    // Set by every EPROM or FLASH write; the owner clears it once the state is saved.
    bool memoryChanged = false;

    // The next status answers, exactly as given, before anything the cycles would say.
    void QueueStatus(const TStandStatus& status) { m_statusQueue.push_back(status); }
    void ClearStatusQueue() { m_statusQueue.clear(); }
    [[nodiscard]] std::size_t QueuedStatusCount() const { return m_statusQueue.size(); }
    // Board cycles on: status polls walk through programming and test of one board after another.
    void SetCycles(bool on, uint32_t seed = 1);
    // Each board the cycles plan from now on tests stepUa higher than the one before; 0: off.
    // Kept across cycles switched off and on.
    void SetClimb(uint32_t stepUa);
    // Off: the status answer when nothing is queued.
    TStandStatus idleStatus;

    uint8_t softwareVersion = 3;
    // The board under test as cmdBoardInfo reports it; nullopt: not in mode selection (single 0).
    std::optional<TBoardInfo> boardInfo;
    // The cmdSerialResult codes after each cmdWriteSerial, in order; the last one repeats.
    std::vector<uint8_t> serialResults = {serialWriteBusy, serialWriteDone};

    [[nodiscard]] uint32_t Restarts() const { return m_restarts; }
    [[nodiscard]] std::optional<TSerialNumber> LastSerialWritten() const { return m_lastSerialWritten; }

    // The memories as one file: 256 EPROM bytes, then 64 KiB of FLASH.
    [[nodiscard]] bool LoadState(const std::string& path);
    [[nodiscard]] bool SaveState(const std::string& path) const;

    // A valid board-info record for a serial number stored by a stand.
    [[nodiscard]] static TBoardInfo ValidBoardInfo(const TSerialNumber& serial, uint8_t standNumber);

private:
    TStandStatus nextStatus();

    std::array<uint8_t, EpromSize> m_eprom{};
    std::vector<uint8_t> m_flash;
    std::deque<TStandStatus> m_statusQueue;
    std::optional<BoardCycle> m_cycle;
    uint32_t m_climbUa = 0;
    std::size_t m_serialResultIndex = 0;
    uint32_t m_restarts = 0;
    std::optional<TSerialNumber> m_lastSerialWritten;
};
