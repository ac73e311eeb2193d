#pragma once

#include <cstdint>
#include <functional>

// How a firmware operation ended. The window and tervixctl turn it into the station's words
// (FirmwareMessage) and choose how to show them.
enum class FirmwareOutcome {
    Loaded,           // the load wrote everything
    Matched,          // the stand holds exactly what the file holds
    FileUnreadable,   // the HEX reader gave 0
    FileTooLong,      // the image is longer than the FLASH store takes
    FileEmpty,        // the file gives no byte of the image: there is nothing to load or compare
    EpromWriteFailed, // a configuration or length byte was not written
    FlashWriteFailed, // a FLASH block was not written
    EpromReadFailed,  // the EPROM block with the configuration could not be read
    ConfigMismatch,   // a configuration byte (EPROM 128 to 143) differs
    LengthMismatch,   // a length byte (EPROM 144, 145) differs
    FlashReadFailed,  // a FLASH block could not be read
    FlashMismatch,    // a FLASH block differs
};

[[nodiscard]] inline bool Succeeded(FirmwareOutcome outcome) {
    return outcome == FirmwareOutcome::Loaded || outcome == FirmwareOutcome::Matched;
}

struct TFirmwareResult {
    FirmwareOutcome outcome = FirmwareOutcome::FileUnreadable;
    // Where a stand operation stopped: the EPROM address or the FLASH block address; 0 otherwise.
    uint32_t address = 0;
    // A load that stopped before the stand confirmed any write: it holds what it held.
    bool untouched = false;
};

// Progress of the block loop. Begin comes once, after the EPROM part and before the first block,
// with the image length as the maximum; Advance after each block done with that block's image
// offset (so the last position is the start of the last block, not the length); End on every way
// out of the loop, before the operation returns. Any of them may be left empty.
struct TFirmwareProgress {
    std::function<void(uint32_t maximum)> Begin;
    std::function<void(uint32_t position)> Advance;
    std::function<void()> End;
};
