// Numbers the operator types for the stand: read without cutting, refused outside their field.

#include "service/TypedNumber.h"
#include "service/SerialRange.h"
#include "service/StandSettings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// One table for every field: what is typed, the field, and the value taken (nothing: refused).
TEST(TypedNumber, FitsItsFieldOrIsRefused) {
    // An empty "taken" keeps a refusal apart from a value of 0. "0" in SerialNumberRange must be
    // accepted and give 0, while "x9" in SerialYearRange must give no number at all.
    struct Case {
        const char* text;
        TNumberRange range;
        std::optional<int64_t> taken;
    };
    // Ranges are tried on both sides of their upper edge: 65535 and 65536 for the serial number,
    // 255 and 256 for the year and the board version, 16777215 and 16777216 for the count, 254 and
    // 255 for the stand. The lower edge differs too: 0 is a valid number and count, but the board
    // version and the stand number begin at 1. When a range changes, its rows here must move with
    // it.
    const Case cases[] = {
        {"0", SerialNumberRange, 0},
        {"65535", SerialNumberRange, 65535},
        {"00123", SerialNumberRange, 123},
        {"65536", SerialNumberRange, std::nullopt},
        {"99999", SerialNumberRange, std::nullopt},
        {"70000", SerialNumberRange, std::nullopt},
        {"-1", SerialNumberRange, std::nullopt},
        {"-256", SerialNumberRange, std::nullopt},
        // 2^64 + 5 and 2^32 + 5: a reader that wraps would take 5
        {"18446744073709551621", SerialNumberRange, std::nullopt},
        {"4294967301", SerialNumberRange, std::nullopt},
        {"x9", SerialYearRange, std::nullopt}, // once read as 0, which a year may be
        {" +18-", SerialYearRange, std::nullopt},
        {"255", SerialYearRange, 255},
        {"256", SerialYearRange, std::nullopt},
        {"300", SerialYearRange, std::nullopt},
        {"16777215", SerialCountRange, 16777215},
        {"16777216", SerialCountRange, std::nullopt},
        {"999999999", SerialCountRange, std::nullopt},
        {"0", SerialCountRange, 0},
        {"1", BoardVersionRange, 1},
        {"255", BoardVersionRange, 255},
        {"0", BoardVersionRange, std::nullopt},
        {"256", BoardVersionRange, std::nullopt},
        {"257", BoardVersionRange, std::nullopt}, // once written as 1
        {"300", BoardVersionRange, std::nullopt}, // once written as 44
        {"abc", BoardVersionRange, std::nullopt},
        {"x", BoardVersionRange, std::nullopt},
        {"-1", BoardVersionRange, std::nullopt}, // once written as 255
        {"2", BoardVersionRange, 2},
        {"1", StandNumberRange, 1},
        {"254", StandNumberRange, 254},
        {"12 ", StandNumberRange, 12},
        {"255", StandNumberRange, std::nullopt},
        {"0", StandNumberRange, std::nullopt},
        {"-12", StandNumberRange, std::nullopt},
        {"", StandNumberRange, std::nullopt},
        {"4294967308", StandNumberRange, std::nullopt}, // 2^32 + 12
        {"300", StandNumberRange, std::nullopt},
        {"abc", StandNumberRange, std::nullopt},
        {" 7th", StandNumberRange, std::nullopt},
        {"+9", StandNumberRange, 9},
        // Only the whole text, blanks around it aside, is a number: its leading digits alone are not.
        {"18-99999", SerialNumberRange, std::nullopt}, // once written as 18
        {"abc", SerialNumberRange, std::nullopt},      // once written as 0
        {"12abc", SerialNumberRange, std::nullopt},
        {"1 2", SerialNumberRange, std::nullopt},
        {"+5", SerialNumberRange, 5},
        {"0x10", SerialNumberRange, std::nullopt},
        {"", SerialNumberRange, std::nullopt},
        {" \t", SerialYearRange, std::nullopt},
        {"-", SerialYearRange, std::nullopt},
        {"+-5", SerialYearRange, std::nullopt},
        {"\t 18 \r\n", SerialYearRange, 18},
        // Every blank the scan skips before a number may follow it, and nothing else may: the
        // tab and the carriage return are the ends of that set, the bytes beside them are not blanks.
        {"12\t", StandNumberRange, 12},
        {"12\r", StandNumberRange, 12},
        {"12\v", StandNumberRange, 12},
        {"12\b", StandNumberRange, std::nullopt},
        {"12\x0E", StandNumberRange, std::nullopt},
        {"5.0", BoardVersionRange, std::nullopt},
        {"1e2", SerialCountRange, std::nullopt},
        {"-0", SerialCountRange, 0},
    };
    for (const Case& c : cases) {
        // The trace needs the range as well as the text, because the same text is tried in several
        // fields: "abc" appears with the board version, the stand number and the serial number.
        // Starting with a std::string makes the + signs join text instead of adding to a pointer.
        SCOPED_TRACE(std::string("'") + c.text + "' in " + std::to_string(c.range.min) + ".." +
                     std::to_string(c.range.max));
        const TTypedNumber number = ReadTypedNumber(c.text, c.range);
        EXPECT_EQ(number.Fits(), c.taken.has_value());
        // The result must carry the range of its field even when the text was refused, so these
        // two checks stand outside the condition below.
        EXPECT_EQ(number.range.min, c.range.min);
        EXPECT_EQ(number.range.max, c.range.max);
        // The value is compared only for accepted texts. A refused text such as "abc" holds no
        // number, so this table promises nothing about "value" in that case.
        if (c.taken) {
            EXPECT_EQ(number.value, *c.taken);
        }
    }
}

// The commands' own readers carry their field's range.
TEST(TypedNumber, EachCommandReadsWithItsRange) {
    // The stand number ends at 254 and the board version at 255. The text "255" must therefore
    // fail in one reader and pass in the other, and a reader given the other's range would be
    // caught here.
    EXPECT_FALSE(StandNumberFromText("255").Fits());
    EXPECT_EQ(StandNumberFromText("254").value, 254);
    EXPECT_FALSE(BoardVersionFromText("256").Fits());
    EXPECT_EQ(BoardVersionFromText("255").value, 255);

    // "yearRefused" counts only when "serial" is empty; it then tells which of the two texts must
    // be blamed.
    struct Case {
        const char* year;
        const char* number;
        std::optional<TSerialNumber> serial;
        bool yearRefused;
    };
    // The texts come year first, but TSerialNumber holds the number first: "18" and "345" give
    // {345, 18}. When both texts are bad, as in "300" with "99999", the year is the one reported.
    const Case cases[] = {
        {"18", "345", TSerialNumber{345, 18}, false}, {"17", "65535", TSerialNumber{65535, 17}, false},
        {"18", "99999", std::nullopt, false},         {"300", "1", std::nullopt, true},
        {"300", "99999", std::nullopt, true},         {"18", "-1", std::nullopt, false},
        {"x9", "00123", std::nullopt, true},          {" 9 ", "00123", TSerialNumber{123, 9}, false},
        {"18", "99999x", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.year) + "-" + c.number);
        const TTypedSerial typed = ReadTypedSerial(c.year, c.number);
        // Fits() holds only when both parts fit. "18" with "99999" has a good year and still gives
        // no serial.
        EXPECT_EQ(typed.Fits(), c.serial.has_value());
        if (c.serial) {
            EXPECT_EQ(typed.Refused(), nullptr);
            // Serial() is asked for only after a fit, so what it returns for a refused pair is
            // left open here.
            EXPECT_EQ(typed.Serial(), *c.serial);
        } else {
            // The pointers are compared, not the numbers behind them: Refused() must point at the
            // member inside this very "typed". Such a pointer is good only as long as that object
            // lives.
            EXPECT_EQ(typed.Refused(), c.yearRefused ? &typed.year : &typed.number);
        }
    }
}

TEST(TypedNumber, SerialRangeNamesTheFirstFieldOutOfRange) {
    struct Case {
        const char* texts[5]; // current year, current number, last year, last number, count
        std::optional<SerialRangeField> refused;
    };
    // One bad field per row shows that each of the five is checked. The row with "300" and "70000"
    // has two, and the last year must be named because it comes before the last number. The first
    // row takes the count at its highest allowed value.
    const Case cases[] = {
        {{"18", "1", "18", "100", "16777215"}, std::nullopt},
        {{"256", "1", "18", "100", "100"}, SerialRangeField::CurrentYear},
        {{"18", "99999", "18", "100", "100"}, SerialRangeField::CurrentNumber},
        {{"18", "1", "300", "70000", "100"}, SerialRangeField::LastYear},
        {{"18", "1", "18", "65536", "100"}, SerialRangeField::LastNumber},
        {{"18", "1", "18", "100", "16777216"}, SerialRangeField::Count},
        {{"18", "1", "18", "100", "-1"}, SerialRangeField::Count},
    };
    for (const Case& c : cases) {
        const TSerialRangeInput input =
            SerialRangeFromTexts(c.texts[0], c.texts[1], c.texts[2], c.texts[3], c.texts[4]);
        EXPECT_EQ(input.refused, c.refused)
            << c.texts[0] << " " << c.texts[1] << " " << c.texts[2] << " " << c.texts[3] << " " << c.texts[4];
        // "refused" and Fits() must not drift apart: a named field means no fit, and no named
        // field means a fit.
        EXPECT_EQ(input.Fits(), !c.refused.has_value());
    }
    // The order changes on the way in. The count is the last text but the first member of
    // TSerialRange, and each serial holds its number before its year, so "19", "65535" becomes
    // {65535, 19}.
    const TSerialRangeInput whole = SerialRangeFromTexts("18", "1", "19", "65535", "16777215");
    EXPECT_EQ(whole.range, (TSerialRange{16777215, {1, 18}, {65535, 19}}));
    // A number refused for its size keeps the value that was read beside the limit it broke:
    // 16777216 against 16777215. Both can then be read from the result without parsing the text
    // again.
    const TSerialRangeInput count = SerialRangeFromTexts("18", "1", "18", "100", "16777216");
    EXPECT_EQ(count.refusedNumber.value, 16777216);
    EXPECT_EQ(count.refusedNumber.range.max, 16777215);
}

} // namespace
