#pragma once

#include "firmware/FirmwareOutcome.h"
#include "firmware/Fw.h"

class COM;

// Checks that the stand holds what the buffers hold: the EPROM block at 128 (configuration bytes
// 0 to 15, then the length at 16 and 17), then every FLASH block from 0x8000 while its offset is
// below length, each compared whole (bytes past the image end are 0xFF on the file's side). Stops
// at the first difference or failed read. A length of 0 or above FirmwareImageMax is refused before
// anything is sent.
[[nodiscard]] TFirmwareResult CompareFirmwareWithStand(COM& port, const TFirmware& firmware, uint32_t length,
                                                       const TFirmwareProgress& progress = {});
