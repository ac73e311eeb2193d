#include "service/MemoryView.h"

#include "link/StandExchange.h"
#include "link/StandMemory.h"

#include <cstdio>

std::string MemoryLine(uint64_t address, std::span<const uint8_t, MemoryLineBytes> bytes, int minDigits) {
    char label[24];
    // minDigits pads but never cuts: with 4, address 0x10 gives "0010: " and 0x10000 gives "10000:
    // ".
    std::snprintf(label, sizeof label, "%0*llX: ", minDigits, static_cast<unsigned long long>(address));
    std::string line = label;
    char two[4];
    for (const uint8_t b : bytes) {
        std::snprintf(two, sizeof two, "%02X ", b);
        line += two;
    }
    return line;
}

std::array<std::string, 2> MemoryBlockLines(uint64_t address, std::span<const uint8_t, MemoryBlockLength> block,
                                            int minDigits) {
    return {MemoryLine(address, block.subspan<0, MemoryLineBytes>(), minDigits),
            MemoryLine(address + MemoryLineBytes, block.subspan<MemoryLineBytes, MemoryLineBytes>(), minDigits)};
}

uint32_t DumpEprom(COM& port, const std::function<void(const std::string&)>& addLine) {
    std::array<uint8_t, MemoryBlockLength> block{};
    for (uint32_t i = 0; i < EpromDumpBlocks; ++i) {
        // The last block starts at 224, so the address still fits one byte; a ninth block would
        // wrap to 0.
        const auto address = static_cast<uint8_t>(i * MemoryBlockSize);
        if (!ReadEprom(port, address, block))
            return i;
        for (const std::string& line : MemoryBlockLines(address, block, EpromLabelDigits))
            addLine(line);
    }
    return EpromDumpBlocks;
}

bool FlashViewStep(COM& port, int32_t& address, std::array<std::string, 2>& lines) {
    // Read into a local block first, so a failed read leaves the caller's lines and address
    // untouched.
    std::array<uint8_t, MemoryBlockLength> block{};
    if (!ReadFlash(port, static_cast<uint16_t>(address), block))
        return false;
    lines = MemoryBlockLines(static_cast<uint64_t>(address), block, FlashLabelDigits);
    // 2^31 is a multiple of 65536: wrapping there keeps the stand's address sequence unbroken.
    address = static_cast<int32_t>((static_cast<uint32_t>(address) + MemoryBlockSize) & 0x7FFFFFFFu);
    return true;
}
