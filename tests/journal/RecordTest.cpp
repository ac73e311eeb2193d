/*
 * Checks how typed values become one journal line and where its date and time separators come
 * from. MakeJournalFields turns the values into texts, and JournalLine puts a semicolon after each
 * of the seven and ends the line with CR LF. Separators are tested in three steps: from a format
 * string, from a named locale and from the environment's locale.
 */
#include "JournalLocale.h"
#include "JournalRecord.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

const std::string Testing = "\xD2\xE5\xF1\xF2\xE8\xF0\xEE\xE2\xE0\xED\xE8\xE5"; // Тестирование in Windows-1251

struct TRecordCase {
    const char* name;
    TJournalTime when;
    TJournalSeparators separators;
    // The running number comes first and the prefix second, the reverse of the printed order:
    // {123, 18} becomes 18-00123.
    TSerialNumber serial;
    uint16_t currentUa;
    uint8_t stand;
    const char* expected; // without the action field, which is Testing everywhere
};

TEST(JournalRecord, LineOfEveryFieldWidth) {
    // Years are padded to four digits, serial numbers to five and prefixes to two, so 999 gives
    // 0999 while prefix 100 keeps its three digits. The current and the stand are not padded.
    const TRecordCase cases[] = {
        {"passed board",
         {2018, 12, 14, 9, 5, 7},
         {".", ":"},
         {123, 18},
         1520,
         3,
         "14.12.2018;09:05:07;18-00123;#;1520;OK;3;\r\n"},
        {"slash date",
         {2018, 12, 14, 9, 5, 7},
         {"/", ":"},
         {123, 18},
         1520,
         3,
         "14/12/2018;09:05:07;18-00123;#;1520;OK;3;\r\n"},
        {"year 100 and more",
         {2021, 1, 2, 23, 59, 59},
         {".", ":"},
         {7, 100},
         0,
         0,
         "02.01.2021;23:59:59;100-00007;#;0;OK;0;\r\n"},
        {"largest numbers",
         {999, 1, 1, 0, 0, 0},
         {"-", "."},
         {65535, 255},
         65535,
         255,
         "01-01-0999;00.00.00;255-65535;#;65535;OK;255;\r\n"},
        {"stand not identified",
         {2024, 2, 29, 12, 0, 1},
         {".", ":"},
         {0, 0},
         10,
         0,
         "29.02.2024;12:00:01;00-00000;#;10;OK;0;\r\n"},
    };
    for (const TRecordCase& c : cases) {
        const TJournalFields fields =
            MakeJournalFields(c.when, c.separators, c.serial, Testing, c.currentUa, "OK", c.stand);
        std::string expected = c.expected;
        // The # marks the place of the action text, whose Windows-1251 bytes would be hard to read
        // inside each expected line.
        expected.replace(expected.find('#'), 1, Testing);
        EXPECT_EQ(JournalLine(fields), expected) << c.name;
    }
}

TEST(JournalRecord, EmptyTextsStillGetTheirSemicolons) {
    // The empty separators argument takes its defaults, a point and a colon.
    const TJournalFields fields = MakeJournalFields({2018, 12, 14, 9, 5, 7}, {}, {1, 2}, "", 5, "", 1);
    EXPECT_EQ(JournalLine(fields), "14.12.2018;09:05:07;02-00001;;5;;1;\r\n");
}

TEST(JournalRecord, SeparatorOfLocaleFormats) {
    // The text after the first conversion counts, including a space as in ". ". A semicolon gives
    // nothing, as it would end a field in the middle of a date or time.
    const struct {
        const char* format;
        const char* separator;
    } cases[] = {
        {"%d.%m.%Y", "."},   {"%m/%d/%Y", "/"},
        {"%Y-%m-%d", "-"},   {"%D", "/"},
        {"%F", "-"},         {"%T", ":"},
        {"%r", ":"},         {"%H.%M.%S", "."},
        {"%e/%m/%y", "/"},   {"%Od.%Om.%EY", "."},
        {"%-d. %-m.", ". "}, {"%Y\xEB\x85\x84 %m", ""},
        {"%d%m%Y", ""},      {"", ""},
        {"%H;%M", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SeparatorOfFormat(c.format), c.separator) << c.format;
}

TEST(JournalRecord, NeutralOrUnknownLocaleGivesPointAndColon) {
    for (const char* name : {"C", "POSIX", "C.UTF-8", "xx_NO_SUCH_LOCALE"})
        EXPECT_EQ(JournalSeparatorsOf(name), (TJournalSeparators{".", ":"})) << name;
}

// Real locale definitions compiled for the test, so that the separators come from the C library's
// own locale data rather than from a table of ours.
TEST(JournalRecord, SeparatorsComeFromTheEnvironmentsLocale) {
    // The shell's command -v fails when the tool is missing, and the test is then skipped.
    if (std::system("command -v localedef >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "localedef is not installed";
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "journal-locales";
    std::filesystem::create_directories(folder);
    const struct {
        const char* source;
        const char* name;
        TJournalSeparators expected;
    } cases[] = {
        {"ru_RU", "ru_RU.UTF-8", {".", ":"}},
        {"en_US", "en_US.UTF-8", {"/", ":"}},
    };
    ::setenv("LOCPATH", folder.c_str(), 1);
    for (const auto& c : cases) {
        const std::string command =
            std::string("localedef -i ") + c.source + " -f UTF-8 '" + (folder / c.name).string() + "' >/dev/null 2>&1";
        // localedef can return an error status for mere warnings and still write the locale, so
        // the test is skipped only if the output is missing too.
        if (std::system(command.c_str()) != 0 && !std::filesystem::exists(folder / c.name))
            GTEST_SKIP() << "cannot compile " << c.name;
        ::setenv("LC_ALL", c.name, 1);
        // The two locales differ in their date separator, so an answer remembered from the first
        // pass would fail the second.
        EXPECT_EQ(SystemJournalSeparators(), c.expected) << c.name;
    }
    ::unsetenv("LC_ALL");
    ::unsetenv("LOCPATH");
    std::filesystem::remove_all(folder);
}

} // namespace
