/*
 * Produces the status answers of a simulated stand, one board after another. Next takes them from
 * the queue m_plan and has planBoard fill it for a new board when it runs empty. The answer with
 * evTestPassed goes through finishTest, which hands out a serial number and updates the EPROM in
 * place. The serial is settled when that answer is delivered, not when it is planned, so the
 * EPROM's contents at that poll count.
 */
#include "standsim/BoardCycle.h"

#include <algorithm>

namespace {

// Lowest byte first: 0x10, 0x27, 0x00 gives 10000. The caller keeps at + 2 below EpromSize.
uint32_t le24(const std::array<uint8_t, EpromSize>& e, uint32_t at) {
    return e[at] | (e[at + 1] << 8) | (static_cast<uint32_t>(e[at + 2]) << 16);
}

TSerialNumber serialAt(const std::array<uint8_t, EpromSize>& e, uint32_t at) {
    return {static_cast<uint16_t>(e[at] | (e[at + 1] << 8)), e[at + 2]};
}

TStandStatus make(uint8_t state, uint16_t ua, uint16_t ma, uint8_t stage = 0, uint8_t bits = 0, uint8_t bits2 = 0) {
    TStandStatus s;
    s.state = state;
    s.currentUa = ua;
    s.currentMa = ma;
    s.stage = stage;
    s.testBits = bits;
    s.testBits2 = bits2;
    return s;
}

} // namespace

BoardCycle::BoardCycle(uint32_t seed) : m_random(seed) {}

TStandStatus BoardCycle::Next(std::array<uint8_t, EpromSize>& eprom) {
    // planBoard queues at least the idle answers on every path, so front() below has something to
    // return.
    if (m_plan.empty())
        planBoard(eprom);
    TStandStatus status = m_plan.front();
    m_plan.pop_front();
    if (status.Has(evTestPassed))
        status = finishTest(eprom, status);
    // These answers show the last serial handed out, so the idle answers before a new board still
    // carry the previous board's.
    if (status.state == stTesting || status.state == stIdle) {
        status.serialNumber = m_lastSerial.number;
        status.serialYear = m_lastSerial.year;
    }
    return status;
}

void BoardCycle::planBoard(const std::array<uint8_t, EpromSize>& eprom) {
    auto roll = [this](uint32_t n) { return static_cast<uint32_t>(m_random() % n); };
    ++m_board;
    m_plan.push_back(make(stIdle, 0, 0));
    m_plan.push_back(make(stIdle, 0, 0));

    const uint32_t imageLength = eprom[EpromFirmwareLength] | (eprom[EpromFirmwareLength + 1] << 8);
    const uint16_t programmingMa = static_cast<uint16_t>(11 + roll(5));
    for (int i = 0; i < 3; ++i)
        m_plan.push_back(make(stProgramming, 0, programmingMa));
    // A length outside 1..FirmwareImageMax is no image (a load that did not finish leaves one).
    const bool noImage = imageLength == 0 || imageLength > FirmwareImageMax;
    // Without an image the roll is skipped and the failure is certain; with one, about one board
    // in six fails at random.
    if (noImage || roll(6) == 0) {
        static constexpr uint8_t failures[] = {1, 2, 5, 6};
        TStandStatus failed = make(noImage ? 4 : failures[roll(4)], 0, 0);
        failed.events = evProgramError;
        m_plan.push_back(failed);
        m_plan.push_back(make(failed.state, 0, 0));
        // No test is planned for a failed board, so m_lastTestUa stays as it was and a climb goes
        // on from the last board tested.
        return;
    }
    TStandStatus programmed = make(stProgrammed, 0, 0);
    programmed.events = evProgrammed | (roll(3) != 0 ? evFirstProgramming : 0);
    m_plan.push_back(programmed);
    m_plan.push_back(make(stProgrammed, 0, 0));

    // The usual spread is 1400 to 1649. With a climb of 50, a board after one tested at 1500 gets
    // 1550 instead.
    uint32_t testUa = 1400 + roll(250);
    // The cap is 65515, so that adding roll(20) below, at most 19, gives 65534 and still fits in
    // 16 bits.
    if (m_climbUa > 0 && m_lastTestUa > 0)
        testUa = std::min<uint32_t>(m_lastTestUa + m_climbUa, 0xFFFF - 20);
    m_lastTestUa = static_cast<uint16_t>(testUa);
    m_plan.push_back(make(stTesting, 0, 0, 0));
    m_plan.push_back(make(stTesting, static_cast<uint16_t>(testUa), 0, 0));
    // The bits fill in as the stages pass; the supercapacitor and regulator come last.
    static constexpr uint8_t bitsByStage[] = {0, 0x01, 0x03, 0x03, 0x07, 0x0F, 0x1F, 0x3F, 0x7F, 0xFF, 0xFF};
    for (uint8_t stage = 1; stage <= 10; ++stage) {
        const uint8_t bits2 = stage >= 9 ? 0x01 : 0;
        m_plan.push_back(
            make(stTesting, static_cast<uint16_t>(testUa + roll(20)), 0, stage, bitsByStage[stage], bits2));
    }
    TStandStatus passed = make(stTesting, static_cast<uint16_t>(testUa), 0, 10, 0xFF, 0x03);
    passed.events = evTestPassed;
    m_plan.push_back(passed);
    m_plan.push_back(make(stTesting, static_cast<uint16_t>(testUa), 0, 10, 0xFF, 0x03));
}

TStandStatus BoardCycle::finishTest(std::array<uint8_t, EpromSize>& eprom, TStandStatus status) {
    uint32_t count = le24(eprom, EpromSerialCount);
    const TSerialNumber current = serialAt(eprom, EpromCurrentSerial);
    const TSerialNumber last = serialAt(eprom, EpromLastSerial);
    // The year is compared first. With 18-00500 as the last serial, 18-00500 itself is still
    // handed out, while 18-00501 and 19-00001 are beyond the range.
    const bool beyondRange = current.year > last.year || (current.year == last.year && current.number > last.number);
    if (count == 0 || beyondRange) {
        // Serial numbers ran out: the board is not given one.
        m_plan.clear();
        // The emptied plan makes the next poll start a new board; the EPROM and m_lastSerial stay
        // as they were.
        return make(3, 0, 0);
    }
    m_lastSerial = current;
    status.serialNumber = current.number;
    status.serialYear = current.year;
    // Only the two number bytes move on, the year byte stays. 255 becomes 256, stored as 0x00,
    // 0x01.
    const uint16_t next = static_cast<uint16_t>(current.number + 1);
    eprom[EpromCurrentSerial] = static_cast<uint8_t>(next & 0xFF);
    eprom[EpromCurrentSerial + 1] = static_cast<uint8_t>(next >> 8);
    // Zero was turned away above, so this cannot wrap below zero.
    --count;
    eprom[EpromSerialCount] = static_cast<uint8_t>(count & 0xFF);
    eprom[EpromSerialCount + 1] = static_cast<uint8_t>((count >> 8) & 0xFF);
    eprom[EpromSerialCount + 2] = static_cast<uint8_t>((count >> 16) & 0xFF);
    return status;
}
