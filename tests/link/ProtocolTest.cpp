/*
 * Pins the stand's wire format to bytes and numbers written out by hand, so that a changed offset,
 * length or checksum shows as a mismatch instead of agreeing with itself. Requests are built and
 * compared whole, status and board info are decoded from literal answers, and the serial number is
 * taken to text and back. The tests open no port and share no state, so their order does not
 * matter.
 */
#include "link/SerialNumber.h"
#include "link/StandMemory.h"
#include "link/StandProtocol.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Only the first length bytes are the request; the rest of the buffer stays out of the comparison.
std::vector<uint8_t> frame(const TStandRequest& r) {
    return {r.bytes.begin(), r.bytes.begin() + r.length};
}

TEST(StandProtocol, RequestsAreByteExact) {
    const std::array<uint8_t, 32> block{};
    const struct {
        TStandRequest request;
        // The last byte brings the sum to zero modulo 256: 0x65 + 0x80 + 0x1B = 0x100. Two-byte
        // values go low byte first, so serial number 345 = 0x159 is sent as 0x59, 0x01.
        std::vector<uint8_t> bytes;
    } cases[] = {
        {EpromReadRequest(0x80), {0x65, 0x80, 0x1B}},
        {FlashReadRequest(0x8020), {0x66, 0x20, 0x80, 0xFA}},
        {WriteSerialRequest({345, 18}), {0x41, 0x59, 0x01, 0x12, 0x53}},
        {BuildRequest(cmdStatus), {0x53, 0xAD}},
        {BuildRequest(cmdIdent), {0x4E, 0xB2}},
        {BuildRequest(cmdRestart), {0x52, 0xAE}},
        {BuildRequest(cmdBoardInfo), {0x44, 0xBC}},
        {BuildRequest(cmdSerialResult), {0x61, 0x9F}},
        {EpromWriteRequest(0x10, 0x05), {0x45, 0x10, 0x05, 0xA6}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(frame(c.request), c.bytes);

    const TStandRequest flash = FlashWriteRequest(static_cast<uint16_t>(FlashImageBase + 0x20), block);
    // One command byte, two of address, 32 of data and one of checksum.
    ASSERT_EQ(flash.length, 36u);
    EXPECT_EQ(flash.bytes[0], cmdFlashWrite);
    EXPECT_EQ(flash.bytes[1], 0x20);
    EXPECT_EQ(flash.bytes[2], 0x80);
    EXPECT_TRUE(StandChecksumOk(flash.Frame()));
}

TEST(StandProtocol, LengthsFollowTheCommandTable) {
    const struct {
        uint8_t command;
        // Zero for both lengths is the answer for a command the table does not know.
        std::size_t request, answer;
    } cases[] = {{cmdStatus, 2, 13},     {cmdIdent, 2, 3},        {cmdRestart, 2, 2},    {cmdBoardInfo, 2, 10},
                 {cmdWriteSerial, 5, 2}, {cmdSerialResult, 2, 3}, {cmdEpromRead, 3, 33}, {cmdEpromWrite, 4, 2},
                 {cmdFlashRead, 4, 33},  {cmdFlashWrite, 36, 33}, {0x00, 0, 0},          {'Z', 0, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(RequestLength(c.command), c.request) << int{c.command};
        EXPECT_EQ(AnswerLength(c.command), c.answer) << int{c.command};
    }
}

TEST(StandProtocol, ChecksumMakesTheSumZero) {
    const uint8_t answer[] = {0x41, 0xBF};
    EXPECT_TRUE(StandChecksumOk(answer));
    const uint8_t offByOne[] = {0x41, 0xC0};
    EXPECT_FALSE(StandChecksumOk(offByOne));
    const uint8_t bytes[] = {0xFF, 0xFF, 0x03};
    EXPECT_EQ(StandChecksum(bytes), 0xFF); // 0x201 -> 0x01 -> 0xFF
    EXPECT_EQ(StandChecksum({}), 0x00);
}

TEST(StandProtocol, StatusDecodesFromItsByteOffsets) {
    // Index 11 holds the events: 0x0D = 0x01 + 0x04 + 0x08, which leaves evProgramError (0x02)
    // clear. EncodeStatus must give the last byte back as zero; the sum is checked on StatusFrame
    // instead.
    const std::array<uint8_t, 13> bytes = {100, 0xF0, 0x05, 0x03, 0x00, 7, 0x5A, 0x02, 0x7B, 0x00, 18, 0x0D, 0x00};
    const TStandStatus s = DecodeStatus(bytes);
    EXPECT_EQ(s.state, 100);
    EXPECT_EQ(s.currentUa, 0x05F0);
    EXPECT_EQ(s.currentMa, 3);
    EXPECT_EQ(s.stage, 7);
    EXPECT_EQ(s.testBits, 0x5A);
    EXPECT_EQ(s.testBits2, 0x02);
    EXPECT_EQ(s.serialNumber, 123);
    EXPECT_EQ(s.serialYear, 18);
    EXPECT_TRUE(s.Has(evProgrammed));
    EXPECT_TRUE(s.Has(evFirstProgramming));
    EXPECT_TRUE(s.Has(evTestPassed));
    EXPECT_FALSE(s.Has(evProgramError));
    EXPECT_EQ(SerialToText(s.Serial()), "18-00123");
    EXPECT_EQ(EncodeStatus(s), bytes);
    EXPECT_TRUE(StandChecksumOk(StatusFrame(s)));
}

TEST(StandProtocol, BoardInfoMarkers) {
    const std::array<uint8_t, 10> valid = {1, 0x59, 0x01, 18, 0, 98, 25, 7, 1, 0};
    const TBoardInfo info = DecodeBoardInfo(valid);
    EXPECT_EQ(info.Serial(), (TSerialNumber{345, 18}));
    EXPECT_EQ(info.standNumber, 7);
    EXPECT_TRUE(info.MarkersValid());
    for (std::size_t marker : {4u, 5u, 6u, 8u}) {
        // A fresh copy each time, so that one wrong marker alone must be enough.
        auto broken = valid;
        ++broken[marker];
        EXPECT_FALSE(DecodeBoardInfo(broken).MarkersValid()) << marker;
    }
}

TEST(SerialNumber, TextForms) {
    const struct {
        TSerialNumber serial;
        const char* text;
    } toText[] = {{{5, 7}, "07-00005"}, {{65535, 18}, "18-65535"}, {{345, 18}, "18-00345"}, {{0, 0}, "00-00000"}};
    for (const auto& c : toText)
        EXPECT_EQ(SerialToText(c.serial), c.text);

    const struct {
        const char* text;
        // The value read is cut to the field's width: 300 gives year 300 - 256 = 44, and 70000
        // gives number 70000 - 65536 = 4464.
        uint8_t year;
        uint16_t number;
    } fromText[] = {{"300", 44, 300}, {"  18", 18, 18}, {"+19x", 19, 19},      {"-1", 255, 65535},
                    {"abc", 0, 0},    {"", 0, 0},       {"70000", 0x70, 4464}, {"12-34", 12, 12}};
    for (const auto& c : fromText) {
        // Starts from ones, so the zeros expected for "abc" and "" prove that both fields were
        // written.
        TSerialNumber serial{1, 1};
        SerialYearFromText(serial, c.text);
        SerialNumberFromText(serial, c.text);
        EXPECT_EQ(serial.year, c.year) << c.text;
        EXPECT_EQ(serial.number, c.number) << c.text;
    }
}

} // namespace
