// HEX files made by the tools firmware really comes from, read by the station's reader and by an
// independent one (Debian's python3-intelhex); both must agree on length, image and configuration.

#include "firmware/FirmwareFile.h"
#include "tests/common/ScratchDir.h"
#include "tests/firmware/HexRecords.h"
#include "tests/firmware/ToolRunner.h"

#include <random>
#include <sstream>

namespace {

// What the independent reader saw in a file, in the same terms as the station's reader.
struct Reference {
    int32_t length = 0;
    std::vector<uint8_t> image;
    std::vector<uint8_t> config;
};

// Turns pairs of hex digits into bytes: "0AFF" gives 0x0A, 0xFF. An odd last digit is dropped, and
// empty text gives no bytes.
std::vector<uint8_t> fromHex(const std::string& text) {
    std::vector<uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return bytes;
}

// Runs the Python script on the file and parses its output, which is three lines: the length in
// decimal, then image and configuration as hex digits. The output file has a fixed name in the
// folder, so a second call for the same folder overwrites the first result.
Reference readWithIntelhex(const ScratchDir& folder, const std::string& hexPath) {
    const std::string out = folder.file("reference.txt");
    Reference ref;
    // EXPECT and not ASSERT, because ASSERT macros return without a value and this function has to
    // return one. After a failure the parsing below still runs on whatever was written.
    EXPECT_EQ(runTool({"/usr/bin/python3", std::string(TERVIX_TEST_DATA) + "/reference_reader.py", hexPath}, out), 0);
    std::istringstream lines(readBytes(out));
    std::string length, image, config;
    std::getline(lines, length);
    std::getline(lines, image);
    std::getline(lines, config);
    // std::stoi throws on empty text, so a script that printed nothing yields -1 instead of an
    // exception.
    ref.length = length.empty() ? -1 : std::stoi(length);
    ref.image = fromHex(image);
    ref.config = fromHex(config);
    return ref;
}

// Reads the file both ways and compares everything; returns the station's length.
int32_t expectSameAsReference(const ScratchDir& folder, const std::string& hexPath) {
    // The guarded buffers start out filled, so addresses the file does not give still hold the
    // fill value when they are compared with the reference.
    GuardedFirmware fw;
    const int32_t length = fw.read(hexPath);
    const Reference ref = readWithIntelhex(folder, hexPath);
    EXPECT_EQ(length, ref.length);
    EXPECT_TRUE(fw.guardsIntact());
    // The sizes are checked on their own so that a short reference shows up as such, and not just
    // as a failed comparison below.
    EXPECT_EQ(ref.image.size(), FirmwareImageSize);
    EXPECT_EQ(ref.config.size(), FirmwareConfigFromFile);
    auto image = fw.image();
    EXPECT_TRUE(std::equal(ref.image.begin(), ref.image.end(), image.begin(), image.end()));
    auto config = fw.config();
    // This form of std::equal also compares the lengths, so the reference must hold exactly 14
    // bytes. The last two of the 16 configuration bytes do not come from the file and must keep
    // the fill value.
    EXPECT_TRUE(std::equal(ref.config.begin(), ref.config.end(), config.begin(), config.begin() + 14));
    EXPECT_EQ(config[14], FirmwareFill);
    EXPECT_EQ(config[15], FirmwareFill);
    return length;
}

// The C++ standard fixes the output of mt19937 for a given seed, so a failing case repeats with
// the same bytes on another machine.
std::string randomBytes(std::size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(count, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random() & 0xFF);
    return bytes;
}

// Looks at the first line end and no further. It guards the premise of a test: if a tool changed
// its line ends, the reader would no longer be tried on the kind the case names.
bool hasLineEnd(const std::string& text, const std::string& lineEnd) {
    const auto first = text.find('\n');
    if (first == std::string::npos)
        return false;
    // For CR LF a CR must stand before the LF; otherwise it must not. The tests on first keep the
    // index from going below 0 when the text starts with LF.
    return lineEnd == "\r\n" ? first > 0 && text[first - 1] == '\r' : first == 0 || text[first - 1] != '\r';
}

// A program with three separate pieces: a jump at 0, code at 0x100 and a table at 0x7FF0. The
// table's three bytes end at 0x7FF2, and one more byte completes the last 16-bit program word, so
// the image ends at 0x7FF3.
const char* const picProgram = R"(        LIST P=18F46K22
        #include <p18f46k22.inc>
        CONFIG FOSC = INTIO67, PLLCFG = OFF, WDTEN = OFF, LVP = OFF, MCLRE = EXTMCLR, XINST = OFF
        CONFIG CP0 = ON, CPD = OFF, BOREN = OFF
        ORG 0x0000
        goto start
        ORG 0x0100
start:  movlw 0x55
        movwf LATB, A
loop:   incf LATB, F, A
        bra loop
        ORG 0x7FF0
        db 0x12, 0x34, 0x56
        END
)";

TEST(HexTools, Pic18ProgramFromGpasm) {
    ScratchDir folder;
    const std::string source = folder.file("board.asm");
    const std::string hex = folder.file("board.hex");
    writeBytes(source, picProgram);
    ASSERT_EQ(runTool({"gpasm", "-w", "2", "-o", hex, source}), 0);
    const std::string text = readBytes(hex);
    ASSERT_TRUE(hasLineEnd(text, "\n")) << "gpasm is expected to end lines in LF alone";
    // An upper address of 0x0030 places what follows at 0x300000, where a PIC18 has its
    // configuration bytes. Without this record the test would pass over the configuration path.
    ASSERT_NE(text.find(":020000040030CA"), std::string::npos) << "no configuration section";

    // The length is one past the highest image address, 0x7FF3 + 1. The configuration at 0x300000
    // does not count towards it.
    EXPECT_EQ(expectSameAsReference(folder, hex), 0x7FF4);
    GuardedFirmware fw;
    ASSERT_EQ(fw.read(hex), 0x7FF4);
    // goto start, then the code at 0x100, then the table just below 0x8000.
    EXPECT_EQ(fw.image()[0], 0x80);
    // Program words are stored low byte first. The goto holds the word address 0x100 / 2 = 0x80 in
    // its low byte, and movlw holds its operand 0x55 there, which is why these values appear at
    // even addresses.
    EXPECT_EQ(fw.image()[0x100], 0x55);
    EXPECT_EQ(fw.image()[0x7FF2], 0x56);
    // At least one configuration byte differs from the erased state.
    int given = 0;
    // Each comparison adds 0 or 1, so given is the number of configuration bytes that differ from
    // the fill.
    for (uint32_t k = 0; k < FirmwareConfigFromFile; ++k)
        given += fw.config()[k] != FirmwareFill;
    EXPECT_GT(given, 3);
}

// One run of a tool over a raw binary file of the given size, with the line end its HEX output
// must have.
struct BinaryCase {
    const char* name;
    std::size_t size;
    std::vector<std::string> tool; // the command, with IN and OUT for the two paths
    std::string lineEnd;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in its messages
// instead of the raw bytes of the struct, so it must stay in the struct's namespace.
void PrintTo(const BinaryCase& c, std::ostream* os) {
    *os << c.name;
}

class HexFromBinary : public ::testing::TestWithParam<BinaryCase> {};

// Random bytes go through the tool into a HEX file, which both readers then read. The data starts
// at address 0, so the length must equal the size of the binary file.
TEST_P(HexFromBinary, SameAsIndependentReader) {
    const BinaryCase& c = GetParam();
    ScratchDir folder;
    const std::string bin = folder.file("image.bin");
    const std::string hex = folder.file("image.hex");
    const std::string bytes = randomBytes(c.size, static_cast<unsigned>(c.size));
    writeBytes(bin, bytes);
    std::vector<std::string> args;
    // Just a word that is exactly IN or OUT is replaced; every other word goes to the tool as it
    // is.
    for (const auto& a : c.tool)
        args.push_back(a == "IN" ? bin : a == "OUT" ? hex : a);
    ASSERT_EQ(runTool(args), 0);
    ASSERT_TRUE(hasLineEnd(readBytes(hex), c.lineEnd));

    EXPECT_EQ(expectSameAsReference(folder, hex), static_cast<int32_t>(c.size));
    // The comparison above used buffers of its own that are gone by now, so the file is read again
    // to compare it with the original bytes. This catches an error that both readers might share.
    GuardedFirmware fw;
    ASSERT_EQ(fw.read(hex), static_cast<int32_t>(c.size));
    // Where char is signed, the byte 0xC8 would compare as -56 against 200, hence the cast.
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), fw.image().begin(),
                           [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; }));
}

const std::vector<std::string> srecCat = {"srec_cat", "IN", "-binary", "-o", "OUT", "-intel"};
const std::vector<std::string> objcopyBinary = {"objcopy", "-I", "binary", "-O", "ihex", "IN", "OUT"};

// The sizes cover a single byte, exactly 32 KiB, data past 32 KiB, and 65536 bytes, whose last
// address 0xFFFF is the highest that a record's 16-bit address can hold. The two tools also differ
// in line ends. The name function supplies the test name suffix, so names must be letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Tools, HexFromBinary,
                         ::testing::Values(BinaryCase{"SrecCat3000", 3000, srecCat, "\n"},
                                           BinaryCase{"SrecCat32768", 32768, srecCat, "\n"},
                                           BinaryCase{"SrecCat40000", 40000, srecCat, "\n"},
                                           BinaryCase{"Objcopy1", 1, objcopyBinary, "\r\n"},
                                           BinaryCase{"Objcopy32768", 32768, objcopyBinary, "\r\n"},
                                           BinaryCase{"Objcopy65536", 65536, objcopyBinary, "\r\n"}),
                         [](const auto& param) { return std::string(param.param.name); });

// An entry point for the linker and the type of start record that objcopy must write for it.
struct ElfCase {
    const char* name;
    // Passed to ld after -e, which takes a symbol or a number. _start lies at 0x1000, below 1 MiB,
    // while 0x123456 lies above it.
    const char* entry;
    // The second digit of the record type, kept as a character because it is appended to the text
    // the test searches for.
    char startRecordType;
};

void PrintTo(const ElfCase& c, std::ostream* os) {
    *os << c.name;
}

class HexFromElf : public ::testing::TestWithParam<ElfCase> {};

// objcopy ends an ELF's HEX file with the entry point: type 3 below 1 MiB, type 5 above.
TEST_P(HexFromElf, StartRecordIsReadAndIgnored) {
    const ElfCase& c = GetParam();
    ScratchDir folder;
    const std::string source = folder.file("tiny.s");
    const std::string object = folder.file("tiny.o");
    const std::string elf = folder.file("tiny.elf");
    const std::string hex = folder.file("tiny.hex");
    // The source is x86 assembly, so the test needs an assembler for that processor. The three
    // data bytes mark the end of the image.
    writeBytes(source, ".globl _start\n.text\n_start: movl $1, %eax\n ret\n.data\n.byte 1, 2, 3\n");
    ASSERT_EQ(runTool({"as", source, "-o", object}), 0);
    // Both sections are placed at low addresses so that they fall inside the image; the linker's
    // default addresses would lie far outside it.
    ASSERT_EQ(runTool({"ld", "-Ttext=0x1000", "-Tdata=0x2000", "-e", c.entry, object, "-o", elf}), 0);
    ASSERT_EQ(runTool({"objcopy", "-O", "ihex", elf, hex}), 0);
    const std::string text = readBytes(hex);
    ASSERT_TRUE(hasLineEnd(text, "\r\n"));
    // The searched text is a count of 04, address 0000 and the type, so it finds ":04000003" or
    // ":04000005". If the record were absent, the reads below would prove nothing about it.
    ASSERT_NE(text.find(std::string(":0400000") + c.startRecordType), std::string::npos) << text;

    // The data takes 0x2000 to 0x2002, hence 0x2003. An entry point of 0x123456 must neither raise
    // the length nor count as an address outside the image.
    EXPECT_EQ(expectSameAsReference(folder, hex), 0x2003);
    GuardedFirmware fw;
    ASSERT_EQ(fw.read(hex), 0x2003);
    EXPECT_EQ(fw.image()[0x1000], 0xB8); // mov $1, %eax
    EXPECT_EQ(fw.image()[0x2002], 0x03);
}

INSTANTIATE_TEST_SUITE_P(Tools, HexFromElf,
                         ::testing::Values(ElfCase{"StartSegment", "_start", '3'},
                                           ElfCase{"StartLinear", "0x123456", '5'}),
                         [](const auto& param) { return std::string(param.param.name); });

// Firmware the tools place where the stand's FLASH image is not, or files that give no image byte
// at all: the station refuses each before anything is sent, and says where.
struct RefusedCase {
    const char* name;
    std::vector<std::string> tool; // IN is a 256-byte binary file, EMPTY an empty one, OUT the HEX file
    FirmwareOutcome outcome;
    HexFault fault;
    // Line of the HEX file, counted from 1, where the fault was found; 0 when there is no fault in
    // the records.
    uint32_t line;
    // Full address after the base from an earlier record is added, not the 16 bits in the data
    // record itself.
    uint32_t address;
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.name;
}

class RefusedToolFile : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedToolFile, IsRefusedWithWhereItsDataLies) {
    const RefusedCase& c = GetParam();
    ScratchDir folder;
    const std::string bin = folder.file("image.bin");
    const std::string hex = folder.file("image.hex");
    const std::string empty = folder.file("empty.bin");
    // Both input files are written for each case, whether its command names them or not.
    writeBytes(bin, randomBytes(256, 3));
    writeBytes(empty, "");
    std::vector<std::string> args;
    // EMPTY, IN and OUT are replaced by paths as whole words, so a command must not use these
    // words for anything else.
    for (const auto& a : c.tool)
        args.push_back(a == "IN" ? bin : a == "EMPTY" ? empty : a == "OUT" ? hex : a);
    ASSERT_EQ(runTool(args), 0);

    auto firmware = std::make_unique<TFirmware>();
    const TFirmwareFile file = ReadFirmwareFile(*firmware, hex);
    // A refusal must be visible in each result a caller may look at: not usable, a length of 0,
    // the outcome, and the place in the file.
    EXPECT_FALSE(file.Usable()) << readBytes(hex);
    EXPECT_EQ(file.length, 0u);
    EXPECT_EQ(file.failure, c.outcome);
    EXPECT_EQ(file.hex.fault, c.fault);
    EXPECT_EQ(file.hex.line, c.line);
    EXPECT_EQ(file.hex.address, c.address);
    EXPECT_FALSE(file.hex.imageGiven);
}

INSTANTIATE_TEST_SUITE_P(Tools, RefusedToolFile,
                         ::testing::Values(RefusedCase{"SrecCatAbove64KiB",
                                                       {"srec_cat", "-generate", "0x10000", "0x10100", "-repeat-data",
                                                        "1", "2", "3", "-o", "OUT", "-intel"},
                                                       FirmwareOutcome::FileUnreadable,
                                                       HexFault::OutsideAreas,
                                                       2,
                                                       0x10000},
                                           RefusedCase{"ObjcopyAt08000000",
                                                       {"objcopy", "-I", "binary", "-O", "ihex", "--change-addresses",
                                                        "0x08000000", "IN", "OUT"},
                                                       FirmwareOutcome::FileUnreadable,
                                                       HexFault::OutsideAreas,
                                                       2,
                                                       0x08000000},
                                           RefusedCase{"SrecCatSegmentAddresses",
                                                       {"srec_cat", "-generate", "0x10000", "0x10100", "-constant", "7",
                                                        "-o", "OUT", "-intel", "-address-length=3"},
                                                       FirmwareOutcome::FileUnreadable,
                                                       HexFault::MovedBySegment,
                                                       2,
                                                       0x10000},
                                           RefusedCase{"SrecCatOnlyTheEndRecord",
                                                       {"srec_cat", "EMPTY", "-binary", "-o", "OUT", "-intel"},
                                                       FirmwareOutcome::FileEmpty,
                                                       HexFault::None,
                                                       0,
                                                       0}),
                         [](const auto& param) { return std::string(param.param.name); });

// A segment address of 0, as srec_cat writes it for data below 64 KiB, moves nothing.
TEST(HexTools, SegmentAddressZeroFromSrecCat) {
    ScratchDir folder;
    const std::string bin = folder.file("image.bin");
    const std::string hex = folder.file("image.hex");
    const std::string bytes = randomBytes(300, 9);
    writeBytes(bin, bytes);
    // The address length of 3 makes srec_cat write segment records (type 2) instead of
    // upper-address records (type 4).
    ASSERT_EQ(runTool({"srec_cat", bin, "-binary", "-offset", "0x100", "-o", hex, "-intel", "-address-length=3"}), 0);
    // Makes sure the zero segment record is really there; otherwise the read below would not
    // exercise it.
    ASSERT_NE(readBytes(hex).find(":020000020000FC"), std::string::npos) << readBytes(hex);
    // The data starts at 0x100 and holds 300 bytes, so the length counts the gap in front: 256 +
    // 300 = 556.
    EXPECT_EQ(expectSameAsReference(folder, hex), 0x100 + 300);
}

// gpasm's configuration without a program: the stand would get an image of nothing.
TEST(HexTools, ConfigurationOnlyFromGpasmHoldsNothingToUse) {
    ScratchDir folder;
    const std::string source = folder.file("config.asm");
    const std::string hex = folder.file("config.hex");
    writeBytes(source, "        LIST P=18F46K22\n        #include <p18f46k22.inc>\n"
                       "        CONFIG FOSC = INTIO67, WDTEN = OFF, LVP = OFF\n        END\n");
    ASSERT_EQ(runTool({"gpasm", "-w", "2", "-o", hex, source}), 0);
    ASSERT_NE(readBytes(hex).find(":020000040030CA"), std::string::npos) << readBytes(hex);
    auto firmware = std::make_unique<TFirmware>();
    const TFirmwareFile file = ReadFirmwareFile(*firmware, hex);
    // The length is 1 although the file gives no image byte, the same number a one-byte image gets
    // in Objcopy1. The failure, not this length, tells that there is nothing to use.
    EXPECT_EQ(file.readLength, 1);
    EXPECT_EQ(file.failure, FirmwareOutcome::FileEmpty);
    EXPECT_FALSE(file.Usable());
    // A refused file may still have filled the configuration, so a caller must look at the result
    // before using the firmware object.
    EXPECT_TRUE(std::any_of(firmware->FirmwareConfig.begin(), firmware->FirmwareConfig.end(), [](uint8_t b) {
        return b != FirmwareFill;
    })) << "the configuration was read";
}

} // namespace
