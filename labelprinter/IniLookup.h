#pragma once

#include <optional>
#include <string>
#include <string_view>

// Reads one value from an INI file the way the Windows profile API does, so that a file written on the
// station's Windows PCs reads the same here: section and key names compared without regard to ASCII case,
// the first matching section and the first matching key in it win, blanks around keys and values are
// dropped and one pair of matching quotes around a value is removed. Values are returned as the file's
// bytes, unconverted. Empty when the file cannot be read or the key is absent.
[[nodiscard]] std::optional<std::string> ReadIniValue(const std::string& filePath, std::string_view section,
                                                      std::string_view key);

// The same lookup over the text of a file already read.
[[nodiscard]] std::optional<std::string> FindIniValue(std::string_view fileText, std::string_view section,
                                                      std::string_view key);
