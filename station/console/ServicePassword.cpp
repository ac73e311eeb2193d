/*
 * Makes, checks and stores the salted hash of the service password. MakeServicePasswordHash draws
 * a salt, derives the hash and joins both into one text; VerifyServicePassword splits such a text
 * with parse, derives again with the stored salt and iteration count, and compares the results.
 * The command-line path validates a typed line, then hashes it, puts the text in the settings and
 * saves them, in that order, so rejected input never reaches the store.
 */
#include "ServicePassword.h"

#include "Fastini.h"
#include "PasswordCrypto.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <vector>

namespace {

// Written as the first field and compared exactly by parse, so changing it makes every hash
// already stored unreadable.
constexpr std::string_view Scheme = "pbkdf2-sha256";
constexpr size_t SaltBytes = 16;
// The full output length of SHA-256. A stored hash of another length is refused, which lets the
// final comparison read exactly this many bytes from both sides.
constexpr size_t HashBytes = 32;
// A stored text may not make the dialog hang: counts beyond this are treated as malformed.
constexpr long MaxIterations = 10'000'000;
constexpr size_t MaxSaltBytes = 64;
// A stored text weaker than what the station writes would make a guess cheap: a settings file
// someone edited down to one iteration or a one-byte salt is refused like a garbage text.
constexpr long MinIterations = ServicePasswordIterations;
constexpr size_t MinSaltBytes = SaltBytes;

// Two lowercase digits a byte, high half first: 0xA7 becomes "a7".
std::string toHex(const unsigned char* data, size_t size) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        text.push_back(digits[data[i] >> 4]);
        text.push_back(digits[data[i] & 0x0F]);
    }
    return text;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reverses toHex and takes capitals too: "a7" and "A7" both give 10 * 16 + 7 = 167. Empty text, an
// odd length or a single foreign character rejects the whole.
std::optional<std::vector<unsigned char>> fromHex(std::string_view text) {
    if (text.empty() || text.size() % 2 != 0)
        return std::nullopt;
    std::vector<unsigned char> bytes;
    bytes.reserve(text.size() / 2);
    for (size_t i = 0; i < text.size(); i += 2) {
        const int high = hexValue(text[i]);
        const int low = hexValue(text[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes.push_back(static_cast<unsigned char>(high * 16 + low));
    }
    return bytes;
}

bool derive(std::string_view password, const unsigned char* salt, size_t saltSize, int iterations,
            std::array<unsigned char, HashBytes>& out) {
    return Pbkdf2HmacSha256(password, salt, saltSize, iterations, out.data(), out.size());
}

struct TParsedHash {
    int Iterations = 0;
    std::vector<unsigned char> Salt;
    std::vector<unsigned char> Hash;
};

// Splits the text at exactly three dollar signs into scheme, iterations, salt and hash. The first
// three fields each need a dollar after them, and the last may not contain one, so both missing
// and extra fields are refused.
std::optional<TParsedHash> parse(std::string_view text) {
    std::array<std::string_view, 4> fields;
    for (size_t i = 0; i < fields.size(); ++i) {
        const size_t dollar = text.find('$');
        if (i + 1 < fields.size()) {
            if (dollar == std::string_view::npos)
                return std::nullopt;
            fields[i] = text.substr(0, dollar);
            text.remove_prefix(dollar + 1);
        } else {
            if (dollar != std::string_view::npos)
                return std::nullopt;
            fields[i] = text;
        }
    }
    if (fields[0] != Scheme)
        return std::nullopt;

    const std::string_view count = fields[1];
    // Eight digits are enough for MaxIterations. A leading zero is refused, so a count has one
    // spelling only.
    if (count.empty() || count.size() > 8 || count.front() == '0')
        return std::nullopt;
    long iterations = 0;
    const auto [end, ec] = std::from_chars(count.data(), count.data() + count.size(), iterations);
    // from_chars stops quietly at the first non-digit, so the end check is what refuses "100000x".
    // The upper limit also keeps the later cast to int in range.
    if (ec != std::errc() || end != count.data() + count.size() || iterations < MinIterations ||
        iterations > MaxIterations)
        return std::nullopt;

    auto salt = fromHex(fields[2]);
    auto hash = fromHex(fields[3]);
    if (!salt || salt->size() < MinSaltBytes || salt->size() > MaxSaltBytes || !hash || hash->size() != HashBytes)
        return std::nullopt;
    return TParsedHash{static_cast<int>(iterations), std::move(*salt), std::move(*hash)};
}

} // namespace

// The salt differs on every call, so hashing one password twice gives two different texts; compare
// through VerifyServicePassword, never text with text.
std::string MakeServicePasswordHash(std::string_view password) {
    const int iterations = ServicePasswordIterations;
    std::array<unsigned char, SaltBytes> salt{};
    if (!RandomBytes(salt.data(), salt.size()))
        return {};
    std::array<unsigned char, HashBytes> hash{};
    if (!derive(password, salt.data(), salt.size(), iterations, hash))
        return {};
    return std::string(Scheme) + "$" + std::to_string(iterations) + "$" + toHex(salt.data(), salt.size()) + "$" +
           toHex(hash.data(), hash.size());
}

bool VerifyServicePassword(std::string_view password, std::string_view storedHash) {
    const auto stored = parse(storedHash);
    if (!stored)
        return false;
    std::array<unsigned char, HashBytes> hash{};
    // The count and salt come from the stored text, not from the current constants, so a hash
    // written with a higher count within the limit still verifies.
    if (!derive(password, stored->Salt.data(), stored->Salt.size(), stored->Iterations, hash))
        return false;
    // An ordinary comparison would stop at the first differing byte and tell a timing observer how
    // much of the hash matched.
    return SameBytesConstantTime(hash.data(), stored->Hash.data(), HashBytes);
}

// Decodes each character to its code point to validate it, but returns only the count. For the
// bytes D0 9F, the lead gives 0x10 and the next byte 0x1F, making 0x41F: one character from two
// bytes. Empty input gives 0.
int Utf8CharCount(std::string_view bytes) {
    int count = 0;
    size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        size_t extra = 0;
        char32_t cp = 0;
        if (lead < 0x80) {
            cp = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1;
            cp = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2;
            cp = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3;
            cp = lead & 0x07;
        } else {
            return -1;
        }
        // The sequence must end inside the text; this check keeps the loop below from reading
        // beyond it.
        if (i + extra >= bytes.size() && extra > 0)
            return -1;
        for (size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80)
                return -1;
            cp = (cp << 6) | (next & 0x3F);
        }
        // A three-byte form below 0x800 or a four-byte form below 0x10000 has a shorter spelling.
        // Surrogates, and values such as 0x110000 that lead F4 can still reach, are refused as
        // well.
        const bool overlong = (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000);
        if (overlong || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
            return -1;
        i += extra + 1;
        ++count;
    }
    return count;
}

std::string ReadServicePasswordHash(const TFastIniFile& ini) {
    return ini.ReadString(ServicePasswordSection, ServicePasswordKey, InitialServicePasswordHash);
}

void WriteServicePasswordHash(TFastIniFile& ini, std::string_view hash) {
    ini.WriteString(ServicePasswordSection, ServicePasswordKey, hash);
}

int SetServicePasswordFromStdin(TFastIniFile& ini, std::istream& in, std::ostream& out, std::ostream& err) {
    std::string line;
    // Fails only when there is nothing to read; an empty line passes here and is refused later for
    // its length of 0.
    if (!std::getline(in, line)) {
        err << "No password given on standard input.\n";
        return 1;
    }
    // A line ending in CR LF keeps its CR after getline; left in, it would be refused as a control
    // character.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();

    const int length = Utf8CharCount(line);
    if (length < 0) {
        err << "The password is not valid UTF-8 text.\n";
        return 1;
    }
    // The password box cannot type control characters: such a password could never be entered.
    for (const char c : line) {
        // The cast matters where char is signed: bytes from 0x80 up would be negative and look
        // like control characters. Bytes of multi-byte characters are all 0x80 or more, so a
        // bytewise check is enough.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            err << "The password contains a control character.\n";
            return 1;
        }
    }
    if (length != ServicePasswordLength) {
        err << "The password must be exactly " << ServicePasswordLength << " characters long, not " << length << ".\n";
        return 1;
    }

    const std::string hash = MakeServicePasswordHash(line);
    // Stops before the store is touched: parse refuses an empty text, so with one stored no
    // password would verify.
    if (hash.empty()) {
        err << "The password could not be hashed.\n";
        return 2;
    }
    WriteServicePasswordHash(ini, hash);
    if (!ini.Save()) {
        err << "The settings file " << ini.FileName() << " could not be written.\n";
        return 2;
    }
    out << "Service password changed in " << ini.FileName() << ".\n";
    return 0;
}
