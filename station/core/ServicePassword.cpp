/*
 * Turns the service password into a salted PBKDF2 text, keeps that text in an administrator's file
 * and checks typed passwords against it. Setting runs from SetServicePasswordFromStdin through
 * MakeServicePasswordHash to WriteAdminFile. Reading runs from ServicePasswordHash through
 * ReadAdminFile, and the text it returns is the one VerifyServicePassword takes. Both
 * ServicePasswordHash and VerifyServicePassword go through parse, so a text that verification
 * would refuse is already reported with a notice. The functions share constants but no changing
 * state.
 */
#include "core/ServicePassword.h"

#include "core/AdminFile.h"
#include "crypto/SystemCrypto.h"
#include "settings/Fastini.h"
#include "settings/FileSystem.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <vector>

namespace {

constexpr std::string_view Scheme = "pbkdf2-sha256";
constexpr size_t SaltBytes = 16;
constexpr size_t HashBytes = 32;
// A stored text may not make the dialog hang: counts beyond this are treated as malformed.
constexpr long MaxIterations = 10'000'000;
constexpr size_t MaxSaltBytes = 64;
// A stored text weaker than what the station writes would make a guess cheap: a settings file
// someone edited down to one iteration or a one-byte salt is refused like a garbage text.
constexpr long MinIterations = ServicePasswordIterations;
// Both minimums follow what is written now: raising SaltBytes or ServicePasswordIterations makes
// texts stored earlier fail to parse, InitialServicePasswordHash among them.
constexpr size_t MinSaltBytes = SaltBytes;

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

std::optional<std::vector<unsigned char>> fromHex(std::string_view text) {
    // An odd length must stop here, because the loop reads text[i + 1] for each i.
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

// Filled only from a text that passed all of parse's checks, so its users need not test the sizes
// again.
struct TParsedHash {
    int Iterations = 0;
    std::vector<unsigned char> Salt;
    std::vector<unsigned char> Hash;
};

// Accepts exactly four fields with three '$' between them, and answers nothing for any other shape
// or for a value out of range.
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
            // The last field takes the whole rest, so a fourth '$' has to be refused here.
            if (dollar != std::string_view::npos)
                return std::nullopt;
            fields[i] = text;
        }
    }
    if (fields[0] != Scheme)
        return std::nullopt;

    const std::string_view count = fields[1];
    // Eight digits at most keep the value below 100,000,000, which fits a 32-bit long. Refusing a
    // leading zero leaves one spelling for each count.
    if (count.empty() || count.size() > 8 || count.front() == '0')
        return std::nullopt;
    long iterations = 0;
    const auto [end, ec] = std::from_chars(count.data(), count.data() + count.size(), iterations);
    // from_chars stops at the first character it cannot use: "100000x" gives 100000 with end at
    // the 'x', so end must be compared too. A minus sign is parsed, but the negative count then
    // falls below MinIterations.
    if (ec != std::errc() || end != count.data() + count.size() || iterations < MinIterations ||
        iterations > MaxIterations)
        return std::nullopt;

    auto salt = fromHex(fields[2]);
    auto hash = fromHex(fields[3]);
    // The hash length must match exactly, because VerifyServicePassword compares HashBytes bytes
    // without looking at the vector's size.
    if (!salt || salt->size() < MinSaltBytes || salt->size() > MaxSaltBytes || !hash || hash->size() != HashBytes)
        return std::nullopt;
    return TParsedHash{static_cast<int>(iterations), std::move(*salt), std::move(*hash)};
}

} // namespace

std::string MakeServicePasswordHash(std::string_view password) {
    const int iterations = ServicePasswordIterations;
    std::array<unsigned char, SaltBytes> salt{};
    // An empty text is the failure signal, and SetServicePasswordFromStdin stops on it before
    // anything is written.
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
    // The salt and count come from the stored text, not from the current constants, so a text with
    // 200000 iterations is checked with 200000.
    if (!derive(password, stored->Salt.data(), stored->Salt.size(), stored->Iterations, hash))
        return false;
    // An ordinary comparison would stop at the first differing byte and tell a timing observer how
    // much of the hash matched.
    return SameBytesConstantTime(hash.data(), stored->Hash.data(), HashBytes);
}

// Decodes each code point in full rather than counting lead bytes, since the caller also relies on
// -1 to reject malformed text.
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
        // The sequence needs index i + extra to exist: for the two bytes E2 82, extra is 2 and 0 +
        // 2 >= 2, so the cut-off character is refused before the loop reads past the end.
        if (i + extra >= bytes.size() && extra > 0)
            return -1;
        for (size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80)
                return -1;
            // Each continuation byte adds six bits: E2 82 AC goes from 0x02 to 0x82 to 0x20AC,
            // three bytes counted as one character.
            cp = (cp << 6) | (next & 0x3F);
        }
        const bool overlong = (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000);
        // Surrogates are not characters in UTF-8, and lead 0xF4 can still go beyond the last code
        // point: F4 90 80 80 decodes to 0x110000.
        if (overlong || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
            return -1;
        i += extra + 1;
        ++count;
    }
    return count;
}

std::string ServicePasswordFile() {
#ifdef _WIN32
    // Not the data folder itself: its users may change everything in it.
    const std::string root = filesys::sharedDataRoot();
    // An empty path means there is no place for the file; ServicePasswordHash and
    // SetServicePasswordFromStdin both test for it first.
    if (root.empty())
        return {};
    return root + (root.back() == '\\' ? "" : "\\") + "Tervix\\Service\\service-password";
#else
    return "/etc/tervix/service-password";
#endif
}

namespace {

// A hash text is short; a bigger file is no hash of ours.
constexpr size_t MaxHashFileBytes = 1024;

// SetServicePasswordFromStdin ends the file with a newline, which would otherwise count as part of
// the hash field and make parse refuse it. An empty file gives an empty text, which parse refuses
// as well.
std::string firstLine(std::string bytes) {
    const size_t end = bytes.find_first_of("\r\n");
    if (end != std::string::npos)
        bytes.resize(end);
    return bytes;
}

// Presence alone counts; the value is not looked at.
bool holdsLegacyHash(const TFastIniFile& ini) {
    const TIniSection* section = ini.FindSection(LegacyServicePasswordSection);
    return section != nullptr && section->FindParam(LegacyServicePasswordKey) != nullptr;
}

std::string setItAgain() {
    return " The menu \"Стенд\" stays closed until root sets the password: Tervix --set-service-password.";
}

} // namespace

TServicePasswordHash ServicePasswordHash(const std::string& adminFile, const TFastIniFile& ini) {
    if (adminFile.empty())
        return {{}, "Tervix: there is no place for the service password on this system." + setItAgain()};
    const TAdminFileRead stored = ReadAdminFile(adminFile, MaxHashFileBytes);
    // Every state handled here returns except Missing, so the settings are consulted only when the
    // administrator's file does not exist.
    switch (stored.state) {
    case TAdminFileState::Read: {
        // A malformed text stays what it is: VerifyServicePassword refuses it, never the initial one.
        std::string hash = firstLine(stored.bytes);
        if (!parse(hash))
            return {std::move(hash),
                    "Tervix: " + adminFile + " holds no hash of the kind the station writes." + setItAgain()};
        return {std::move(hash), {}};
    }
    case TAdminFileState::Untrusted:
        return {{},
                "Tervix: the service password is not taken from " + adminFile + ": " + stored.detail + "." +
                    setItAgain()};
    case TAdminFileState::Unreadable:
        return {{}, "Tervix: the service password cannot be read: " + stored.detail + "." + setItAgain()};
    case TAdminFileState::Missing:
        break;
    }
    // Must come before the lookup: after a failed load, a missing section would not prove that no
    // password was set.
    if (ini.LoadError() != 0)
        return {{},
                "Tervix: no service password is set in " + adminFile + ", and " + ini.FileName() +
                    " could not be read to tell whether one was set before." + setItAgain()};
    if (holdsLegacyHash(ini))
        return {{},
                "Tervix: the service password in " + ini.FileName() +
                    " is no longer used (every operator may change that file), and none is set in " + adminFile + "." +
                    setItAgain()};
    // The single way to the initial password: a path exists, the file is missing, and the settings
    // were loaded and hold no old hash.
    return {std::string(InitialServicePasswordHash), {}};
}

int SetServicePasswordFromStdin(const std::string& adminFile, const std::string& readersFolder, std::istream& in,
                                std::ostream& out, std::ostream& err) {
    if (adminFile.empty()) {
        err << "There is no place for the service password on this system.\n";
        return 2;
    }
    // Asked before the password is typed, so that nobody types it in vain.
    if (!RunningAsAdministrator()) {
        err << "Only the administrator may set the service password: it is kept in " << adminFile
#ifdef _WIN32
            << ", which only administrators may write. Run this from a command prompt opened as administrator.\n";
#else
            << ", which only root may write. Run this as root (sudo).\n";
#endif
        return 2;
    }
    std::string line;
    if (!std::getline(in, line)) {
        err << "No password given on standard input.\n";
        return 1;
    }
    // Input with CRLF line ends leaves the '\r' in the line, and the control character check would
    // reject the password for it.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();

    const int length = Utf8CharCount(line);
    if (length < 0) {
        err << "The password is not valid UTF-8 text.\n";
        return 1;
    }
    // The password box cannot type control characters: such a password could never be entered.
    for (const char c : line) {
        // Plain char may be signed, and then the bytes of non-ASCII letters would be negative and
        // pass for control characters. Checking byte by byte is enough, as multi-byte UTF-8
        // sequences hold only bytes from 0x80 up.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            err << "The password contains a control character.\n";
            return 1;
        }
    }
    // Counted in code points: ten Cyrillic letters are 20 bytes and pass, while a letter followed
    // by a separate combining mark counts as two.
    if (length != ServicePasswordLength) {
        err << "The password must be exactly " << ServicePasswordLength << " characters long, not " << length << ".\n";
        return 1;
    }

    const std::string hash = MakeServicePasswordHash(line);
    if (hash.empty()) {
        err << "The password could not be hashed.\n";
        return 2;
    }
    std::string detail;
    if (!WriteAdminFile(adminFile, hash + "\n", readersFolder, detail)) {
        err << "The service password could not be stored in " << adminFile << ": " << detail << ".\n";
        return 2;
    }
    out << "Service password changed in " << adminFile << ".\n";
    return 0;
}
