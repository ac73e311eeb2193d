#include "PasswordCrypto.h"

#include <windows.h>

#include <bcrypt.h>

bool Pbkdf2HmacSha256(std::string_view password, const unsigned char* salt, std::size_t saltSize, int iterations,
                      unsigned char* out, std::size_t outSize) {
    if (iterations <= 0)
        return false;
    BCRYPT_ALG_HANDLE hmac = nullptr;
    if (!BCRYPT_SUCCESS(
            ::BCryptOpenAlgorithmProvider(&hmac, BCRYPT_SHA256_ALGORITHM, nullptr, BCRYPT_ALG_HANDLE_HMAC_FLAG)))
        return false;
    // CNG takes the password and salt as writable buffers but only reads them.
    const bool ok = BCRYPT_SUCCESS(::BCryptDeriveKeyPBKDF2(
        hmac, reinterpret_cast<PUCHAR>(const_cast<char*>(password.data())), static_cast<ULONG>(password.size()),
        const_cast<PUCHAR>(salt), static_cast<ULONG>(saltSize), static_cast<ULONGLONG>(iterations), out,
        static_cast<ULONG>(outSize), 0));
    ::BCryptCloseAlgorithmProvider(hmac, 0);
    return ok;
}

bool RandomBytes(unsigned char* out, std::size_t size) {
    return BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, out, static_cast<ULONG>(size), BCRYPT_USE_SYSTEM_PREFERRED_RNG));
}

bool SameBytesConstantTime(const unsigned char* a, const unsigned char* b, std::size_t size) {
    // Every byte is looked at whatever the earlier ones were; volatile keeps the compiler from
    // ending the loop at the first difference.
    volatile unsigned char differ = 0;
    for (std::size_t i = 0; i < size; ++i)
        differ = static_cast<unsigned char>(differ | (a[i] ^ b[i]));
    return differ == 0;
}
