/*
 * Checks how memory is turned into text lines: the pure formatter and address parser first, then
 * whole EPROM dumps and flash steps against the simulated stand. A dump asks the stand block by
 * block and hands two lines per block to a callback, while a flash step fills a pair of lines and
 * moves the caller's address on. The simulator tests first fill the stand's memory, then call
 * through the recording port and compare both the lines and the frames that were sent. Faults and
 * a closed port show what is left behind when an answer is missing.
 */
#include "MemoryView.h"
#include "SimStand.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

namespace {

// The values count up in uint8_t, so a ramp may run up to 0xFF but wraps to 0 after it: ramp(0xE0,
// 32) ends exactly at 0xFF, and ramp(0, 256) holds each byte value once.
std::vector<uint8_t> ramp(uint8_t first, std::size_t count) {
    std::vector<uint8_t> bytes(count);
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

TEST(MemoryLine, AddressDigitsAndByteFormat) {
    const auto bytes = ramp(0xA0, 16);
    // The span has a fixed extent of 16, so the vector behind it must hold at least 16 bytes and
    // outlive it.
    const std::span<const uint8_t, 16> line(bytes.data(), 16);
    const std::string tail = "A0 A1 A2 A3 A4 A5 A6 A7 A8 A9 AA AB AC AD AE AF ";
    struct Case {
        uint64_t address;
        int digits;
        std::string label;
    };
    // The digit count is a minimum width, not a limit: 0x10000 with FlashLabelDigits comes out as
    // five digits instead of losing its leading 1.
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
    // The return value counts blocks while the callback receives lines, so the two numbers differ
    // for the same dump.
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
        // The hook runs before the frame leaves, so the fault is already in force when the stand
        // receives this request. Byte 1 of the frame is the EPROM address.
        if (request[0] == cmdEpromRead && request[1] == 96)
            sim.InjectFault(SimFault::Silent, 0);
    };
    std::vector<std::string> lines;
    // Blocks at 0, 32 and 64 succeed, giving 3 blocks of 32 bytes, or 6 lines of 16; the last of
    // them starts at 80, which is 0x50.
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

TEST(FlashViewAddress, FromTheOperatorsText) {
    const std::pair<const char*, int32_t> cases[] = {
        {"32768", 32768},
        {"0x8000", 0},
        {"-5", 0},
        {"  +64 blocks", 64},
        {"abc", 0},
        {"", 0},
        {"65536", 65536},
        {"2147483647", 2147483647},
        // a narrower field keeps the low bits; what comes out negative counts as 0
        {"4294967295", 0},
        {"2147483648", 0},
        {"4294967328", 32},
    };
    for (const auto& [text, address] : cases)
        EXPECT_EQ(FlashViewAddressFromText(text), address) << text;
}

// The label follows the full 32-bit count but the stand is asked with 16 bits, so from 0x10000 on
// the same flash is shown again under higher labels.
TEST_F(MemoryViewSim, FlashStepsLabelByTheCountAndReadItsLow16Bits) {
    setFlash(0x0000, ramp(0x00, 32));
    setFlash(0x8000, ramp(0x80, 32));
    setFlash(0xFFE0, ramp(0xE0, 32));
    struct Step {
        int32_t before;
        const char* first;
        const char* second;
        int32_t after;
    };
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
        // The address goes in by reference and comes back 32 further. From 0x7FFFFFE0 that sum
        // would exceed int32_t, and the expected result is a restart at 0.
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
    // The fault spoils one answer, and closing the port below covers the other way to fail; both
    // must leave the address in place so that the same step can be repeated.
    sim.InjectFault(SimFault::Drop);
    int32_t address = 0x8020;
    std::array<std::string, 2> lines{"kept", "kept"};
    EXPECT_FALSE(FlashViewStep(port, address, lines));
    EXPECT_EQ(address, 0x8020);
    EXPECT_EQ(lines[0], "kept");
    port.Close();
    EXPECT_FALSE(FlashViewStep(port, address, lines));
    EXPECT_EQ(address, 0x8020);
}

} // namespace
