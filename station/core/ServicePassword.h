#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <string_view>

class TFastIniFile;

// The service password is kept only as a salted PBKDF2-HMAC-SHA-256 hash, stored as one text:
// "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>". The password itself is its UTF-8 bytes.

// The service password is always this many characters (Unicode code points, not bytes).
inline constexpr int ServicePasswordLength = 10;
inline constexpr int ServicePasswordIterations = 100000;

// Hash of the initial password, used while no administrator has set one. The README documents the
// initial password and how to replace it; only its hash belongs in the program.
inline constexpr std::string_view InitialServicePasswordHash =
    "pbkdf2-sha256$100000$268aa4e447220a90672bc811e8562bc2$"
    "3240c11aec2dcdc83fc63e8fa892c26b396224a69e5e4e50f57b39bc274ccf5d";

// Where stations used to keep the hash, in Tervix.ini: any operator may edit that file, so what
// stands there is never compared against; it only tells that a password was set once.
inline constexpr std::string_view LegacyServicePasswordSection = "Service";
inline constexpr std::string_view LegacyServicePasswordKey = "PasswordHash";

// A new hash text with a fresh random salt; empty when the random source fails.
[[nodiscard]] std::string MakeServicePasswordHash(std::string_view password);
// False for a wrong password and for a stored text that is not a well-formed hash, or one with fewer
// iterations or a shorter salt than MakeServicePasswordHash writes.
[[nodiscard]] bool VerifyServicePassword(std::string_view password, std::string_view storedHash);

// Number of Unicode code points in UTF-8 bytes; -1 when the bytes are not valid UTF-8.
[[nodiscard]] int Utf8CharCount(std::string_view bytes);

// The file, writable by the administrator only, that holds the hash: /etc/tervix/service-password
// on Linux, Tervix\Service\service-password in the shared application data folder on Windows.
[[nodiscard]] std::string ServicePasswordFile();

struct TServicePasswordHash {
    // What a typed password is compared against; empty when no password may open the menu.
    std::string hash;
    // Why no password opens it, for the standard error stream; empty when one does.
    std::string notice;
};

// The hash in the administrator's file (adminFile). The initial password's only while that file
// has never been written: not when it is there but could have been written by someone else or
// cannot be read, and not when the settings (ini) could not be read or hold a hash of the old
// kind, which means a password was set on this station before.
[[nodiscard]] TServicePasswordHash ServicePasswordHash(const std::string& adminFile, const TFastIniFile& ini);

// For "Tervix --set-service-password": run by the administrator only; reads one line from `in`,
// requires exactly ten characters of valid UTF-8 and puts the new hash into adminFile, readable by
// the group of readersFolder (the data folder). Returns the program's exit code: 0 stored,
// 1 rejected input, 2 not the administrator, or hashing or saving failed.
[[nodiscard]] int SetServicePasswordFromStdin(const std::string& adminFile, const std::string& readersFolder,
                                              std::istream& in, std::ostream& out, std::ostream& err);
