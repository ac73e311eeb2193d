#include "service/FlashAddress.h"

#include <charconv>

namespace {

// The blanks a typed number may have around it, as for every other number the operator types.
bool isBlank(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

} // namespace

TFlashAddress ReadFlashAddress(std::string_view text) {
    text = trimmed(text);
    bool negative = false;
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    } else if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return {};
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (end != text.data() + text.size())
        return {};
    // Digits too many for 64 bits are still a number, far out of range.
    if (error != std::errc{} || value > FlashAddressMax || (negative && value != 0))
        return {0, FlashAddressFault::OutOfRange};
    return {static_cast<uint32_t>(value), FlashAddressFault::None};
}
