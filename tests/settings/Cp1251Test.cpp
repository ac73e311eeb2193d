/*
 * Checks the conversion between Windows-1251 bytes and QString in both directions, with known
 * text, with the defined non-zero bytes and with a character the code page lacks.
 */
#include "qttext/Cp1251.h"

#include <gtest/gtest.h>

TEST(Cp1251, CyrillicRoundTrip) {
    const std::string bytes = "\xD1\xF2\xE5\xED\xE4 Orvel \xB9 \xA8\xB8"; // "Стенд Orvel № Ёё"
    const QString text = FromCp1251(bytes);
    EXPECT_EQ(text, QString::fromUtf8("Стенд Orvel № Ёё"));
    EXPECT_EQ(ToCp1251(text), bytes);
}

TEST(Cp1251, EveryByteDecodesAndComesBack) {
    std::string all;
    for (int b = 1; b < 256; ++b)
        if (b != 0x98) // the one byte Windows-1251 leaves undefined
            all += static_cast<char>(b);
    EXPECT_EQ(ToCp1251(FromCp1251(all)), all);
}

TEST(Cp1251, CharactersOutsideTheCodePage) {
    const std::string bytes = ToCp1251(QString::fromUtf8("a€b中c"));
    EXPECT_EQ(bytes.substr(0, 1), "a");
    EXPECT_EQ(bytes[1], '\x88') << "the euro sign is in Windows-1251";
    // Five characters must give five bytes: the Chinese one has no code here, yet one byte takes
    // its place, so "c" stays last.
    EXPECT_EQ(bytes.size(), 5u);
    EXPECT_EQ(bytes.back(), 'c');
}
