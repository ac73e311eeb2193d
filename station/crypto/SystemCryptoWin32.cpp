#include "crypto/SystemCrypto.h"

#include <windows.h>

#include <bcrypt.h>

bool Sha256(const void* data, std::size_t size, TSha256Digest& digest) {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (!BCRYPT_SUCCESS(::BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0)))
        return false;
    BCRYPT_HASH_HANDLE hash = nullptr;
    bool ok = BCRYPT_SUCCESS(::BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0));
    // CNG takes the data as a writable buffer but only reads it, and its length in 32 bits: one
    // call per piece.
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t done = 0; ok && done < size;) {
        const ULONG piece = static_cast<ULONG>(size - done > 0x40000000u ? 0x40000000u : size - done);
        ok = BCRYPT_SUCCESS(::BCryptHashData(hash, const_cast<PUCHAR>(bytes + done), piece, 0));
        done += piece;
    }
    ok = ok && BCRYPT_SUCCESS(::BCryptFinishHash(hash, digest.data(), static_cast<ULONG>(digest.size()), 0));
    if (hash != nullptr)
        ::BCryptDestroyHash(hash);
    ::BCryptCloseAlgorithmProvider(algorithm, 0);
    return ok;
}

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
