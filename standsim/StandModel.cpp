/*
 * Answers a test stand's requests from memory alone: one whole request goes in and the answer's
 * bytes come out, with no clock or line involved. Answer checks the length, then acts on the
 * command byte; status polls go through nextStatus, which prefers queued answers, then running
 * cycles, then idleStatus. Write commands, and cycles that alter the EPROM, set memoryChanged so
 * that the owner knows a SaveState is due. Nothing here locks, so the owner must keep calls from
 * overlapping.
 */
#include "standsim/StandModel.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

// The checksum covers the bytes present before it is appended, so this must be the last step in
// building an answer.
std::vector<uint8_t> withChecksum(std::vector<uint8_t> answer) {
    answer.push_back(StandChecksum(answer));
    return answer;
}

template <std::size_t N> std::vector<uint8_t> toVector(const std::array<uint8_t, N>& bytes) {
    return {bytes.begin(), bytes.end()};
}

} // namespace

StandModel::StandModel() : m_flash(FlashSize, 0xFF) {
    idleStatus.state = stIdle;
    // A fresh stand: number 1, board version 1, range 18-00001 to 18-00100, no firmware.
    m_eprom.fill(0xFF);
    m_eprom[EpromStandNumber] = 1;
    m_eprom[EpromFirmwareLength] = 0;
    m_eprom[EpromFirmwareLength + 1] = 0;
    // Copied in one run from EpromSerialCount on, so the order here has to follow the EPROM
    // layout. Numbers are stored low byte first: 100, 0, 18 at the end is 18-00100.
    const uint8_t serials[] = {100, 0, 0, 0xFF, 1, 0, 18, 0xFF, 100, 0, 18};
    std::copy(std::begin(serials), std::end(serials), m_eprom.begin() + EpromSerialCount);
    m_eprom[EpromBoardVersion] = 1;
}

void StandModel::SetCycles(bool on, uint32_t seed) {
    // Switching on while cycles already run starts them afresh from seed. The new BoardCycle has
    // to be given the climb again, which is why m_climbUa is kept outside it.
    if (on) {
        m_cycle.emplace(seed);
        m_cycle->SetClimb(m_climbUa);
    } else {
        m_cycle.reset();
    }
}

void StandModel::SetClimb(uint32_t stepUa) {
    m_climbUa = stepUa;
    if (m_cycle)
        m_cycle->SetClimb(stepUa);
}

TStandStatus StandModel::nextStatus() {
    // Cycles stand still while queued answers are used up, and carry on afterwards from where they
    // were.
    if (!m_statusQueue.empty()) {
        const TStandStatus status = m_statusQueue.front();
        m_statusQueue.pop_front();
        return status;
    }
    if (m_cycle) {
        // Next may write to the EPROM it is given, so a copy from before tells whether there is
        // anything to save.
        const auto before = m_eprom;
        TStandStatus status = m_cycle->Next(m_eprom);
        if (before != m_eprom)
            memoryChanged = true;
        return status;
    }
    return idleStatus;
}

// The modulo makes the memory a ring: with 256 bytes, two bytes from address 255 are those at 255
// and 0.
std::vector<uint8_t> StandModel::EpromBytes(uint32_t address, uint32_t count) const {
    std::vector<uint8_t> bytes(count);
    for (uint32_t i = 0; i < count; ++i)
        bytes[i] = m_eprom[(address + i) % EpromSize];
    return bytes;
}

std::vector<uint8_t> StandModel::FlashBytes(uint32_t address, uint32_t count) const {
    std::vector<uint8_t> bytes(count);
    for (uint32_t i = 0; i < count; ++i)
        bytes[i] = m_flash[(address + i) % FlashSize];
    return bytes;
}

std::vector<uint8_t> StandModel::Answer(std::span<const uint8_t> request) {
    // Every index into request below relies on this length check.
    if (request.empty() || request.size() != RequestLength(request[0]))
        return {};
    switch (request[0]) {
    case cmdStatus:
        return toVector(StatusFrame(nextStatus()));
    case cmdIdent:
        return withChecksum({m_eprom[EpromStandNumber], softwareVersion});
    case cmdRestart:
        ++m_restarts;
        m_statusQueue.clear();
        return withChecksum({cmdRestart});
    case cmdBoardInfo:
        if (!boardInfo || boardInfo->present == 0)
            return {0};
        return toVector(BoardInfoFrame(*boardInfo));
    case cmdWriteSerial: {
        // The number comes low byte first: 0x2C, 0x01 gives 300. The write also restarts the
        // result codes and makes the board report its new serial number.
        const TSerialNumber serial{static_cast<uint16_t>(request[1] | (request[2] << 8)), request[3]};
        m_lastSerialWritten = serial;
        m_serialResultIndex = 0;
        boardInfo = ValidBoardInfo(serial, m_eprom[EpromStandNumber]);
        return withChecksum({cmdWriteSerial});
    }
    case cmdSerialResult: {
        uint8_t result = 0;
        if (!serialResults.empty()) {
            // The index is held at the last code: with busy and done set, the polls answer busy,
            // done, done and so on. An empty list answers 0.
            result = serialResults[std::min(m_serialResultIndex, serialResults.size() - 1)];
            ++m_serialResultIndex;
        }
        return withChecksum({cmdSerialResult, result});
    }
    case cmdEpromRead:
        return withChecksum(EpromBytes(request[1], MemoryBlockLength));
    case cmdEpromWrite:
        m_eprom[request[1]] = request[2];
        memoryChanged = true;
        return withChecksum({m_eprom[request[1]]});
    case cmdFlashRead:
        return withChecksum(FlashBytes(request[1] | (request[2] << 8), MemoryBlockLength));
    case cmdFlashWrite: {
        const uint32_t address = request[1] | (request[2] << 8);
        for (uint32_t i = 0; i < MemoryBlockLength; ++i)
            m_flash[(address + i) % FlashSize] = request[3 + i];
        memoryChanged = true;
        // Read back from memory after the write, so the answer shows what is really stored.
        return withChecksum(FlashBytes(address, MemoryBlockLength));
    }
    default:
        return {};
    }
}

TBoardInfo StandModel::ValidBoardInfo(const TSerialNumber& serial, uint8_t standNumber) {
    TBoardInfo info;
    info.present = 1;
    info.serialNumber = serial.number;
    info.serialYear = serial.year;
    info.marker0 = BoardInfoMarker0;
    info.marker98 = BoardInfoMarker98;
    info.marker25 = BoardInfoMarker25;
    info.standNumber = standNumber;
    info.marker1 = BoardInfoMarker1;
    return info;
}

bool StandModel::LoadState(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::vector<char> bytes(EpromSize + FlashSize);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A short file is refused before either memory is touched.
    if (in.gcount() != static_cast<std::streamsize>(bytes.size()))
        return false;
    std::copy_n(bytes.begin(), EpromSize, m_eprom.begin());
    std::copy(bytes.begin() + EpromSize, bytes.end(), m_flash.begin());
    return true;
}

bool StandModel::SaveState(const std::string& path) const {
    // A new file renamed over the old one, so a kill in the middle never leaves half a state.
    const std::string temporary = path + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(m_eprom.data()), EpromSize);
        out.write(reinterpret_cast<const char*>(m_flash.data()), static_cast<std::streamsize>(m_flash.size()));
        // Flushed before the check, because an error met only on closing would go unnoticed and
        // the rename would replace a good file.
        out.flush();
        if (!out)
            return false;
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    return !error;
}
