// The system's cryptography through the one seam every program uses, against published vectors
// (FIPS 180-2 for SHA-256, RFC 7914 for PBKDF2-HMAC-SHA-256, RFC 4648 for base64). The same file
// runs on Linux (OpenSSL) and under wine (CNG).
#include "crypto/SystemCrypto.h"
#include "crypto/DigestText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Returns the digest as hex text. A failed call gives a word that can match no 64-digit digest, so
// it shows up as an ordinary mismatch in the caller's comparison.
std::string sha256Hex(const std::string& bytes) {
    TSha256Digest digest{};
    if (!Sha256(bytes.data(), bytes.size(), digest))
        return "(failed)";
    return HexDigits(digest.data(), digest.size());
}

} // namespace

TEST(SystemCrypto, Sha256GivesThePublishedDigests) {
    struct Case {
        std::string bytes;
        const char* digest;
    };
    // The lengths exercise the padding. With 56 bytes, the end mark and the 8-byte length no
    // longer fit in the first 64-byte block, so a second is needed; a million bytes fill exactly
    // 15625 blocks and the padding takes one more.
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    // A failure prints the size because one input is a million characters long.
    for (const Case& c : cases)
        EXPECT_EQ(sha256Hex(c.bytes), c.digest) << c.bytes.size() << " bytes";
}

TEST(SystemCrypto, Pbkdf2GivesThePublishedKeys) {
    struct Case {
        std::string password;
        std::string salt;
        int iterations;
        const char* key;
    };
    // One iteration checks the bare construction, 80000 the repeated chaining of rounds.
    const Case cases[] = {
        {"passwd", "salt", 1,
         "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc49ca9cccf179b645991664b39d77ef317c71b845b1e3"
         "0bd509112041d3a19783"},
        {"Password", "NaCl", 80000,
         "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56a1d425a1225833549adb841b51c9b3176a272bdebba1"
         "d078478f62b397f33c8d"},
    };
    for (const Case& c : cases) {
        // 64 bytes are two SHA-256 outputs, so the second derived block is checked as well as the
        // first.
        std::vector<unsigned char> key(64);
        ASSERT_TRUE(Pbkdf2HmacSha256(c.password, reinterpret_cast<const unsigned char*>(c.salt.data()), c.salt.size(),
                                     c.iterations, key.data(), key.size()))
            << c.password;
        EXPECT_EQ(HexDigits(key.data(), key.size()), c.key) << c.password;
    }
}

TEST(SystemCrypto, Base64PadsAsTheStandardSays) {
    // One leftover byte gives two pad signs, two give one, and a full group of three gives none.
    // The last row has bytes above 0x7F and reaches the slash of the alphabet.
    const std::pair<std::string, std::string> cases[] = {{"", ""},
                                                         {"f", "Zg=="},
                                                         {"fo", "Zm8="},
                                                         {"foo", "Zm9v"},
                                                         {"foob", "Zm9vYg=="},
                                                         {"fooba", "Zm9vYmE="},
                                                         {"foobar", "Zm9vYmFy"},
                                                         {"\xff\xfe", "//4="}};
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(Base64(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()), text) << bytes;
}

TEST(SystemCrypto, ComparisonTellsEveryDifferingPlace) {
    const unsigned char stored[4] = {1, 2, 3, 4};
    EXPECT_TRUE(SameBytesConstantTime(stored, stored, sizeof stored));
    // One byte differs per round, from the first to the last, so a comparison that skips either
    // end fails.
    for (std::size_t at = 0; at < sizeof stored; ++at) {
        unsigned char typed[4] = {1, 2, 3, 4};
        // Only the top bit flips, for example 1 becomes 0x81.
        typed[at] ^= 0x80;
        EXPECT_FALSE(SameBytesConstantTime(stored, typed, sizeof stored)) << "byte " << at;
    }
}

TEST(SystemCrypto, RandomBytesAreFreshEachTime) {
    // Both buffers start as zeros, so a call that reported success without writing would leave
    // them equal and fail the test.
    unsigned char first[32] = {};
    unsigned char second[32] = {};
    ASSERT_TRUE(RandomBytes(first, sizeof first));
    ASSERT_TRUE(RandomBytes(second, sizeof second));
    // Two draws of 256 bits agree by chance once in 2^256.
    EXPECT_FALSE(SameBytesConstantTime(first, second, sizeof first));
}
