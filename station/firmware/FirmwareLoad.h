#pragma once

#include "firmware/FirmwareOutcome.h"
#include "firmware/Fw.h"

class COM;

// Loads firmware into the stand so that it never holds a half-loaded image marked valid: first the
// length's high byte (EPROM 145) becomes LengthHighAbsent, then configuration bytes 0 to 15 go into
// EPROM 128 to 143 (128 first), the image in 32-byte blocks into FLASH from 0x8000 on, and only
// then the real length into 144 (low) and 145. Each write counts only when the stand echoes it.
// The first failure ends the load with no retry and no rollback; a FLASH block is written only
// after the EPROM part before it succeeded. A length of 0 or above FirmwareImageMax is refused
// before anything is sent.
[[nodiscard]] TFirmwareResult WriteFirmwareToStand(COM& port, const TFirmware& firmware, uint32_t length,
                                                   const TFirmwareProgress& progress = {});
