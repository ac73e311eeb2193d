// The HEX reader on hand-made files: what it accepts, what it refuses, where each byte goes.

#include "tests/common/ScratchDir.h"
#include "tests/firmware/HexRecords.h"

#include <cctype>
#include <map>

namespace {

// One file text with the outcome expected of it. length is what read must return, and 0 stands for
// a refused file. The maps are keyed by offset and must not list a byte whose value is 0xFF,
// because the comparison collects only bytes that differ from the fill.
struct ReadCase {
    const char* name;
    std::string file;
    int32_t length;
    // Image bytes expected to differ from 0xFF after a successful read, and their values.
    std::map<uint32_t, uint8_t> image;
    // Configuration bytes expected to differ from 0xFF.
    std::map<uint32_t, uint8_t> config;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ReadCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

std::string lowercase(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Lays data out from address upwards, one map entry a byte: bytesAt(0x10, sample) maps 0x10 to
// 0x12 and 0x13 to 0x78. The test rebuilds the same shape from the buffers.
std::map<uint32_t, uint8_t> bytesAt(uint32_t address, const std::vector<uint8_t>& data) {
    std::map<uint32_t, uint8_t> bytes;
    for (std::size_t i = 0; i < data.size(); ++i)
        bytes[address + static_cast<uint32_t>(i)] = data[i];
    return bytes;
}

// insert keeps an entry already there, so on a shared address the value from a wins over the one
// from b.
std::map<uint32_t, uint8_t> merged(std::map<uint32_t, uint8_t> a, const std::map<uint32_t, uint8_t>& b) {
    a.insert(b.begin(), b.end());
    return a;
}

const std::vector<uint8_t> sample = {0x12, 0x34, 0x56, 0x78};

std::vector<ReadCase> acceptedCases() {
    const auto first = byteRun(0x00, 16);
    const auto config14 = byteRun(0x40, 14); // offsets 0..13 under 0x0030, all the configuration there is
    return {
        {"OnlyEndOfFile", eofRecord + "\r\n", 1, {}, {}},
        {"LastLineEndMissing", dataRecord(0x0010, sample) + "\r\n" + eofRecord, 0x14, bytesAt(0x10, sample), {}},
        {"LfLineEnds", hexLines({dataRecord(0x0000, sample), eofRecord}, "\n"), 4, bytesAt(0, sample), {}},
        {"CrLfLineEnds", hexLines({dataRecord(0x0000, sample), eofRecord}), 4, bytesAt(0, sample), {}},
        {"LoneCrLineEnds", hexLines({dataRecord(0x0000, sample), eofRecord}, "\r"), 4, bytesAt(0, sample), {}},
        {"RunsOfLineEndsAndBlankLines",
         "\r\n\n" + dataRecord(0x0000, sample) + "\r\n\r\n\n\r" + eofRecord,
         4,
         bytesAt(0, sample),
         {}},
        {"NoLineEndsBetweenRecords", dataRecord(0x0000, sample) + eofRecord, 4, bytesAt(0, sample), {}},
        {"LowercaseDigits",
         lowercase(hexLines({dataRecord(0x00AB, {0xAB, 0xCD, 0xEF}), eofRecord})),
         0xAE,
         bytesAt(0xAB, {0xAB, 0xCD, 0xEF}),
         {}},
        {"GapsInsideTheFirst256StayFF",
         hexLines({dataRecord(0x0000, first), dataRecord(0x0080, {0x5A}), dataRecord(0x00FF, {0x01}), eofRecord}),
         256,
         merged(merged(bytesAt(0, first), {{0x80, 0x5A}}), {{0xFF, 0x01}}),
         {}},
        {"ConfigurationBytes0To13",
         hexLines({dataRecord(0x0000, sample), upperRecord(0x0030), dataRecord(0x0000, config14), upperRecord(0),
                   eofRecord}),
         4, bytesAt(0, sample), bytesAt(0, config14)},
        {"ConfigurationOnlyGivesLengthOne",
         hexLines({upperRecord(0x0030), dataRecord(0x0005, {0x11, 0x22}), eofRecord}),
         1,
         {},
         bytesAt(5, {0x11, 0x22})},
        {"SegmentZeroLeavesDataInPlace",
         hexLines({hexRecord(2, 0, {0x00, 0x00}), dataRecord(0x0004, sample), eofRecord}),
         8,
         bytesAt(4, sample),
         {}},
        {"SegmentMovingNothingIsHarmless",
         hexLines({dataRecord(0x0004, sample), hexRecord(2, 0, {0x10, 0x00}), eofRecord}),
         8,
         bytesAt(4, sample),
         {}},
        {"OtherUpperAddressWithoutDataIsHarmless",
         hexLines({upperRecord(0x0800), upperRecord(0x0000), dataRecord(0x0100, {0x77}), upperRecord(0x00F0),
                   hexRecord(0, 0x1000, {}), eofRecord}),
         0x101,
         {{0x100, 0x77}},
         {}},
        {"StartSegmentRecordIgnored",
         hexLines({dataRecord(0x0000, sample), hexRecord(3, 0, {0x00, 0x00, 0x10, 0x00}), eofRecord}),
         4,
         bytesAt(0, sample),
         {}},
        {"StartLinearRecordIgnored",
         hexLines({hexRecord(5, 0, {0x00, 0x12, 0x34, 0x56}), dataRecord(0x0000, sample), eofRecord}),
         4,
         bytesAt(0, sample),
         {}},
        {"UnknownTypeOfLengthZeroIgnored",
         hexLines({hexRecord(7, 0x1234, {}), dataRecord(0, sample), eofRecord}),
         4,
         bytesAt(0, sample),
         {}},
        {"NothingAfterEndOfFileIsRead",
         hexLines({dataRecord(0, sample), eofRecord}) + "garbage\xEF\xBB\xBF:zz",
         4,
         bytesAt(0, sample),
         {}},
        {"HighestAddress7FFFGives32768",
         hexLines({dataRecord(0x7FFF, {0x42}), eofRecord}),
         32768,
         {{0x7FFF, 0x42}},
         {}},
        {"DataAt8000GivesMore", hexLines({dataRecord(0x8000, {0x42}), eofRecord}), 32769, {{0x8000, 0x42}}, {}},
        {"RecordEndingAtFFFF", hexLines({dataRecord(0xFFFC, sample), eofRecord}), 65536, bytesAt(0xFFFC, sample), {}},
        {"LengthIsHighestNotLast",
         hexLines({dataRecord(0x0200, sample), dataRecord(0x0010, sample), eofRecord}),
         0x204,
         merged(bytesAt(0x200, sample), bytesAt(0x10, sample)),
         {}},
    };
}

std::vector<ReadCase> refusedCases() {
    const std::string body = dataRecord(0x0000, sample);
    return {
        {"EmptyFile", "", 0, {}, {}},
        {"NoEndOfFileRecord", hexLines({body}), 0, {}, {}},
        {"ByteOrderMark", "\xEF\xBB\xBF" + hexLines({body, eofRecord}), 0, {}, {}},
        {"BlankBeforeRecord", hexLines({body, " " + eofRecord}), 0, {}, {}},
        {"TrailingBlankAfterRecord", hexLines({body + " ", eofRecord}), 0, {}, {}},
        {"TextBeforeFirstRecord", "HEX\r\n" + hexLines({body, eofRecord}), 0, {}, {}},
        {"BadSum", hexLines({hexRecord(0, 0, sample, 1), eofRecord}), 0, {}, {}},
        {"BadSumOfEndOfFile", hexLines({body, ":00000001FE"}), 0, {}, {}},
        {"BadSumUnderOtherUpperAddress",
         hexLines({upperRecord(0x0020), hexRecord(0, 0, sample, 1), eofRecord}),
         0,
         {},
         {}},
        {"BadSumOfSegmentRecord", hexLines({hexRecord(2, 0, {0x10, 0x00}, 1), body, eofRecord}), 0, {}, {}},
        {"BadSumOfStartRecord", hexLines({body, hexRecord(5, 0, {0, 0, 0x10, 0}, -1), eofRecord}), 0, {}, {}},
        {"NotAHexDigit", hexLines({":04000000123G5678" + body.substr(17), eofRecord}), 0, {}, {}},
        {"SpaceInsideRecord", hexLines({":04 000000", eofRecord}), 0, {}, {}},
        {"RecordCutShort", hexLines({body.substr(0, 9), eofRecord}), 0, {}, {}},
        {"FileEndsInsideRecord", body.substr(0, 12), 0, {}, {}},
        {"DataRunsPastFFFF", hexLines({dataRecord(0xFFFE, sample), eofRecord}), 0, {}, {}},
        {"UnknownTypeWithData", hexLines({hexRecord(6, 0, {0x01}), eofRecord}), 0, {}, {}},
        {"ConfigurationPast13", hexLines({upperRecord(0x0030), dataRecord(0x000E, {1, 2, 3}), eofRecord}), 0, {}, {}},
        {"IdLocations", hexLines({body, upperRecord(0x0020), dataRecord(0x0000, sample), eofRecord}), 0, {}, {}},
        {"EepromData", hexLines({body, upperRecord(0x00F0), dataRecord(0x0000, sample), eofRecord}), 0, {}, {}},
        {"SecondSegment", hexLines({upperRecord(0x0001), dataRecord(0x0000, sample), eofRecord}), 0, {}, {}},
        {"SegmentRecordMovesData", hexLines({hexRecord(2, 0, {0x10, 0x00}), body, eofRecord}), 0, {}, {}},
    };
}

class HexReaderAccepts : public ::testing::TestWithParam<ReadCase> {};
class HexReaderRefuses : public ::testing::TestWithParam<ReadCase> {};

// Names the test instances. GoogleTest wants these names non-empty, unique within the suite and
// made of ASCII letters and digits, which new cases must keep to.
std::string caseName(const ::testing::TestParamInfo<ReadCase>& info) {
    return info.param.name;
}

// Collects what differs from the fill into maps and compares these whole, so a missing byte, a
// wrong one and a stray one inside the buffers all fail, with the offset in the message.
TEST_P(HexReaderAccepts, ReadsLengthImageAndConfiguration) {
    const ReadCase& c = GetParam();
    ScratchDir folder;
    const std::string path = folder.file("firmware.hex");
    writeBytes(path, c.file);

    // The buffers start out filled with FirmwareFill, which is what makes a written byte visible.
    // A byte written with that same value cannot be told from an untouched one.
    GuardedFirmware fw;
    EXPECT_EQ(fw.read(path), c.length);
    EXPECT_TRUE(fw.guardsIntact());

    auto image = fw.image();
    std::map<uint32_t, uint8_t> gotImage;
    for (uint32_t i = 0; i < FirmwareImageSize; ++i)
        if (image[i] != FirmwareFill)
            gotImage[i] = image[i];
    EXPECT_EQ(gotImage, c.image);

    auto config = fw.config();
    std::map<uint32_t, uint8_t> gotConfig;
    // Runs over the whole buffer, beyond the bytes a file may set, so that 0x4E or 0x4F of
    // ConfigurationBytes0To13 landing at offset 14 or 15 would appear as an extra entry.
    for (uint32_t k = 0; k < FirmwareConfigSize; ++k)
        if (config[k] != FirmwareFill)
            gotConfig[k] = config[k];
    EXPECT_EQ(gotConfig, c.config);
}

// Only the result and the guards are checked. Bytes that records before the fault may have left in
// the buffers are not looked at.
TEST_P(HexReaderRefuses, GivesZeroAndStaysInsideTheBuffers) {
    const ReadCase& c = GetParam();
    ScratchDir folder;
    const std::string path = folder.file("firmware.hex");
    writeBytes(path, c.file);

    GuardedFirmware fw;
    EXPECT_EQ(fw.read(path), 0);
    EXPECT_TRUE(fw.guardsIntact());
}

INSTANTIATE_TEST_SUITE_P(Files, HexReaderAccepts, ::testing::ValuesIn(acceptedCases()), caseName);
INSTANTIATE_TEST_SUITE_P(Files, HexReaderRefuses, ::testing::ValuesIn(refusedCases()), caseName);

TEST(HexReader, MissingFileOrFolderGivesZero) {
    ScratchDir folder;
    GuardedFirmware fw;
    EXPECT_EQ(fw.read(folder.file("absent.hex")), 0);
    // On Linux a directory can be opened for reading and only the read itself fails, so this is a
    // different failure from an absent path.
    std::filesystem::create_directory(folder.file("folder.hex"));
    EXPECT_EQ(fw.read(folder.file("folder.hex")), 0);
    EXPECT_TRUE(fw.writtenImageIndexes().empty());
}

// A refused file names the line where it breaks, for the operator to find it; blank lines count.
TEST(HexReader, SaysWhereTheFileIsBroken) {
    struct Case {
        const char* file;
        int32_t length;
        HexFault fault;
        // Counted from 1. It is 0 when there is no fault, and also when the file cannot be read at
        // all.
        uint32_t line;
    };
    const Case cases[] = {
        {":0100000000FF\r\n:00000001FF\r\n", 1, HexFault::None, 0},
        {":0100000000FE\r\n:00000001FF\r\n", 0, HexFault::BadRecord, 1},
        {":0100000000FF\n\n:01000100G0FE\n:00000001FF\n", 0, HexFault::BadRecord, 3},
        // a record cut short by its line end is the line it stands on, not the next
        {":0100000000FF\r\n:02000100AA\r\n:00000001FF\r\n", 0, HexFault::BadRecord, 2},
        {":0100000000FF\r\n\xEF\xBB\xBF:00000001FF\r\n", 0, HexFault::BadRecord, 2},
        {":0100000000FF\r\n:0100010000FE\r\n", 0, HexFault::NoEndRecord, 2},
        {":0100000000FF\r\n:0100010000FE", 0, HexFault::NoEndRecord, 2},
        {"", 0, HexFault::NoEndRecord, 1},
    };
    ScratchDir folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = folder.file("firmware.hex");
        writeBytes(path, c.file);
        GuardedFirmware fw;
        THexReadReport report;
        EXPECT_EQ(ReadHexFile(fw.image(), fw.config(), path, report), c.length);
        EXPECT_EQ(report.fault, c.fault);
        EXPECT_EQ(report.line, c.line);
    }
    GuardedFirmware fw;
    THexReadReport report;
    EXPECT_EQ(ReadHexFile(fw.image(), fw.config(), folder.file("absent.hex"), report), 0);
    EXPECT_EQ(report.fault, HexFault::Unreadable);
    EXPECT_EQ(report.line, 0u);
}

// Data the stand would never receive is refused where it stands, with the address it names, before
// any of its bytes reaches a buffer; it is never dropped nor folded into the image.
TEST(HexReader, RefusesDataOutsideTheImageAndConfiguration) {
    struct Case {
        const char* name;
        std::vector<std::string> records;
        HexFault fault;
        uint32_t line;
        uint32_t address;
    };
    const std::string body = dataRecord(0x0000, sample);
    const Case cases[] = {
        {"second 64 KiB", {upperRecord(0x0001), dataRecord(0x0000, sample)}, HexFault::OutsideAreas, 2, 0x10000},
        {"a microcontroller's FLASH at 0x08000000",
         {body, upperRecord(0x0800), dataRecord(0x0010, sample)},
         HexFault::OutsideAreas,
         3,
         0x08000010},
        {"ID locations",
         {body, body, upperRecord(0x0020), dataRecord(0x0004, {1})},
         HexFault::OutsideAreas,
         4,
         0x200004},
        {"EEPROM data", {upperRecord(0x00F0), dataRecord(0x0000, sample)}, HexFault::OutsideAreas, 2, 0xF00000},
        {"configuration past 0x30000D",
         {upperRecord(0x0030), dataRecord(0x0000, byteRun(0, 14)), dataRecord(0x000E, {1, 2})},
         HexFault::OutsideAreas,
         3,
         0x30000E},
        {"a record running from the configuration on",
         {upperRecord(0x0030), dataRecord(0x000A, byteRun(0, 8))},
         HexFault::OutsideAreas,
         2,
         0x30000E},
        {"segment 0x1000",
         {hexRecord(2, 0, {0x10, 0x00}), dataRecord(0x0004, sample)},
         HexFault::MovedBySegment,
         2,
         0x10004},
        {"segment after data",
         {body, hexRecord(2, 0, {0x08, 0x00}), body, dataRecord(0x0100, sample)},
         HexFault::MovedBySegment,
         3,
         0x8000},
    };
    ScratchDir folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> records = c.records;
        records.push_back(eofRecord);
        const std::string path = folder.file("firmware.hex");
        writeBytes(path, hexLines(records, "\n"));
        GuardedFirmware fw;
        THexReadReport report;
        EXPECT_EQ(ReadHexFile(fw.image(), fw.config(), path, report), 0);
        EXPECT_EQ(report.fault, c.fault);
        EXPECT_EQ(report.line, c.line);
        EXPECT_EQ(report.address, c.address);
        EXPECT_TRUE(fw.guardsIntact());
        auto config = fw.config();
        EXPECT_TRUE(std::all_of(config.begin() + FirmwareConfigFromFile, config.end(),
                                [](uint8_t b) { return b == FirmwareFill; }));
    }
}

// A file that reads but gives no byte of the image says so: its length of 1 is no firmware.
TEST(HexReader, TellsWhetherTheImageGotAByte) {
    struct Case {
        std::string file;
        int32_t length;
        bool imageGiven;
    };
    const Case cases[] = {
        {hexLines({eofRecord}), 1, false},
        {hexLines({upperRecord(0x0030), dataRecord(0x0000, sample), eofRecord}), 1, false},
        {hexLines({upperRecord(0x0800), upperRecord(0), eofRecord}), 1, false},
        {hexLines({dataRecord(0x0000, {0xFF}), eofRecord}), 1, true},
        {hexLines({dataRecord(0x0000, {0x12}), eofRecord}), 1, true},
        {hexLines({dataRecord(0x0000, {}), eofRecord}), 1, false},
    };
    ScratchDir folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = folder.file("firmware.hex");
        writeBytes(path, c.file);
        GuardedFirmware fw;
        THexReadReport report;
        EXPECT_EQ(ReadHexFile(fw.image(), fw.config(), path, report), c.length);
        EXPECT_EQ(report.imageGiven, c.imageGiven);
    }
}

// The reader never clears the buffers: what the caller put there stays where the file gives nothing.
TEST(HexReader, LeavesBytesTheFileDoesNotGive) {
    ScratchDir folder;
    const std::string path = folder.file("firmware.hex");
    writeBytes(path, hexLines({dataRecord(0x0002, {0x99}), eofRecord}));

    GuardedFirmware fw;
    // Both bytes are set before the read, in places the file does not give: image byte 0 lies
    // below its only data byte at 2, and configuration byte 15 is past the 14 that a file can
    // fill.
    fw.image()[0] = 0x11;
    fw.config()[15] = 0x22;
    EXPECT_EQ(fw.read(path), 3);
    EXPECT_EQ(fw.image()[0], 0x11);
    EXPECT_EQ(fw.image()[2], 0x99);
    EXPECT_EQ(fw.config()[15], 0x22);
}

// A file larger than the reader's read-ahead, with a record split across two reads.
TEST(HexReader, FullImageOfManyRecords) {
    ScratchDir folder;
    const std::string path = folder.file("firmware.hex");
    std::vector<std::string> records;
    // address is 32 bits wide because a 16-bit counter would wrap to 0 after 0xFFF0 and the loop
    // would not end. For the 65536 bytes expected below this makes 4096 records of 45 characters
    // with their line ends, over 180000 bytes of text.
    for (uint32_t address = 0; address < FirmwareImageSize; address += 16) {
        std::vector<uint8_t> data(16);
        // The values repeat only every 768 addresses, so a record put 256 bytes away from its
        // place is noticed: address 0 gives 0, address 256 gives 597, which is 85 as a byte.
        for (uint32_t i = 0; i < 16; ++i)
            data[i] = static_cast<uint8_t>((address + i) * 7 / 3);
        records.push_back(dataRecord(static_cast<uint16_t>(address), data));
    }
    records.push_back(eofRecord);
    writeBytes(path, hexLines(records));

    GuardedFirmware fw;
    ASSERT_EQ(fw.read(path), 65536);
    EXPECT_TRUE(fw.guardsIntact());
    for (uint32_t a = 0; a < FirmwareImageSize; ++a)
        ASSERT_EQ(fw.image()[a], static_cast<uint8_t>(a * 7 / 3)) << "at " << a;
}

} // namespace
