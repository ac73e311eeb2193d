#pragma once

#include "firmware/FirmwareOutcome.h"
#include "firmware/Fw.h"

#include <string>

struct TFirmwareFile {
    uint32_t length = 0;    // 1 to FirmwareImageMax when the file can be loaded, else 0
    int32_t readLength = 0; // what the reader gave, also when it is refused as too long
    FirmwareOutcome failure = FirmwareOutcome::FileUnreadable; // why length is 0
    THexReadReport hex;                                        // where the reader found the file broken

    [[nodiscard]] bool Usable() const { return length != 0; }
};

// The checks of the firmware file step once the file has been chosen: both buffers filled with
// 0xFF, the file read, a reader result of 0 refused as unreadable, one above FirmwareImageMax as
// too long, and a file that gives no image byte as empty (the reader's length 1 is then no image).
[[nodiscard]] TFirmwareFile ReadFirmwareFile(TFirmware& firmware, const std::string& fileName);
