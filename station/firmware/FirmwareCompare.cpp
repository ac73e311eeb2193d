/*
 * Compares the stand with the file's buffers in two stages that share one block buffer. A single
 * EPROM read covers the configuration and the length, and only when both agree is the FLASH read
 * block by block. Each failure carries the address where it stopped.
 */
#include "firmware/FirmwareCompare.h"

#include "firmware/FirmwareProgressScope.h"
#include "link/StandExchange.h"
#include "link/StandMemory.h"

#include <algorithm>
#include <array>

TFirmwareResult CompareFirmwareWithStand(COM& port, const TFirmware& firmware, uint32_t length,
                                         const TFirmwareProgress& progress) {
    if (length == 0)
        return {FirmwareOutcome::FileUnreadable, 0};
    if (length > FirmwareImageMax)
        return {FirmwareOutcome::FileTooLong, 0};

    std::array<uint8_t, MemoryBlockLength> block{};
    if (!ReadEprom(port, EpromConfigBytes, block))
        return {FirmwareOutcome::EpromReadFailed, EpromConfigBytes};
    // All 16 are compared: 14 and 15 are 0xFF on the file's side and must be so in the stand.
    for (uint32_t k = 0; k < EpromConfigBytesSize; ++k)
        if (block[k] != firmware.FirmwareConfig[k])
            return {FirmwareOutcome::ConfigMismatch, EpromConfigBytes + k};
    if (block[ConfigBlockFirmwareLength] != (length & 0xFF))
        return {FirmwareOutcome::LengthMismatch, EpromFirmwareLength};
    // A length of 0x1234 needs 0x34 at EPROM 144 and 0x12 at 145.
    if (block[ConfigBlockFirmwareLength + 1] != (length >> 8))
        return {FirmwareOutcome::LengthMismatch, EpromFirmwareLength + 1u};

    // Built after the EPROM checks, so a stop there calls neither Begin nor End; every return
    // below calls End.
    const TFirmwareProgressScope scope(progress, length);
    // A length of 33 reads two blocks, 0x8000 and 0x8020.
    for (uint32_t offset = 0; offset < length; offset += MemoryBlockSize) {
        const auto address = static_cast<uint16_t>(FlashImageBase + offset);
        if (!ReadFlash(port, address, block))
            return {FirmwareOutcome::FlashReadFailed, address};
        if (!std::equal(block.begin(), block.end(), firmware.FirmwareImage.begin() + offset))
            return {FirmwareOutcome::FlashMismatch, address};
        scope.Advance(offset);
    }
    return {FirmwareOutcome::Matched, 0};
}
