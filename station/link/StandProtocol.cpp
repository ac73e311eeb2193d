#include "link/StandProtocol.h"

#include <algorithm>

namespace {

// Works byte by byte, so p needs no alignment and the host's byte order doesn't matter: 0x59, 0x01
// gives 345.
uint16_t le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

void putLe16(uint8_t* p, uint16_t value) {
    p[0] = static_cast<uint8_t>(value & 0xFF);
    p[1] = static_cast<uint8_t>(value >> 8);
}

// Only the low 8 bits of the sum are kept, so the carries drop out as modulo 256 requires.
uint8_t sum8(std::span<const uint8_t> bytes) {
    unsigned sum = 0;
    for (uint8_t b : bytes)
        sum += b;
    return static_cast<uint8_t>(sum);
}

} // namespace

// Each length is the parameter bytes plus two, for command and checksum, and must agree with the
// builders below. A FLASH write has 2 address bytes and 32 data bytes, hence 36.
std::size_t RequestLength(uint8_t command) {
    switch (command) {
    case cmdStatus:
    case cmdIdent:
    case cmdRestart:
    case cmdBoardInfo:
    case cmdSerialResult:
        return 2;
    case cmdEpromRead:
        return 3;
    case cmdEpromWrite:
    case cmdFlashRead:
        return 4;
    case cmdWriteSerial:
        return 5;
    case cmdFlashWrite:
        return 36;
    default:
        return 0;
    }
}

std::size_t AnswerLength(uint8_t command) {
    switch (command) {
    case cmdStatus:
        return StatusAnswerLength;
    case cmdIdent:
        return IdentAnswerLength;
    case cmdRestart:
        return RestartAnswerLength;
    case cmdBoardInfo:
        return BoardInfoAnswerLength;
    case cmdWriteSerial:
        return WriteSerialAnswerLength;
    case cmdSerialResult:
        return SerialResultAnswerLength;
    case cmdEpromRead:
    case cmdFlashRead:
        return MemoryReadAnswerLength;
    case cmdEpromWrite:
        return EpromWriteAnswerLength;
    case cmdFlashWrite:
        return FlashWriteAnswerLength;
    default:
        return 0;
    }
}

// A sum of 0 gives 0x100, which the cast turns into 0. For the lone command 0x53 the result is
// 0xAD.
uint8_t StandChecksum(std::span<const uint8_t> bytes) {
    return static_cast<uint8_t>(0x100 - sum8(bytes));
}

// An empty span passes too, since its sum is 0.
bool StandChecksumOk(std::span<const uint8_t> bytes) {
    return sum8(bytes) == 0;
}

// Looks at the markers alone; QueryBoardInfo has already tested the checksum when it uses this to
// tell Valid from NoValidRecord.
bool TBoardInfo::MarkersValid() const {
    return marker0 == BoardInfoMarker0 && marker98 == BoardInfoMarker98 && marker25 == BoardInfoMarker25 &&
           marker1 == BoardInfoMarker1;
}

TStandStatus DecodeStatus(std::span<const uint8_t, StatusAnswerLength> b) {
    TStandStatus s;
    s.state = b[0];
    s.currentUa = le16(&b[1]);
    s.currentMa = le16(&b[3]);
    s.stage = b[5];
    s.testBits = b[6];
    s.testBits2 = b[7];
    s.serialNumber = le16(&b[8]);
    s.serialYear = b[10];
    s.events = b[11];
    s.checksum = b[12];
    return s;
}

// Must stay the exact inverse of DecodeStatus: QueryStatus encodes the old record, reads the
// answer over it and decodes the result, so bytes that never arrived keep their former values.
std::array<uint8_t, StatusAnswerLength> EncodeStatus(const TStandStatus& s) {
    std::array<uint8_t, StatusAnswerLength> b{};
    b[0] = s.state;
    putLe16(&b[1], s.currentUa);
    putLe16(&b[3], s.currentMa);
    b[5] = s.stage;
    b[6] = s.testBits;
    b[7] = s.testBits2;
    putLe16(&b[8], s.serialNumber);
    b[10] = s.serialYear;
    b[11] = s.events;
    b[12] = s.checksum;
    return b;
}

// The braces fill the record in declaration order: stand number, software version, checksum.
TStandIdent DecodeIdent(std::span<const uint8_t, IdentAnswerLength> b) {
    return {b[0], b[1], b[2]};
}

TBoardInfo DecodeBoardInfo(std::span<const uint8_t, BoardInfoAnswerLength> b) {
    TBoardInfo info;
    info.present = b[0];
    info.serialNumber = le16(&b[1]);
    info.serialYear = b[3];
    info.marker0 = b[4];
    info.marker98 = b[5];
    info.marker25 = b[6];
    info.standNumber = b[7];
    info.marker1 = b[8];
    info.checksum = b[9];
    return info;
}

std::array<uint8_t, BoardInfoAnswerLength> EncodeBoardInfo(const TBoardInfo& info) {
    std::array<uint8_t, BoardInfoAnswerLength> b{};
    b[0] = info.present;
    putLe16(&b[1], info.serialNumber);
    b[3] = info.serialYear;
    b[4] = info.marker0;
    b[5] = info.marker98;
    b[6] = info.marker25;
    b[7] = info.standNumber;
    b[8] = info.marker1;
    b[9] = info.checksum;
    return b;
}

std::array<uint8_t, StatusAnswerLength> StatusFrame(const TStandStatus& status) {
    auto b = EncodeStatus(status);
    // The last byte is left out of the sum; otherwise the checksum stored in the record would
    // distort the new one.
    b.back() = StandChecksum(std::span<const uint8_t>(b.data(), b.size() - 1));
    return b;
}

std::array<uint8_t, BoardInfoAnswerLength> BoardInfoFrame(const TBoardInfo& info) {
    auto b = EncodeBoardInfo(info);
    b.back() = StandChecksum(std::span<const uint8_t>(b.data(), b.size() - 1));
    return b;
}

TStandRequest BuildRequest(uint8_t command, std::span<const uint8_t> parameters) {
    TStandRequest r;
    // At most 34 parameter bytes fit between command and checksum, and any beyond that are
    // dropped. A FLASH write uses all 34.
    const std::size_t count = std::min(parameters.size(), MaxRequestLength - 2);
    r.bytes[0] = command;
    std::copy_n(parameters.begin(), count, r.bytes.begin() + 1);
    r.length = count + 2;
    // Comes after the copy because it sums the command and the parameters. Reading EPROM address
    // 16 gives 0x65, 0x10, 0x8B with length 3.
    r.bytes[count + 1] = StandChecksum(std::span<const uint8_t>(r.bytes.data(), count + 1));
    return r;
}

TStandRequest EpromReadRequest(uint8_t address) {
    const uint8_t p[] = {address};
    return BuildRequest(cmdEpromRead, p);
}

TStandRequest EpromWriteRequest(uint8_t address, uint8_t value) {
    const uint8_t p[] = {address, value};
    return BuildRequest(cmdEpromWrite, p);
}

TStandRequest FlashReadRequest(uint16_t address) {
    uint8_t p[2];
    putLe16(p, address);
    return BuildRequest(cmdFlashRead, p);
}

TStandRequest FlashWriteRequest(uint16_t address, std::span<const uint8_t, MemoryBlockLength> data) {
    uint8_t p[2 + MemoryBlockLength];
    putLe16(p, address);
    std::copy(data.begin(), data.end(), p + 2);
    return BuildRequest(cmdFlashWrite, p);
}

// Number 345 of year 18 travels as 0x41, 0x59, 0x01, 0x12, 0x53.
TStandRequest WriteSerialRequest(const TSerialNumber& serial) {
    const uint8_t p[] = {static_cast<uint8_t>(serial.number & 0xFF), static_cast<uint8_t>(serial.number / 256),
                         serial.year};
    return BuildRequest(cmdWriteSerial, p);
}

std::vector<TStandStatus> StatusFramesIn(std::span<const uint8_t> burst) {
    std::vector<TStandStatus> frames;
    if (burst.empty() || burst.size() % StatusAnswerLength != 0)
        return frames;
    for (std::size_t at = 0; at < burst.size(); at += StatusAnswerLength) {
        const auto frame = burst.subspan(at).first<StatusAnswerLength>();
        if (!StandChecksumOk(frame))
            return {};
        const TStandStatus status = DecodeStatus(frame);
        if ((status.events & evUnusedBits) != 0 || (status.testBits2 & tb2UnusedBits) != 0)
            return {};
        frames.push_back(status);
    }
    return frames;
}
