#pragma once

#include <optional>
#include <string>
#include <string_view>

// Reads one value from an INI file the way the Windows profile API does, so that a file written on the
// station's Windows PCs reads the same here: section and key names compared without regard to ASCII case,
// blanks inside a section's brackets dropped, the first matching section and the first matching key in it
// win, blanks around keys and values dropped, one pair of matching quotes around a value removed, and a
// line ended by LF, CR LF or a lone CR.

enum class TTextEncoding { Windows1251, Utf8 };

// A settings file's text in one of the two single-byte-compatible encodings the lookup works on.
struct TIniText {
    std::string text;
    TTextEncoding encoding = TTextEncoding::Windows1251;
};

// What an operator's editor may have saved: UTF-16 with its byte-order mark (Windows' "Unicode") becomes
// UTF-8; a file that is valid UTF-8 and holds a byte above 0x7F is UTF-8 (its mark, if any, dropped);
// anything else is taken as the station's Windows-1251.
[[nodiscard]] TIniText DecodeIniFile(std::string_view fileBytes);

// The lookup over text already decoded; the value comes back in the text's own encoding.
[[nodiscard]] std::optional<std::string> FindIniValue(std::string_view fileText, std::string_view section,
                                                      std::string_view key);

struct TIniValue {
    std::string text;
    TTextEncoding encoding = TTextEncoding::Windows1251;
};

// The whole lookup over a file's bytes as they lie on disk.
[[nodiscard]] std::optional<TIniValue> LookUpIniValue(std::string_view fileBytes, std::string_view section,
                                                      std::string_view key);

// The same, reading the file first. Empty when the file cannot be read or the key is absent.
[[nodiscard]] std::optional<TIniValue> ReadIniValue(const std::string& filePath, std::string_view section,
                                                    std::string_view key);
