#include "service/SerialRange.h"

#include "link/StandExchange.h"
#include "link/StandMemory.h"

#include <array>
#include <string>
#include <utility>

namespace {

// Bytes 34 12 18 (hex) give number 0x1234 = 4660 and year 24.
TSerialNumber serialAt(const std::array<uint8_t, MemoryBlockLength>& block, uint32_t offset) {
    return {static_cast<uint16_t>(block[offset] | (block[offset + 1] << 8)), block[offset + 2]};
}

// One part, byte by byte; false at the first byte the stand does not confirm.
bool writePart(COM& port, uint8_t address, const std::array<uint8_t, 3>& bytes, TSerialRangeWrite& report,
               SerialPartWrite& state) {
    uint32_t confirmed = 0;
    for (const uint8_t b : bytes) {
        if (!WriteEprom(port, address, b)) {
            ++report.bytesFailed;
            report.failedPartBytes = confirmed;
            state = SerialPartWrite::Failed;
            return false;
        }
        ++report.bytesWritten;
        ++confirmed;
        ++address;
    }
    state = SerialPartWrite::Written;
    return true;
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
    const auto serialBytes = [](const TSerialNumber& serial) {
        return std::array<uint8_t, 3>{static_cast<uint8_t>(serial.number & 0xFF),
                                      static_cast<uint8_t>(serial.number >> 8), serial.year};
    };
    const std::array<uint8_t, 3> current = serialBytes(wanted.current);
    const std::array<uint8_t, 3> last = serialBytes(wanted.last);
    const std::array<uint8_t, 3> count = {static_cast<uint8_t>(wanted.count & 0xFF),
                                          static_cast<uint8_t>((wanted.count >> 8) & 0xFF),
                                          static_cast<uint8_t>((wanted.count >> 16) & 0xFF)};
    const struct {
        SerialRangePart part;
        bool changed;
        uint8_t address;
        const std::array<uint8_t, 3>& bytes;
    } parts[] = {
        {SerialRangePart::Current, wanted.current != stored.current, EpromCurrentSerial, current},
        {SerialRangePart::Last, wanted.last != stored.last, EpromLastSerial, last},
        {SerialRangePart::Count, wanted.count != stored.count, EpromSerialCount, count},
    };
    bool failed = false;
    for (const auto& p : parts) {
        SerialPartWrite& state = report.parts[static_cast<std::size_t>(p.part)];
        if (!p.changed)
            state = SerialPartWrite::Unchanged;
        else if (failed)
            state = SerialPartWrite::NotTried;
        else
            failed = !writePart(port, p.address, p.bytes, report, state);
    }
    return report;
}

namespace {

std::string partText(SerialRangePart part, const TSerialRange& range) {
    switch (part) {
    case SerialRangePart::Current:
        return "начальный серийный номер " + SerialToText(range.current);
    case SerialRangePart::Last:
        return "последний серийный номер " + SerialToText(range.last);
    case SerialRangePart::Count:
        return "выделено серийных номеров " + std::to_string(range.count);
    }
    return {};
}

} // namespace

std::string SerialRangeWriteFailureText(const TSerialRange& wanted, const TSerialRangeWrite& write) {
    std::string notWritten;
    std::string written;
    const auto add = [](std::string& list, const std::string& item) { list += (list.empty() ? "" : "; ") + item; };
    for (const SerialRangePart part : {SerialRangePart::Current, SerialRangePart::Last, SerialRangePart::Count}) {
        switch (write.Part(part)) {
        case SerialPartWrite::Unchanged:
            break;
        case SerialPartWrite::Written:
            add(written, partText(part, wanted));
            break;
        case SerialPartWrite::Failed:
            add(notWritten, partText(part, wanted) +
                                (write.failedPartBytes == 0
                                     ? std::string()
                                     : " (подтверждено байт: " + std::to_string(write.failedPartBytes) + " из 3)"));
            break;
        case SerialPartWrite::NotTried:
            add(notWritten, partText(part, wanted));
            break;
        }
    }
    std::string text = "Не записано: " + notWritten + ".";
    if (write.bytesWritten == 0)
        return text + "\nНичего не записано.";
    if (!written.empty())
        text += "\nЗаписано: " + written + ".";
    return text;
}
