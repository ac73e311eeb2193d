/*
 * Checks journal records in both directions: fields built by MakeJournalFields and joined by
 * JournalLine must give exact bytes, and ReadJournalRecord must take such lines apart again,
 * damaged ones included. The separators inside dates and times are tested in three steps: from a
 * format string, from a locale name, and from the environment of the process. JournalLineShapeOf
 * and ReadJournalRecord are run on the same lines, because both must agree on what counts as a
 * record.
 */
#include "journal/JournalLocale.h"
#include "journal/JournalRecord.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

// Escapes keep these twelve bytes the same whatever encoding the source file is saved in; a UTF-8
// literal would take two bytes a letter.
const std::string Testing = "\xD2\xE5\xF1\xF2\xE8\xF0\xEE\xE2\xE0\xED\xE8\xE5"; // Тестирование in Windows-1251

struct TRecordCase {
    const char* name;
    TJournalTime when;
    // The first separator joins the parts of the date, the second those of the time: {"-", "."}
    // prints 01-01-0999 and 00.00.00.
    TJournalSeparators separators;
    // The running number comes first here but last in print: {123, 18} becomes 18-00123.
    TSerialNumber serial;
    uint16_t currentUa;
    uint8_t stand;
    // A '#' holds the place of the action, so that the table stays readable without the byte
    // escapes.
    const char* expected; // without the action field, which is Testing everywhere
};

TEST(JournalRecord, LineOfEveryFieldWidth) {
    // The numbers in a serial are padded, never cut: the first part to at least two digits, the
    // second to five. So {0, 0} gives 00-00000, while {7, 100} gives 100-00007 with a wider first
    // part. The current and the stand are printed without padding.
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
        // Each expected text needs its '#': without one, find returns npos and replace throws
        // std::out_of_range.
        expected.replace(expected.find('#'), 1, Testing);
        EXPECT_EQ(JournalLine(fields), expected) << c.name;
    }
}

TEST(JournalRecord, EmptyTextsStillGetTheirSemicolons) {
    // Empty separators {} must behave as "." and ":". The empty action and result still leave
    // their semicolons, so the line keeps seven fields and the stand stays the seventh.
    const TJournalFields fields = MakeJournalFields({2018, 12, 14, 9, 5, 7}, {}, {1, 2}, "", 5, "", 1);
    EXPECT_EQ(JournalLine(fields), "14.12.2018;09:05:07;02-00001;;5;;1;\r\n");
}

// The separator is the text between two conversions. Text after the last one does not count ("%-d.
// %-m." gives ". "), the flags and modifiers '-', 'E' and 'O' are skipped, and shorthands such as
// %D and %F stand for the formats they abbreviate. The result is empty when conversions touch,
// when the text is not plain ASCII, and for ';', which would otherwise split a field of the record
// in two.
TEST(JournalRecord, SeparatorOfLocaleFormats) {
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

// The C locale has a date format of its own, month/day/year with slashes, so these names must be
// recognised before their format is asked for; otherwise "/" would come out.
TEST(JournalRecord, NeutralOrUnknownLocaleGivesPointAndColon) {
    for (const char* name : {"C", "POSIX", "C.UTF-8", "xx_NO_SUCH_LOCALE"})
        EXPECT_EQ(JournalSeparatorsOf(name), (TJournalSeparators{".", ":"})) << name;
}

// Real locale definitions compiled for the test, so that the separators come from the C library's
// own locale data rather than from a table of ours.
TEST(JournalRecord, SeparatorsComeFromTheEnvironmentsLocale) {
    if (std::system("command -v localedef >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "localedef is not installed";
    // LOCPATH makes the C library look here, so nothing has to be installed into the system's own
    // locale folder.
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
        // The output folder must bear the locale's name, since that is how the library finds it
        // under LOCPATH.
        const std::string command =
            std::string("localedef -i ") + c.source + " -f UTF-8 '" + (folder / c.name).string() + "' >/dev/null 2>&1";
        // localedef also exits non-zero for mere warnings after writing its output, so the test is
        // skipped only when the compiled locale is not there.
        if (std::system(command.c_str()) != 0 && !std::filesystem::exists(folder / c.name))
            GTEST_SKIP() << "cannot compile " << c.name;
        ::setenv("LC_ALL", c.name, 1);
        // LC_ALL outranks LC_TIME and LANG, so the settings of the machine that runs the test do
        // not matter.
        EXPECT_EQ(SystemJournalSeparators(), c.expected) << c.name;
    }
    ::unsetenv("LC_ALL");
    ::unsetenv("LOCPATH");
    std::filesystem::remove_all(folder);
}

} // namespace

// The one line rule every reader of records goes by: which lines are records, where the record
// starts, and what its fields are by name.
TEST(JournalRecord, LineRuleOfDamagedLines) {
    const std::string fields = "17.12.2026;10:01:00;18-00201;" + Testing + ";1500;OK;4;";
    struct TCase {
        const char* name;
        std::string line;
        // The two flags are independent: a line can be a record and carry junk as well, or be
        // neither, as a line still without its end is.
        bool record;
        bool junk;
        const char* stand; // of the record read, when it is one
    };
    // The limit counts from the line's start in the long cases: in "no seven fields within 4 KiB"
    // the date takes 11 bytes and the filler 5000, so the other six semicolons come after byte
    // 5011, too late to count. The NUL runs are built by length because a literal would end at its
    // first NUL.
    const TCase cases[] = {
        {"whole line", fields + "\r\n", true, false, "4"},
        {"LF alone ends a line", fields + "\n", true, false, "4"},
        {"no line end yet", fields, false, false, ""},
        {"NUL bytes before the record", std::string(300, '\0') + fields + "\r\n", true, true, "4"},
        {"NUL bytes alone", std::string(20, '\0') + "\r\n", false, true, ""},
        {"junk past 4 KiB after seven whole fields", fields + std::string(5000, 'x') + "\r\n", true, true, "4"},
        {"no seven fields within 4 KiB", "17.12.2026;" + std::string(5000, 'x') + ";;;;;;\r\n", false, true, ""},
        {"last ';' missing: the stand runs to the line end", fields.substr(0, fields.size() - 1) + "\r\n", true, false,
         "4"},
    };
    for (const TCase& c : cases) {
        const TJournalLineShape shape = JournalLineShapeOf(c.line);
        EXPECT_EQ(shape.record, c.record) << c.name;
        EXPECT_EQ(shape.junk, c.junk) << c.name;
        const auto record = ReadJournalRecord(c.line);
        // Stops the test on a mismatch, since the checks below dereference the record.
        ASSERT_EQ(record.has_value(), c.record) << c.name;
        if (!record)
            continue;
        EXPECT_EQ(record->date, "17.12.2026") << c.name;
        EXPECT_EQ(record->serial, "18-00201") << c.name;
        EXPECT_EQ(record->action, JournalActionTesting) << c.name;
        EXPECT_EQ(record->result, JournalResultOk) << c.name;
        EXPECT_EQ(record->stand, c.stand) << c.name;
        EXPECT_EQ(record->StandNumber(), 4u) << c.name;
        EXPECT_EQ(record->CurrentUa(), 1500u) << c.name;
        const auto when = record->When();
        ASSERT_TRUE(when) << c.name;
        // Packs the date into one number, 2026 * 10000 + 12 * 100 + 17 = 20261217, so a single
        // check covers all three parts; the time 10:01:00 becomes 100100 likewise.
        EXPECT_EQ(when->year * 10000 + when->month * 100 + when->day, 20261217) << c.name;
        EXPECT_EQ(when->hour * 10000 + when->minute * 100 + when->second, 100100) << c.name;
    }
}

TEST(JournalRecord, DatesTimesAndNumbersOfFields) {
    EXPECT_TRUE(ParseJournalRecordTime("29.02.2024", "23:59:59"));
    EXPECT_TRUE(ParseJournalRecordTime("14/12/2018", "08.01.00")) << "the station's system's separators";
    // 2023 is no leap year, so the day is checked against its month and year and not just against
    // 31.
    EXPECT_FALSE(ParseJournalRecordTime("29.02.2023", "10:00:00"));
    EXPECT_FALSE(ParseJournalRecordTime("15.12.2026", "24:00:00"));
    EXPECT_FALSE(ParseJournalRecordTime("15.12.2026", "10:00"));
    // An empty month between two separators is refused, not read as zero.
    EXPECT_FALSE(ParseJournalRecordTime("15..2026", "10:00:00"));
    EXPECT_EQ(JournalNumber("0042"), 42u);
    EXPECT_FALSE(JournalNumber(""));
    EXPECT_FALSE(JournalNumber("4 "));
    // Ten digits are refused although this value would fit into 32 unsigned bits.
    EXPECT_FALSE(JournalNumber("1234567890"));
    // A value out of range or missing does not spoil the record: the line is still read, and only
    // the accessor of that field comes back empty. 65536 is the first number that needs a 17th
    // bit.
    const auto wide = ReadJournalRecord("17.12.2026;10:01:00;18-00201;x;65536;OK;;\r\n");
    ASSERT_TRUE(wide);
    EXPECT_FALSE(wide->CurrentUa()) << "wider than 16 bits";
    EXPECT_FALSE(wide->StandNumber());
}
