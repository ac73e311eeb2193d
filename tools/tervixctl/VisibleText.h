#pragma once

#include <string>
#include <string_view>

// Text a server or a file holds, made safe to print on a terminal: control characters (C0, DEL,
// C1), the invisible characters that turn the order of a line around, and bytes that are no UTF-8
// are written as visible escapes ("\x1b[2J"), a backslash as "\\". Everything else is unchanged.
[[nodiscard]] std::string VisibleText(std::string_view utf8);
