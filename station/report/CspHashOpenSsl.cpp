/*
 * Hashes the bytes with SHA-256 through OpenSSL and returns the digest as base64 behind the prefix
 * "sha256-".
 */
#include "HtmlText.h"

#include <openssl/evp.h>

#include <vector>

std::string CspHash(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    // Four characters per started group of three bytes, plus the terminator: 32 digest bytes need
    // 45.
    std::vector<unsigned char> encoded(4 * ((length + 2) / 3) + 1);
    EVP_EncodeBlock(encoded.data(), digest, static_cast<int>(length));
    return "sha256-" + std::string(reinterpret_cast<const char*>(encoded.data()));
}
