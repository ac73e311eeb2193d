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

// Hash of the initial password, used while the settings hold none. The README documents the
// initial password and how to replace it; only its hash belongs in the program.
inline constexpr std::string_view InitialServicePasswordHash =
    "pbkdf2-sha256$100000$268aa4e447220a90672bc811e8562bc2$"
    "3240c11aec2dcdc83fc63e8fa892c26b396224a69e5e4e50f57b39bc274ccf5d";

inline constexpr std::string_view ServicePasswordSection = "Service";
inline constexpr std::string_view ServicePasswordKey = "PasswordHash";

// A new hash text with a fresh random salt; empty when the random source fails.
[[nodiscard]] std::string MakeServicePasswordHash(std::string_view password);
// False for a wrong password and for a stored text that is not a well-formed hash, or one with fewer
// iterations or a shorter salt than MakeServicePasswordHash writes.
[[nodiscard]] bool VerifyServicePassword(std::string_view password, std::string_view storedHash);

// Number of Unicode code points in UTF-8 bytes; -1 when the bytes are not valid UTF-8.
[[nodiscard]] int Utf8CharCount(std::string_view bytes);

// The hash the station compares against: the setting, or the initial password's when absent.
[[nodiscard]] std::string ReadServicePasswordHash(const TFastIniFile& ini);
void WriteServicePasswordHash(TFastIniFile& ini, std::string_view hash);

// For "Tervix --set-service-password": reads one line from `in`, requires exactly ten characters
// of valid UTF-8, stores the new hash and saves the store. Returns the program's exit code:
// 0 stored, 1 rejected input, 2 hashing or saving failed.
[[nodiscard]] int SetServicePasswordFromStdin(TFastIniFile& ini, std::istream& in, std::ostream& out,
                                              std::ostream& err);
