#pragma once

#include "link/Com.h"
#include "link/StandProtocol.h"

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

// Raw memory contents as hexadecimal lines: the address of the line's first byte, ": ", then 16
// bytes as two uppercase digits and a space each. A 32-byte block gives two lines.

inline constexpr int EpromLabelDigits = 2;
inline constexpr int FlashLabelDigits = 4;
inline constexpr uint32_t MemoryLineBytes = 16;
inline constexpr uint32_t EpromDumpBlocks = 8; // 0, 32, ..., 224

// One line; the address is written in uppercase hex with at least minDigits digits.
[[nodiscard]] std::string MemoryLine(uint64_t address, std::span<const uint8_t, MemoryLineBytes> bytes, int minDigits);
// The two lines of a block, labelled address and address + 16.
[[nodiscard]] std::array<std::string, 2>
MemoryBlockLines(uint64_t address, std::span<const uint8_t, MemoryBlockLength> block, int minDigits);

// Reads the EPROM at 0, 32, ..., 224 and hands each line on as its block arrives; stops at the first
// failed read, keeping what was handed on. Returns the number of blocks read (EpromDumpBlocks when whole).
uint32_t DumpEprom(COM& port, const std::function<void(const std::string&)>& addLine);

// One FLASH step: reads the block at the low 16 bits of address. On success the lines carry the
// address itself as their labels (so they keep counting past FFFF) and address moves on by 32; on
// failure nothing changes. The address never turns negative: past 0x7FFFFFFF it wraps to the start
// of the count, which keeps its low 16 bits running on.
bool FlashViewStep(COM& port, int32_t& address, std::array<std::string, 2>& lines);
