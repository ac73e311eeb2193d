#pragma once

#include <string>
#include <string_view>

// Windows-1251 bytes as UTF-8, for files read by other programs (the spreadsheet). The one
// byte the code page leaves undefined (0x98) becomes U+FFFD.
[[nodiscard]] std::string Cp1251ToUtf8(std::string_view bytes);
