/*
 * Checks the hashing of the password on strings in memory, apart from one test that inspects two
 * built libraries with nm. MakeServicePasswordHash() yields four fields parted by $, namely
 * algorithm, iterations, salt and hash, and VerifyServicePassword() works from the parameters in
 * that text. The tests go from round trips and layout to fixed answers, then to texts that must be
 * refused for weak parameters or bad form. Utf8CharCount() is tested as well, since the password's
 * length is counted in characters.
 */
#include "core/ServicePassword.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace {

// The password made of spaces shows that nothing is trimmed: if it were, the empty attempt would
// be accepted for it.
TEST(ServicePassword, RoundTripAndWrongPasswords) {
    const std::string passwords[] = {"Orvel-2018", "\xD0\x9F\xD0\xB0\xD1\x80\xD0\xBE\xD0\xBB\xD1\x8C-123",
                                     "          "};
    for (const std::string& password : passwords) {
        const std::string hash = MakeServicePasswordHash(password);
        ASSERT_FALSE(hash.empty());
        EXPECT_TRUE(VerifyServicePassword(password, hash)) << password;
        EXPECT_EQ(hash.find(password), std::string::npos) << "the clear text is in the hash text";

        std::string oneOff = password;
        // Flips the lowest bit of the last byte, so "Orvel-2018" becomes "Orvel-2019".
        oneOff.back() = static_cast<char>(oneOff.back() ^ 1);
        // Covers an empty attempt, one byte too few, one too many at either end and a single
        // changed bit, so a comparison of a mere prefix would be noticed.
        const std::string wrong[] = {"", password.substr(0, password.size() - 1), password + "X", "X" + password,
                                     oneOff};
        for (const std::string& attempt : wrong)
            EXPECT_FALSE(VerifyServicePassword(attempt, hash)) << attempt;
    }
}

TEST(ServicePassword, TextFormatAndFreshSalt) {
    const std::string first = MakeServicePasswordHash("Orvel-2018");
    const std::string second = MakeServicePasswordHash("Orvel-2018");
    // The 32 hex digits are a 16-byte salt and the 64 are the 32 bytes of a SHA-256 result, both
    // written in lower case.
    const std::regex format(R"(pbkdf2-sha256\$100000\$[0-9a-f]{32}\$[0-9a-f]{64})");
    EXPECT_TRUE(std::regex_match(first, format)) << first;
    EXPECT_TRUE(std::regex_match(second, format)) << second;
    // The salt starts at 21: "pbkdf2-sha256$" takes 14 characters and "100000$" another 7.
    EXPECT_NE(first.substr(21, 32), second.substr(21, 32)) << "two hashes share a salt";
    EXPECT_NE(first, second);
    EXPECT_TRUE(VerifyServicePassword("Orvel-2018", first));
    EXPECT_TRUE(VerifyServicePassword("Orvel-2018", second));
}

// PBKDF2-HMAC-SHA-256 of "password" computed by Python's hashlib: the stored text is the standard
// algorithm, so another tool can produce or check it.
const std::string KnownSalt = "73616c7453414c5473616c7453414c54"; // "saltSALTsaltSALT"
// Belongs to KnownSalt and 100000 iterations; with any other parameters it has to be refused.
const std::string KnownHash = "a7e3b4657d7ec5eee255d87157b73f2907eb21576c3926644f9ed7664dcc6e5d";

// Hex digits are accepted in upper case too, although the station writes lower case. The last row
// pairs the hash for 100000 iterations with a count of 100001 and must fail, which shows that the
// count in the text is really used.
TEST(ServicePassword, KnownAnswers) {
    const struct {
        std::string stored;
        bool accepted;
    } cases[] = {
        {"pbkdf2-sha256$100000$" + KnownSalt + "$" + KnownHash, true},
        {"pbkdf2-sha256$100000$73616C7453414C5473616C7453414C54$A7E3B4657D7EC5EEE255D87157B73F2907EB21576C3926644F"
         "9ED7664DCC6E5D",
         true},
        // More iterations and a longer salt than the station writes are as good.
        {"pbkdf2-sha256$100001$" + KnownSalt + "$579623f8ef1effd3837ce01a8e89792bff591d5fba76b6043afe4384a606a327",
         true},
        {"pbkdf2-sha256$100000$" + KnownSalt + "73$46312c52183cc850f61e3ef09c5413af13c8b1ec02cc2c677dfd4c22969b8a2d",
         true},
        {"pbkdf2-sha256$100001$" + KnownSalt + "$" + KnownHash, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VerifyServicePassword("password", c.stored), c.accepted) << c.stored;
}

// Each of these is the true hash of "password" under its own parameters, so only the strength check
// can refuse it: a settings file edited down to them must not make a guess cheap.
TEST(ServicePassword, WeakerStoredFormIsRefused) {
    // The floor is 100000 iterations and 16 bytes of salt. The last two rows miss it by the least
    // possible, one with 99999 iterations and one with 15 bytes; the first three miss it on both
    // counts.
    const std::string weak[] = {
        // The published vectors: 1, 2 and 4096 iterations over the 4-byte salt "salt".
        "pbkdf2-sha256$1$73616c74$120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b",
        "pbkdf2-sha256$2$73616c74$ae4d0c95af6b46d32d0adff928f06dd02a303f8ef3c251dfd6e2d85a95474c43",
        "pbkdf2-sha256$4096$73616c74$c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a",
        // One iteration fewer than the station writes, full salt.
        "pbkdf2-sha256$99999$" + KnownSalt + "$9636a572b2258b204cb21f37a05db66d237cbbbd78d24b042ed0ecb9d273daec",
        // Full iterations, one salt byte fewer.
        "pbkdf2-sha256$100000$73616c7453414c5473616c7453414c$"
        "13f191d7fc92ec18bd1f35c9a4668b8a5fcbeeacf460512a5c12081b774fe01b",
    };
    for (const std::string& text : weak)
        EXPECT_FALSE(VerifyServicePassword("password", text)) << text;
}

TEST(ServicePassword, MalformedStoredTextIsRefused) {
    const std::string salt = KnownSalt;
    const std::string hash = KnownHash;
    const std::string good = "pbkdf2-sha256$100000$" + salt + "$" + hash;
    // Shows that the base text is accepted, so the refusals below come from the damage done to it.
    ASSERT_TRUE(VerifyServicePassword("password", good));
    // Some rows keep the length right on purpose. Replacing the last hash digit with "g" leaves 64
    // characters, and moving four salt digits past the $ leaves 14 bytes of salt and 34 of hash
    // with the same total. The iteration count has to be plain digits, so a leading zero, a sign,
    // a space or a trailing letter is refused.
    const std::string malformed[] = {
        "",
        "password",
        "pbkdf2-sha256",
        "pbkdf2-sha256$100000$" + salt,
        "pbkdf2-sha1$100000$" + salt + "$" + hash,
        "PBKDF2-SHA256$100000$" + salt + "$" + hash,
        "pbkdf2-sha256$100000$" + salt + "$" + hash + "$",
        "pbkdf2-sha256$100000$" + salt + "$" + hash + "00",
        "pbkdf2-sha256$100000$" + salt + "$" + hash.substr(2),
        "pbkdf2-sha256$100000$" + salt + "$" + hash.substr(1),
        "pbkdf2-sha256$100000$" + salt + "$" + hash.substr(0, 63) + "g",
        "pbkdf2-sha256$100000$" + salt.substr(0, 28) + "$" + salt.substr(28) + hash,
        "pbkdf2-sha256$100000$$" + hash,
        "pbkdf2-sha256$100000$" + salt.substr(0, 4) + "g" + salt.substr(5) + "$" + hash,
        "pbkdf2-sha256$100000$" + salt.substr(1) + "$" + hash,
        "pbkdf2-sha256$$" + salt + "$" + hash,
        "pbkdf2-sha256$0$" + salt + "$" + hash,
        "pbkdf2-sha256$0100000$" + salt + "$" + hash,
        "pbkdf2-sha256$+100000$" + salt + "$" + hash,
        "pbkdf2-sha256$-100000$" + salt + "$" + hash,
        "pbkdf2-sha256$100000x$" + salt + "$" + hash,
        "pbkdf2-sha256$ 100000$" + salt + "$" + hash,
        "pbkdf2-sha256$99999999$" + salt + "$" + hash, // would stall the dialog for minutes
        "pbkdf2-sha256$100000$" + std::string(130, 'a') + "$" + hash,
        " " + good,
        good + " ",
        good + "\r",
    };
    for (const std::string& text : malformed)
        EXPECT_FALSE(VerifyServicePassword("password", text)) << text;
}

namespace {

// What the objects of a static library call outside themselves, as nm lists it.
std::string undefinedSymbols(const char* library) {
    // For an archive nm prints a heading with each member's name and a colon, followed by that
    // member's undefined symbols; the test below cuts the listing at those headings.
    const std::string command = std::string("nm -u ") + library + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return {};
    std::string symbols;
    char buffer[4096];
    size_t got = 0;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        symbols.append(buffer, got);
    // When nm fails, whatever it printed is dropped, so part of a listing cannot pass for the
    // whole. The caller gets an empty string and its assertions stop the test.
    return pclose(pipe) == 0 ? symbols : std::string();
}

} // namespace

// Looks at what the built objects call instead of measuring time. A switch to an ordinary
// comparison would give the same answers in the other tests and go unnoticed there.
TEST(ServicePassword, ComparisonIsConstantTime) {
    // The hash comparison goes through OpenSSL's constant-time CRYPTO_memcmp (SystemCryptoOpenSsl.cpp).
    const std::string symbols = undefinedSymbols(TERVIX_PASSWORD_LIBRARY);
    ASSERT_FALSE(symbols.empty());
    const size_t caller = symbols.find("ServicePassword.cpp.o:");
    ASSERT_NE(caller, std::string::npos) << symbols;
    // The search starts 22 characters on, the length of "ServicePassword.cpp.o:", so as not to
    // find this heading again. The next ".o:" ends the member's part; if there is none, the part
    // runs to the end of the listing.
    const size_t callerEnd = symbols.find(".o:", caller + 22);
    const std::string calls = symbols.substr(caller, callerEnd == std::string::npos ? callerEnd : callerEnd - caller);
    // Mangled C++ names contain the identifier whole, so a plain text search finds it.
    EXPECT_NE(calls.find("SameBytesConstantTime"), std::string::npos) << calls;
    const std::string crypto = undefinedSymbols(TERVIX_CRYPTO_LIBRARY);
    const size_t member = crypto.find("SystemCryptoOpenSsl.cpp.o:");
    ASSERT_NE(member, std::string::npos) << crypto;
    // As above, with 26 for the length of "SystemCryptoOpenSsl.cpp.o:".
    const size_t next = crypto.find(".o:", member + 26);
    const std::string own = crypto.substr(member, next == std::string::npos ? std::string::npos : next - member);
    EXPECT_NE(own.find("CRYPTO_memcmp"), std::string::npos) << own;
    EXPECT_NE(own.find("PKCS5_PBKDF2_HMAC"), std::string::npos) << own;
    EXPECT_NE(own.find("RAND_bytes"), std::string::npos) << own;
}

// Malformed UTF-8 gives -1, which keeps 0 for the empty string. The overlong C0 AF would spell "/"
// in two bytes where one is enough, ED A0 80 would be U+D800, and F4 90 80 80 would be U+110000,
// just past the last code point.
TEST(ServicePassword, CharacterCount) {
    const struct {
        const char* bytes;
        int count;
    } cases[] = {
        {"", 0},
        {"Orvel-2018", 10},
        {"\xD0\x9F\xD0\xB0\xD1\x80\xD0\xBE\xD0\xBB\xD1\x8C-123", 10},
        {"\xE2\x84\x96", 1},      // №
        {"\xF0\x9F\x94\x91", 1},  // a four-byte character
        {"\xCF\xF0", -1},         // Windows-1251 "Пр"
        {"\xD0", -1},             // cut short
        {"\xE2\x84", -1},         // cut short
        {"\xC0\xAF", -1},         // overlong
        {"\xE0\x80\xAF", -1},     // overlong
        {"\xED\xA0\x80", -1},     // surrogate
        {"\xF4\x90\x80\x80", -1}, // beyond U+10FFFF
        {"\x80", -1},             // continuation without a lead
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utf8CharCount(c.bytes), c.count) << c.bytes;
}

// Ties the built-in hash to its password and to the required length. The hash has to meet the same
// strength floor as a stored one, since VerifyServicePassword() refuses weaker texts.
TEST(ServicePassword, InitialPasswordIsTenCharacters) {
    EXPECT_TRUE(VerifyServicePassword("Orvel-2018", InitialServicePasswordHash));
    EXPECT_EQ(Utf8CharCount("Orvel-2018"), ServicePasswordLength);
}

} // namespace
