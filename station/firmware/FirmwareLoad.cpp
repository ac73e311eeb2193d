#include "firmware/FirmwareLoad.h"

#include "firmware/FirmwareProgressScope.h"
#include "link/StandExchange.h"
#include "link/StandMemory.h"

TFirmwareResult WriteFirmwareToStand(COM& port, const TFirmware& firmware, uint32_t length,
                                     const TFirmwareProgress& progress) {
    if (length == 0)
        return {FirmwareOutcome::FileUnreadable, 0};
    if (length > FirmwareImageMax)
        return {FirmwareOutcome::FileTooLong, 0};

    // The image is marked absent before anything of it changes: with the length's high byte at 0xFF
    // the length reads above FirmwareImageMax whatever its low byte holds, so the stand never sees
    // a length that fits over a mix of old and new blocks.
    if (!WriteEprom(port, EpromFirmwareLength + 1, LengthHighAbsent))
        return {FirmwareOutcome::EpromWriteFailed, EpromFirmwareLength + 1u, true};
    for (uint32_t k = 0; k < EpromConfigBytesSize; ++k) {
        const auto address = static_cast<uint8_t>(EpromConfigBytes + k);
        if (!WriteEprom(port, address, firmware.FirmwareConfig[k]))
            return {FirmwareOutcome::EpromWriteFailed, address};
    }

    const TFirmwareProgressScope scope(progress, length);
    for (uint32_t offset = 0; offset < length; offset += MemoryBlockSize) {
        const auto address = static_cast<uint16_t>(FlashImageBase + offset);
        const std::span<const uint8_t, MemoryBlockLength> block(firmware.FirmwareImage.data() + offset,
                                                                MemoryBlockLength);
        if (!WriteFlash(port, address, block))
            return {FirmwareOutcome::FlashWriteFailed, address};
        scope.Advance(offset);
    }
    // Low byte first: until the high byte goes in the length still reads as absent.
    const uint8_t lengthBytes[2] = {static_cast<uint8_t>(length & 0xFF), static_cast<uint8_t>(length >> 8)};
    for (uint32_t i = 0; i < 2; ++i) {
        const auto address = static_cast<uint8_t>(EpromFirmwareLength + i);
        if (!WriteEprom(port, address, lengthBytes[i]))
            return {FirmwareOutcome::EpromWriteFailed, address};
    }
    return {FirmwareOutcome::Loaded, 0};
}
