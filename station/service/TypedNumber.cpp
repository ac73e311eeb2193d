#include "TypedNumber.h"

namespace {

// Larger than every field, small enough that no sum or product of it overflows.
constexpr int64_t Saturated = int64_t{1} << 40;

} // namespace

int32_t TypedInt32(std::string_view text) {
    return static_cast<int32_t>(static_cast<uint32_t>(LeadingDecimal(text)));
}

TTypedNumber ReadTypedNumber(std::string_view text, TNumberRange range) {
    const TLeadingDecimal scan = ScanLeadingDecimal(text);
    int64_t value = 0;
    for (const char digit : scan.digits)
        value = value >= Saturated ? Saturated : value * 10 + (digit - '0');
    return {scan.negative ? -value : value, range};
}

const TTypedNumber* TTypedSerial::Refused() const {
    if (!year.Fits())
        return &year;
    if (!number.Fits())
        return &number;
    return nullptr;
}

TSerialNumber TTypedSerial::Serial() const {
    return {static_cast<uint16_t>(number.value), static_cast<uint8_t>(year.value)};
}

TTypedSerial ReadTypedSerial(std::string_view year, std::string_view number) {
    return {ReadTypedNumber(year, SerialYearRange), ReadTypedNumber(number, SerialNumberRange)};
}
