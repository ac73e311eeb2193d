#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// The hashing, key derivation and random bytes of every program, from the system's library:
// OpenSSL on Linux (SystemCryptoOpenSsl.cpp), CNG on Windows (SystemCryptoWin32.cpp), which has no
// OpenSSL of its own. Every call answers false when the library fails; nothing is computed here.

inline constexpr std::size_t Sha256Bytes = 32;
using TSha256Digest = std::array<unsigned char, Sha256Bytes>;

// The SHA-256 of size bytes at data.
[[nodiscard]] bool Sha256(const void* data, std::size_t size, TSha256Digest& digest);
// PBKDF2 with HMAC-SHA-256 over the password's bytes.
[[nodiscard]] bool Pbkdf2HmacSha256(std::string_view password, const unsigned char* salt, std::size_t saltSize,
                                    int iterations, unsigned char* out, std::size_t outSize);
// Bytes from the system's cryptographic random source.
[[nodiscard]] bool RandomBytes(unsigned char* out, std::size_t size);
// Equal bytes, compared in a time that does not depend on where they differ.
[[nodiscard]] bool SameBytesConstantTime(const unsigned char* a, const unsigned char* b, std::size_t size);
