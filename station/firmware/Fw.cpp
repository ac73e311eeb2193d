/*
 * Parses an Intel HEX file in one forward pass. THexSource hands out characters and counts lines,
 * TRecord joins hex digits into bytes while summing them, and ReadHexFile loops over the records.
 * Data goes into the buffers before its record's sum is tested, and the address set by a type 2 or
 * type 4 record holds for later data until another of that type. A failure ends the pass with 0
 * and a report drawn from the source's state.
 */
#include "firmware/Fw.h"

#include "settings/File.h"

#include <algorithm>

namespace {

// The fixed underlying type lets any byte from the file be cast; an unknown one falls to the
// switch's default.
enum class RecordType : uint8_t {
    Data = 0,
    EndOfFile = 1,
    ExtendedSegmentAddress = 2,
    StartSegmentAddress = 3,
    ExtendedLinearAddress = 4,
    StartLinearAddress = 5,
};

// The file's bytes one at a time, read in blocks through the station's file wrapper.
class THexSource {
public:
    explicit THexSource(TFile& file) : m_file(file) {}

    // False at the end of the file and when the file cannot be read further.
    bool Next(char& c) {
        // Both are 0 at first, so the first call already reads a block.
        if (m_next == m_size) {
            uint32_t got = 0;
            if (!m_file.Read(m_buffer.data(), static_cast<uint32_t>(m_buffer.size()), got)) {
                m_failed = true;
                return false;
            }
            if (got == 0) {
                m_ended = true;
                return false;
            }
            m_size = got;
            m_next = 0;
        }
        c = m_buffer[m_next++];
        if (m_afterLineEnd)
            ++m_line;
        m_afterLineEnd = c == '\n';
        return true;
    }

    // The line of the character taken last (a line end belongs to the line it ends).
    [[nodiscard]] uint32_t Line() const { return m_line; }
    [[nodiscard]] bool Ended() const { return m_ended; }
    [[nodiscard]] bool Failed() const { return m_failed; }

private:
    TFile& m_file;
    uint32_t m_line = 1;
    bool m_afterLineEnd = false;
    bool m_ended = false;
    bool m_failed = false;
    std::array<char, 4096> m_buffer{};
    uint32_t m_size = 0;
    uint32_t m_next = 0;
};

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The bytes of one record after its ':', each added to the record sum.
class TRecord {
public:
    explicit TRecord(THexSource& source) : m_source(source) {}

    // False for a bad digit, the end of the file or a failed read alike; refuse() tells them apart
    // by the source's flags.
    bool Byte(uint8_t& value) {
        char high = 0;
        char low = 0;
        if (!m_source.Next(high) || !m_source.Next(low))
            return false;
        const int h = hexDigit(high);
        const int l = hexDigit(low);
        if (h < 0 || l < 0)
            return false;
        value = static_cast<uint8_t>(h * 16 + l);
        // Wraps at 256, and the checksum brings a good record to 0: for :00000001FF, 1 + 0xFF =
        // 0x100, which leaves 0.
        m_sum = static_cast<uint8_t>(m_sum + value);
        return true;
    }

    // Goes through Byte so that ignored data still counts in the sum and must still be hex digits.
    bool Skip(uint32_t count) {
        uint8_t ignored = 0;
        for (uint32_t i = 0; i < count; ++i)
            if (!Byte(ignored))
                return false;
        return true;
    }

    [[nodiscard]] bool SumIsZero() const { return m_sum == 0; }

private:
    THexSource& m_source;
    uint8_t m_sum = 0;
};

// Skips the line ends before a record and takes its ':'.
bool startRecord(THexSource& source) {
    char c = 0;
    do {
        if (!source.Next(c))
            return false;
    } while (c == '\r' || c == '\n');
    return c == ':';
}

} // namespace

int32_t ReadHexFile(std::span<uint8_t, FirmwareImageSize> image, std::span<uint8_t, FirmwareConfigSize> config,
                    const std::string& fileName) {
    THexReadReport report;
    return ReadHexFile(image, config, fileName, report);
}

int32_t ReadHexFile(std::span<uint8_t, FirmwareImageSize> image, std::span<uint8_t, FirmwareConfigSize> config,
                    const std::string& fileName, THexReadReport& report) {
    // A reused report must not carry over an old fault or imageGiven.
    report = {};
    TFile file;
    if (!file.Open(fileName, FileAccess::Read, FileFlags::SequentialScan, FileCreation::OpenExisting,
                   FileSharing::Read)) {
        report.fault = HexFault::Unreadable;
        return 0;
    }
    THexSource source(file);
    const auto refuse = [&source, &report] {
        // A read error is tested first; a file that breaks off inside a record counts as
        // NoEndRecord, not BadRecord.
        report.fault = source.Failed()  ? HexFault::Unreadable
                       : source.Ended() ? HexFault::NoEndRecord
                                        : HexFault::BadRecord;
        report.line = source.Failed() ? 0 : source.Line();
        return 0;
    };

    uint16_t upperAddress = 0;
    uint16_t segment = 0;
    // -1 means that no image byte has been stored yet.
    int32_t highestIndex = -1;
    const auto outside = [&source, &report](HexFault fault, uint32_t address) {
        report.fault = fault;
        report.line = source.Line();
        report.address = address;
        return 0;
    };

    for (;;) {
        if (!startRecord(source))
            return refuse();
        // A new object for each record starts its sum at 0.
        TRecord record(source);
        uint8_t length = 0;
        uint8_t addressHigh = 0;
        uint8_t addressLow = 0;
        uint8_t typeByte = 0;
        if (!record.Byte(length) || !record.Byte(addressHigh) || !record.Byte(addressLow) || !record.Byte(typeByte))
            return refuse();
        const uint32_t address = static_cast<uint32_t>(addressHigh) << 8 | addressLow;
        const auto type = static_cast<RecordType>(typeByte);

        switch (type) {
        case RecordType::Data:
            // Bytes past 0xFFFF have no place in the image; such a file is broken, not short.
            if (address + length > FirmwareImageSize)
                return refuse();
            // A record without data places nothing, so it passes under any segment. Segment 0x1000
            // would move address 0x0010 to 0x10010.
            if (length != 0 && segment != 0)
                return outside(HexFault::MovedBySegment, (uint32_t{segment} << 4) + address);
            // Under the configuration's upper address, 2 bytes at 12 end at index 13 and pass; 3
            // bytes would reach 14 and are refused.
            if (length != 0 && upperAddress != 0 &&
                (upperAddress != HexConfigUpperAddress || address + length > FirmwareConfigFromFile)) {
                // The first byte out of place, not always the record's start: 4 bytes at 12 report
                // 0x30000E.
                const uint32_t first = upperAddress == HexConfigUpperAddress
                                           ? std::max<uint32_t>(address, FirmwareConfigFromFile)
                                           : address;
                return outside(HexFault::OutsideAreas, uint32_t{upperAddress} << 16 | first);
            }
            for (uint32_t i = 0; i < length; ++i) {
                uint8_t value = 0;
                if (!record.Byte(value))
                    return refuse();
                const uint32_t a = address + i;
                // The checks above leave only 0 or the configuration's upper address here, so the
                // else branch always has an index below 14.
                if (upperAddress == 0) {
                    image[a] = value;
                    // Records may come in any order, and gaps count: a single byte at 0x0100 gives
                    // a length of 257.
                    highestIndex = std::max(highestIndex, static_cast<int32_t>(a));
                    report.imageGiven = true;
                } else {
                    config[a] = value;
                }
            }
            break;
        case RecordType::ExtendedSegmentAddress: {
            // Read as the upper address is; only a segment of 0 leaves the data after it in place.
            uint8_t high = 0;
            uint8_t low = 0;
            if (!record.Byte(high) || !record.Byte(low))
                return refuse();
            segment = static_cast<uint16_t>(high << 8 | low);
            break;
        }
        case RecordType::StartSegmentAddress:
        case RecordType::StartLinearAddress:
            if (!record.Skip(length))
                return refuse();
            break;
        case RecordType::ExtendedLinearAddress: {
            uint8_t high = 0;
            uint8_t low = 0;
            if (!record.Byte(high) || !record.Byte(low))
                return refuse();
            upperAddress = static_cast<uint16_t>(high << 8 | low);
            break;
        }
        case RecordType::EndOfFile:
        default:
            break;
        }

        uint8_t checksum = 0;
        // The checksum byte is itself added to the sum. This stands before the end-of-file test,
        // so a damaged end record is refused too.
        if (!record.Byte(checksum) || !record.SumIsZero())
            return refuse();
        // Without an image byte the sum would be 0, which callers take as a failure, hence the 1.
        if (type == RecordType::EndOfFile)
            return highestIndex < 0 ? 1 : highestIndex + 1;
    }
}
