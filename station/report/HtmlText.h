#pragma once

#include <optional>
#include <string>
#include <string_view>

// Text for an HTML element or attribute.
[[nodiscard]] std::string HtmlEscape(std::string_view text);
// A number as a Russian reader writes it: decimal comma, the given decimals; "—" for nothing.
[[nodiscard]] std::string RuNumber(const std::optional<double>& value, int decimals);
// "sha256-..." of the bytes, for a Content-Security-Policy source list.
[[nodiscard]] std::string CspHash(std::string_view bytes);
