/*
 * Reads a HEX file into freshly filled buffers and sorts the reader's result into a usable length
 * or a reason for refusal.
 */
#include "firmware/FirmwareFile.h"

#include "link/StandMemory.h"

TFirmwareFile ReadFirmwareFile(TFirmware& firmware, const std::string& fileName) {
    firmware.Fill();
    TFirmwareFile file;
    file.readLength = ReadHexFile(firmware.FirmwareImage, firmware.FirmwareConfig, fileName, file.hex);
    if (file.readLength <= 0) {
        file.failure = FirmwareOutcome::FileUnreadable;
        return file;
    }
    if (!file.hex.imageGiven) {
        file.failure = FirmwareOutcome::FileEmpty;
        return file;
    }
    if (static_cast<uint32_t>(file.readLength) > FirmwareImageMax) {
        file.failure = FirmwareOutcome::FileTooLong;
        return file;
    }
    // Set only here, after all checks, so Usable() holds for no refused file; failure keeps its
    // default and means nothing then.
    file.length = static_cast<uint32_t>(file.readLength);
    return file;
}
