#pragma once

#include "link/Com.h"
#include "link/SerialNumber.h"
#include "service/TypedNumber.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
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

// The three parts of the range, in the order they are written.
enum class SerialRangePart { Current, Last, Count };
inline constexpr std::size_t SerialRangeParts = 3;

enum class SerialPartWrite {
    Unchanged, // as stored: nothing to write
    Written,   // every byte confirmed by the stand
    Failed,    // a byte the stand did not confirm; the bytes before it are confirmed
    NotTried,  // to be written, but a write before it failed
};

struct TSerialRangeWrite {
    std::array<SerialPartWrite, SerialRangeParts> parts{}; // by SerialRangePart
    uint32_t bytesWritten = 0;                             // EPROM writes the stand confirmed
    uint32_t bytesFailed = 0;                              // EPROM writes it did not: 0 or 1
    uint32_t failedPartBytes = 0;                          // bytes of the failed part confirmed before its failure

    [[nodiscard]] bool Ok() const { return bytesFailed == 0; }
    [[nodiscard]] SerialPartWrite Part(SerialRangePart part) const { return parts[static_cast<std::size_t>(part)]; }
};

// Writes, in this order, the current serial (150..152), the last serial (154..156) and the count
// (146..148), each part only when it differs from stored, lowest address first. It stops at the
// first write the stand does not confirm: a stand that stopped answering would hold the window for
// a whole time-out and the quiet after it at every further byte, and the range is then no longer
// the one the operator gave anyway. What was and was not written is reported, to be said.
TSerialRangeWrite WriteSerialRange(COM& port, const TSerialRange& stored, const TSerialRange& wanted);

// The station's words for a write that failed (after TextEpromWriteFailed): the parts not written
// with their values, the ones written before the failure, or that nothing was written.
[[nodiscard]] std::string SerialRangeWriteFailureText(const TSerialRange& wanted, const TSerialRangeWrite& write);
