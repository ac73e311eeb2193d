#pragma once

#include "link/SerialNumber.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// The stand speaks only when asked: one request, one answer of a length fixed by the command.
// Every frame in either direction sums to 0 modulo 256; 16-bit values travel low byte first.

inline constexpr uint8_t cmdStatus = 0x53;       // 'S'
inline constexpr uint8_t cmdIdent = 0x4E;        // 'N'
inline constexpr uint8_t cmdRestart = 0x52;      // 'R'
inline constexpr uint8_t cmdBoardInfo = 0x44;    // 'D'
inline constexpr uint8_t cmdWriteSerial = 0x41;  // 'A'
inline constexpr uint8_t cmdSerialResult = 0x61; // 'a'
inline constexpr uint8_t cmdEpromRead = 0x65;    // 'e'
inline constexpr uint8_t cmdEpromWrite = 0x45;   // 'E'
inline constexpr uint8_t cmdFlashRead = 0x66;    // 'f'
inline constexpr uint8_t cmdFlashWrite = 0x46;   // 'F'

inline constexpr std::size_t StatusAnswerLength = 13;
inline constexpr std::size_t IdentAnswerLength = 3;
inline constexpr std::size_t RestartAnswerLength = 2;
inline constexpr std::size_t BoardInfoAnswerLength = 10; // 1, then 9 more when the first byte is not 0
inline constexpr std::size_t WriteSerialAnswerLength = 2;
inline constexpr std::size_t SerialResultAnswerLength = 3;
inline constexpr std::size_t MemoryReadAnswerLength = 33;
inline constexpr std::size_t EpromWriteAnswerLength = 2;
inline constexpr std::size_t FlashWriteAnswerLength = 33;
inline constexpr std::size_t MemoryBlockLength = 32;
inline constexpr std::size_t MaxRequestLength = 36; // cmdFlashWrite
inline constexpr std::size_t MaxAnswerLength = 33;

// Request length of a command byte; 0 for a byte that is no command.
[[nodiscard]] std::size_t RequestLength(uint8_t command);
// Answer length of a command; for cmdBoardInfo the full 10 bytes; 0 for a byte that is no command.
[[nodiscard]] std::size_t AnswerLength(uint8_t command);

// The byte that makes the 8-bit sum of bytes plus itself 0.
[[nodiscard]] uint8_t StandChecksum(std::span<const uint8_t> bytes);
// True when the 8-bit sum of all bytes, checksum included, is 0.
[[nodiscard]] bool StandChecksumOk(std::span<const uint8_t> bytes);

// Event flags of TStandStatus::events, each set in the answer in which the event happened.
inline constexpr uint8_t evProgrammed = 0x01;
inline constexpr uint8_t evProgramError = 0x02;     // state carries the failure code
inline constexpr uint8_t evFirstProgramming = 0x04; // qualifies evProgrammed
inline constexpr uint8_t evTestPassed = 0x08;
// Bits no stand sets: a frame that carries one of them is noise that passed the 8-bit sum.
inline constexpr uint8_t evUnusedBits = 0xF0;

// Test bits of TStandStatus::testBits (bit set: test passed).
inline constexpr uint8_t tbGsmModem = 0x01;
inline constexpr uint8_t tbMeterConnection = 0x02;
inline constexpr uint8_t tbButton = 0x04;
inline constexpr uint8_t tbRadioInit = 0x08;
inline constexpr uint8_t tbRadioReceive = 0x10;
inline constexpr uint8_t tbRxd = 0x20;
inline constexpr uint8_t tbTxd = 0x40;
inline constexpr uint8_t tbRadioTransmit = 0x80;
// ... and of testBits2.
inline constexpr uint8_t tb2Regulator = 0x01;
inline constexpr uint8_t tb2Supercap = 0x02;
inline constexpr uint8_t tb2UnusedBits = 0xFC;

// State codes the stand reports that the simulator and tests name.
inline constexpr uint8_t stProgramming = 0;
inline constexpr uint8_t stProgrammed = 99;
inline constexpr uint8_t stTesting = 100;
inline constexpr uint8_t stIdle = 255;

// Result codes of cmdSerialResult.
inline constexpr uint8_t serialWriteBusy = 1;
inline constexpr uint8_t serialWriteDone = 2;
inline constexpr uint8_t serialWriteFailed = 3;

// The 13-byte answer to cmdStatus.
struct TStandStatus {
    uint8_t state = 0;
    uint16_t currentUa = 0; // microamperes
    uint16_t currentMa = 0; // milliamperes; shown instead of currentUa when non-zero
    uint8_t stage = 0;      // 0 to 10; at 0 no test results are shown
    uint8_t testBits = 0;
    uint8_t testBits2 = 0;
    uint16_t serialNumber = 0;
    uint8_t serialYear = 0;
    uint8_t events = 0;
    uint8_t checksum = 0;

    [[nodiscard]] TSerialNumber Serial() const { return {serialNumber, serialYear}; }
    [[nodiscard]] bool Has(uint8_t eventFlag) const { return (events & eventFlag) != 0; }
    friend bool operator==(const TStandStatus&, const TStandStatus&) = default;
};

// The 3-byte answer to cmdIdent.
struct TStandIdent {
    uint8_t standNumber = 0;
    uint8_t softwareVersion = 0;
    uint8_t checksum = 0;
};

// The answer to cmdBoardInfo: what the stand read from the board under test.
struct TBoardInfo {
    uint8_t present = 0; // 0: not in mode selection, nothing more was sent
    uint16_t serialNumber = 0;
    uint8_t serialYear = 0;
    uint8_t marker0 = 0;  // 0 in a valid record
    uint8_t marker98 = 0; // 98 (0x62) in a valid record
    uint8_t marker25 = 0; // 25 (0x19) in a valid record
    uint8_t standNumber = 0;
    uint8_t marker1 = 0; // 1 in a valid record
    uint8_t checksum = 0;

    [[nodiscard]] TSerialNumber Serial() const { return {serialNumber, serialYear}; }
    // All four markers as in a valid record.
    [[nodiscard]] bool MarkersValid() const;
};

inline constexpr uint8_t BoardInfoMarker0 = 0;
inline constexpr uint8_t BoardInfoMarker98 = 98;
inline constexpr uint8_t BoardInfoMarker25 = 25;
inline constexpr uint8_t BoardInfoMarker1 = 1;

// Records to and from their exact wire bytes (little-endian), checksum byte included as stored.
[[nodiscard]] TStandStatus DecodeStatus(std::span<const uint8_t, StatusAnswerLength> bytes);
[[nodiscard]] std::array<uint8_t, StatusAnswerLength> EncodeStatus(const TStandStatus& status);
[[nodiscard]] TStandIdent DecodeIdent(std::span<const uint8_t, IdentAnswerLength> bytes);
[[nodiscard]] TBoardInfo DecodeBoardInfo(std::span<const uint8_t, BoardInfoAnswerLength> bytes);
[[nodiscard]] std::array<uint8_t, BoardInfoAnswerLength> EncodeBoardInfo(const TBoardInfo& info);
// The same with the checksum byte recomputed (what a stand sends).
[[nodiscard]] std::array<uint8_t, StatusAnswerLength> StatusFrame(const TStandStatus& status);
[[nodiscard]] std::array<uint8_t, BoardInfoAnswerLength> BoardInfoFrame(const TBoardInfo& info);

// A burst of bytes read as status frames back to back: one frame per 13 bytes, each summing to 0
// with the bits no stand sets clear, oldest first. Empty when the burst is anything else, also when
// only some of it would pass: noise that passes the 8-bit sum is one frame in 256, and bytes that
// follow a frame may be the rest of such noise. State and stage values outside the tables pass: a
// newer stand may send them.
[[nodiscard]] std::vector<TStandStatus> StatusFramesIn(std::span<const uint8_t> burst);

// A request frame ready to write.
struct TStandRequest {
    std::array<uint8_t, MaxRequestLength> bytes{};
    std::size_t length = 0;

    [[nodiscard]] std::span<const uint8_t> Frame() const { return {bytes.data(), length}; }
};

// Command byte, parameters, checksum.
[[nodiscard]] TStandRequest BuildRequest(uint8_t command, std::span<const uint8_t> parameters = {});
[[nodiscard]] TStandRequest EpromReadRequest(uint8_t address);
[[nodiscard]] TStandRequest EpromWriteRequest(uint8_t address, uint8_t value);
[[nodiscard]] TStandRequest FlashReadRequest(uint16_t address);
[[nodiscard]] TStandRequest FlashWriteRequest(uint16_t address, std::span<const uint8_t, MemoryBlockLength> data);
[[nodiscard]] TStandRequest WriteSerialRequest(const TSerialNumber& serial);
