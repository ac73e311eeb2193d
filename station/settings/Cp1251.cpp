/*
 * Converts between Windows-1251 bytes and Qt strings, with Qt's own codec when it has one and
 * otherwise by a built-in mapping. Both directions of that mapping split the range alike: ASCII
 * passes unchanged, the 64 letters U+0410 to U+044F are computed, and the rest goes through
 * UpperHalf.
 */
#include "Cp1251.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <array>

namespace {

// Windows-1251's upper half. Qt knows the code page only through ICU, which a Qt built without it
// (the Windows build's) lacks; then this table does the conversion. 0x98 is undefined.
constexpr std::array<char16_t, 64> UpperHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0xFFFD, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};

char16_t fromByte(unsigned char byte) {
    if (byte < 0x80)
        return byte;
    // The bytes 0xC0 to 0xFF run parallel to U+0410 to U+044F: 0xE0 gives 0x0410 + 0x20 = 0x0430.
    if (byte >= 0xC0)
        return static_cast<char16_t>(0x0410 + (byte - 0xC0));
    return UpperHalf[byte - 0x80];
}

char toByte(char16_t c) {
    if (c < 0x80)
        return static_cast<char>(c);
    if (c >= 0x0410 && c <= 0x044F)
        return static_cast<char>(0xC0 + (c - 0x0410));
    // The slot's index is the byte's offset from 0x80: U+2116 sits at index 57, so it becomes
    // 0xB9. U+FFFD is passed over because it only fills the undefined slot.
    for (std::size_t i = 0; i < UpperHalf.size(); ++i)
        if (UpperHalf[i] == c && c != 0xFFFD)
            return static_cast<char>(0x80 + i);
    return '?';
}

} // namespace

QString FromCp1251(std::string_view bytes) {
    QStringDecoder decoder("windows-1251");
    if (decoder.isValid())
        return decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    for (const char byte : bytes)
        text += QChar(fromByte(static_cast<unsigned char>(byte)));
    return text;
}

std::string ToCp1251(const QString& text) {
    QStringEncoder encoder("windows-1251");
    if (encoder.isValid()) {
        const QByteArray bytes = encoder.encode(text);
        return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
    }
    std::string bytes;
    bytes.reserve(static_cast<size_t>(text.size()));
    // Works on UTF-16 units, so a character stored as a surrogate pair yields two '?'.
    for (const QChar c : text)
        bytes += toByte(c.unicode());
    return bytes;
}
