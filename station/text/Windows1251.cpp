/*
 * Converts between Windows-1251 and Unicode with one table for bytes 0x80 to 0xBF and plain
 * arithmetic for the rest. Decoding turns each byte into a code point and writes it as UTF-8 or
 * UTF-16; encoding reads one character at a time and looks up its byte. U+FFFD marks what has no
 * counterpart and is encoded as '?', so byte 0x98 does not survive a round trip.
 */
#include "text/Windows1251.h"

#include <array>
#include <cstddef>

namespace {

// Code points of bytes 0x80 to 0xBF; 0xC0 to 0xFF are U+0410 to U+044F in order.
constexpr std::array<char16_t, 64> UpperHalf{
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0xFFFD, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};

// The reverse of Cp1251CodePoint: U+0416 gives 0xC0 + 6 = 0xC6.
char toByte(char32_t c) {
    if (c < 0x80)
        return static_cast<char>(c);
    if (c >= 0x0410 && c <= 0x044F)
        return static_cast<char>(0xC0 + (c - 0x0410));
    // The index gives the byte, so U+20AC at index 8 is 0x88. U+FFFD is excluded because it fills
    // the undefined slot at index 24 and would otherwise come out as 0x98.
    for (std::size_t i = 0; i < UpperHalf.size(); ++i)
        if (UpperHalf[i] == c && c != 0xFFFD)
            return static_cast<char>(0x80 + i);
    return '?';
}

// Three bytes are enough, since every code point from Cp1251CodePoint fits in 16 bits. U+0416
// becomes 0xD0 0x96.
void appendUtf8(std::string& out, char32_t u) {
    if (u < 0x80) {
        out += static_cast<char>(u);
    } else if (u < 0x800) {
        out += static_cast<char>(0xC0 | (u >> 6));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (u >> 12));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
}

// The code point starting at text[i], moving i past it; a broken sequence is one character that
// Windows-1251 cannot hold.
char32_t nextUtf8(std::string_view text, std::size_t& i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    // Needs i inside the text. The lead byte is always consumed, so the caller's loop advances
    // even on broken input.
    const unsigned char lead = byte(i++);
    if (lead < 0x80)
        return lead;
    int more = 0;
    char32_t u = 0;
    // The smallest value a sequence of this length may carry; it rejects overlong forms such as
    // 0xC0 0xAF, which would decode to 0x2F.
    char32_t least = 0;
    if ((lead & 0xE0) == 0xC0) {
        more = 1, u = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        more = 2, u = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        more = 3, u = lead & 0x07, least = 0x10000;
    } else {
        return 0xFFFD;
    }
    for (int k = 0; k < more; ++k) {
        // The byte that breaks a sequence is not consumed but starts the next character: 0xD0 0x41
        // gives '?' and then 'A'.
        if (i >= text.size() || (byte(i) & 0xC0) != 0x80)
            return 0xFFFD;
        u = (u << 6) | (byte(i++) & 0x3F);
    }
    if (u < least || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF))
        return 0xFFFD;
    return u;
}

} // namespace

char32_t Cp1251CodePoint(unsigned char byte) {
    if (byte < 0x80)
        return byte;
    if (byte >= 0xC0)
        return 0x0410 + (byte - 0xC0);
    return UpperHalf[byte - 0x80];
}

std::string Cp1251ToUtf8(std::string_view bytes) {
    std::string out;
    // Russian letters take two bytes each; the string grows by itself if many three-byte signs
    // such as U+2116 occur.
    out.reserve(bytes.size() * 2);
    for (const char c : bytes)
        appendUtf8(out, Cp1251CodePoint(static_cast<unsigned char>(c)));
    return out;
}

std::u16string Cp1251ToUtf16(std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    for (const char c : bytes)
        out += static_cast<char16_t>(Cp1251CodePoint(static_cast<unsigned char>(c)));
    return out;
}

std::string Utf16ToCp1251(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        // A surrogate pair is one character outside the code page, and so is a lone half.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
            ++i;
        // Either kind of surrogate is passed on as U+FFFD, so a whole pair yields a single '?'.
        out += toByte(unit >= 0xD800 && unit <= 0xDFFF ? 0xFFFD : unit);
    }
    return out;
}

std::string Utf8ToCp1251(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();)
        out += toByte(nextUtf8(text, i));
    return out;
}
