/*
 * Checks the conversions between Windows-1251 bytes, UTF-8 and UTF-16. Ordinary texts and every
 * byte the code page defines must survive the way there and back, while characters it cannot hold
 * and malformed sequences become question marks, so that direction can lose information.
 */
#include "text/Windows1251.h"

#include <gtest/gtest.h>

#include <string>

TEST(Windows1251, TextsBothWays) {
    const struct {
        const char* name;
        std::string cp1251;
        std::string utf8;
    } cases[] = {
        {"ASCII", "Orvel 18-00123;", "Orvel 18-00123;"},
        {"Cyrillic", "\xC8\xE7\xE3\xEE\xF2\xEE\xE2\xEB\xE5\xED\xEE", "Изготовлено"},
        {"station name", "\xD1\xF2\xE5\xED\xE4-3 \xF1\xE5\xE2\xE5\xF0", "Стенд-3 север"},
        {"letters of the upper half", "\xA8\xB8 \xB9 \xAA\xBA\xAF\xBF\xB2\xB3\xA5\xB4", "Ёё № ЄєЇїІіҐґ"},
        {"punctuation", "\x96\x97\x85\x88\xAB\xBB\xA0", "–—…€«»\xC2\xA0"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Cp1251ToUtf8(c.cp1251), c.utf8);
        EXPECT_EQ(Utf8ToCp1251(c.utf8), c.cp1251);
    }
}

TEST(Windows1251, EveryByteHasItsCharacterAndComesBack) {
    std::string all;
    for (int b = 0; b < 256; ++b)
        if (b != 0x98) // the one byte the code page leaves undefined
            all += static_cast<char>(b);
    const std::u16string text = Cp1251ToUtf16(all);
    // Each byte gives one UTF-16 unit; the loop below relies on it, as it indexes both strings by
    // the same i.
    ASSERT_EQ(text.size(), all.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        EXPECT_EQ(text[i], Cp1251CodePoint(static_cast<unsigned char>(all[i])));
        EXPECT_NE(text[i], u'\xFFFD') << "byte " << static_cast<int>(static_cast<unsigned char>(all[i]));
    }
    EXPECT_EQ(Utf16ToCp1251(text), all);
    EXPECT_EQ(Utf8ToCp1251(Cp1251ToUtf8(all)), all);
    EXPECT_EQ(Cp1251CodePoint(0x98), U'\xFFFD');
    EXPECT_EQ(Cp1251ToUtf8("\x98"), "\xEF\xBF\xBD");
}

TEST(Windows1251, WhatTheCodePageCannotHoldIsAQuestionMark) {
    const struct {
        const char* name;
        std::string utf8;
        std::string cp1251;
    } cases[] = {
        {"Chinese", "a中b", "a?b"},
        {"outside the BMP", "x\xF0\x9F\x98\x80y", "x?y"},
        {"replacement character", "\xEF\xBF\xBD", "?"},
        {"cut sequence", "\xD0", "?"},
        {"lead byte without its follower", "\xD0z", "?z"},
        {"overlong slash", "\xC0\xAF", "?"},
        {"surrogate half", "\xED\xA0\x80", "?"},
        {"stray follower", "\x80", "?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A bad sequence gives one mark, not one per byte: the two bytes of the overlong slash
        // become a single "?". A z after a lead byte is no follower, so it is kept behind the
        // mark.
        EXPECT_EQ(Utf8ToCp1251(c.utf8), c.cp1251);
    }
    // The literal is in pieces because b and c are hex digits and would be read into the escape
    // before them. The pair D83D DE00 is one character and gives one mark; the lone DC00 gives the
    // other.
    EXPECT_EQ(Utf16ToCp1251(u"a\xD83D\xDE00"
                            u"b\xDC00"
                            u"c"),
              "a?b?c");
}
