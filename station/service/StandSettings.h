#pragma once

#include "link/Com.h"
#include "link/SerialNumber.h"
#include "link/StandExchange.h"
#include "service/TypedNumber.h"

#include <cstdint>
#include <string>
#include <string_view>

// The stand number the operator typed; it fits when it is 1 to 254.
[[nodiscard]] TTypedNumber StandNumberFromText(std::string_view text);

enum class StandNumberResult {
    WriteFailed,   // EpromStandNumber not written; the stand was not restarted
    RestartFailed, // written, but the restart was not confirmed
    Done,          // written and restarted: the stand's identity must be asked again
};
// Writes the number at EpromStandNumber, then restarts the stand so that it takes it.
StandNumberResult SetStandNumber(COM& port, uint8_t number);

// Byte 0 of the block read at EpromBoardVersion.
bool ReadBoardVersion(COM& port, uint8_t& version);
// The version typed; it fits when it is 1 to 255.
[[nodiscard]] TTypedNumber BoardVersionFromText(std::string_view text);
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
