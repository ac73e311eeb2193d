#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The SHA-256 of data as 64 lower-case hexadecimal digits, or "(unavailable)" when the system's
// hash fails. OpenSSL on Linux (Sha256OpenSsl.cpp), the system's CNG on Windows (Sha256Win32.cpp).
[[nodiscard]] std::string Sha256Hex(const uint8_t* data, std::size_t size);

// The digest's bytes as hexadecimal text.
[[nodiscard]] inline std::string HexDigits(const unsigned char* digest, std::size_t length) {
    static constexpr char Digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
        text += Digits[digest[i] >> 4];
        text += Digits[digest[i] & 0x0F];
    }
    return text;
}
