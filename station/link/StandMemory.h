#pragma once

#include <cstdint>

// The stand's two memories as the station uses them. The station keeps no copy of these values:
// each operation reads what it needs and writes its changes at once.

inline constexpr uint32_t EpromSize = 256;
inline constexpr uint32_t MemoryBlockSize = 32; // unit of every read, and of FLASH writes

// EPROM addresses (one byte each on the wire).
inline constexpr uint8_t EpromStandNumber = 16;     // 1 byte, 1 to 254
inline constexpr uint8_t EpromConfigBytes = 128;    // 16 bytes; 128 + k holds HEX address 0x300000 + k
inline constexpr uint8_t EpromFirmwareLength = 144; // 2 bytes, low first; 32768 is 0x00, 0x80
// The length's high byte while a load is under way: any length from 0xFF00 up is no image.
inline constexpr uint8_t LengthHighAbsent = 0xFF;
inline constexpr uint8_t EpromSerialCount = 146;   // 3 bytes, low first; the dialog shows the low 16 bits
inline constexpr uint8_t EpromCurrentSerial = 150; // number low, number high, year
inline constexpr uint8_t EpromLastSerial = 154;    // number low, number high, year
inline constexpr uint8_t EpromBoardVersion = 158;  // 1 byte, 1 to 255; never written as 0

inline constexpr uint32_t EpromConfigBytesSize = 16;
inline constexpr uint32_t ConfigBytesFromHex = 14; // HEX addresses 0x300000 to 0x30000D
inline constexpr uint32_t ConfigHexAddress = 0x300000;
inline constexpr uint8_t ConfigByteFill = 0xFF; // bytes the HEX file does not give, and EPROM 142, 143

// Offsets inside the 32-byte blocks the station reads.
inline constexpr uint32_t ConfigBlockFirmwareLength = 16; // block at EpromConfigBytes: bytes 16 (low), 17
inline constexpr uint32_t SerialBlockCount = 0;           // block at EpromSerialCount: bytes 0 to 2
inline constexpr uint32_t SerialBlockCurrent = 4;         // bytes 4 to 6
inline constexpr uint32_t SerialBlockLast = 8;            // bytes 8 to 10

// FLASH store: 16-bit addresses, whole 32-byte blocks.
inline constexpr uint32_t FlashSize = 0x10000;
inline constexpr uint16_t FlashImageBase = 0x8000;  // image offset o is FLASH address 0x8000 + o
inline constexpr uint32_t FirmwareImageMax = 32768; // so the image never runs past 0xFFFF
inline constexpr uint32_t FirmwareBlocksMax = FirmwareImageMax / MemoryBlockSize;
