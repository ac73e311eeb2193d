#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// A board serial number: on the wire number low byte, number high byte, year.
struct TSerialNumber {
    uint16_t number = 0;
    uint8_t year = 0; // last two digits of the year

    friend bool operator==(const TSerialNumber&, const TSerialNumber&) = default;
};

// "%02d-%05d", year first: year 18 and number 345 give "18-00345".
[[nodiscard]] std::string SerialToText(const TSerialNumber& serial);
// year = the decimal value at the start of text (blanks skipped, one sign, 0 without digits), low 8 bits.
void SerialYearFromText(TSerialNumber& serial, std::string_view text);
// number = the same decimal value, low 16 bits.
void SerialNumberFromText(TSerialNumber& serial, std::string_view text);

// How the operator's fields read a number: leading blanks skipped, one sign allowed, then the
// digits up to the first other character (none: the number is 0).
struct TLeadingDecimal {
    bool negative = false;
    std::string_view digits;
};
[[nodiscard]] TLeadingDecimal ScanLeadingDecimal(std::string_view text);

// That number wrapped to 64 bits; narrower fields keep its low bits.
[[nodiscard]] uint64_t LeadingDecimal(std::string_view text);
