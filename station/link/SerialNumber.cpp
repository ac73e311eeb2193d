/*
 * Formats a board serial number and fills its fields from operator text, cutting numbers that are
 * too large down to their low bits instead of refusing them.
 */
#include "link/SerialNumber.h"

#include <cstdio>

std::string SerialToText(const TSerialNumber& serial) {
    char text[16];
    // The longest result, "255-65535", fits with its terminator.
    std::snprintf(text, sizeof text, "%02d-%05d", int{serial.year}, int{serial.number});
    return text;
}

TLeadingDecimal ScanLeadingDecimal(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    TLeadingDecimal scan;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        scan.negative = text[i] == '-';
        ++i;
    }
    std::size_t end = i;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9')
        ++end;
    scan.digits = text.substr(i, end - i);
    return scan;
}

uint64_t LeadingDecimal(std::string_view text) {
    const TLeadingDecimal scan = ScanLeadingDecimal(text);
    uint64_t value = 0;
    // Unsigned arithmetic wraps on overflow, so any run of digits has a defined result.
    for (const char digit : scan.digits)
        value = value * 10 + static_cast<uint64_t>(digit - '0');
    // Two's complement negation: "-1" becomes all ones, kept as 255 in year and 65535 in number.
    return scan.negative ? ~value + 1 : value;
}

void SerialYearFromText(TSerialNumber& serial, std::string_view text) {
    serial.year = static_cast<uint8_t>(LeadingDecimal(text));
}

void SerialNumberFromText(TSerialNumber& serial, std::string_view text) {
    serial.number = static_cast<uint16_t>(LeadingDecimal(text));
}
