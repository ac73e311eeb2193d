/*
 * Checks the request and answer exchanges with the stand, byte for byte, over a pseudo-terminal.
 * The fixture opens the port, a ScriptedStand waits for a given number of request bytes and sends
 * a prepared answer, and the function under test judges that answer. Requests and sound answers
 * end in a checksum byte that brings the 8-bit sum to 0. Many refusal cases therefore carry a
 * correct sum, so that only the content can be the reason for refusing.
 */
#include "link/StandExchange.h"
#include "tests/common/StationPort.h"
#include "tests/link/PtyPair.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

// Takes a copy and appends the byte that makes the sum 0 modulo 256: {5, 3} gets 0xF8, as 5 + 3 +
// 0xF8 = 0x100.
std::vector<uint8_t> framed(std::vector<uint8_t> bytes) {
    bytes.push_back(StandChecksum(bytes));
    return bytes;
}

class Exchange : public ::testing::Test {
protected:
    // A fatal failure here makes the framework skip the test body, so the tests can take an open
    // port for granted.
    void SetUp() override { ASSERT_TRUE(openStationPort(port, pty.Path(), TestAnswerTimeoutMs)); }
    PtyPair pty;
    COM port;
};

TEST_F(Exchange, StatusAcceptsOnlyAZeroSum) {
    // Two-byte values travel low byte first: 0xF0, 0x05 is 0x05F0 = 1520, and 0x7B, 0x00 is 123,
    // which with the year 18 gives "18-00123". With the checksum the frame is 13 bytes long.
    const std::vector<uint8_t> good = framed({100, 0xF0, 0x05, 0, 0, 3, 0x07, 0x01, 0x7B, 0x00, 18, evTestPassed});
    {
        ScriptedStand stand(pty, 2, good);
        TStandStatus status;
        ASSERT_TRUE(QueryStatus(port, status));
        stand.Join();
        EXPECT_EQ(stand.request, (std::vector<uint8_t>{0x53, 0xAD}));
        EXPECT_EQ(status.currentUa, 1520);
        EXPECT_EQ(SerialToText(status.Serial()), "18-00123");
        EXPECT_TRUE(status.Has(evTestPassed));
    }
    auto sumOne = good;
    ++sumOne.back();
    // The first stand lives in its own block and is gone by now, so two scripts never compete for
    // the bytes of one request.
    ScriptedStand stand(pty, 2, sumOne);
    TStandStatus status;
    EXPECT_FALSE(QueryStatus(port, status));
}

TEST_F(Exchange, ShortStatusFailsAndTheRecordHoldsWhatCame) {
    const std::vector<uint8_t> twelve = {7, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    ScriptedStand stand(pty, 2, twelve);
    TStandStatus status;
    // A marker in the one field whose byte won't arrive. It must survive, while the twelve bytes
    // that did come fill the record despite the failure.
    status.checksum = 0xEE;
    EXPECT_FALSE(QueryStatus(port, status));
    EXPECT_EQ(port.BytesRead(), 12u);
    EXPECT_EQ(status.state, 7);
    EXPECT_EQ(status.currentUa, 0x0201);
    EXPECT_EQ(status.events, 11);
    EXPECT_EQ(status.checksum, 0xEE);
}

TEST_F(Exchange, ClosedPortSendsNothing) {
    ASSERT_TRUE(port.Close());
    TStandStatus status;
    std::array<uint8_t, 32> block{};
    EXPECT_FALSE(QueryStatus(port, status));
    EXPECT_FALSE(ReadEprom(port, 0, block));
    // Waits 20 ms on the device end to show that neither call wrote anything.
    EXPECT_TRUE(pty.Receive(1, 20).empty());
}

TEST_F(Exchange, IdentAndRestart) {
    {
        ScriptedStand stand(pty, 2, framed({5, 3}));
        TStandIdent ident;
        ASSERT_TRUE(QueryIdent(port, ident));
        EXPECT_EQ(ident.standNumber, 5);
        EXPECT_EQ(ident.softwareVersion, 3);
    }
    {
        // The two restart bytes are not examined beyond their sum.
        ScriptedStand stand(pty, 2, {0x01, 0xFF});
        // 0x01 + 0xFF = 0x100, so the sum is 0 and the answer is accepted.
        EXPECT_TRUE(RestartStand(port));
        stand.Join();
        EXPECT_EQ(stand.request, (std::vector<uint8_t>{0x52, 0xAE}));
    }
}

TEST_F(Exchange, MemoryWritesMustEchoWhatWasSent) {
    std::array<uint8_t, 32> block{};
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<uint8_t>(i * 7);
    const struct {
        std::vector<uint8_t> answer;
        bool accepted;
    } eprom[] = {{framed({0x05}), true}, {framed({0x06}), false}, {{0x05, 0xFA}, false}};
    // The three cases are the right echo, a sound frame echoing another value, and the right value
    // with a bad sum (0x05 + 0xFA = 0xFF). Both the sum and the echo have to match.
    for (const auto& c : eprom) {
        ScriptedStand stand(pty, 4, c.answer);
        EXPECT_EQ(WriteEprom(port, 16, 0x05), c.accepted);
        stand.Join();
        EXPECT_EQ(stand.request, (std::vector<uint8_t>{0x45, 16, 0x05, static_cast<uint8_t>(0x100 - 0x45 - 16 - 5)}));
    }
    {
        // The 36 request bytes are the four of a flash request without data (command, two address
        // bytes, checksum) plus the block of 32.
        ScriptedStand stand(pty, 36, framed({block.begin(), block.end()}));
        EXPECT_TRUE(WriteFlash(port, 0x8020, block));
    }
    auto other = block;
    // The bit is flipped before framing, so the checksum fits the altered block and only the
    // comparison with what was sent can refuse it.
    other[31] ^= 1;
    ScriptedStand stand(pty, 36, framed({other.begin(), other.end()}));
    EXPECT_FALSE(WriteFlash(port, 0x8020, block));
}

TEST_F(Exchange, MemoryReadsCopyOnlyOnSuccess) {
    std::array<uint8_t, 32> data{};
    data.fill(0x11);
    std::vector<uint8_t> answer(32, 0x42);
    {
        ScriptedStand stand(pty, 3, framed(answer));
        ASSERT_TRUE(ReadEprom(port, 0x80, data));
        stand.Join();
        EXPECT_EQ(stand.request, (std::vector<uint8_t>{0x65, 0x80, 0x1B}));
        EXPECT_EQ(data[31], 0x42);
    }
    data.fill(0x11);
    auto bad = framed(std::vector<uint8_t>(32, 0x43));
    // Breaks the sum only. The caller's buffer must keep its 0x11 filling, so an answer is checked
    // before it is copied out.
    bad.back() ^= 0x10;
    {
        ScriptedStand stand(pty, 4, bad);
        EXPECT_FALSE(ReadFlash(port, 0x8020, data));
        stand.Join();
        // The address 0x8020 goes out low byte first, and 0x66 + 0x20 + 0x80 + 0xFA = 0x200, again
        // 0 in eight bits.
        EXPECT_EQ(stand.request, (std::vector<uint8_t>{0x66, 0x20, 0x80, 0xFA}));
        EXPECT_EQ(data[0], 0x11);
    }
}

TEST_F(Exchange, WriteSerialWantsTheLetterA) {
    {
        ScriptedStand stand(pty, 5, {0x41, 0xBF});
        EXPECT_TRUE(WriteSerial(port, {345, 18}));
        stand.Join();
        // 345 is 0x0159, sent as 0x59, 0x01, followed by the year 18 as 0x12. The four bytes sum
        // to 0xAD, so the checksum is 0x53.
        EXPECT_EQ(stand.request, (std::vector<uint8_t>{0x41, 0x59, 0x01, 0x12, 0x53}));
    }
    ScriptedStand stand(pty, 5, {0x42, 0xBE});
    EXPECT_FALSE(WriteSerial(port, {345, 18}));
}

TEST_F(Exchange, SerialResultWantsTheLetterLowerA) {
    {
        ScriptedStand stand(pty, 2, framed({0x61, serialWriteDone}));
        uint8_t result = 0;
        ASSERT_TRUE(QuerySerialResult(port, result));
        EXPECT_EQ(result, serialWriteDone);
    }
    ScriptedStand stand(pty, 2, framed({0x62, serialWriteDone}));
    uint8_t result = 0;
    EXPECT_FALSE(QuerySerialResult(port, result));
}

TEST_F(Exchange, BoardInfoOutcomes) {
    TBoardInfo info;
    BoardInfoOutcome outcome = BoardInfoOutcome::Valid;
    {
        // The quiet owed after the open is waited for before the first request: the one timed below
        // is the exchange alone.
        ScriptedStand stand(pty, 2, {0x00});
        EXPECT_FALSE(QueryBoardInfo(port, info, outcome));
    }
    (void)port.SetTimeout(400);
    {
        // A single 0 ends the exchange: nothing more is waited for.
        ScriptedStand stand(pty, 2, {0x00});
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(QueryBoardInfo(port, info, outcome));
        // Had the call gone on waiting for the rest of a record, the 400 ms time-out would have
        // pushed it past this limit.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
        EXPECT_EQ(outcome, BoardInfoOutcome::NotInModeSelection);
    }
    (void)port.SetTimeout(TestAnswerTimeoutMs);
    const std::vector<uint8_t> valid = framed({1, 0x59, 0x01, 18, 0, 98, 25, 7, 1});
    {
        ScriptedStand stand(pty, 2, valid);
        EXPECT_TRUE(QueryBoardInfo(port, info, outcome));
        EXPECT_EQ(outcome, BoardInfoOutcome::Valid);
        EXPECT_EQ(SerialToText(info.Serial()), "18-00345");
        EXPECT_EQ(info.standNumber, 7);
    }
    {
        // Differs from the valid record in one byte, 26 for 25, and is framed anew. The sum is
        // sound, so the outcome speaks of the record and not of the line.
        ScriptedStand stand(pty, 2, framed({1, 0x59, 0x01, 18, 0, 98, 26, 7, 1}));
        EXPECT_FALSE(QueryBoardInfo(port, info, outcome));
        EXPECT_EQ(outcome, BoardInfoOutcome::NoValidRecord);
    }
    {
        auto bad = valid;
        // A full-length record with a bad sum counts as no answer, the same outcome as the silent
        // stand at the end.
        bad.back() ^= 1;
        ScriptedStand stand(pty, 2, bad);
        EXPECT_FALSE(QueryBoardInfo(port, info, outcome));
        EXPECT_EQ(outcome, BoardInfoOutcome::NoAnswer);
    }
    ScriptedStand stand(pty, 2, {});
    EXPECT_FALSE(QueryBoardInfo(port, info, outcome));
    EXPECT_EQ(outcome, BoardInfoOutcome::NoAnswer);
}

TEST_F(Exchange, LeftoversOfABrokenAnswerAreDiscarded) {
    // These bytes arrive before the request, and the pause lets them reach the port's queue. If
    // they were not discarded first, they would be read as the start of the ident answer.
    pty.Send({0xDE, 0xAD, 0xBE, 0xEF});
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ScriptedStand stand(pty, 2, framed({9, 4}));
    TStandIdent ident;
    ASSERT_TRUE(QueryIdent(port, ident));
    EXPECT_EQ(ident.standNumber, 9);
}

} // namespace
