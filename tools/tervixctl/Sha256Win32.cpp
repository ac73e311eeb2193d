/*
 * Hashes through CNG: opens the provider, creates a hash, feeds it the data in pieces and finishes
 * into a 32-byte digest. The ok flag carries a failure past the remaining steps, so the handles
 * are still released.
 */
#include "Sha256.h"

#include <windows.h>

#include <bcrypt.h>

std::string Sha256Hex(const uint8_t* data, std::size_t size) {
    unsigned char digest[32];
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (!BCRYPT_SUCCESS(::BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0)))
        return "(unavailable)";
    BCRYPT_HASH_HANDLE hash = nullptr;
    bool ok = BCRYPT_SUCCESS(::BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0));
    // One call per piece: BCryptHashData takes a 32-bit length.
    for (std::size_t done = 0; ok && done < size;) {
        // 0x50000000 bytes take two calls, 0x40000000 and then 0x10000000; an empty input takes
        // none.
        const ULONG piece = static_cast<ULONG>(size - done > 0x40000000u ? 0x40000000u : size - done);
        ok = BCRYPT_SUCCESS(::BCryptHashData(hash, const_cast<PUCHAR>(data + done), piece, 0));
        done += piece;
    }
    ok = ok && BCRYPT_SUCCESS(::BCryptFinishHash(hash, digest, sizeof digest, 0));
    if (hash != nullptr)
        ::BCryptDestroyHash(hash);
    ::BCryptCloseAlgorithmProvider(algorithm, 0);
    return ok ? HexDigits(digest, sizeof digest) : "(unavailable)";
}
