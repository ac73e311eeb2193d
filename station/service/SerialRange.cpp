/*
 * Reads the stand's serial range from EPROM, checks what the operator typed for it and writes back
 * the fields that changed. The multi-byte values lie low byte first in both directions.
 * WriteSerialRange checks neither limits nor order, so its wanted range should come from an input
 * whose Fits() is true, and its stored range from a fresh ReadSerialRange.
 */
#include "SerialRange.h"

#include "StandExchange.h"
#include "StandMemory.h"

#include <array>
#include <initializer_list>
#include <utility>

namespace {

// Bytes 34 12 18 (hex) give number 0x1234 = 4660 and year 24.
TSerialNumber serialAt(const std::array<uint8_t, MemoryBlockLength>& block, uint32_t offset) {
    return {static_cast<uint16_t>(block[offset] | (block[offset + 1] << 8)), block[offset + 2]};
}

void writeBytes(COM& port, uint8_t address, std::initializer_list<uint8_t> bytes, TSerialRangeWrite& report) {
    for (const uint8_t b : bytes) {
        if (WriteEprom(port, address, b))
            ++report.bytesWritten;
        else
            ++report.bytesFailed;
        // Advances after a failed write too, so the remaining bytes still go to their own
        // addresses.
        ++address;
    }
}

void writeSerial(COM& port, uint8_t address, const TSerialNumber& serial, TSerialRangeWrite& report) {
    writeBytes(port, address,
               {static_cast<uint8_t>(serial.number & 0xFF), static_cast<uint8_t>(serial.number >> 8), serial.year},
               report);
}

} // namespace

bool ReadSerialRange(COM& port, TSerialRange& range) {
    std::array<uint8_t, MemoryBlockLength> block{};
    if (!ReadEprom(port, EpromSerialCount, block))
        return false;
    range.count = static_cast<uint32_t>(block[SerialBlockCount]) | (block[SerialBlockCount + 1] << 8) |
                  (block[SerialBlockCount + 2] << 16);
    range.current = serialAt(block, SerialBlockCurrent);
    range.last = serialAt(block, SerialBlockLast);
    return true;
}

TSerialRangeInput SerialRangeFromTexts(std::string_view currentYear, std::string_view currentNumber,
                                       std::string_view lastYear, std::string_view lastNumber, std::string_view count) {
    const std::pair<SerialRangeField, TTypedNumber> fields[] = {
        {SerialRangeField::CurrentYear, ReadTypedNumber(currentYear, SerialYearRange)},
        {SerialRangeField::CurrentNumber, ReadTypedNumber(currentNumber, SerialNumberRange)},
        {SerialRangeField::LastYear, ReadTypedNumber(lastYear, SerialYearRange)},
        {SerialRangeField::LastNumber, ReadTypedNumber(lastNumber, SerialNumberRange)},
        {SerialRangeField::Count, ReadTypedNumber(count, SerialCountRange)},
    };
    TSerialRangeInput input;
    for (const auto& [field, number] : fields) {
        // By this point the four serial fields have passed Fits(), so the order of the serials is
        // judged before the count. Year 24 number 500 against year 23 number 900 is refused here,
        // even if the count is also out of its range.
        if (field == SerialRangeField::Count) {
            input.range.current = {static_cast<uint16_t>(fields[1].second.value),
                                   static_cast<uint8_t>(fields[0].second.value)};
            input.range.last = {static_cast<uint16_t>(fields[3].second.value),
                                static_cast<uint8_t>(fields[2].second.value)};
            if (SerialOrder(input.range.current) > SerialOrder(input.range.last)) {
                input.currentPastLast = true;
                return input;
            }
        }
        if (!number.Fits()) {
            input.refused = field;
            input.refusedNumber = number;
            return input;
        }
    }
    input.range.count = static_cast<uint32_t>(fields[4].second.value);
    return input;
}

uint32_t SerialsFromTo(const TSerialNumber& current, const TSerialNumber& last) {
    // Without this test the unsigned subtraction would wrap to a huge count. Numbers 100 to 149 of
    // one year give 50; equal serials give 1.
    if (SerialOrder(current) > SerialOrder(last))
        return 0;
    return SerialOrder(last) - SerialOrder(current) + 1;
}

TSerialRangeWrite WriteSerialRange(COM& port, const TSerialRange& stored, const TSerialRange& wanted) {
    TSerialRangeWrite report;
    // One differing byte rewrites all three of its field. Equal ranges write nothing and still
    // report Ok(); after a failure the EPROM may hold old and new bytes side by side.
    if (wanted.current != stored.current)
        writeSerial(port, EpromCurrentSerial, wanted.current, report);
    if (wanted.last != stored.last)
        writeSerial(port, EpromLastSerial, wanted.last, report);
    if (wanted.count != stored.count) {
        // Only the low 24 bits are written: 70000 = 0x011170 goes out as 70, 11, 01.
        writeBytes(port, EpromSerialCount,
                   {static_cast<uint8_t>(wanted.count & 0xFF), static_cast<uint8_t>((wanted.count >> 8) & 0xFF),
                    static_cast<uint8_t>((wanted.count >> 16) & 0xFF)},
                   report);
    }
    return report;
}
