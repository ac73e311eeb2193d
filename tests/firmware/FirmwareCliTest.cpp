// tervixctl's firmware subcommands: the real program against the simulated stand.

#include "link/StandMemory.h"
#include "standsim/StandSim.h"
#include "tests/common/ScratchDir.h"
#include "tests/common/TervixctlProgram.h"
#include "tests/firmware/HexRecords.h"
#include "tests/firmware/ToolRunner.h"

#include <random>
#include <sstream>

namespace {

// The exit code stays -1 until a run has set it, which keeps an unused result from looking like a
// success.
struct CliResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs the program to its end with its output sent to two files in the folder, then reads them
// back. The file names are the same for each run, but the result holds its own copies, so an
// earlier result stays valid after the next run.
CliResult tervixctl(const ScratchDir& folder, const std::vector<std::string>& words) {
    std::vector<std::string> args = {TervixctlProgram()};
    args.insert(args.end(), words.begin(), words.end());
    CliResult r;
    r.exitCode = runTool(args, folder.file("cli.out"), folder.file("cli.err"));
    r.out = readBytes(folder.file("cli.out"));
    r.err = readBytes(folder.file("cli.err"));
    return r;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// An image of length random bytes from 0 on, with configuration bytes 0x300000 to 0x300003.
std::string imageHex(uint32_t length, unsigned seed) {
    // A fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 random(seed);
    std::vector<std::string> records;
    // Records hold 16 bytes and the last one takes what is left: 100 bytes make six full records
    // and one of 4.
    for (uint32_t address = 0; address < length; address += 16) {
        std::vector<uint8_t> data(std::min<uint32_t>(16, length - address));
        for (uint8_t& b : data)
            b = static_cast<uint8_t>(random());
        // The record address has 16 bits and no upper address is set before the data, so length
        // must not exceed 65536 or the addresses would wrap to 0.
        records.push_back(dataRecord(static_cast<uint16_t>(address), data));
    }
    // An upper address applies to the records after it, so this one has to follow the image data:
    // 0x0030 moves the next record from 0x0000 to 0x300000.
    records.push_back(upperRecord(0x0030));
    records.push_back(dataRecord(0x0000, {0x11, 0x22, 0x33, 0x44}));
    records.push_back(eofRecord);
    return hexLines(records, "\n");
}

// SHA-256 of the image as the independent reader sees it.
std::string referenceSha256(const ScratchDir& folder, const std::string& hexPath, uint32_t length) {
    const std::string out = folder.file("sha.txt");
    // Python's intelhex parses the file by itself, so a mistake in the program's own reader cannot
    // hide in the expected digest. The script needs that module installed for /usr/bin/python3.
    const std::string script =
        "import sys, hashlib, intelhex\n"
        "ih = intelhex.IntelHex(sys.argv[1])\n"
        "print(hashlib.sha256(bytes(ih.tobinarray(start=0, size=int(sys.argv[2])))).hexdigest())\n";
    EXPECT_EQ(runTool({"/usr/bin/python3", "-c", script, hexPath, std::to_string(length)}, out), 0);
    std::string text = readBytes(out);
    // print ends its line with a newline, which would spoil the comparison with the digest.
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

struct InfoCase {
    const char* name;
    uint32_t length;
    bool tooLong;
};

// GoogleTest finds this overload by argument type and names the case in its messages instead of
// dumping the bytes of the struct.
void PrintTo(const InfoCase& c, std::ostream* os) {
    *os << c.name;
}

class HexInfo : public ::testing::TestWithParam<InfoCase> {};

TEST_P(HexInfo, PrintsLengthConfigurationAndDigest) {
    const InfoCase& c = GetParam();
    ScratchDir folder;
    const std::string hex = folder.file("image.hex");
    // The length also serves as the seed, so each case has different contents as well as a
    // different size.
    writeBytes(hex, imageHex(c.length, c.length));

    const CliResult r = tervixctl(folder, {"hex-info", hex});
    // An image that is too long is still described with exit 0; only the note on the length line
    // tells it apart.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::istringstream lines(r.out);
    std::string length, config, sha;
    std::getline(lines, length);
    std::getline(lines, config);
    std::getline(lines, sha);
    // Only the start of the line is compared, because the note about the length may follow the
    // number.
    EXPECT_EQ(length.rfind("length: " + std::to_string(c.length), 0), 0u) << length;
    EXPECT_EQ(contains(length, "too long"), c.tooLong) << length;
    // The file sets four configuration bytes; the other ten of the fourteen print as FF.
    EXPECT_EQ(config, "config: 11 22 33 44 FF FF FF FF FF FF FF FF FF FF");
    // The digest covers the full length, also where the image runs past 32768 bytes.
    EXPECT_EQ(sha, "sha256: " + referenceSha256(folder, hex, c.length));
}

// 32768 bytes (0x8000) is the longest image that fits, and 32769 is the first that does not.
INSTANTIATE_TEST_SUITE_P(Lengths, HexInfo,
                         ::testing::Values(InfoCase{"Small", 100, false}, InfoCase{"Full", 32768, false},
                                           InfoCase{"OneTooMany", 32769, true}, InfoCase{"Large", 40000, true}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(HexInfoErrors, UnreadableFilesExitFour) {
    ScratchDir folder;
    const std::string broken = folder.file("broken.hex");
    writeBytes(broken, hexLines({hexRecord(0, 0, {1, 2, 3}, 1), eofRecord}));
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {{broken, "not a complete, valid Intel HEX file"}, {folder.file("absent.hex"), "cannot be opened"}};
    for (const auto& c : cases) {
        const CliResult r = tervixctl(folder, {"hex-info", c.path});
        EXPECT_EQ(r.exitCode, 4) << c.path;
        EXPECT_TRUE(contains(r.err, c.path) && contains(r.err, c.reason)) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
    // A missing file name is a usage error with exit 2, distinct from exit 4 for a file that
    // cannot be used.
    EXPECT_EQ(tervixctl(folder, {"hex-info"}).exitCode, 2);
}

class FirmwareCli : public ::testing::Test {
protected:
    // The pseudo-terminal must exist before the stand starts on it. Each test gets its own stand
    // and folder, so memory contents and faults do not pass from one test to another.
    void SetUp() override {
        ASSERT_TRUE(sim.CreatePty());
        ASSERT_TRUE(sim.Start());
    }
    StandSim sim;
    ScratchDir folder;
};

// Files that give the stand no firmware: every command refuses them with exit 4 and says why,
// and no load or compare opens the port.
TEST_F(FirmwareCli, FilesWithoutFirmwareForTheStandAreRefused) {
    const std::string bin = folder.file("four.bin");
    const std::string above = folder.file("above.hex");
    const std::string stm = folder.file("stm.hex");
    const std::string end = folder.file("end.hex");
    writeBytes(bin, std::string("\x01\x02\x03\x04", 4));
    ASSERT_EQ(
        runTool({"srec_cat", "-generate", "0x10000", "0x10100", "-repeat-data", "1", "2", "3", "-o", above, "-intel"}),
        0);
    ASSERT_EQ(runTool({"objcopy", "-I", "binary", "-O", "ihex", "--change-addresses", "0x08000000", bin, stm}), 0);
    writeBytes(end, hexLines({eofRecord}));
    struct Case {
        std::string path;
        const char* station; // the station's own line
        const char* reason;  // tervixctl's
    };
    const Case cases[] = {
        {above, "Не могу прочитать файл...",
         "line 2: data at 0x10000 lies outside the image (0x0000-0x7FFF) and the configuration bytes"},
        {stm, "Не могу прочитать файл...",
         "line 2: data at 0x8000000 lies outside the image (0x0000-0x7FFF) and the configuration bytes"},
        {end, "В файле нет прошивки...", "holds nothing to use: no byte for the FLASH image"},
    };
    // The EPROM bytes and the answer count are taken before the runs; finding both unchanged
    // afterwards shows that no command talked to the stand.
    const std::vector<uint8_t> epromBefore = sim.ReadEprom(EpromConfigBytes, 18);
    const uint64_t answers = sim.AnswersSent();
    for (const Case& c : cases) {
        for (const char* command : {"hex-info", "firmware-load", "firmware-compare"}) {
            SCOPED_TRACE(c.path + " " + command);
            std::vector<std::string> words = {command, c.path};
            // hex-info only reads the file and is run without a port.
            if (std::string(command) != "hex-info")
                words.insert(words.end(), {"--port", sim.SlavePath()});
            const CliResult r = tervixctl(folder, words);
            EXPECT_EQ(r.exitCode, 4);
            EXPECT_TRUE(r.out.empty()) << r.out;
            // The station's line must come first, and tervixctl's own reason with the path may
            // stand anywhere in the error text.
            EXPECT_EQ(r.err.rfind(std::string(c.station) + "\n", 0), 0u) << r.err;
            EXPECT_TRUE(contains(r.err, c.path + " " + c.reason)) << r.err;
        }
    }
    EXPECT_EQ(sim.AnswersSent(), answers);
    EXPECT_EQ(sim.ReadEprom(EpromConfigBytes, 18), epromBefore);
}

TEST_F(FirmwareCli, LoadThenCompareThenMismatch) {
    const std::string hex = folder.file("image.hex");
    writeBytes(hex, imageHex(1000, 5));

    CliResult r = tervixctl(folder, {"firmware-load", hex, "--port", sim.SlavePath()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "Успешно записано...")) << r.out;
    // Blocks are 32 bytes, so 1000 bytes need 31 full blocks and a partly filled one.
    EXPECT_TRUE(contains(r.out, "1000 bytes, 32 blocks")) << r.out;
    // The fourteen configuration bytes come first, the unset ones as FF. The last two bytes are
    // the image length, low byte first: 0xE8, 0x03 is 0x03E8, or 1000.
    EXPECT_EQ(sim.ReadEprom(EpromConfigBytes, 18),
              (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                    0xFF, 0xFF, 0xE8, 0x03}));

    r = tervixctl(folder, {"firmware-compare", hex, "--port", sim.SlavePath()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "Файл совпал с прошивкой...")) << r.out;

    // Just behind the image end, inside its last block.
    sim.WithModel([](StandModel& m) { return m.Flash()[FlashImageBase + 1000] = 0x00; });
    r = tervixctl(folder, {"firmware-compare", hex, "--port", sim.SlavePath()});
    EXPECT_EQ(r.exitCode, 6);
    EXPECT_TRUE(contains(r.err, "Несовпадение прошивки...") && contains(r.err, "0x83E0")) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
}

TEST_F(FirmwareCli, FailuresGiveTheStationsMessages) {
    const std::string hex = folder.file("image.hex");
    const std::string tooLong = folder.file("long.hex");
    const std::string broken = folder.file("broken.hex");
    writeBytes(hex, imageHex(64, 6));
    writeBytes(tooLong, imageHex(32769, 7));
    // Three bytes of a UTF-8 byte order mark stand before the first record, which is enough to
    // make an otherwise good file unreadable.
    writeBytes(broken, "\xEF\xBB\xBF" + imageHex(64, 6));
    const uint64_t answers = sim.AnswersSent();

    CliResult r = tervixctl(folder, {"firmware-load", tooLong, "--port", sim.SlavePath()});
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_TRUE(contains(r.err, "Слишком длинный файл...")) << r.err;
    r = tervixctl(folder, {"firmware-compare", broken, "--port", sim.SlavePath()});
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_TRUE(contains(r.err, "Не могу прочитать файл...")) << r.err;
    // Both files were refused before the stand had to answer anything.
    EXPECT_EQ(sim.AnswersSent(), answers);

    // The stand stays silent for both commands below, and the 50 ms time-out keeps the waiting
    // short. The load fails at its first write, the compare at its EPROM read.
    sim.InjectFault(SimFault::Silent, 0);
    r = tervixctl(folder, {"firmware-load", hex, "--port", sim.SlavePath(), "--timeout", "50"});
    EXPECT_EQ(r.exitCode, 1);
    // The first write of a load marks the stand's image absent (EPROM 145).
    EXPECT_TRUE(contains(r.err, "Не удалось записать в EPROM...") && contains(r.err, "145")) << r.err;
    r = tervixctl(folder, {"firmware-compare", hex, "--port", sim.SlavePath(), "--timeout", "50"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(contains(r.err, "Не удаётся прочитать EPROM стенда...")) << r.err;
    sim.InjectFault(SimFault::None);

    // No port, no file and a word too many are usage errors (2); a port that cannot be opened has
    // its own code (3).
    EXPECT_EQ(tervixctl(folder, {"firmware-load", hex}).exitCode, 2);
    EXPECT_EQ(tervixctl(folder, {"firmware-load", "--port", sim.SlavePath()}).exitCode, 2);
    EXPECT_EQ(tervixctl(folder, {"firmware-load", hex, "extra", "--port", sim.SlavePath()}).exitCode, 2);
    EXPECT_EQ(tervixctl(folder, {"firmware-load", hex, "--port", folder.file("no-tty")}).exitCode, 3);
}

} // namespace
