#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

// The firmware as an Intel HEX file gives it: the program image of the lowest 64 KiB and the
// microcontroller's configuration bytes at 0x300000.

inline constexpr uint32_t FirmwareImageSize = 0x10000;
inline constexpr uint32_t FirmwareConfigSize = 16;
// Only 0x300000 to 0x30000D come from the file; indexes 14 and 15 keep their fill.
inline constexpr uint32_t FirmwareConfigFromFile = 14;
// The upper address (type 4 record) under which configuration bytes lie.
inline constexpr uint16_t HexConfigUpperAddress = 0x0030;
inline constexpr uint8_t FirmwareFill = 0xFF;

// Fill both buffers with 0xFF before every read: the reader never clears them, so every byte the
// file does not give stays 0xFF.
//
// Returns the image length (highest image index stored + 1; 1 when the file gave no image byte) once
// the whole file up to its end-of-file record has been read without error, else 0. After 0 both
// buffers may hold part of the file.
//
// Accepted: CR and LF in any number before each record (LF-only and CR LF files alike), upper- and
// lowercase hex digits, start-address records (types 3 and 5, sums tested, data ignored), segment
// address records (type 2) that leave the segment at 0. Refused: a bad sum, a character that is no
// hex digit, anything but ':' where a record must start (a byte-order mark included), a data record
// running past 0xFFFF, a file ending before its end-of-file record, a data byte that lies neither in
// the lowest 64 KiB nor among the 14 configuration bytes at 0x300000, and a data byte placed while a
// type 2 record has set a segment other than 0. Such bytes are firmware the stand would never get:
// dropping them would load a board program that is not the file's. Nothing after the end-of-file
// record is read.
[[nodiscard]] int32_t ReadHexFile(std::span<uint8_t, FirmwareImageSize> image,
                                  std::span<uint8_t, FirmwareConfigSize> config, const std::string& fileName);

// Why the reader gave 0, for the operator to find the fault in the file.
enum class HexFault {
    None,
    Unreadable,     // the file could not be opened or read
    BadRecord,      // a record that breaks the rules above, on line
    NoEndRecord,    // the file ends on line without its end-of-file record
    OutsideAreas,   // the data record on line gives a byte at address, outside the image and configuration
    MovedBySegment, // the data record on line is placed at address by a type 2 segment address record
};
struct THexReadReport {
    HexFault fault = HexFault::None;
    uint32_t line = 0;    // from 1; 0 with Unreadable
    uint32_t address = 0; // with OutsideAreas and MovedBySegment: the first byte's full address
    // Some data byte went into the image. A file without one reads as length 1, yet holds no
    // firmware for the stand's FLASH.
    bool imageGiven = false;
};
// As above, also saying why a file is refused.
[[nodiscard]] int32_t ReadHexFile(std::span<uint8_t, FirmwareImageSize> image,
                                  std::span<uint8_t, FirmwareConfigSize> config, const std::string& fileName,
                                  THexReadReport& report);

// The station's one pair of buffers, kept together so that one owner holds both.
struct TFirmware {
    std::array<uint8_t, FirmwareImageSize> FirmwareImage{};
    std::array<uint8_t, FirmwareConfigSize> FirmwareConfig{};

    void Fill() {
        FirmwareImage.fill(FirmwareFill);
        FirmwareConfig.fill(FirmwareFill);
    }
};
