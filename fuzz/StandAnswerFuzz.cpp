// The stand's answers as any line could deliver them, cut short, garbled or well formed, fed through
// the station's own exchanges: an exchange succeeds only for an answer that passes its checksum and
// its command's own test, and hands back exactly what that answer carried.
#include "fuzz/FuzzSupport.h"
#include "link/StandExchange.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

namespace {

// A port whose stand answers with the bytes of the input, in order; once they run out it is silent.
class TScriptedLine : public COM {
public:
    // The input is borrowed, not copied, so data must stay alive as long as the line does.
    TScriptedLine(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    [[nodiscard]] bool IsOpen() const override { return true; }
    bool Close() override { return true; }
    bool Purge(uint32_t) override { return true; }
    bool Write(const void*, uint32_t) override { return true; }
    // A short input still hands over what is left: with 3 bytes remaining and a count of 5, three
    // are copied, the cursor reaches the end and the result is false. Those three count as served.
    bool Read(void* buffer, uint32_t count) override {
        const size_t got = std::min<size_t>(count, m_size - m_at);
        std::memcpy(buffer, m_data + m_at, got);
        m_at += got;
        return got == count;
    }

    // The bytes the last exchange was given, from mark on.
    void Mark() { m_mark = m_at; }
    // The view ends at the read cursor as it stands at the call, so it has to be taken after the
    // exchange has done its reading.
    [[nodiscard]] std::span<const uint8_t> Served() const { return {m_data + m_mark, m_at - m_mark}; }
    [[nodiscard]] bool Exhausted() const { return m_at == m_size; }
    // Gives 0 once the input has run out, so an exchange begun on the last byte still has defined
    // parameters.
    uint8_t Next() { return m_at < m_size ? m_data[m_at++] : 0; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
    // Never beyond m_at, because Mark copies the cursor and the cursor only grows; the length
    // computed in Served therefore cannot wrap.
    size_t m_mark = 0;
};

// The exact length is tested first, so a correct sum over too few or too many bytes does not pass.
bool SumOk(std::span<const uint8_t> bytes, size_t length) {
    return bytes.size() == length && StandChecksumOk(bytes);
}

void OneExchange(TScriptedLine& line) {
    const uint8_t choice = line.Next();
    const uint8_t p1 = line.Next();
    const uint8_t p2 = line.Next();
    std::array<uint8_t, MemoryBlockLength> block{};
    // Gives the block known contents: a failed memory read must leave them as they are, and
    // WriteFlash sends them as the data to be read back.
    block.fill(p1);
    // Set after the three control bytes are taken, so that Served covers answer bytes alone.
    line.Mark();
    const auto served = [&line] { return line.Served(); };

    switch (choice % 10) {
    case 0: {
        TStandStatus status;
        if (QueryStatus(line, status)) {
            Require(SumOk(served(), StatusAnswerLength), "a status is taken only whole with its sum");
            // Encoding the decoded status again and comparing it with the raw answer shows up a
            // field that was lost or misplaced in decoding.
            const auto bytes = EncodeStatus(status);
            Require(std::equal(bytes.begin(), bytes.end(), served().begin()), "the status holds the answer's bytes");
        }
        break;
    }
    case 1: {
        TStandIdent ident;
        if (QueryIdent(line, ident)) {
            Require(SumOk(served(), IdentAnswerLength), "an identity is taken only whole with its sum");
            Require(ident.standNumber == served()[0] && ident.softwareVersion == served()[1],
                    "the identity is the answer's");
        }
        break;
    }
    case 2:
        if (RestartStand(line))
            Require(SumOk(served(), RestartAnswerLength), "a restart is confirmed only with its sum");
        break;
    case 3:
    case 5: {
        const std::array<uint8_t, MemoryBlockLength> before = block;
        // The flash address has p1 as its low byte and p2 as its high byte: p1 = 0x34 and p2 =
        // 0x12 give 0x1234. The EPROM read takes p1 alone.
        const bool ok =
            choice % 10 == 3 ? ReadEprom(line, p1, block) : ReadFlash(line, static_cast<uint16_t>(p1 | p2 << 8), block);
        if (ok) {
            // After a refused answer the block is read again until two reads agree.
            const auto all = served();
            // Success may have used one, two or three whole answers; a remainder would mean that a
            // cut answer was accepted.
            Require(!all.empty() && all.size() % MemoryReadAnswerLength == 0 &&
                        all.size() <= 3 * MemoryReadAnswerLength,
                    "a memory block is taken only from whole answers");
            for (size_t at = 0; at < all.size(); at += MemoryReadAnswerLength)
                Require(SumOk(all.subspan(at, MemoryReadAnswerLength), MemoryReadAnswerLength),
                        "a memory block is taken only whole with its sum");
            const auto last = all.last(MemoryReadAnswerLength);
            // Only the last two answers have to agree. With three answers A, B, B the comparison
            // starts two answer lengths before the end and never looks at A.
            if (all.size() > MemoryReadAnswerLength)
                Require(std::equal(last.begin(), last.end(), all.end() - 2 * MemoryReadAnswerLength),
                        "a block read again is taken only when two reads agree");
            Require(std::equal(block.begin(), block.end(), last.begin()), "the block is the answer's");
        } else {
            // A block filled halfway before the failure would show here, since before was copied
            // ahead of the call.
            Require(block == before, "a failed read leaves the caller's block alone");
        }
        break;
    }
    case 4:
        if (WriteEprom(line, p1, p2))
            Require(SumOk(served(), EpromWriteAnswerLength) && served()[0] == p2, "a write is read back");
        break;
    case 6:
        if (WriteFlash(line, static_cast<uint16_t>(p1 | p2 << 8), block))
            Require(SumOk(served(), FlashWriteAnswerLength) && std::equal(block.begin(), block.end(), served().begin()),
                    "a block write is read back");
        break;
    case 7: {
        TBoardInfo info;
        // Starting at Valid makes a failure that leaves outcome untouched break the next check,
        // because ok would be false while outcome still says Valid.
        BoardInfoOutcome outcome = BoardInfoOutcome::Valid;
        const bool ok = QueryBoardInfo(line, info, outcome);
        Require(ok == (outcome == BoardInfoOutcome::Valid), "success is a valid record");
        if (outcome == BoardInfoOutcome::NotInModeSelection)
            Require(served().size() == 1 && served()[0] == 0, "a lone 0 ends the exchange");
        // Both outcomes come from a complete answer with a good sum, so info is filled in either
        // case and only its markers tell the two apart.
        if (outcome == BoardInfoOutcome::Valid || outcome == BoardInfoOutcome::NoValidRecord) {
            Require(SumOk(served(), BoardInfoAnswerLength), "board information is taken only whole with its sum");
            Require(info.MarkersValid() == (outcome == BoardInfoOutcome::Valid), "the markers decide");
            const auto bytes = EncodeBoardInfo(info);
            Require(std::equal(bytes.begin(), bytes.end(), served().begin()), "the record holds the answer's bytes");
        }
        break;
    }
    case 8:
        if (WriteSerial(line, TSerialNumber{static_cast<uint16_t>(p1 | p2 << 8), p1}))
            Require(SumOk(served(), WriteSerialAnswerLength) && served()[0] == cmdWriteSerial,
                    "a serial number is taken only with 'A'");
        break;
    case 9: {
        uint8_t result = 0;
        if (QuerySerialResult(line, result))
            Require(SumOk(served(), SerialResultAnswerLength) && served()[0] == cmdSerialResult &&
                        result == served()[1],
                    "a result is taken only with 'a'");
        break;
    }
    }
}

} // namespace

// Each exchange takes a choice byte and two parameter bytes, then as many answer bytes as it reads.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TScriptedLine line(data, size);
    // The loop ends because OneExchange takes at least the choice byte from a line that is not
    // exhausted, even if the exchange reads nothing.
    while (!line.Exhausted())
        OneExchange(line);
    return 0;
}
