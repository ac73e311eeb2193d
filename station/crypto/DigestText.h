#pragma once

#include <cstddef>
#include <string>

// A digest's bytes as text: lower-case hexadecimal digits, or base64 with its padding (RFC 4648).
[[nodiscard]] std::string HexDigits(const unsigned char* bytes, std::size_t size);
[[nodiscard]] std::string Base64(const unsigned char* bytes, std::size_t size);
