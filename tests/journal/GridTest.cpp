#include "journal/JournalGrid.h"
#include "settings/File.h"
#include "tests/journal/JournalTestFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>
#include <vector>

namespace {

using TRowTexts = std::vector<std::string>; // columns 0 to 7

std::vector<TRowTexts> RowsOf(const TJournalGrid& grid) {
    std::vector<TRowTexts> rows;
    for (int r = 1; r < grid.RowCount(); ++r) {
        TRowTexts row;
        for (int c = 0; c < TJournalGrid::ColumnCount; ++c)
            row.push_back(grid.Cell(c, r));
        rows.push_back(row);
    }
    return rows;
}

// The reader as the station always did it: the file's own line reader with a 256-byte buffer and
// the semicolon split over each line. The grid's one-pass reader must give exactly these rows.
std::vector<TRowTexts> RowsByLineReader(const std::string& path) {
    std::vector<TRowTexts> rows;
    TFile file(path, FileAccess::Read, FileFlags::Normal, FileCreation::OpenExisting, FileSharing::None);
    char buffer[256];
    while (file.ReadLine(buffer, sizeof buffer)) {
        TRowTexts row(TJournalGrid::ColumnCount);
        row[0] = std::to_string(rows.size() + 1);
        const std::string line(buffer);
        size_t end = line.find_first_of("\r\n");
        if (end == std::string::npos)
            end = line.size();
        size_t start = 0;
        for (int k = 1; k <= 7; ++k) {
            const size_t semi = line.find(';', start);
            if (semi == std::string::npos || semi >= end)
                break;
            row[static_cast<size_t>(k)] = line.substr(start, semi - start);
            start = semi + 1;
        }
        rows.push_back(row);
    }
    return rows;
}

TRowTexts Row(std::initializer_list<const char*> texts) {
    TRowTexts row;
    for (const char* t : texts)
        row.emplace_back(t);
    row.resize(TJournalGrid::ColumnCount);
    return row;
}

const std::string Record1 = "14.12.2018;09:05:07;18-00123;T;1520;OK;3;\r\n";
const std::string Record2 = "14.12.2018;09:06:07;18-00124;T;1521;OK;3;\r\n";
const std::string Record3 = "14.12.2018;09:07:07;18-00125;T;1522;OK;3;\r\n";

TEST(JournalGrid, StartsWithHeadersAndOneEmptyUnnumberedRow) {
    TJournalGrid grid;
    EXPECT_EQ(grid.RowCount(), 2);
    const std::vector<std::string> headers{"\xB9",
                                           "\xC4\xE0\xF2\xE0",
                                           "\xC2\xF0\xE5\xEC\xFF",
                                           "\xCD\xEE\xEC\xE5\xF0",
                                           "\xC4\xE5\xE9\xF1\xF2\xE2\xE8\xE5",
                                           "\xD2\xEE\xEA, \xEC\xEA\xC0",
                                           "\xD0\xE5\xE7\xF3\xEB\xFC\xF2\xE0\xF2",
                                           "\xD1\xF2\xE5\xED\xE4"};
    for (int c = 0; c < TJournalGrid::ColumnCount; ++c)
        EXPECT_EQ(grid.Cell(c, 0), headers[static_cast<size_t>(c)]);
    EXPECT_EQ(RowsOf(grid), std::vector<TRowTexts>{Row({})});
}

TEST(JournalGrid, FirstRecordFillsRowOneTheNextAddsRowTwo) {
    TJournalGrid grid;
    EXPECT_EQ(grid.AddJournalRow(), 1);
    grid.SetRecord(1, {"d", "t", "s", "a", "c", "r", "n"});
    EXPECT_EQ(grid.AddJournalRow(), 2);
    EXPECT_EQ(grid.RowCount(), 3);
    EXPECT_EQ(RowsOf(grid), (std::vector<TRowTexts>{Row({"1", "d", "t", "s", "a", "c", "r", "n"}), Row({"2"})}));
}

TEST(JournalGrid, AddJournalRowClearsColumnsTwoToSixOfAReusedRowOnly) {
    TJournalGrid grid;
    for (int c = 1; c <= 7; ++c)
        grid.SetCell(c, 1, "x" + std::to_string(c));
    EXPECT_EQ(grid.AddJournalRow(), 1);
    EXPECT_EQ(RowsOf(grid), std::vector<TRowTexts>{Row({"1", "x1", "", "", "", "", "", "x7"})});
    grid.ClearJournalRow(1);
    EXPECT_EQ(RowsOf(grid), std::vector<TRowTexts>{Row({})});
}

TEST(JournalGrid, CellsSetOneByOneKeepTheirNeighbours) {
    TJournalGrid grid;
    const int row = grid.AddJournalRow();
    const std::string longText(70000, 'q');
    grid.SetCell(4, row, "action");
    grid.SetCell(2, row, "time");
    grid.SetCell(4, row, "act");
    EXPECT_EQ(RowsOf(grid), std::vector<TRowTexts>{Row({"1", "", "time", "", "act"})});
    grid.SetCell(7, row, longText);
    EXPECT_EQ(grid.Cell(2, row), "time");
    // A row keeps at most 65535 bytes of text: what does not fit is cut off its last cell.
    EXPECT_EQ(grid.Cell(7, row).size(), 65535u - 7);
}

struct TReadCase {
    const char* name;
    std::string bytes;
    std::vector<TRowTexts> rows;
};

// Lines and their ends as the line reader takes them, with the rows the grid must show.
std::vector<TReadCase> ReadCases() {
    const std::string long300 = std::string(100, 'a') + ";" + std::string(199, 'b') + "\r\n";
    // 255 bytes end right after "bbb;": the second row starts with "ccc" only when the cut is there.
    const std::string cutAt255 = std::string(250, 'a') + ";bbb;ccc;ddd;\r\n";
    return {
        {"three records",
         Record1 + Record2 + Record3,
         {Row({"1", "14.12.2018", "09:05:07", "18-00123", "T", "1520", "OK", "3"}),
          Row({"2", "14.12.2018", "09:06:07", "18-00124", "T", "1521", "OK", "3"}),
          Row({"3", "14.12.2018", "09:07:07", "18-00125", "T", "1522", "OK", "3"})}},
        {"field without its semicolon", "a;b;c\r\n", {Row({"1", "a", "b"})}},
        {"seventh field needs its semicolon", "1;2;3;4;5;6;7\r\n", {Row({"1", "1", "2", "3", "4", "5", "6"})}},
        {"text after the seventh ignored", "1;2;3;4;5;6;7;8;9;\r\n", {Row({"1", "1", "2", "3", "4", "5", "6", "7"})}},
        {"empty line between records", "a;\r\n\r\nb;\r\n", {Row({"1", "a"}), Row({"2"}), Row({"3", "b"})}},
        {"LF only", "a;b;\nc;d;\n", {Row({"1", "a", "b"}), Row({"2", "c", "d"})}},
        {"LF LF hides the empty line", "a;\n\nb;\n", {Row({"1", "a"}), Row({"2", "b"})}},
        {"lone CR ends a line", "a;\rb;", {Row({"1", "a"}), Row({"2", "b"})}},
        {"last line without an end", "a;b;", {Row({"1", "a", "b"})}},
        {"300-byte line is two rows", long300, {Row({"1", std::string(100, 'a').c_str()}), Row({"2"})}},
        {"long line cut after byte 255",
         cutAt255,
         {Row({"1", std::string(250, 'a').c_str(), "bbb"}), Row({"2", "ccc", "ddd"})}},
        {"empty file", "", {Row({})}},
        {"CR only ends", "a;\rb;\r\rc;\r", {Row({"1", "a"}), Row({"2", "b"}), Row({"3", "c"})}},
        {"CR CR CR is a line and an empty line", "a;\r\r\rb;", {Row({"1", "a"}), Row({"2"}), Row({"3", "b"})}},
        {"only line ends", "\r\n\r\n", {Row({"1"}), Row({"2"})}},
        {"line of exactly 255 bytes then CR LF",
         std::string(254, 'a') + ";\r\nb;\r\n",
         {Row({"1", std::string(254, 'a').c_str()}), Row({"2"}), Row({"3", "b"})}},
        {"line of 254 bytes takes its CR only",
         std::string(253, 'a') + ";\r\nb;",
         {Row({"1", std::string(253, 'a').c_str()}), Row({"2"}), Row({"3", "b"})}},
    };
}

TEST(JournalGrid, ReadsLinesAndFieldsByTheLineReadersRules) {
    const std::vector<TReadCase> cases = ReadCases();
    TTempFolder folder;
    for (const TReadCase& c : cases) {
        const std::string path = folder.File("case.log");
        WriteBytes(path, c.bytes);
        TJournalGrid grid;
        ASSERT_TRUE(grid.LoadJournalFile(path)) << c.name;
        EXPECT_EQ(RowsOf(grid), c.rows) << c.name;
        EXPECT_EQ(RowsOf(grid), c.bytes.empty() ? std::vector<TRowTexts>{Row({})} : RowsByLineReader(path)) << c.name;
    }
}

// A file past the memory limit is read back from the disk when its rows are asked for: it must
// give the very rows a file kept in memory gives.
TEST(JournalGrid, FileReadBackGivesTheRowsOfAFileKeptInMemory) {
    TTempFolder folder;
    for (const TReadCase& c : ReadCases()) {
        const std::string path = folder.File("case.log");
        WriteBytes(path, c.bytes);
        TJournalGrid grid;
        grid.SetMemoryLimit(0);
        ASSERT_TRUE(grid.LoadJournalFile(path)) << c.name;
        EXPECT_EQ(grid.ReadsBackFromFile(), !c.bytes.empty()) << c.name;
        EXPECT_EQ(RowsOf(grid), c.rows) << c.name;
    }
}

// Files of several blocks, lines of every length around the piece size and the block boundaries,
// read in one pass of 1 MiB reads: the kept, the read-back and the in-memory bytes agree with the
// line reader on every row.
TEST(JournalGrid, LargeFilesAgreeWithTheLineReaderAcrossReadsAndBlocks) {
    TTempFolder folder;
    const std::string path = folder.File("large.log");
    std::mt19937 random(20261216);
    const char alphabet[] = {'a', ';', ';', '\xC0', '0', 'b', 'c', ';'};
    const char* const ends[] = {"\r\n", "\r\n", "\n", "\r", "\r\n\r\n", ""};
    for (const size_t target : {size_t{70000}, size_t{1200000}}) {
        std::string bytes;
        while (bytes.size() < target) {
            const size_t length = random() % 5 == 0 ? 240 + random() % 40 : random() % 70;
            for (size_t i = 0; i < length; ++i)
                bytes += alphabet[random() % sizeof alphabet];
            bytes += ends[random() % std::size(ends)];
        }
        WriteBytes(path, bytes);
        const auto expected = RowsByLineReader(path);
        TJournalGrid kept;
        TJournalGrid readBack;
        TJournalGrid inMemory;
        readBack.SetMemoryLimit(0);
        ASSERT_TRUE(kept.LoadJournalFile(path));
        ASSERT_TRUE(readBack.LoadJournalFile(path));
        inMemory.LoadJournalBytes(bytes);
        EXPECT_FALSE(kept.ReadsBackFromFile());
        EXPECT_TRUE(readBack.ReadsBackFromFile());
        EXPECT_EQ(RowsOf(kept), expected) << target;
        EXPECT_EQ(RowsOf(readBack), expected) << target;
        EXPECT_EQ(RowsOf(inMemory), expected) << target;
        // Backwards too: the block cache is no help there.
        for (int r = readBack.RowCount() - 1; r >= 1; r -= 97)
            ASSERT_EQ(readBack.Cell(1, r), expected[static_cast<size_t>(r - 1)][1]) << r;
    }
}

std::string Records(int count) {
    std::string bytes;
    for (int i = 0; i < count; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "14.12.2018;09:%02d:%02d;18-%05d;T;%d;OK;3;\r\n", i / 60 % 60, i % 60, i,
                      1000 + i);
        bytes += line;
    }
    return bytes;
}

// A file read back from the disk can change under the window. The station's writer only appends,
// and the rows loaded stay as they were; a file cut back or rewritten shows empty cells where its
// bytes changed, never text that was not in the file at the load.
TEST(JournalGrid, FileChangedAfterTheLoadNeverShowsOtherText) {
    TTempFolder folder;
    const std::string path = folder.File("Tervix.log");
    const std::string original = Records(5000); // about 230 KB, four blocks
    WriteBytes(path, original);
    TJournalGrid grid;
    grid.SetMemoryLimit(0);
    ASSERT_TRUE(grid.LoadJournalFile(path));
    const auto loaded = RowsOf(grid);
    ASSERT_EQ(loaded.size(), 5000u);

    {
        std::ofstream append(path, std::ios::binary | std::ios::app);
        append << Records(7);
    }
    TJournalGrid fresh;
    fresh.SetMemoryLimit(0);
    ASSERT_TRUE(fresh.LoadJournalFile(path));
    EXPECT_EQ(RowsOf(fresh).size(), 5007u);
    EXPECT_EQ(RowsOf(grid), loaded) << "appended lines are not loaded rows";

    // The same length with one digit changed in the last block: that block's rows go empty, the rest stay.
    std::string rewritten = original;
    rewritten[rewritten.size() - 20] = rewritten[rewritten.size() - 20] == '1' ? '2' : '1';
    TJournalGrid second;
    second.SetMemoryLimit(0);
    WriteBytes(path, original);
    ASSERT_TRUE(second.LoadJournalFile(path));
    WriteBytes(path, rewritten);
    const auto after = RowsOf(second);
    EXPECT_EQ(after.front(), loaded.front());
    EXPECT_EQ(after.back(), Row({"5000"}));
    for (size_t r = 0; r < after.size(); ++r)
        ASSERT_TRUE(after[r] == loaded[r] || after[r] == Row({std::to_string(r + 1).c_str()})) << r;

    // Cut back to nothing, or gone: every row keeps its number and shows nothing else.
    TJournalGrid third;
    third.SetMemoryLimit(0);
    WriteBytes(path, original);
    ASSERT_TRUE(third.LoadJournalFile(path));
    std::filesystem::remove(path);
    EXPECT_EQ(third.RowCount(), 5001);
    EXPECT_EQ(third.Cell(0, 4321), "4321");
    EXPECT_EQ(third.Cell(3, 4321), "");
}

// A block that did not hold its bytes when it was asked for (a copy being restored, a program
// rewriting the file) is read again once it has been a second since, not at every cell: when the
// file holds the loaded bytes again, the rows are shown again.
TEST(JournalGrid, ABlockReadableAgainIsShownAgain) {
    TTempFolder folder;
    const std::string path = folder.File("Tervix.log");
    const std::string original = Records(5000);
    WriteBytes(path, original);
    TJournalGrid grid;
    grid.SetMemoryLimit(0);
    ASSERT_TRUE(grid.LoadJournalFile(path));
    // Row 2000 lies in the second block; one digit of that block differs while it is first read.
    constexpr int row = 2000;
    const size_t changed = TJournalBytes::BlockSize + 100;
    ASSERT_LT(original.find("18-01999"), 2 * TJournalBytes::BlockSize);
    ASSERT_GT(original.find("18-01999"), TJournalBytes::BlockSize);
    std::string rewritten = original;
    rewritten[changed] = rewritten[changed] == '1' ? '2' : '1';
    WriteBytes(path, rewritten);
    ASSERT_EQ(grid.Cell(3, row), "") << "a block that changed shows nothing";
    WriteBytes(path, original);
    bool shown = false;
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         !shown && std::chrono::steady_clock::now() < until;) {
        shown = grid.Cell(3, row) == "18-01999";
        if (!shown)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(shown) << "the block holds its loaded bytes again but its rows stay empty";
    EXPECT_EQ(grid.Cell(5, row), "2999");
    EXPECT_EQ(grid.Cell(3, 1), "18-00000");
}

// A file is measured when it is opened, but what is read decides: a journal that grows past the
// memory limit while it is being loaded (the station appends to it, a copy is still arriving) is
// read back from the file like any large one, not held in memory whatever its size. A file of the
// system's that says it is empty and reads as text stands in for one that grows under the load.
TEST(JournalGrid, AFileThatGrowsPastTheLimitDuringTheLoadIsNotHeldInMemory) {
    const std::string path = "/proc/version";
    std::error_code error;
    if (std::filesystem::file_size(path, error) != 0 || error)
        GTEST_SKIP() << path << " has a size of its own here";
    const std::string bytes = ReadBytes(path);
    ASSERT_GT(bytes.size(), 16u);
    const auto expected = RowsByLineReader(path);
    TJournalGrid grid;
    grid.SetMemoryLimit(bytes.size() / 2);
    ASSERT_TRUE(grid.LoadJournalFile(path));
    EXPECT_TRUE(grid.ReadsBackFromFile()) << "held in memory past the limit";
    EXPECT_EQ(RowsOf(grid), expected);

    // Within the limit it is held in memory, as a file that stops growing below it is.
    TJournalGrid small;
    small.SetMemoryLimit(bytes.size() + 1);
    ASSERT_TRUE(small.LoadJournalFile(path));
    EXPECT_FALSE(small.ReadsBackFromFile());
    EXPECT_EQ(RowsOf(small), expected);
}

// The window must never stand in the way of the station's writer: reading back takes no lock, so
// it reads on while another program holds the file exclusively.
TEST(JournalGrid, ReadingBackTakesNoLock) {
    TTempFolder folder;
    const std::string path = folder.File("Tervix.log");
    WriteBytes(path, Records(3000));
    TJournalGrid grid;
    grid.SetMemoryLimit(0);
    ASSERT_TRUE(grid.LoadJournalFile(path));
    THeldFile holder(path);
    ASSERT_TRUE(holder.Held());
    EXPECT_EQ(grid.Cell(3, 2999), "18-02998");
    EXPECT_EQ(grid.Cell(5, 1), "1000");
}

// Rows of a loaded file that the station changes afterwards: a cell set, a row cleared, rows cut
// off and added again, a record after the last line.
TEST(JournalGrid, LoadedRowsChangeLikeAnyOther) {
    TTempFolder folder;
    const std::string path = folder.File("old.log");
    WriteBytes(path, Record1 + Record2 + Record3);
    for (const uint64_t limit : {TJournalGrid::DefaultMemoryLimit, uint64_t{0}}) {
        TJournalGrid grid;
        grid.SetMemoryLimit(limit);
        ASSERT_TRUE(grid.LoadJournalFile(path));
        grid.SetCell(4, 2, "X");
        grid.ClearJournalRow(3);
        EXPECT_EQ(RowsOf(grid), (std::vector<TRowTexts>{
                                    Row({"1", "14.12.2018", "09:05:07", "18-00123", "T", "1520", "OK", "3"}),
                                    Row({"2", "14.12.2018", "09:06:07", "18-00124", "X", "1521", "OK", "3"}), Row({})}))
            << limit;
        // The cleared last row has no number: the next record fills it, keeping columns 1 and 7.
        grid.SetCell(1, 3, "d");
        EXPECT_EQ(grid.AddJournalRow(), 3);
        grid.SetCell(0, 2, "");
        EXPECT_EQ(grid.Cell(0, 2), "");
        EXPECT_EQ(grid.Cell(1, 3), "d");
        EXPECT_EQ(grid.AddJournalRow(), 4);
        grid.SetRowCount(2);
        EXPECT_EQ(RowsOf(grid),
                  std::vector<TRowTexts>{Row({"1", "14.12.2018", "09:05:07", "18-00123", "T", "1520", "OK", "3"})})
            << limit;
        grid.SetRowCount(4);
        EXPECT_EQ(grid.Cell(0, 1), "1");
        EXPECT_EQ(grid.Cell(0, 2), "");
        EXPECT_EQ(grid.Cell(1, 3), "");
        EXPECT_EQ(grid.AddJournalRow(), 3);
    }
}

// Cutting the rows back keeps the changes of the rows that stay, the last one included, and
// forgets those of the rows cut off: rows added again afterwards are empty.
TEST(JournalGrid, FewerRowsKeepTheEditsOfTheRowsLeftOnly) {
    TTempFolder folder;
    const std::string path = folder.File("old.log");
    WriteBytes(path, Record1 + Record2 + Record3);
    for (const uint64_t limit : {TJournalGrid::DefaultMemoryLimit, uint64_t{0}}) {
        TJournalGrid grid;
        grid.SetMemoryLimit(limit);
        ASSERT_TRUE(grid.LoadJournalFile(path));
        grid.SetCell(4, 2, "X");
        grid.SetCell(4, 3, "Y");
        grid.SetRowCount(3);
        EXPECT_EQ(RowsOf(grid),
                  (std::vector<TRowTexts>{Row({"1", "14.12.2018", "09:05:07", "18-00123", "T", "1520", "OK", "3"}),
                                          Row({"2", "14.12.2018", "09:06:07", "18-00124", "X", "1521", "OK", "3"})}))
            << limit;
        grid.SetRowCount(5);
        EXPECT_EQ(RowsOf(grid),
                  (std::vector<TRowTexts>{Row({"1", "14.12.2018", "09:05:07", "18-00123", "T", "1520", "OK", "3"}),
                                          Row({"2", "14.12.2018", "09:06:07", "18-00124", "X", "1521", "OK", "3"}),
                                          Row({}), Row({})}))
            << limit;
        const int row = grid.AddJournalRow();
        EXPECT_EQ(row, 4);
        EXPECT_EQ(grid.Cell(4, 3), "");
        EXPECT_EQ(grid.Cell(1, row), "");

        // Rows written after the load go the same way: the one cut off is empty when it comes back.
        grid.SetRecord(3, {"d3", "t", "s", "a", "c", "r", "n"});
        grid.SetRecord(4, {"d4", "t", "s", "a", "c", "r", "n"});
        grid.SetCell(0, 3, "3");
        grid.SetRowCount(4);
        EXPECT_EQ(grid.RowCount(), 4);
        EXPECT_EQ(grid.Cell(1, 3), "d3");
        grid.SetRowCount(5);
        EXPECT_EQ(grid.Cell(0, 4), "");
        EXPECT_EQ(grid.Cell(1, 4), "") << "a row cut off came back with its old record";
    }
}

TEST(JournalGrid, ThreeRecordsThenOneWrittenGivesRowFour) {
    TTempFolder folder;
    const std::string path = folder.File("old.log");
    WriteBytes(path, Record1 + Record2 + Record3);
    TJournalGrid grid;
    grid.AddJournalRow();
    grid.AddJournalRow();
    ASSERT_TRUE(grid.LoadJournalFile(path));
    EXPECT_EQ(grid.RowCount(), 4);
    EXPECT_EQ(grid.AddJournalRow(), 4);
    EXPECT_EQ(grid.Cell(0, 4), "4");
}

// Lines of every length around the 255-byte buffer, with CR/LF runs of every kind: the one-pass
// reader and the real line reader must agree on every row and field.
TEST(JournalGrid, AgreesWithTheLineReaderOnArbitraryBytes) {
    TTempFolder folder;
    const std::string path = folder.File("random.log");
    std::mt19937 random(20181214);
    const char alphabet[] = {'a', 'b', ';', ';', '\r', '\n', 'x', '\xC0', '0', ';'};
    for (int round = 0; round < 60; ++round) {
        std::string bytes;
        const int lines = static_cast<int>(random() % 40);
        for (int l = 0; l < lines; ++l) {
            const size_t length = random() % 4 == 0 ? 250 + random() % 20 : random() % 60;
            for (size_t i = 0; i < length; ++i)
                bytes += alphabet[random() % sizeof alphabet];
            bytes += random() % 3 == 0 ? "\n" : "\r\n";
        }
        WriteBytes(path, bytes);
        TJournalGrid grid;
        ASSERT_TRUE(grid.LoadJournalFile(path));
        const auto expected = bytes.empty() ? std::vector<TRowTexts>{Row({})} : RowsByLineReader(path);
        ASSERT_EQ(RowsOf(grid), expected) << "round " << round;
    }
}

TEST(JournalGrid, FileThatDoesNotOpenLeavesTheGridUnchanged) {
    TTempFolder folder;
    TJournalGrid grid;
    grid.SetRecord(grid.AddJournalRow(), {"d", "t", "s", "a", "c", "r", "n"});
    const auto before = RowsOf(grid);
    EXPECT_FALSE(grid.LoadJournalFile(folder.File("missing.log")));
    EXPECT_NE(grid.LastError(), 0u);
    const std::string held = folder.File("held.log");
    WriteBytes(held, Record1);
    THeldFile holder(held);
    ASSERT_TRUE(holder.Held());
    EXPECT_FALSE(grid.LoadJournalFile(held));
    EXPECT_EQ(RowsOf(grid), before);
}

TEST(JournalGrid, RecordsAfterALoadGoBelowTheLoadedRows) {
    TTempFolder folder;
    const std::string path = folder.File("old.log");
    WriteBytes(path, Record1);
    TJournalGrid grid;
    ASSERT_TRUE(grid.LoadJournalFile(path));
    const int row = grid.AddJournalRow();
    grid.SetRecord(row, {"d", "t", "s", "a", "c", "r", "n"});
    EXPECT_EQ(RowsOf(grid),
              (std::vector<TRowTexts>{Row({"1", "14.12.2018", "09:05:07", "18-00123", "T", "1520", "OK", "3"}),
                                      Row({"2", "d", "t", "s", "a", "c", "r", "n"})}));
}

TEST(JournalGrid, ColumnWidthsShareTheRestAfterTheNumberColumn) {
    const struct {
        int client;
        int number;
        std::array<int, 8> widths;
    } cases[] = {
        {600, 35, {35, 84, 84, 84, 84, 84, 84, 56}},
        {573, 30, {30, 81, 81, 81, 81, 81, 81, 54}},
        {35, 35, {35, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JournalColumnWidths(c.client, c.number), c.widths) << c.client;
}

} // namespace
