/*
 * Exports journal grids to xlsx files and checks them through other programs that read the format.
 * The main path goes from grid rows through ExportGridToExcel to a file in a temporary folder,
 * then through a Python script whose printed lines are parsed into plain strings keyed by cell
 * reference. Grid texts are in Windows-1251 while the expected texts are in UTF-8, so the
 * conversion is covered on the way. Failed exports must report an error and leave no file, and
 * LibreOffice serves as a second reader where it is installed.
 */
#include "journal/Excel.h"
#include "journal/JournalExport.h"
#include "journal/JournalGrid.h"
#include "tests/journal/JournalTestFiles.h"
#include "text/Windows1251.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <vector>

namespace {

// The fields are filled by position from one printed cell line, so their order must match the
// script's order of columns. All are strings, and a swapped pair would still compile.
struct TCellSeen {
    std::string value, fill, top, bottom, left, right, format, align, type, bold;
};

// What the script reported about a workbook. When the script or the file fails, cells stays empty,
// which is why tests check it before looking cells up.
struct TBookSeen {
    std::string sheets;
    std::string size;
    std::string freeze, filter, page, paper;
    std::map<std::string, double> widths;
    std::map<std::string, TCellSeen> cells;
};

// Keeps empty parts, because parts are told apart by their count. std::getline yields nothing
// after a final separator, so "a|b|" would give two parts; the extra step adds the empty third. An
// empty line gives no parts.
std::vector<std::string> Split(const std::string& line, char separator) {
    std::vector<std::string> parts;
    std::stringstream in(line);
    std::string part;
    while (std::getline(in, part, separator))
        parts.push_back(part);
    if (!line.empty() && line.back() == separator)
        parts.emplace_back();
    return parts;
}

// Debian's interpreter, which has openpyxl; another python3 on the PATH may not.
TBookSeen ReadBack(const std::string& path) {
    TBookSeen book;
    // The path stands between single quotes in a shell command, so it must not contain a single
    // quote itself.
    const std::string command = "/usr/bin/python3 " TERVIX_TEST_DATA "/read_xlsx.py '" + path + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return book;
    std::string output;
    char chunk[4096];
    // A chunk can end in the middle of a line, so all output is gathered before it is split into
    // lines.
    while (size_t n = std::fread(chunk, 1, sizeof chunk, pipe))
        output.append(chunk, n);
    ::pclose(pipe);
    std::stringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        // The first part names the kind of line and the number of parts confirms it; a line of 11
        // parts that matches none of these is a cell, with its reference first. Lines of any other
        // shape are skipped.
        const auto p = Split(line, '|');
        if (p.size() >= 2 && p[0] == "sheets")
            book.sheets = p[1];
        else if (p.size() == 3 && p[0] == "size")
            book.size = p[1] + "x" + p[2];
        else if (p.size() >= 1 && p[0] == "widths") {
            // Widths come as pairs such as "A=5.7,B=11.7". A part without an equals sign is
            // ignored.
            for (const std::string& w : Split(p.size() > 1 ? p[1] : "", ','))
                if (const auto eq = w.find('='); eq != std::string::npos)
                    book.widths[w.substr(0, eq)] = std::stod(w.substr(eq + 1));
        } else if (p.size() == 2 && p[0] == "freeze")
            book.freeze = p[1];
        else if (p.size() == 2 && p[0] == "filter")
            book.filter = p[1];
        else if (p.size() == 6 && p[0] == "page")
            book.page = line.substr(5);
        else if (p.size() == 2 && p[0] == "paper")
            book.paper = p[1];
        else if (p.size() == 11)
            book.cells[p[0]] = {p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10]};
    }
    return book;
}

// Column letters count from 1 and have no zero: 26 is Z, 27 is AA, 52 is AZ, 53 is BA, and 702 =
// 26 * 26 + 26 is ZZ. Row 1048576 is the last one an xlsx sheet can have. The row is passed first
// although the reference puts the column first.
TEST(Excel, CellReferenceNamesColumnsAndRows) {
    const struct {
        int row, column;
        const char* reference;
    } cases[] = {{1, 1, "A1"},    {1, 26, "Z1"},  {1, 27, "AA1"}, {3, 52, "AZ3"},
                 {9, 702, "ZZ9"}, {25, 8, "H25"}, {2, 8, "H2"},   {1048576, 53, "BA1048576"}};
    for (const auto& c : cases)
        EXPECT_EQ(CellReference(c.row, c.column), c.reference);
}

TEST(Excel, WindowsCodePageBecomesUtf8) {
    // Spot checks against the code page's published table.
    EXPECT_EQ(Cp1251ToUtf8("\xC0\xFF\xA8\xB8\xB9\x88 a"), "АяЁё№€ a");
    // Byte 0x98 has no character in Windows-1251 and becomes U+FFFD, the bytes EF BF BD. Byte 0xA0
    // is the no-break space, C2 A0 in UTF-8.
    EXPECT_EQ(Cp1251ToUtf8("\x80\x8F\x98\xA0\xBF"), "ЂЏ\xEF\xBF\xBD\xC2\xA0ї");
    EXPECT_EQ(Cp1251ToUtf8(JournalSheetTitle()), "Журнал стенда");
}

class JournalExport : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so each has a folder object of its
    // own.
    TTempFolder folder;

    // Three records whose texts are in Windows-1251, written as byte escapes. They include a zero
    // current, the largest 16-bit current and a longer number in the last row, for the checks of
    // values and widths.
    TJournalGrid ThreeRecords() {
        TJournalGrid grid;
        const char* rows[][7] = {
            {"14.12.2018", "09:05:07", "18-00123", "\xD2\xE5\xF1\xF2", "1520", "OK", "3"},
            {"14.12.2018", "09:06:07", "18-00124", "\xD2\xE5\xF1\xF2", "0", "\xCE\xF8\xE8\xE1\xEA\xE0 4", "3"},
            {"15.12.2018", "10:00:00", "100-65535", "x", "65535", "OK", "0"},
        };
        for (const auto& r : rows) {
            // The seven texts are the grid's columns from 1 on. The row number is not among them,
            // yet it becomes column A of the sheet, so the date lands in B.
            const int row = grid.AddJournalRow();
            grid.SetRecord(row, {r[0], r[1], r[2], r[3], r[4], r[5], r[6]});
        }
        return grid;
    }
};

TEST_F(JournalExport, ValuesFillsBordersOutlineFormatAndAlignmentAsAReaderSeesThem) {
    const std::string path = folder.File("journal.xlsx");
    const TExportResult result = ExportGridToExcel(ThreeRecords(), JournalSheetTitle(), path);
    ASSERT_TRUE(result.ok) << result.detail;
    const TBookSeen book = ReadBack(path);
    ASSERT_FALSE(book.cells.empty()) << "openpyxl could not read " << path;

    EXPECT_EQ(book.sheets, "Журнал стенда");
    // A header and three records make 4 rows; the row number and seven fields make 8 columns.
    EXPECT_EQ(book.size, "4x8");
    EXPECT_EQ(book.cells.at("A1").value, "№");
    EXPECT_EQ(book.cells.at("F1").value, "Ток, мкА");
    EXPECT_EQ(book.cells.at("H1").value, "Стенд");
    EXPECT_EQ(book.cells.at("A2").value, "1");
    EXPECT_EQ(book.cells.at("A4").value, "3");
    // A date cell reads back as a date with a time of midnight, which shows that a real date was
    // stored and not its text.
    EXPECT_EQ(book.cells.at("B2").value, "2018-12-14 00:00:00");
    EXPECT_EQ(book.cells.at("C2").value, "09:05:07");
    EXPECT_EQ(book.cells.at("D4").value, "100-65535");
    EXPECT_EQ(book.cells.at("E3").value, "Тест");
    EXPECT_EQ(book.cells.at("G3").value, "Ошибка 4");
    EXPECT_EQ(book.cells.at("F2").value, "1520");
    EXPECT_EQ(book.cells.at("F3").value, "0");
    EXPECT_EQ(book.cells.at("F4").value, "65535");
    EXPECT_EQ(book.cells.at("H2").value, "3");

    // A spreadsheet user sorts and sums: the date and time are dates and times, the row number,
    // the current and the stand number are numbers, the rest and every header are text.
    EXPECT_EQ(book.freeze, "A2");
    EXPECT_EQ(book.filter, "A1:H4");
    // The page setting is compared as the script printed it, with the leading keyword cut off and
    // the separators kept.
    EXPECT_EQ(book.page, "landscape|True|1|0|$1:$1");
    EXPECT_EQ(book.paper, "9") << "A4, whatever the printer's default";
    for (const auto& [ref, cell] : book.cells) {
        // Taking one letter as the column works because the table ends at H; a column such as AA
        // would need a real split.
        const int row = std::stoi(ref.substr(1));
        const char column = ref[0];
        const bool headerOrNumber = column == 'A' || row == 1;
        EXPECT_EQ(cell.fill, headerOrNumber ? "FFF7F7F7" : "FFFFFFFF") << ref;
        EXPECT_EQ(cell.align, "center") << ref;
        EXPECT_EQ(cell.bold, row == 1 ? "True" : "False") << ref;
        // Headers and text columns keep these defaults. Date and time cells replace both values,
        // with a comma joining the two assignments under one condition, while number cells replace
        // just the type.
        std::string type = "str", format = "*";
        if (row > 1 && column == 'B')
            type = "datetime", format = "dd.mm.yyyy";
        else if (row > 1 && column == 'C')
            type = "time", format = "hh:mm:ss";
        else if (row > 1 && (column == 'A' || column == 'F' || column == 'H'))
            type = "int";
        EXPECT_EQ(cell.type, type) << ref;
        EXPECT_EQ(cell.format, format) << ref;
        // The thick outline runs around the whole table, not each row: top of row 1, bottom of row
        // 4, left of A and right of H. The line under the header is thin.
        EXPECT_EQ(cell.top, row == 1 ? "thick" : "thin") << ref;
        EXPECT_EQ(cell.bottom, row == 4 ? "thick" : "thin") << ref;
        EXPECT_EQ(cell.left, column == 'A' ? "thick" : "thin") << ref;
        EXPECT_EQ(cell.right, column == 'H' ? "thick" : "thin") << ref;
    }
    // The loop above checks just the cells that were reported, so the count of 4 * 8 makes sure
    // none is absent.
    EXPECT_EQ(book.cells.size(), 32u);

    // Fitted widths: every column as wide as its longest text needs, a longer text a wider column.
    ASSERT_EQ(book.widths.size(), 8u);
    // A stored width carries the 5-pixel cell margin on top of the text.
    EXPECT_NEAR(book.widths.at("B"), FittedColumnWidth("14.12.2018") + 5.0 / 7, 0.02);
    // A header shares its cell with the filter's button.
    EXPECT_NEAR(book.widths.at("F"), FittedHeaderWidth("Ток, мкА") + 5.0 / 7, 0.02);
    // The filter's button needs more than two width units on top of the same text.
    EXPECT_GT(FittedHeaderWidth("Ток, мкА"), FittedColumnWidth("Ток, мкА") + 2);
    EXPECT_GT(book.widths.at("B"), book.widths.at("H"));
    EXPECT_GT(FittedColumnWidth("100-65535"), FittedColumnWidth("18-00123"));
}

// The column decides first: a date in grid column 3 or a number in column 6 stays text. In the
// date column the day comes first, both separators must be the same, the year needs four digits
// and the day must exist, so 29.02.2020 is a date and 29.02.2019 is not. A trailing space is
// enough to keep the text.
TEST_F(JournalExport, OnlyTextsThatAreValuesBecomeValues) {
    // Times need hours, minutes and seconds within range, with colons or dots between them. Whole
    // numbers of up to 15 digits become numbers, since a spreadsheet keeps 15 significant digits;
    // one of 16 digits stays text so that no digit is lost.
    const struct {
        const char* text;
        int column; // of the grid
        const char* type;
        // The value as read back, not as typed: "007" returns as 7, and an empty text as a cell
        // without a value.
        const char* value;
    } cases[] = {
        {"29.02.2020", 1, "datetime", "2020-02-29 00:00:00"},
        {"29.02.2019", 1, "str", "29.02.2019"},
        {"31.04.2021", 1, "str", "31.04.2021"},
        {"01/12/2020", 1, "datetime", "2020-12-01 00:00:00"},
        {"1.2.2020", 1, "datetime", "2020-02-01 00:00:00"},
        {"01.12-2020", 1, "str", "01.12-2020"},
        {"14.12.18", 1, "str", "14.12.18"},
        {"14.13.2018", 1, "str", "14.13.2018"},
        {"01.01.1899", 1, "str", "01.01.1899"},
        {"14.12.2018 ", 1, "str", "14.12.2018 "},
        {"23:59:59", 2, "time", "23:59:59"},
        {"00:00:00", 2, "time", "00:00:00"},
        {"24:00:00", 2, "str", "24:00:00"},
        {"09:60:00", 2, "str", "09:60:00"},
        {"09.05.07", 2, "time", "09:05:07"},
        {"9:5", 2, "str", "9:5"},
        {"-12", 5, "int", "-12"},
        {"007", 5, "int", "7"},
        {"999999999999999", 5, "int", "999999999999999"},
        {"1000000000000000", 5, "str", "1000000000000000"},
        {"1.5", 5, "str", "1.5"},
        {"12a", 5, "str", "12a"},
        {"-", 7, "str", "-"},
        {"65535", 7, "int", "65535"},
        {"14.12.2018", 3, "str", "14.12.2018"},
        {"1520", 6, "str", "1520"},
        {"", 5, "NoneType", ""},
    };
    TJournalGrid grid;
    for (const auto& c : cases) {
        TJournalFields fields;
        // Grid columns count from 1 and the array from 0. The row's other fields stay empty, so
        // each row tests a single text.
        fields[static_cast<size_t>(c.column - 1)] = c.text;
        grid.SetRecord(grid.AddJournalRow(), fields);
    }
    const std::string path = folder.File("values.xlsx");
    ASSERT_TRUE(ExportGridToExcel(grid, JournalSheetTitle(), path).ok);
    const TBookSeen book = ReadBack(path);
    ASSERT_FALSE(book.cells.empty()) << "openpyxl could not read " << path;
    // Row 1 holds the headers. The cases are looked up in the order in which they were added.
    int row = 2;
    for (const auto& c : cases) {
        // The row number takes column A, so grid column 5 is sheet column 6, the F in F2.
        const std::string ref = CellReference(row++, c.column + 1);
        EXPECT_EQ(book.cells.at(ref).type, c.type) << c.text;
        EXPECT_EQ(book.cells.at(ref).value, c.value) << c.text;
    }
}

// A grid without records still has one empty row, which is exported without a row number but with
// its fills and borders. The first added record takes this row: three records give 4 sheet rows,
// not 5.
TEST_F(JournalExport, HeadersAndOneEmptyRowGiveATwoRowTable) {
    const std::string path = folder.File("empty.xlsx");
    ASSERT_TRUE(ExportGridToExcel(TJournalGrid(), JournalSheetTitle(), path).ok);
    const TBookSeen book = ReadBack(path);
    EXPECT_EQ(book.size, "2x8");
    EXPECT_EQ(book.cells.at("A2").value, "");
    EXPECT_EQ(book.cells.at("A2").fill, "FFF7F7F7");
    EXPECT_EQ(book.cells.at("B2").fill, "FFFFFFFF");
    EXPECT_EQ(book.cells.at("H2").bottom, "thick");
    EXPECT_EQ(book.cells.at("H2").right, "thick");
    EXPECT_EQ(book.cells.at("E2").format, "*");
    EXPECT_EQ(book.freeze, "A2");
    EXPECT_EQ(book.filter, "A1:H2");
}

TEST_F(JournalExport, ControlBytesOfAMalformedFileStillGiveAReadableWorkbook) {
    TJournalGrid grid;
    // The length of 3 is given explicitly, and the escape ends before z because z is no hex digit.
    // XML 1.0 does not allow the byte 0x01 even when escaped, while angle brackets, ampersands and
    // quotes must come back unchanged.
    grid.SetRecord(grid.AddJournalRow(), {std::string("a\x01z", 3), "b\tc", "<&>", "\"'", "", "", "x"});
    const std::string path = folder.File("odd.xlsx");
    ASSERT_TRUE(ExportGridToExcel(grid, JournalSheetTitle(), path).ok);
    const TBookSeen book = ReadBack(path);
    // Two rows of 8 cells. A workbook that could not be parsed would give 0.
    ASSERT_EQ(book.cells.size(), 16u);
    EXPECT_EQ(book.cells.at("D2").value, "<&>");
    EXPECT_EQ(book.cells.at("E2").value, "\"'");
    // The test fixes the characters around the control byte and leaves open what stands in its
    // place.
    EXPECT_EQ(book.cells.at("B2").value.front(), 'a');
    EXPECT_EQ(book.cells.at("B2").value.back(), 'z');
}

TEST_F(JournalExport, UnwritablePlaceFailsAndLeavesNoFile) {
    // None of these folders is created, so the file cannot be opened for writing.
    const std::string path = folder.File("no/such/folder/journal.xlsx");
    const TExportResult result = ExportGridToExcel(ThreeRecords(), JournalSheetTitle(), path);
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error, 0);
    EXPECT_FALSE(result.detail.empty());
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(JournalExport, ATitleNoSheetCanCarryFails) {
    const std::string path = folder.File("bad.xlsx");
    // Sheet names must not contain square brackets or a colon. The folder itself is writable, so
    // the title alone makes this export fail.
    const TExportResult result = ExportGridToExcel(ThreeRecords(), "a[b]:c", path);
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(JournalExport, LibreOfficeOpensTheWorkbook) {
    // The shell's command -v returns a nonzero status when soffice is not on the PATH; the test is
    // then skipped and not failed.
    if (std::system("command -v soffice >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "LibreOffice is not installed";
    const std::string path = folder.File("journal.xlsx");
    ASSERT_TRUE(ExportGridToExcel(ThreeRecords(), JournalSheetTitle(), path).ok);
    // soffice writes its result into the current directory, so the command changes to the folder
    // first and journal.csv appears beside the workbook.
    const std::string command =
        "cd '" + folder.Path().string() + "' && soffice --headless --convert-to csv journal.xlsx >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string csv = ReadBytes(folder.File("journal.csv"));
    // The searched texts are plain ASCII, so the character set LibreOffice picks for the csv does
    // not matter.
    EXPECT_NE(csv.find("18-00123"), std::string::npos);
    // The date and time cells shown in their own formats.
    EXPECT_NE(csv.find("14.12.2018"), std::string::npos) << csv;
    EXPECT_NE(csv.find("09:05:07"), std::string::npos) << csv;
}

} // namespace
