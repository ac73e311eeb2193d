// How a settings file's lines become sections and entries, and what a save writes back.

#include "settings/Fastini.h"
#include "tests/common/ScratchDir.h"

#include <string>
#include <vector>

namespace {

// The store as "[name]" and "key|value" lines, so a case shows exactly what was kept.
std::vector<std::string> structure(const TFastIniFile& ini) {
    std::vector<std::string> out;
    // Reading by index shows duplicates and their order, where a lookup by name would find only
    // the first match.
    for (int s = 0; s < ini.Count(); ++s) {
        const TIniSection* section = ini.GetSection(s);
        out.push_back("[" + section->Name() + "]");
        for (int p = 0; p < section->Count(); ++p)
            out.push_back(section->GetParam(p)->Name() + "|" + section->GetParam(p)->Value());
    }
    return out;
}

// One file and what must become of it: parsed is what structure() gives after loading, saved is
// the file's exact bytes after Save() with no write in between. They part ways where loading
// normalises, as with LF line ends that are saved as CRLF.
struct ParseCase {
    const char* name;
    std::string file;
    std::vector<std::string> parsed;
    std::string saved;
};

// Spaces before the '=' go and those after it stay; trailing ones are cut, but not the value's
// first character. So "Left = 100" becomes key "Left" with value " 100", and "Blank=   " keeps one
// space of three. The first '=' divides the line, which gives "k=a=b" the value "a=b".
const std::vector<ParseCase> parseCases = {
    {"value keeps its first character and leading spaces",
     "[SETUP]\r\nLeft = 100\r\nName=  two words  \r\nBlank=   \r\n",
     {"[SETUP]", "Left| 100", "Name|  two words", "Blank| "},
     "[SETUP]\r\nLeft= 100\r\nName=  two words\r\nBlank= \r\n"},
    {"empty value", "[SETUP]\r\nYear=\r\n", {"[SETUP]", "Year|"}, "[SETUP]\r\nYear=\r\n"},
    {"section names keep their spaces and case",
     "[setup]\r\na=1\r\n[ SETUP ]\r\nb=2\r\n",
     {"[setup]", "a|1", "[ SETUP ]", "b|2"},
     "[setup]\r\na=1\r\n[ SETUP ]\r\nb=2\r\n"},
    {"a tab is part of the key", "[S]\r\n\tKey=1\r\n", {"[S]", "\tKey|1"}, "[S]\r\n\tKey=1\r\n"},
    {"leading spaces before header and key are skipped",
     "   [S]\r\n   Key  =v\r\n",
     {"[S]", "Key|v"},
     "[S]\r\nKey=v\r\n"},
    {"duplicates are kept",
     "[SETUP]\r\nComPort=1\r\nComPort=2\r\n[SETUP]\r\nx=3\r\n",
     {"[SETUP]", "ComPort|1", "ComPort|2", "[SETUP]", "x|3"},
     "[SETUP]\r\nComPort=1\r\nComPort=2\r\n[SETUP]\r\nx=3\r\n"},
    {"a comment without = is dropped, with = it is an entry",
     "[S]\r\n; note\r\n; a=b\r\n",
     {"[S]", "; a|b"},
     "[S]\r\n; a=b\r\n"},
    {"broken headers leave the current section",
     "[A]\r\n[]\r\nx=1\r\n[SETUP\r\ny=2\r\n",
     {"[A]", "x|1", "y|2"},
     "[A]\r\nx=1\r\ny=2\r\n"},
    {"text after the closing bracket is ignored", "[A] trailing ] text\r\nk=v\r\n", {"[A]", "k|v"}, "[A]\r\nk=v\r\n"},
    {"lines before the first header are dropped", "orphan=1\r\n[A]\r\nk=v\r\n", {"[A]", "k|v"}, "[A]\r\nk=v\r\n"},
    {"no = and leading = are ignored",
     "[A]\r\njusttext\r\n=value\r\n  =value\r\nk=a=b\r\n",
     {"[A]", "k|a=b"},
     "[A]\r\nk=a=b\r\n"},
    {"LF-only line ends", "[A]\nk=v\nm=w\n", {"[A]", "k|v", "m|w"}, "[A]\r\nk=v\r\nm=w\r\n"},
    {"CR-only line ends", "[A]\rk=v\rm=w", {"[A]", "k|v", "m|w"}, "[A]\r\nk=v\r\nm=w\r\n"},
    {"blank lines between entries", "[A]\r\n\r\n\r\n\n\nk=v\r\n   \r\n", {"[A]", "k|v"}, "[A]\r\nk=v\r\n"},
    {"a UTF-8 byte-order mark hides the first header",
     "\xEF\xBB\xBF[A]\r\nk=v\r\n[B]\r\nm=w\r\n",
     {"[B]", "m|w"},
     "[B]\r\nm=w\r\n"},
    {"Windows-1251 bytes pass unchanged",
     "[\xD1\xF2\xE5\xED\xE4]\r\n\xCA\xEB\xFE\xF7=\xC7\xED\xE0\xF7\xE5\xED\xE8\xE5\r\n",
     {"[\xD1\xF2\xE5\xED\xE4]", "\xCA\xEB\xFE\xF7|\xC7\xED\xE0\xF7\xE5\xED\xE8\xE5"},
     "[\xD1\xF2\xE5\xED\xE4]\r\n\xCA\xEB\xFE\xF7=\xC7\xED\xE0\xF7\xE5\xED\xE8\xE5\r\n"},
    {"empty file", "", {}, ""},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ParseCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.name;
}

class IniParse : public ::testing::TestWithParam<ParseCase> {};

} // namespace

TEST_P(IniParse, LoadsAndSavesBack) {
    const ParseCase& c = GetParam();
    ScratchDir dir;
    const std::string path = dir.file("Tervix.ini");
    writeBytes(path, c.file);
    {
        TFastIniFile ini(path);
        EXPECT_EQ(structure(ini), c.parsed);
        // Loading must not count as a write, even when the text would change on saving; otherwise
        // merely opening a settings file would rewrite it at destruction.
        EXPECT_FALSE(ini.Modified());
        // Save() writes although nothing is modified: the case with LF line ends expects its CRLF
        // file from this call.
        EXPECT_TRUE(ini.Save());
    }
    EXPECT_EQ(readBytes(path), c.saved);
}

INSTANTIATE_TEST_SUITE_P(Lines, IniParse, ::testing::ValuesIn(parseCases),
                         [](const ::testing::TestParamInfo<ParseCase>& param) {
                             std::string n;
                             // GoogleTest allows only letters, digits and underscores here and
                             // needs unique names, so "empty value" becomes empty_value. Two cases
                             // that differ only in punctuation would collide.
                             for (const char* p = param.param.name; *p; ++p)
                                 n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return n;
                         });

TEST(IniParseLongLines, ALineOver1024BytesIsSeveralLines) {
    ScratchDir dir;
    const std::string path = dir.file("Tervix.ini");
    // 1024 bytes make the first piece; the rest of the line is parsed as a line of its own.
    const std::string first = "k=" + std::string(1022, 'a');
    // The first piece is 2 + 1022 = 1024 bytes, so the cut falls right before "tail". A cut one
    // byte off would change both the value of k and the second key.
    writeBytes(path, "[A]\r\n" + first + "tail=end\r\n");
    TFastIniFile ini(path);
    const TIniSection* a = ini.FindSection("A");
    ASSERT_NE(a, nullptr);
    // GetParam() gives null for an index out of range, so the count is settled before the entries
    // are dereferenced.
    ASSERT_EQ(a->Count(), 2);
    EXPECT_EQ(a->GetParam(0)->Value(), std::string(1022, 'a'));
    EXPECT_EQ(a->GetParam(1)->Name(), "tail");
    EXPECT_EQ(a->GetParam(1)->Value(), "end");
}

TEST(IniParseGolden, RoundTripThroughWrites) {
    // A file as an operator's station leaves it, the writes of a close, and the file they give.
    ScratchDir dir;
    const std::string path = dir.file("Tervix.ini");
    writeBytes(path, readBytes(std::string(TERVIX_TEST_DATA) + "/roundtrip.in.ini"));
    {
        TFastIniFile ini(path);
        // Section names match without regard to ASCII case, so this and the "SETUP" writes below
        // reach the same section.
        ini.WriteInteger("setup", "ComPort", 4);
        ini.WriteBool("SETUP", "AutoPrint", true);
        ini.WriteString("SETUP", "LastPrinted", "18-00123");
        ini.WriteString("Skin", "SkinName", "Material Dark (\xE2\xED\xF3\xF2\xF0\xE5\xED\xED\xE8\xE9)");
        const TWindowGeometry main{-8, 12, 1024, 700};
        ini.SaveForm("MainOrvelForm", main);
    }
    // The destructor at the end of the block wrote the file, as Save() was not called. The
    // comparison is by bytes, so the expected file's line ends matter too.
    EXPECT_EQ(readBytes(path), readBytes(std::string(TERVIX_TEST_DATA) + "/roundtrip.out.ini"));
}
