/*
 * Does hashing, password key derivation, random bytes and byte comparison as one OpenSSL call
 * each, with no state kept between calls, and turns the library's result into true or false.
 */
#include "crypto/SystemCrypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

bool Sha256(const void* data, std::size_t size, TSha256Digest& digest) {
    unsigned int length = 0;
    return EVP_Digest(data, size, digest.data(), &length, EVP_sha256(), nullptr) == 1 && length == digest.size();
}

bool Pbkdf2HmacSha256(std::string_view password, const unsigned char* salt, std::size_t saltSize, int iterations,
                      unsigned char* out, std::size_t outSize) {
    return PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt, static_cast<int>(saltSize),
                             iterations, EVP_sha256(), static_cast<int>(outSize), out) == 1;
}

bool RandomBytes(unsigned char* out, std::size_t size) {
    // RAND_bytes may return -1 as well as 0 on failure, and -1 would convert to true, hence the
    // comparison with 1.
    return RAND_bytes(out, static_cast<int>(size)) == 1;
}

bool SameBytesConstantTime(const unsigned char* a, const unsigned char* b, std::size_t size) {
    return CRYPTO_memcmp(a, b, size) == 0;
}
