#include "SerialNumber.h"

#include <cstdio>

std::string SerialToText(const TSerialNumber& serial) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d-%05d", int{serial.year}, int{serial.number});
    return text;
}

uint64_t LeadingDecimal(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    uint64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10 + static_cast<uint64_t>(text[i] - '0');
    return negative ? ~value + 1 : value;
}

void SerialYearFromText(TSerialNumber& serial, std::string_view text) {
    serial.year = static_cast<uint8_t>(LeadingDecimal(text));
}

void SerialNumberFromText(TSerialNumber& serial, std::string_view text) {
    serial.number = static_cast<uint16_t>(LeadingDecimal(text));
}
