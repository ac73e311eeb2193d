#pragma once

#include "FirmwareOutcome.h"
#include "Fw.h"

class COM;

// Loads firmware into the stand: configuration bytes 0 to 15 into EPROM 128 to 143 (128 first), the
// length into 144 (low) and 145, then the image in 32-byte blocks into FLASH from 0x8000 on. Each
// write counts only when the stand echoes it. The first failure ends the load with no retry and no
// rollback; a FLASH block is written only after the whole EPROM part succeeded. A length of 0 or
// above FirmwareImageMax is refused before anything is sent.
[[nodiscard]] TFirmwareResult WriteFirmwareToStand(COM& port, const TFirmware& firmware, uint32_t length,
                                                   const TFirmwareProgress& progress = {});
