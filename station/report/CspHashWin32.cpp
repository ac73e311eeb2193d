/*
 * Computes the SHA-256 of the bytes with Windows CNG and returns it in base64 behind "sha256-".
 * Each CNG step runs only if those before it succeeded, and any failure gives the bare prefix
 * without a digest.
 */
#include "HtmlText.h"

#include <windows.h>

#include <bcrypt.h>

namespace {

// Takes three bytes at a time as four 6-bit indexes into Alphabet and pads an incomplete last
// group with '='. A 32-byte digest leaves two bytes for the last group, so it gives 44 characters
// ending in one '='.
std::string base64(const unsigned char* data, std::size_t size) {
    static constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < size; i += 3) {
        const unsigned value =
            (data[i] << 16) | (i + 1 < size ? data[i + 1] << 8 : 0) | (i + 2 < size ? data[i + 2] : 0);
        out += Alphabet[(value >> 18) & 63];
        out += Alphabet[(value >> 12) & 63];
        out += i + 1 < size ? Alphabet[(value >> 6) & 63] : '=';
        out += i + 2 < size ? Alphabet[value & 63] : '=';
    }
    return out;
}

} // namespace

// The system's CNG: the Windows build has no OpenSSL.
std::string CspHash(std::string_view bytes) {
    unsigned char digest[32] = {};
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (!BCRYPT_SUCCESS(::BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0)))
        return "sha256-";
    BCRYPT_HASH_HANDLE hash = nullptr;
    bool ok = BCRYPT_SUCCESS(::BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0));
    ok = ok && BCRYPT_SUCCESS(::BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())),
                                               static_cast<ULONG>(bytes.size()), 0));
    ok = ok && BCRYPT_SUCCESS(::BCryptFinishHash(hash, digest, sizeof digest, 0));
    // The handle stays null when BCryptCreateHash failed.
    if (hash != nullptr)
        ::BCryptDestroyHash(hash);
    ::BCryptCloseAlgorithmProvider(algorithm, 0);
    return ok ? "sha256-" + base64(digest, sizeof digest) : "sha256-";
}
