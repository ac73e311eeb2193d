#pragma once

#include "Com.h"
#include "SerialNumber.h"

#include <cstdint>
#include <string_view>

// The stand's range of serial numbers and the count allotted, as the EPROM holds them.
struct TSerialRange {
    uint32_t count = 0; // 24 bits
    TSerialNumber current;
    TSerialNumber last;

    friend bool operator==(const TSerialRange&, const TSerialRange&) = default;
};

// The count as the operator sees it: its low 16 bits only.
[[nodiscard]] inline uint16_t ShownSerialCount(const TSerialRange& range) {
    return static_cast<uint16_t>(range.count);
}

// One read of the block at EpromSerialCount; range is set only on success.
bool ReadSerialRange(COM& port, TSerialRange& range);

// What the operator typed, read as the station reads numbers: each serial's number keeps its low
// 16 bits and its year its low 8 bits; the count keeps its low 32 bits (24 of which are stored).
[[nodiscard]] TSerialRange SerialRangeFromTexts(std::string_view currentYear, std::string_view currentNumber,
                                                std::string_view lastYear, std::string_view lastNumber,
                                                std::string_view count);

struct TSerialRangeWrite {
    uint32_t bytesWritten = 0; // EPROM writes the stand confirmed
    uint32_t bytesFailed = 0;  // EPROM writes it did not

    [[nodiscard]] bool Ok() const { return bytesFailed == 0; }
};

// Writes, in this order, the current serial (150..152), the last serial (154..156) and the count
// (146..148), each field only when it differs from stored, lowest address first. Every write is
// attempted whatever the one before it gave.
TSerialRangeWrite WriteSerialRange(COM& port, const TSerialRange& stored, const TSerialRange& wanted);
