/*
 * Checks the hex viewer's text and its dealings with the stand: the format of one 16-byte line,
 * the dump of the whole EPROM, the parsing of an operator's address text, and the advance of the
 * FLASH view. Formatting and parsing are tested as plain functions, the rest through the recording
 * port on the simulated stand. Successful reads start from memory filled with ramps; hooks and
 * faults must be set before the call they are meant to disturb.
 */
#include "service/MemoryView.h"
#include "service/FlashAddress.h"
#include "tests/service/SimStand.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

namespace {

// The counter is a uint8_t, so it wraps after 0xFF: ramp(0, 256) holds each byte value once, and
// ramp(0xE0, 32) ends exactly at 0xFF.
std::vector<uint8_t> ramp(uint8_t first, std::size_t count) {
    std::vector<uint8_t> bytes(count);
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

TEST(MemoryLine, AddressDigitsAndByteFormat) {
    const auto bytes = ramp(0xA0, 16);
    const std::span<const uint8_t, 16> line(bytes.data(), 16);
    const std::string tail = "A0 A1 A2 A3 A4 A5 A6 A7 A8 A9 AA AB AC AD AE AF ";
    struct Case {
        uint64_t address;
        int digits;
        std::string label;
    };
    // The digit count is a minimum width, not a limit: 0x0000 is padded to four digits, while
    // 0x10000 and 0x7FFFFFF0 keep all of theirs.
    const Case cases[] = {
        {0x00, EpromLabelDigits, "00: "},       {0xF0, EpromLabelDigits, "F0: "},
        {0x0000, FlashLabelDigits, "0000: "},   {0x8010, FlashLabelDigits, "8010: "},
        {0x10000, FlashLabelDigits, "10000: "}, {0x7FFFFFF0, FlashLabelDigits, "7FFFFFF0: "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MemoryLine(c.address, line, c.digits), c.label + tail) << c.label;
}

class MemoryViewSim : public SimStandTest {};

TEST_F(MemoryViewSim, EpromDumpIsSixteenLinesOfTheWholeMemory) {
    setEprom(0, ramp(0, 256));
    std::vector<std::string> lines;
    EXPECT_EQ(DumpEprom(port, [&](const std::string& l) { lines.push_back(l); }), EpromDumpBlocks);
    ASSERT_EQ(lines.size(), 16u);
    EXPECT_EQ(lines[0], "00: 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F ");
    EXPECT_EQ(lines[15], "F0: F0 F1 F2 F3 F4 F5 F6 F7 F8 F9 FA FB FC FD FE FF ");
    for (std::size_t i = 0; i < lines.size(); ++i) {
        char label[8];
        std::snprintf(label, sizeof label, "%02zX: ", i * 16);
        EXPECT_EQ(lines[i].substr(0, 4), label);
    }
}

TEST_F(MemoryViewSim, EpromDumpStopsAtTheFirstSilentBlock) {
    // The stand falls silent just as the block at 96 is asked for.
    port.beforeWrite = [&](const std::vector<uint8_t>& request) {
        // Byte 1 of a read request is the block's address. The hook runs before the frame is
        // recorded and sent, so the request for 96 still counts among the requests but gets no
        // answer.
        if (request[0] == cmdEpromRead && request[1] == 96)
            sim.InjectFault(SimFault::Silent, 0);
    };
    std::vector<std::string> lines;
    // Blocks are 32 bytes and give two lines each: those at 0, 32 and 64 are answered, which makes
    // 3 blocks and 6 lines, the last starting at 80, or 0x50.
    EXPECT_EQ(DumpEprom(port, [&](const std::string& l) { lines.push_back(l); }), 3u);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines.back().substr(0, 4), "50: ");
    // Nothing is asked after the failed block.
    EXPECT_EQ(port.requests.size(), 4u);
}

TEST_F(MemoryViewSim, EpromDumpOnAClosedChannelAddsNothing) {
    port.Close();
    std::vector<std::string> lines;
    EXPECT_EQ(DumpEprom(port, [&](const std::string& l) { lines.push_back(l); }), 0u);
    EXPECT_TRUE(lines.empty());
}

// The one reading of a FLASH address, for the memory viewer and tervixctl alike: the whole text.
TEST(FlashAddress, FromTheOperatorsText) {
    constexpr auto ok = FlashAddressFault::None;
    constexpr auto notANumber = FlashAddressFault::NotANumber;
    constexpr auto outOfRange = FlashAddressFault::OutOfRange;
    // Form is judged before size: the long digit string ending in x is not a number, while one
    // without it is out of range. Likewise -5 is a number out of range, but -0x20 is no number.
    // 4294967328 is 2^32 + 32 and would pass as 32 if it were cut to 32 bits.
    const struct {
        const char* text;
        FlashAddressFault fault;
        uint32_t value;
    } cases[] = {
        {"32768", ok, 32768},
        {"0x20", ok, 0x20},
        {"0X8000", ok, 0x8000},
        {"0xffe0", ok, 0xFFE0},
        {"0", ok, 0},
        {"00032", ok, 32},
        {"0x0000FFFF", ok, 0xFFFF},
        {"65535", ok, 65535},
        {"  0x20\t", ok, 0x20},
        {"+64", ok, 64},
        {"-0", ok, 0},
        {"65536", outOfRange, 0},
        {"0x10000", outOfRange, 0},
        {"-5", outOfRange, 0},
        {"4294967328", outOfRange, 0},
        {"99999999999999999999999999", outOfRange, 0},
        {"0xFFFFFFFFFFFFFFFFFFFF", outOfRange, 0},
        {"", notANumber, 0},
        {"   ", notANumber, 0},
        {"abc", notANumber, 0},
        {"0x", notANumber, 0},
        {"0x-5", notANumber, 0},
        {"0x+5", notANumber, 0},
        {"0x0x20", notANumber, 0},
        {"+-5", notANumber, 0},
        {"-0x20", notANumber, 0},
        {"64 blocks", notANumber, 0},
        {"12abc", notANumber, 0},
        {"1 2", notANumber, 0},
        {"0x2G", notANumber, 0},
        {"20h", notANumber, 0},
        {"0b101", notANumber, 0},
        {"99999999999999999999999x", notANumber, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const TFlashAddress address = ReadFlashAddress(c.text);
        EXPECT_EQ(address.fault, c.fault);
        EXPECT_EQ(address.Ok(), c.fault == ok);
        if (address.Ok()) {
            EXPECT_EQ(address.value, c.value);
        }
    }
}

TEST_F(MemoryViewSim, FlashStepsLabelByTheCountAndReadItsLow16Bits) {
    // Each ramp starts at the low byte of its block's address, so the data alone tell which of the
    // three blocks was read.
    setFlash(0x0000, ramp(0x00, 32));
    setFlash(0x8000, ramp(0x80, 32));
    setFlash(0xFFE0, ramp(0xE0, 32));
    struct Step {
        int32_t before;
        const char* first;
        const char* second;
        int32_t after;
    };
    // The label shows the full count while the data come from its low 16 bits, so 0x10000 shows
    // the bytes of address 0 and 0x7FFFFFE0 those of 0xFFE0. The last step would reach 2^31, which
    // an int32_t cannot hold, and the count returns to 0 instead.
    const Step steps[] = {
        {0, "0000: 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F ",
         "0010: 10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F ", 32},
        {32768, "8000: 80 81 82 83 84 85 86 87 88 89 8A 8B 8C 8D 8E 8F ",
         "8010: 90 91 92 93 94 95 96 97 98 99 9A 9B 9C 9D 9E 9F ", 32800},
        {0xFFE0, "FFE0: E0 E1 E2 E3 E4 E5 E6 E7 E8 E9 EA EB EC ED EE EF ",
         "FFF0: F0 F1 F2 F3 F4 F5 F6 F7 F8 F9 FA FB FC FD FE FF ", 0x10000},
        {0x10000, "10000: 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F ",
         "10010: 10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F ", 0x10020},
        {0x7FFFFFE0, "7FFFFFE0: E0 E1 E2 E3 E4 E5 E6 E7 E8 E9 EA EB EC ED EE EF ",
         "7FFFFFF0: F0 F1 F2 F3 F4 F5 F6 F7 F8 F9 FA FB FC FD FE FF ", 0},
    };
    for (const Step& s : steps) {
        int32_t address = s.before;
        std::array<std::string, 2> lines;
        ASSERT_TRUE(FlashViewStep(port, address, lines)) << s.first;
        EXPECT_EQ(lines[0], s.first);
        EXPECT_EQ(lines[1], s.second);
        EXPECT_EQ(address, s.after);
    }
    // The request carried the low 16 bits: the step at 0x10000 asked for address 0.
    ASSERT_EQ(port.requests.size(), 5u);
    EXPECT_EQ(port.requests[3], (std::vector<uint8_t>{cmdFlashRead, 0x00, 0x00,
                                                      StandChecksum(std::vector<uint8_t>{cmdFlashRead, 0, 0})}));
}

TEST_F(MemoryViewSim, AFailedFlashStepChangesNothing) {
    sim.InjectFault(SimFault::Drop);
    int32_t address = 0x8020;
    // Both arguments are changed in place on success, so they start with recognisable values that
    // a failed step must leave as they were.
    std::array<std::string, 2> lines{"kept", "kept"};
    EXPECT_FALSE(FlashViewStep(port, address, lines));
    EXPECT_EQ(address, 0x8020);
    EXPECT_EQ(lines[0], "kept");
    port.Close();
    EXPECT_FALSE(FlashViewStep(port, address, lines));
    EXPECT_EQ(address, 0x8020);
}

} // namespace
