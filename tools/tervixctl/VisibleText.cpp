/*
 * Walks the text one UTF-8 sequence at a time. decode gives each sequence's length and code point,
 * hidden picks the points that must not reach the terminal, and VisibleText copies the rest or
 * writes an escape.
 */
#include "tervixctl/VisibleText.h"

#include <cstdint>
#include <cstdio>

namespace {

// Length of the UTF-8 sequence at text[at] and its code point; 0 when it is none (a stray or
// overlong byte, a surrogate, past U+10FFFF, cut short).
size_t decode(std::string_view text, size_t at, uint32_t& point) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char b0 = byte(at);
    size_t length = 0;
    uint32_t lowest = 0;
    if (b0 < 0x80) {
        point = b0;
        return 1;
    }
    if ((b0 & 0xE0) == 0xC0) {
        length = 2;
        point = b0 & 0x1F;
        lowest = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        length = 3;
        point = b0 & 0x0F;
        lowest = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        length = 4;
        point = b0 & 0x07;
        lowest = 0x10000;
    } else {
        return 0;
    }
    if (at + length > text.size())
        return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        // Each following byte adds six bits: E2 80 AE goes from 0x02 through 0x80 to 0x202E, which
        // hidden then catches.
        point = point << 6 | (byte(at + i) & 0x3F);
    }
    // C0 80 decodes to 0, below the 0x80 a two-byte form must reach, so it is refused as overlong.
    if (point < lowest || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
        return 0;
    return length;
}

bool hidden(uint32_t point) {
    return point < 0x20 || point == 0x7F || (point >= 0x80 && point <= 0x9F) || point == 0x200E || point == 0x200F ||
           (point >= 0x2028 && point <= 0x202E) || (point >= 0x2066 && point <= 0x2069);
}

} // namespace

std::string VisibleText(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t at = 0; at < utf8.size();) {
        uint32_t point = 0;
        const size_t length = decode(utf8, at, point);
        char escape[16];
        if (length == 0) {
            std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(utf8[at]));
            out += escape;
            // Moving one byte on, not a whole sequence, lets a valid character right after a
            // broken one still be read.
            ++at;
            continue;
        }
        // Doubled so that a literal \x1b in the text cannot be taken for an escape written here.
        if (point == '\\') {
            out += "\\\\";
        } else if (hidden(point)) {
            std::snprintf(escape, sizeof escape, point < 0x80 ? "\\x%02x" : "\\u%04x", static_cast<unsigned>(point));
            out += escape;
        } else {
            out.append(utf8.substr(at, length));
        }
        at += length;
    }
    return out;
}
