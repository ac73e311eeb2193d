#pragma once

// Windows-1251 to and from Unicode for every program, the label program included. Qt's
// "windows-1251" codec comes from ICU, which the Windows Qt lacks (there it is invalid and
// decodes everything, ASCII too, to nothing), so no program converts the code page through Qt.

#include <string>
#include <string_view>

// The code point of one byte; 0x98, which the code page leaves undefined, is U+FFFD.
[[nodiscard]] char32_t Cp1251CodePoint(unsigned char byte);

[[nodiscard]] std::string Cp1251ToUtf8(std::string_view bytes);
[[nodiscard]] std::u16string Cp1251ToUtf16(std::string_view bytes);

// Characters Windows-1251 cannot hold become '?', and so does a broken UTF-8 or UTF-16 sequence.
[[nodiscard]] std::string Utf16ToCp1251(std::u16string_view text);
[[nodiscard]] std::string Utf8ToCp1251(std::string_view text);
