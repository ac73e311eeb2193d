/*
 * Tests reading, validating and writing the stand's range of serial numbers, kept in EPROM bytes
 * 146 to 156. A test lays a known range in the simulated EPROM, reads or writes through the
 * recording port, and then compares the results, the requests sent or the bytes left behind.
 * Writing takes the stored range as well as the wanted one, since only parts that differ are sent:
 * current serial, last serial, then count. The reports list the parts in that same order.
 */
#include "service/SerialRange.h"
#include "tests/service/SimStand.h"

#include <gtest/gtest.h>

#include <array>

#include <string>
#include <vector>

namespace {

class SerialRangeSim : public SimStandTest {
protected:
    // EPROM 146..156 as the station lays the range out (149 and 153 left at 0xEE to show they are
    // never touched).
    void storeRange(uint32_t count, TSerialNumber current, TSerialNumber last) {
        // Numbers go low byte first and the year follows its number: a count of 70000 is 0x011170
        // and becomes 0x70, 0x11, 0x01.
        setEprom(EpromSerialCount,
                 {static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(count >> 16),
                  0xEE, static_cast<uint8_t>(current.number), static_cast<uint8_t>(current.number >> 8), current.year,
                  0xEE, static_cast<uint8_t>(last.number), static_cast<uint8_t>(last.number >> 8), last.year});
    }
    std::vector<uint8_t> rangeBytes() { return sim.ReadEprom(EpromSerialCount, 11); }
};

TEST_F(SerialRangeSim, ReadsCountCurrentAndLastFromOneBlock) {
    storeRange(70000, {345, 18}, {65535, 19});
    TSerialRange range;
    ASSERT_TRUE(ReadSerialRange(port, range));
    EXPECT_EQ(range.count, 70000u);
    EXPECT_EQ(range.current, (TSerialNumber{345, 18}));
    EXPECT_EQ(range.last, (TSerialNumber{65535, 19}));
    ASSERT_EQ(port.requests.size(), 1u);
    // One 32-byte block from 146 reaches to 177, which covers the whole range up to 156.
    EXPECT_EQ(port.requests[0][1], EpromSerialCount);
}

TEST_F(SerialRangeSim, AFailedReadLeavesTheRangeAlone) {
    sim.InjectFault(SimFault::BadChecksum);
    TSerialRange range{7, {1, 2}, {3, 4}};
    EXPECT_FALSE(ReadSerialRange(port, range));
    EXPECT_EQ(range, (TSerialRange{7, {1, 2}, {3, 4}}));
}

// What the operator leaves in the dialog, and what reaches the EPROM, in which order. A text out of
// its field's range writes nothing at all.
TEST_F(SerialRangeSim, WritesOnlyWhatChangedInItsOrder) {
    struct Case {
        const char* name;
        uint32_t storedCount;
        const char* texts[5]; // current year, current number, last year, last number, count
        bool refused;
        std::vector<uint8_t> addresses;
        std::vector<uint8_t> after; // EPROM 146..156
    };
    const std::vector<uint8_t> untouched = {100, 0, 0, 0xEE, 1, 0, 18, 0xEE, 100, 0, 18};
    // A part is rewritten whole as soon as one of its bytes differs: going from 18-00001 to
    // 19-00005 also sends byte 151, though it stays 0. In that row 900 is 0x0384, stored as 0x84,
    // 0x03. A part that is equal sends nothing.
    const Case cases[] = {
        {"unchanged", 100, {"18", "1", "18", "100", "100"}, false, {}, untouched},
        {"all three, current first and count last",
         100,
         {"19", "5", "19", "900", "0"},
         false,
         {150, 151, 152, 154, 155, 156, 146, 147, 148},
         {0, 0, 0, 0xEE, 5, 0, 19, 0xEE, 0x84, 0x03, 19}},
        {"cleared count",
         70000,
         {"18", "1", "18", "100", "0"},
         false,
         {146, 147, 148},
         {0, 0, 0, 0xEE, 1, 0, 18, 0xEE, 100, 0, 18}},
        // the whole count reads back as itself: nothing is written
        {"count above 16 bits kept",
         70000,
         {"18", "1", "18", "100", "70000"},
         false,
         {},
         {0x70, 0x11, 0x01, 0xEE, 1, 0, 18, 0xEE, 100, 0, 18}},
        {"the largest count",
         100,
         {"18", "1", "18", "100", "16777215"},
         false,
         {146, 147, 148},
         {0xFF, 0xFF, 0xFF, 0xEE, 1, 0, 18, 0xEE, 100, 0, 18}},
        {"current typed as 70000", 100, {"18", "70000", "18", "100", "100"}, true, {}, untouched},
        {"last number typed as 99999 with a valid change before it",
         100,
         {"19", "5", "18", "99999", "100"},
         true,
         {},
         untouched},
        {"year typed as 300", 100, {"18", "1", "300", "100", "100"}, true, {}, untouched},
        {"count beyond 24 bits", 100, {"18", "1", "18", "100", "16777216"}, true, {}, untouched},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        storeRange(c.storedCount, {1, 18}, {100, 18});
        // The recorder keeps every frame until it is cleared; otherwise the writes of earlier rows
        // would count for this one.
        port.requests.clear();
        TSerialRange stored;
        ASSERT_TRUE(ReadSerialRange(port, stored));
        const TSerialRangeInput wanted =
            SerialRangeFromTexts(c.texts[0], c.texts[1], c.texts[2], c.texts[3], c.texts[4]);
        // A range that does not fit must not reach WriteSerialRange, so the caller checks first.
        // Cut to 16 bits, a typed 70000 would turn into 4464.
        if (wanted.Fits()) {
            const TSerialRangeWrite report = WriteSerialRange(port, stored, wanted.range);
            EXPECT_TRUE(report.Ok());
            EXPECT_EQ(report.bytesWritten, c.addresses.size());
        }
        EXPECT_EQ(wanted.Fits(), !c.refused);
        EXPECT_EQ(port.EpromWriteAddresses(), c.addresses);
        EXPECT_EQ(rangeBytes(), c.after);
    }
}

// A stand that stops answering costs one answer's time-out, not one per byte left: the writes stop
// at the first the stand does not confirm, and the report names every part left unwritten.
TEST_F(SerialRangeSim, StopsAtTheFirstUnconfirmedWriteAndSaysWhatWasNot) {
    using P = SerialPartWrite;
    struct Case {
        const char* name;
        uint8_t silentFrom; // the stand answers nothing from the write at this address on
        TSerialRange wanted;
        std::vector<uint8_t> asked; // EPROM addresses of the writes sent
        // Order: current serial, last serial, count, which is the order of writing and not of the
        // addresses.
        std::array<SerialPartWrite, SerialRangeParts> parts;
        uint32_t written;
        std::string text;
    };
    const TSerialRange stored{100, {1, 18}, {100, 18}};
    // In the first row 0x0203 is 515: its low byte 3 is confirmed at 150, its high byte 2 at 151
    // is not, and the year at 152 is never sent. One of three bytes is confirmed, so the current
    // serial has failed, and the other two parts differ but were not tried.
    const Case cases[] = {
        {"silent at the second byte of the current serial",
         151,
         {0, {0x0203, 19}, {200, 19}},
         {150, 151},
         {P::Failed, P::NotTried, P::NotTried},
         1,
         "Не записано: начальный серийный номер 19-00515 (подтверждено байт: 1 из 3); последний серийный номер "
         "19-00200; выделено серийных номеров 0."},
        {"silent at the last serial, the current written",
         154,
         {100, {5, 18}, {200, 19}},
         {150, 151, 152, 154},
         {P::Written, P::Failed, P::Unchanged},
         3,
         "Не записано: последний серийный номер 19-00200.\nЗаписано: начальный серийный номер 18-00005."},
        {"silent from the first write",
         146,
         {0, {1, 18}, {100, 18}},
         {146},
         {P::Unchanged, P::Unchanged, P::Failed},
         0,
         "Не записано: выделено серийных номеров 0.\nНичего не записано."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The silence from the previous row lasts until it is lifted here.
        sim.InjectFault(SimFault::None);
        storeRange(stored.count, stored.current, stored.last);
        port.requests.clear();
        port.beforeWrite = [&](const std::vector<uint8_t>& request) {
            if (request[0] == cmdEpromWrite && request[1] == c.silentFrom)
                sim.InjectFault(SimFault::Silent, 0);
        };
        const TSerialRangeWrite report = WriteSerialRange(port, stored, c.wanted);
        // The hook refers to this row's c, which ends with the loop pass, so it must not stay
        // installed for later writes.
        port.beforeWrite = nullptr;
        EXPECT_FALSE(report.Ok());
        EXPECT_EQ(report.bytesFailed, 1u);
        EXPECT_EQ(report.bytesWritten, c.written);
        EXPECT_EQ(report.parts, c.parts);
        EXPECT_EQ(port.EpromWriteAddresses(), c.asked);
        EXPECT_EQ(SerialRangeWriteFailureText(c.wanted, report), c.text);
    }

    sim.InjectFault(SimFault::None);
    port.Close();
    const TSerialRangeWrite closed = WriteSerialRange(port, stored, {0, {2, 18}, {100, 18}});
    EXPECT_EQ(closed.bytesFailed, 1u);
    EXPECT_EQ(closed.bytesWritten, 0u);
    // The last serial equals the stored one and is reported as unchanged even though the writing
    // stopped before its turn; the count, 100 against 0, was still due and is not tried.
    EXPECT_EQ(closed.parts, (std::array{P::Failed, P::Unchanged, P::NotTried}));
}

} // namespace
