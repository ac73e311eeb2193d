#pragma once

#include "Com.h"
#include "SerialNumber.h"
#include "TypedNumber.h"

#include <cstdint>
#include <optional>
#include <string_view>

// The stand's range of serial numbers and the count allotted, as the EPROM holds them.
struct TSerialRange {
    uint32_t count = 0; // 24 bits
    TSerialNumber current;
    TSerialNumber last;

    friend bool operator==(const TSerialRange&, const TSerialRange&) = default;
};

// One read of the block at EpromSerialCount; range is set only on success.
bool ReadSerialRange(COM& port, TSerialRange& range);

// The fields of the range, in the order the operator fills them.
enum class SerialRangeField { CurrentYear, CurrentNumber, LastYear, LastNumber, Count };

// A serial's place in the stand's order of serials: the year above the number, 24 bits in all.
[[nodiscard]] constexpr uint32_t SerialOrder(const TSerialNumber& serial) {
    return static_cast<uint32_t>(serial.year) << 16 | serial.number;
}
// How many serials a range holds from current to last, both counted; 0 when current is past last.
[[nodiscard]] uint32_t SerialsFromTo(const TSerialNumber& current, const TSerialNumber& last);

// What the operator typed for the range. Nothing may be written unless every field fits and the
// current serial is not past the last: the stand would hand out serials beyond its range.
struct TSerialRangeInput {
    TSerialRange range;                      // whole only when Fits()
    std::optional<SerialRangeField> refused; // the first field out of its range
    TTypedNumber refusedNumber;              // what was read there, with its range
    bool currentPastLast = false;            // every field fits, but the current serial is after the last

    [[nodiscard]] bool Fits() const { return !refused.has_value() && !currentPastLast; }
};

// Reads the five texts, each as the station reads numbers, none cut to its field's width: the four
// serial fields, then the order of the two serials, then the count.
[[nodiscard]] TSerialRangeInput SerialRangeFromTexts(std::string_view currentYear, std::string_view currentNumber,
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
