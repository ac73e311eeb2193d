#pragma once

// The one place where the station's Windows-1251 bytes meet Qt's Unicode strings. The core keeps
// bytes; the windows convert here, at their edge.

#include <QString>

#include <string>
#include <string_view>

[[nodiscard]] QString FromCp1251(std::string_view bytes);
// Characters Windows-1251 cannot hold become '?'.
[[nodiscard]] std::string ToCp1251(const QString& text);
