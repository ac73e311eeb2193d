#pragma once

#include <cstdint>
#include <string_view>

// A number typed by the operator into a signed 32-bit field: the decimal number at the start of
// the text (blanks skipped, one sign, 0 without digits), keeping its low 32 bits.
[[nodiscard]] int32_t TypedInt32(std::string_view text);
