// Reading and writing the store in memory, and window geometry kept in it.

#include "settings/Fastini.h"
#include "tests/common/ScratchDir.h"

#include <string>
#include <vector>

// Whitespace is skipped, one sign is taken, then digits up to the first other character; with no
// digits the result is 0. So "12abc" gives 12, "0x10" stops at the x and gives 0, and "- 1" gives
// 0 because a space follows the sign.
TEST(IniTextToInt, LeadingDecimalNumber) {
    const std::vector<std::pair<std::string, int32_t>> cases = {
        {"12abc", 12},
        {" 100", 100},
        {"0x10", 0},
        {"yes", 0},
        {"", 0},
        {"-5", -5},
        {"+7", 7},
        {"\t\r\n\v\f42", 42},
        {"--1", 0},
        {"- 1", 0},
        {"2147483647", 2147483647},
        {"007", 7},
        {" 1 2", 1},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(IniTextToInt(text), value) << "'" << text << "'";
}

// The flag is the entry's text read as a number, true when that is not 0: "2" and "-1" are true,
// while "true" has no digits, reads as 0 and is false.
TEST(IniSection, ReadBoolFollowsTheNumber) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"2", true},     {"-1", true},   {" 1", true}, {"1", true},    {"0", false},
        {"true", false}, {"yes", false}, {"", false},  {"0x1", false},
    };
    for (const auto& [text, value] : cases) {
        TIniSection section("SETUP");
        section.WriteString("Flag", text);
        // The default is the opposite of the expected value, so a reader that fell back to it
        // would fail. An entry with empty text thus counts as present and false.
        EXPECT_EQ(section.ReadBool("Flag", !value), value) << "'" << text << "'";
    }
    TIniSection empty("SETUP");
    EXPECT_TRUE(empty.ReadBool("Flag", true));
    EXPECT_FALSE(empty.ReadBool("Flag", false));
}

TEST(IniSection, WritersFormatAndReplaceTheFirstMatch) {
    TIniSection section("SETUP");
    section.WriteInteger("ComPort", -5);
    section.WriteBool("AutoPrint", true);
    section.WriteBool("RightSide", false);
    section.AddParam(std::make_unique<TIniParam>("comport", "99"));
    // The write changes the value of the first match and keeps that entry's spelling, so entry 0
    // stays "ComPort" and the appended "comport" keeps 99.
    section.WriteInteger("COMPORT", 3);
    ASSERT_EQ(section.Count(), 4);
    EXPECT_EQ(section.GetParam(0)->Value(), "3");
    EXPECT_EQ(section.GetParam(0)->Name(), "ComPort");
    EXPECT_EQ(section.GetParam(1)->Value(), "1");
    EXPECT_EQ(section.GetParam(2)->Value(), "0");
    EXPECT_EQ(section.GetParam(3)->Value(), "99");
    EXPECT_EQ(section.GetParam(4), nullptr);
    EXPECT_EQ(section.GetParam(-1), nullptr);
    EXPECT_EQ(section.ReadInteger("comport", 0), 3);
}

// Bytes above 127 are compared as they are, so 0xCA and 0xEA start different keys. Folding by the
// process locale could merge them, and the match would then depend on the machine.
TEST(IniSection, CaseFoldingIsAsciiOnly) {
    TIniSection section("S");
    section.WriteString("\xCA\xEB\xFE\xF7", "cyrillic upper");               // "Ключ" in Windows-1251
    EXPECT_EQ(section.ReadString("\xEA\xEB\xFE\xF7", "missing"), "missing"); // "ключ": other case, other key
    EXPECT_EQ(section.ReadString("\xCA\xEB\xFE\xF7", "missing"), "cyrillic upper");
    section.WriteString("MixedCase", "x");
    EXPECT_EQ(section.ReadString("mIXEDcASE", ""), "x");
}

// An empty key matches nothing, not even an entry whose own name is empty, so reading it gives the
// default.
TEST(IniSection, EntryWithoutKeyNeverMatches) {
    TIniSection section("S");
    section.AddParam(std::make_unique<TIniParam>("", "orphan"));
    EXPECT_EQ(section.FindParam(""), nullptr);
    EXPECT_EQ(section.ReadString("", "default"), "default");
}

TEST(IniStore, MissingFileStartsEmptyAndIsCreated) {
    ScratchDir dir;
    const std::string path = dir.file("Tervix.ini");
    // The constructor itself makes the missing file, and that does not count as a modification.
    TFastIniFile ini(path);
    EXPECT_EQ(ini.Count(), 0);
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(ini.ReadInteger("SETUP", "ComPort", 7), 7);
    EXPECT_EQ(ini.ReadString("SETUP", "Num", "00001"), "00001");
    EXPECT_TRUE(ini.ReadBool("SETUP", "RightSide", true));
    EXPECT_EQ(ini.Count(), 0) << "readers never create sections";
    EXPECT_FALSE(ini.Modified());
}

TEST(IniStore, FirstWritesGiveTheFileOrder) {
    ScratchDir dir;
    const std::string path = dir.file("Tervix.ini");
    {
        TFastIniFile ini(path);
        ini.SaveForm("LogForm", TWindowGeometry{1, 2, 3, 4});
        ini.WriteInteger("SETUP", "ComPort", 0);
        ini.WriteBool("SETUP", "AutoPrint", false);
        ini.WriteString("Skin", "SkinName", "");
        // Joins the existing [SETUP] after AutoPrint, although [Skin] was written in between: a
        // section keeps the place and spelling of its first write.
        ini.WriteString("setup", "Year", "18");
        ini.SaveForm("MainOrvelForm", TWindowGeometry{5, 6, 7, 8});
        EXPECT_TRUE(ini.Modified());
    }
    EXPECT_EQ(readBytes(path), "[LogForm]\r\nLeft=1\r\nTop=2\r\nWidth=3\r\nHeight=4\r\n"
                               "[SETUP]\r\nComPort=0\r\nAutoPrint=0\r\nYear=18\r\n"
                               "[Skin]\r\nSkinName=\r\n"
                               "[MainOrvelForm]\r\nLeft=5\r\nTop=6\r\nWidth=7\r\nHeight=8\r\n");
}

TEST(IniStore, ModifiedFollowsWritesNotValues) {
    ScratchDir dir;
    const std::string path = dir.file("Tervix.ini");
    writeBytes(path, "[SETUP]\r\nComPort=3\r\n");
    {
        TFastIniFile ini(path);
        EXPECT_FALSE(ini.Modified());
        // The value is the one already stored, but a write sets the flag without comparing.
        ini.WriteInteger("SETUP", "ComPort", 3);
        EXPECT_TRUE(ini.Modified());
        // Someone else changes the file; the store rewrites it from memory on destruction.
        writeBytes(path, "[OTHER]\r\n");
    }
    EXPECT_EQ(readBytes(path), "[SETUP]\r\nComPort=3\r\n");

    writeBytes(path, "[SETUP]\r\nComPort=3\r\n");
    {
        TFastIniFile ini(path);
        (void)ini.ReadInteger("SETUP", "ComPort", 0);
        // The store is unmodified, so its destructor must leave this text in place; a save from
        // memory would bring back ComPort=3.
        writeBytes(path, "[UNTOUCHED]\r\n");
    }
    EXPECT_EQ(readBytes(path), "[UNTOUCHED]\r\n") << "a store nobody wrote is not saved";
}

TEST(IniStore, EmptySectionNameMeansNonamed) {
    ScratchDir dir;
    TFastIniFile ini(dir.file("Tervix.ini"));
    ini.WriteString("", "Key", "v");
    ASSERT_EQ(ini.Count(), 1);
    EXPECT_EQ(ini.GetSection(0)->Name(), "NONAMED");
    EXPECT_EQ(ini.ReadString("NONAMED", "Key", ""), "v");
    EXPECT_EQ(ini.ReadString("", "Key", ""), "v");
    EXPECT_EQ(ini.AddSection("")->Name(), "NONAMED");
    // At most two sections can exist by now, so index 2 is past the end whether or not
    // AddSection() appended one.
    EXPECT_EQ(ini.GetSection(2), nullptr);
    EXPECT_EQ(ini.GetSection(-1), nullptr);
}

TEST(IniStore, DuplicatesReadAndWriteTheFirst) {
    ScratchDir dir;
    const std::string path = dir.file("Tervix.ini");
    writeBytes(path, "[SETUP]\r\nComPort=1\r\nComPort=2\r\n[setup]\r\nComPort=3\r\n");
    {
        TFastIniFile ini(path);
        EXPECT_EQ(ini.ReadInteger("SETUP", "ComPort", -1), 1);
        ini.WriteInteger("SETUP", "ComPort", 8);
        // A new key goes to the end of the first matching section, so New lands after ComPort=2
        // and before [setup].
        ini.WriteString("SETUP", "New", "x");
    }
    EXPECT_EQ(readBytes(path), "[SETUP]\r\nComPort=8\r\nComPort=2\r\nNew=x\r\n[setup]\r\nComPort=3\r\n");
}

TEST(IniStore, SaveIntoAMissingFolderFailsAndKeepsModified) {
    ScratchDir dir;
    TFastIniFile ini(dir.file("no-such-folder/Tervix.ini"));
    ini.WriteInteger("SETUP", "ComPort", 1);
    EXPECT_FALSE(ini.Save());
    // The flag has to survive a failed save: destruction saves only a modified store, so clearing
    // it would drop the pending write silently.
    EXPECT_TRUE(ini.Modified());
    EXPECT_EQ(ini.ReadInteger("SETUP", "ComPort", 0), 1);
}

// Left decides: without it nothing is restored, even if the other three are there. With it, each
// missing entry keeps the value the window came with, so Left=5 alone gives 5, 200, 640, 480.
TEST(IniFormPos, LoadNeedsTheLeftEntry) {
    struct Case {
        const char* name;
        std::string file;
        TWindowGeometry expected;
    };
    const TWindowGeometry designed{100, 200, 640, 480};
    const std::vector<Case> cases = {
        {"no section", "[Other]\r\nLeft=1\r\n", designed},
        {"no Left restores nothing", "[LogForm]\r\nTop=1\r\nWidth=2\r\nHeight=3\r\n", designed},
        {"only Left", "[LogForm]\r\nLeft=5\r\n", {5, 200, 640, 480}},
        {"all four", "[logform]\r\nLEFT=-5\r\nTop=6\r\nWidth=7\r\nHeight=8\r\n", {-5, 6, 7, 8}},
        {"no numbers read as 0", "[LogForm]\r\nLeft=abc\r\nTop=12px\r\n", {0, 12, 640, 480}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        writeBytes(dir.file("Tervix.ini"), c.file);
        TFastIniFile ini(dir.file("Tervix.ini"));
        TWindowGeometry window = designed;
        ini.LoadForm("LogForm", window);
        EXPECT_EQ(window.Left, c.expected.Left);
        EXPECT_EQ(window.Top, c.expected.Top);
        EXPECT_EQ(window.Width, c.expected.Width);
        EXPECT_EQ(window.Height, c.expected.Height);
        EXPECT_FALSE(ini.Modified());
    }
}

TEST(IniFormPos, SavingTwiceUpdatesInPlace) {
    ScratchDir dir;
    const std::string path = dir.file("Tervix.ini");
    writeBytes(path, "[MainOrvelForm]\r\nState=2\r\nTop=1\r\n");
    {
        TFastIniFile ini(path);
        // Entries already there keep their places, so Top stays ahead of Left; the missing ones
        // are appended as Left, Width, Height, and State is left alone. The second call finds all
        // four and only replaces values.
        ini.SaveForm("MainOrvelForm", TWindowGeometry{1, 2, 3, 4});
        ini.SaveForm("MainOrvelForm", TWindowGeometry{10, 20, 30, 40});
        // A null window has to be accepted. The values expected under [NONAMED] come from the next
        // call, whose empty name is mapped as in WriteString().
        ini.SaveFormPos("", nullptr);
        const TWindowGeometry unnamed{7, 7, 7, 7};
        ini.SaveFormPos("", &unnamed);
    }
    EXPECT_EQ(readBytes(path), "[MainOrvelForm]\r\nState=2\r\nTop=20\r\nLeft=10\r\nWidth=30\r\nHeight=40\r\n"
                               "[NONAMED]\r\nLeft=7\r\nTop=7\r\nWidth=7\r\nHeight=7\r\n");
}
