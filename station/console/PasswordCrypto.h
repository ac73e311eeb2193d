#pragma once

#include <cstddef>
#include <string_view>

// The service password's cryptography, from the system's library: OpenSSL on Linux
// (PasswordCryptoOpenSsl.cpp), CNG on Windows (PasswordCryptoWin32.cpp).

// PBKDF2 with HMAC-SHA-256 over the password's bytes; false when the library fails.
[[nodiscard]] bool Pbkdf2HmacSha256(std::string_view password, const unsigned char* salt, std::size_t saltSize,
                                    int iterations, unsigned char* out, std::size_t outSize);
// Bytes from the system's cryptographic random source; false when it fails.
[[nodiscard]] bool RandomBytes(unsigned char* out, std::size_t size);
// Equal bytes, compared in a time that does not depend on where they differ.
[[nodiscard]] bool SameBytesConstantTime(const unsigned char* a, const unsigned char* b, std::size_t size);
