/*
 * Carries text between Windows-1251 bytes and Qt strings by way of UTF-16, passing explicit
 * lengths rather than relying on a terminator.
 */
#include "qttext/Cp1251.h"

#include "text/Windows1251.h"

QString FromCp1251(std::string_view bytes) {
    const std::u16string text = Cp1251ToUtf16(bytes);
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

std::string ToCp1251(const QString& text) {
    return Utf16ToCp1251(
        std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())));
}
