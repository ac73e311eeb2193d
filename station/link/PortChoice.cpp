/*
 * Turns operator text into a zero-based port index or a device path, and turns either back into
 * text. Typed text is trimmed, then tried as a COM name, a path and a signed number, in that
 * order; text that fits none gives no value. Separately, a device path is matched against a "%d"
 * template, so that a path the template could have made is held by its number instead. No state is
 * kept and no port is opened here.
 */
#include "link/PortChoice.h"

#include <charconv>
#include <limits>

namespace {

std::string_view trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// prefix must be given in capitals, since only the letters of text are raised before comparing.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        const char c = text[i] >= 'a' && text[i] <= 'z' ? static_cast<char>(text[i] - 'a' + 'A') : text[i];
        if (c != prefix[i])
            return false;
    }
    return true;
}

bool allDigits(std::string_view text) {
    if (text.empty())
        return false;
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// The whole text as a decimal number (from_chars: no locale, no exceptions, overflow refused).
std::optional<int64_t> wholeNumber(std::string_view text) {
    int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || at != end)
        return std::nullopt;
    return value;
}

// Takes what follows the COM prefix: "3" gives index 2, while "0" and an empty rest give nothing.
// The digits check comes first because from_chars would accept a minus sign.
std::optional<TPortChoice> comNamed(std::string_view digits) {
    if (!allDigits(digits))
        return std::nullopt;
    const std::optional<int64_t> number = wholeNumber(digits);
    if (!number || *number < 1 || *number > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return TPortChoice{static_cast<int32_t>(*number - 1), {}};
}

} // namespace

std::optional<TPortChoice> ParsePortText(std::string_view text, bool devicePaths) {
    text = trimmed(text);
    if (text.empty())
        return TPortChoice{};
    if (startsWithNoCase(text, "\\\\.\\COM"))
        return comNamed(text.substr(7));
    if (startsWithNoCase(text, "COM"))
        return comNamed(text.substr(3));
    if (text.front() == '/') {
        // A NUL inside would end the path early wherever it is used as a C string.
        if (!devicePaths || text.size() < 2 || text.find('\0') != std::string_view::npos)
            return std::nullopt;
        return TPortChoice{0, std::string(text)};
    }
    std::string_view digits = text;
    // The sign is taken off here because from_chars refuses '+'; a lone sign or "+-5" then fails
    // the digits check.
    const bool negative = digits.front() == '-';
    if (negative || digits.front() == '+')
        digits.remove_prefix(1);
    if (!allDigits(digits))
        return std::nullopt;
    const std::optional<int64_t> number = wholeNumber(digits);
    // Digits too long for int64_t are refused even behind a minus sign, although "-5" is COM1.
    if (!number)
        return std::nullopt;
    // Nothing, 0 or a negative number has always meant COM1.
    if (negative || *number < 1)
        return TPortChoice{};
    if (*number > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return TPortChoice{static_cast<int32_t>(*number - 1), {}};
}

std::optional<int32_t> PortIndexUnderTemplate(std::string_view device, std::string_view deviceTemplate, int32_t base) {
    const std::size_t at = deviceTemplate.find("%d");
    if (at == std::string_view::npos)
        return std::nullopt;
    const std::string_view before = deviceTemplate.substr(0, at);
    const std::string_view after = deviceTemplate.substr(at + 2);
    // The strict size check leaves at least one character for the number and keeps the two ends
    // from overlapping: under "/dev/ttyS%d", "/dev/ttyS4" leaves "4".
    if (device.size() <= before.size() + after.size() || device.substr(0, before.size()) != before ||
        device.substr(device.size() - after.size()) != after)
        return std::nullopt;
    const std::string_view digits = device.substr(before.size(), device.size() - before.size() - after.size());
    // "ttyS01" is not a name the template makes: it would open another device than the number's.
    if (!allDigits(digits) || (digits.size() > 1 && digits.front() == '0'))
        return std::nullopt;
    const std::optional<int64_t> number = wholeNumber(digits);
    if (!number || *number < base || *number - base > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return static_cast<int32_t>(*number - base);
}

TPortChoice OnTemplate(TPortChoice choice, std::string_view deviceTemplate, int32_t base) {
    if (!choice.ByDevice())
        return choice;
    if (const std::optional<int32_t> index = PortIndexUnderTemplate(choice.device, deviceTemplate, base))
        return TPortChoice{*index, {}};
    return choice;
}

std::string PortText(const TPortChoice& choice) {
    if (choice.ByDevice())
        return choice.device;
    // Widened before adding 1, because the index may be the largest int32_t.
    return "COM" + std::to_string(static_cast<int64_t>(choice.portIndex) + 1);
}
