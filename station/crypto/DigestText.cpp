/*
 * Writes raw bytes as hexadecimal or base64 text, with empty input giving an empty string.
 */
#include "crypto/DigestText.h"

std::string HexDigits(const unsigned char* bytes, std::size_t size) {
    static constexpr char Digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * size);
    for (std::size_t i = 0; i < size; ++i) {
        text += Digits[bytes[i] >> 4];
        text += Digits[bytes[i] & 0x0F];
    }
    return text;
}

std::string Base64(const unsigned char* bytes, std::size_t size) {
    static constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    // Each started group of three bytes takes four characters: 4 bytes give 4 * (6 / 3) = 8.
    text.reserve(4 * ((size + 2) / 3));
    for (std::size_t i = 0; i < size; i += 3) {
        // Missing bytes of the last group count as zero bits. The single byte 0x4D becomes
        // 0x4D0000, whose first two sextets are 19 and 16, giving "TQ==".
        const unsigned value = (static_cast<unsigned>(bytes[i]) << 16) |
                               (i + 1 < size ? static_cast<unsigned>(bytes[i + 1]) << 8 : 0u) |
                               (i + 2 < size ? static_cast<unsigned>(bytes[i + 2]) : 0u);
        text += Alphabet[(value >> 18) & 63];
        text += Alphabet[(value >> 12) & 63];
        text += i + 1 < size ? Alphabet[(value >> 6) & 63] : '=';
        text += i + 2 < size ? Alphabet[value & 63] : '=';
    }
    return text;
}
