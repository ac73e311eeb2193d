// The Intel HEX reader over any file: it never writes outside its two buffers, and when it accepts
// a file its length and buffers agree with what it promises.
#include "firmware/Fw.h"
#include "fuzz/FuzzSupport.h"

#include <algorithm>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One path serves the whole run; each input replaces the file's contents.
    static const std::string path = ScratchPath("firmware.hex");
    WriteWholeFile(path, AsText(data, size));

    auto firmware = std::make_unique<TFirmware>();
    // Both buffers start as FirmwareFill, so the checks below can tell bytes the reader stored
    // from untouched ones.
    firmware->Fill();
    THexReadReport report;
    const int32_t length = ReadHexFile(firmware->FirmwareImage, firmware->FirmwareConfig, path, report);

    Require(length >= 0 && length <= static_cast<int32_t>(FirmwareImageSize), "the length fits the image");
    Require(firmware->FirmwareConfig[14] == FirmwareFill && firmware->FirmwareConfig[15] == FirmwareFill,
            "configuration bytes 14 and 15 are never filled");
    // A length of 0 promises nothing further, so the rest applies to accepted files only.
    if (length > 0) {
        const std::string_view text = AsText(data, size);
        // Empty lines may come first: in "\r\n:10" the first record is at index 2.
        const size_t first = text.find_first_not_of("\r\n");
        Require(first != std::string_view::npos && text[first] == ':', "an accepted file starts with a record");
        // With a length of 100, every byte from index 100 on must still be the fill.
        Require(std::all_of(firmware->FirmwareImage.begin() + length, firmware->FirmwareImage.end(),
                            [](uint8_t b) { return b == FirmwareFill; }),
                "nothing is stored past the length");
        // A file may be accepted without giving any image byte; then the whole image must be
        // untouched, not just its end.
        Require(report.imageGiven || std::all_of(firmware->FirmwareImage.begin(), firmware->FirmwareImage.end(),
                                                 [](uint8_t b) { return b == FirmwareFill; }),
                "a file said to give no image byte leaves the image as it was");
    }
    return 0;
}
