#include "service/TypedNumber.h"

#include <algorithm>

namespace {

// Larger than every field, small enough that no sum or product of it overflows.
constexpr int64_t Saturated = int64_t{1} << 40;

// The blanks the scan skips before a number, also allowed after it.
bool isBlank(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

} // namespace

int32_t TypedInt32(std::string_view text) {
    return static_cast<int32_t>(static_cast<uint32_t>(LeadingDecimal(text)));
}

TTypedNumber ReadTypedNumber(std::string_view text, TNumberRange range) {
    const TLeadingDecimal scan = ScanLeadingDecimal(text);
    int64_t value = 0;
    for (const char digit : scan.digits)
        value = value >= Saturated ? Saturated : value * 10 + (digit - '0');
    const std::string_view after =
        text.substr(static_cast<std::size_t>(scan.digits.data() - text.data()) + scan.digits.size());
    const bool decimal = !scan.digits.empty() && std::all_of(after.begin(), after.end(), isBlank);
    return {scan.negative ? -value : value, decimal, range};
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
