/*
 * Finds the value of one key in an INI file, following the Windows rules for sections and keys.
 * Bytes read from disk are first decoded, then searched line by line, and the value comes back
 * together with the encoding of its bytes. That encoding has to travel along, because text taken
 * for Windows-1251 is passed on byte for byte and not converted. A missing file, section or key
 * gives nullopt, while a key with nothing after '=' gives an empty value.
 */
#include "labelprinter/IniLookup.h"

#include <fstream>
#include <iterator>

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Folds A to Z alone, whatever the locale, so names with other letters match only when their bytes
// are the same.
char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) {
            return false;
        }
    }
    return true;
}

// Takes off one matching pair only. The size test keeps a lone quote, which would otherwise count
// as both its own opening and closing.
std::string_view WithoutQuotes(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

// Expects a code point up to U+10FFFF that is no surrogate; Utf16ToUtf8 sees to both. U+0416, for
// example, becomes 0xC0 | 0x10 and 0x80 | 0x16, that is D0 96.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// UTF-16 after its mark, as UTF-8; a surrogate without its partner becomes U+FFFD, an odd last byte is dropped.
std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian) {
    const auto unitAt = [&](std::size_t i) {
        // Going through unsigned char keeps bytes from 0x80 up from being sign-extended and
        // spoiling the combined unit.
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        return static_cast<char16_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
    };
    std::string out;
    out.reserve(bytes.size());
    const std::size_t units = bytes.size() / 2;
    for (std::size_t i = 0; i < units; ++i) {
        const char16_t unit = unitAt(2 * i);
        if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < units) {
            const char16_t low = unitAt(2 * (i + 1));
            if (low >= 0xDC00 && low < 0xE000) {
                // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600. The extra step of i then skips the low half.
                AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        // After a high half without its partner only that unit is replaced; the next one is looked
        // at on its own and is not lost.
        AppendUtf8(out, (unit >= 0xD800 && unit < 0xE000) ? char32_t{0xFFFD} : char32_t{unit});
    }
    return out;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        char32_t c = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            // C0 and C1 are outside this range, since they could only begin an overlong form of an
            // ASCII character.
            length = 2;
            c = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            c = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            c = lead & 0x07;
        } else {
            return false;
        }
        // Must precede the loop below, which reads length bytes without looking at the end of the
        // text.
        if (text.size() - i < length) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            c = (c << 6) | (next & 0x3F);
        }
        // The smallest value that needs this length: E0 80 80 decodes to 0, below 0x800, and is
        // refused as overlong. F4 90 80 80 gives 0x110000 and fails the upper bound.
        const char32_t smallest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
        if (c < smallest || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) {
            return false;
        }
        i += length;
    }
    return true;
}

bool HasNonAscii(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return true;
        }
    }
    return false;
}

} // namespace

TIniText DecodeIniFile(std::string_view fileBytes) {
    constexpr std::string_view utf16Le = "\xFF\xFE";
    constexpr std::string_view utf16Be = "\xFE\xFF";
    constexpr std::string_view utf8Mark = "\xEF\xBB\xBF";
    // For a file shorter than two bytes substr yields a shorter view, which simply does not match.
    if (fileBytes.substr(0, 2) == utf16Le || fileBytes.substr(0, 2) == utf16Be) {
        return {Utf16ToUtf8(fileBytes.substr(2), fileBytes.substr(0, 2) == utf16Be), TTextEncoding::Utf8};
    }
    const bool marked = fileBytes.substr(0, 3) == utf8Mark;
    const std::string_view body = marked ? fileBytes.substr(3) : fileBytes;
    // Pure ASCII is labelled Windows-1251 even after a UTF-8 mark, which changes nothing as both
    // encodings agree on those bytes. Bytes CF F0 are no valid UTF-8, as F0 is no continuation
    // byte, so they too count as Windows-1251.
    if (HasNonAscii(body) && IsValidUtf8(body)) {
        return {std::string(body), TTextEncoding::Utf8};
    }
    return {std::string(body), TTextEncoding::Windows1251};
}

std::optional<std::string> FindIniValue(std::string_view fileText, std::string_view section, std::string_view key) {
    const std::string_view wantedSection = Trimmed(section);
    const std::string_view wantedKey = Trimmed(key);
    bool inWantedSection = false;
    bool wantedSectionSeen = false;

    while (!fileText.empty()) {
        // Windows ends a line at CR as well as at LF; the empty line between CR and LF is skipped below.
        const std::size_t lineEnd = fileText.find_first_of("\r\n");
        std::string_view line = Trimmed(fileText.substr(0, lineEnd));
        fileText.remove_prefix(lineEnd == std::string_view::npos ? fileText.size() : lineEnd + 1);
        if (line.empty()) {
            continue;
        }

        // A line that opens with '[' and has a ']' is a section header; without ']' Windows reads it as a key.
        const std::size_t close = line.rfind(']');
        // The last ']' closes the name, so "[a]b]" names "a]b" and text after the bracket is
        // ignored. As '[' comes first, close is at least 1 and the length below cannot wrap.
        if (line.front() == '[' && close != std::string_view::npos) {
            if (wantedSectionSeen) {
                // Windows looks only into the first section of a name, even when the name comes back later.
                return std::nullopt;
            }
            inWantedSection = SameIgnoringAsciiCase(Trimmed(line.substr(1, close - 1)), wantedSection);
            // From here on any further header ends the search, whatever its name.
            wantedSectionSeen = inWantedSection;
            continue;
        }
        if (!inWantedSection) {
            continue;
        }
        // The first '=' divides the line, so "A=b=c" has the value "b=c". There is no special case
        // for comments: ";A=1" is a key named ";A".
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            continue;
        }
        if (SameIgnoringAsciiCase(Trimmed(line.substr(0, equals)), wantedKey)) {
            // Blanks go before quotes, so blanks inside the quotes are kept. The first matching
            // key wins, and the copy outlives the text it was found in.
            return std::string(WithoutQuotes(Trimmed(line.substr(equals + 1))));
        }
    }
    return std::nullopt;
}

std::optional<TIniValue> LookUpIniValue(std::string_view fileBytes, std::string_view section, std::string_view key) {
    const TIniText decoded = DecodeIniFile(fileBytes);
    std::optional<std::string> value = FindIniValue(decoded.text, section, key);
    if (!value) {
        return std::nullopt;
    }
    return TIniValue{std::move(*value), decoded.encoding};
}

std::optional<TIniValue> ReadIniValue(const std::string& filePath, std::string_view section, std::string_view key) {
    // Binary mode keeps the bytes as they are; translating line ends would damage UTF-16 text
    // before it is decoded.
    std::ifstream file(filePath, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (file.bad()) {
        return std::nullopt;
    }
    return LookUpIniValue(bytes, section, key);
}
