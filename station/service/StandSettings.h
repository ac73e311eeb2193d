#pragma once

#include "Com.h"
#include "SerialNumber.h"
#include "StandExchange.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

inline constexpr int32_t StandNumberMin = 1;
inline constexpr int32_t StandNumberMax = 254;

// The stand number the operator typed, or nothing when it is not 1 to 254.
[[nodiscard]] std::optional<uint8_t> StandNumberFromText(std::string_view text);

enum class StandNumberResult {
    WriteFailed,   // EpromStandNumber not written; the stand was not restarted
    RestartFailed, // written, but the restart was not confirmed
    Done,          // written and restarted: the stand's identity must be asked again
};
// Writes the number at EpromStandNumber, then restarts the stand so that it takes it.
StandNumberResult SetStandNumber(COM& port, uint8_t number);

// Byte 0 of the block read at EpromBoardVersion.
bool ReadBoardVersion(COM& port, uint8_t& version);
// The version typed, cut to its low 8 bits; 0 means there is nothing to write.
[[nodiscard]] uint8_t BoardVersionFromText(std::string_view text);
// Writes a version of 1 to 255; 0 is never written (false, nothing sent).
bool WriteBoardVersion(COM& port, uint8_t version);

// What the stand read from the board under test.
struct TBoardInfoReport {
    BoardInfoOutcome outcome = BoardInfoOutcome::NoAnswer;
    TSerialNumber serial;    // only for a valid record
    uint8_t standNumber = 0; // the stand that stored it; only for a valid record
};
[[nodiscard]] TBoardInfoReport ReadBoardInfo(COM& port);
// The station's text for the report (UTF-8); empty for NoAnswer, which shows nothing.
[[nodiscard]] std::string BoardInfoText(const TBoardInfoReport& report);
