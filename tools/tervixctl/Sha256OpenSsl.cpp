/*
 * Hashes the whole buffer in one EVP_Digest call and formats the reported digest length as
 * hexadecimal.
 */
#include "Sha256.h"

#include <openssl/evp.h>

std::string Sha256Hex(const uint8_t* data, std::size_t size) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    if (EVP_Digest(data, size, digest, &digestLength, EVP_sha256(), nullptr) != 1)
        return "(unavailable)";
    return HexDigits(digest, digestLength);
}
