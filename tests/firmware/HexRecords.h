/*
 * Builds Intel HEX text in memory and gives the tests a place to read HEX files into. Records come
 * from one builder that adds up the bytes and appends the checksum; data, upper-address and
 * joined-line helpers sit on top of it. The harness keeps image and configuration inside larger
 * arrays, hands the reader spans over the inner parts, and can tell afterwards whether the bytes
 * around them changed. A test reads first and then asks for the guards and the contents, since
 * reading does not reset the buffers.
 */
#pragma once

// Hand-made Intel HEX records and a reader harness with guard bytes around both buffers.

#include "firmware/Fw.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// One record ":LLAAAATT<data>CC" with its correct checksum (or the correct one plus sumError).
inline std::string hexRecord(uint8_t type, uint16_t address, const std::vector<uint8_t>& data, int sumError = 0) {
    // The count byte keeps just the low 8 bits of the size, so more than 255 data bytes give a
    // record whose count disagrees with its data.
    std::vector<uint8_t> bytes{static_cast<uint8_t>(data.size()), static_cast<uint8_t>(address >> 8),
                               static_cast<uint8_t>(address & 0xFF), type};
    bytes.insert(bytes.end(), data.begin(), data.end());
    uint8_t sum = 0;
    for (uint8_t b : bytes)
        sum = static_cast<uint8_t>(sum + b);
    // The checksum makes all bytes add up to 0 modulo 256. For 02 00 00 04 00 30 the sum is 0x36
    // and the byte is 0xCA; a sum of 0 gives 0x100, which the cast turns into 0.
    bytes.push_back(static_cast<uint8_t>(0x100 - sum + sumError));
    std::string text = ":";
    char digits[3];
    for (uint8_t b : bytes) {
        std::snprintf(digits, sizeof digits, "%02X", b);
        text += digits;
    }
    return text;
}

inline std::string dataRecord(uint16_t address, const std::vector<uint8_t>& data) {
    return hexRecord(0, address, data);
}
inline std::string upperRecord(uint16_t upper) {
    return hexRecord(4, 0, {static_cast<uint8_t>(upper >> 8), static_cast<uint8_t>(upper & 0xFF)});
}
inline const std::string eofRecord = ":00000001FF";

// Records joined, each followed by the line end.
inline std::string hexLines(const std::vector<std::string>& records, const std::string& lineEnd = "\r\n") {
    std::string text;
    for (const auto& r : records)
        text += r + lineEnd;
    return text;
}

// Values wrap after 0xFF: a run of 4 from 0xFE is FE FF 00 01.
inline std::vector<uint8_t> byteRun(uint8_t first, std::size_t count) {
    std::vector<uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>(first + i);
    return bytes;
}

// Both buffers inside larger arrays whose guard bytes the reader must never touch.
class GuardedFirmware {
public:
    static constexpr std::size_t Guard = 64;
    static constexpr uint8_t GuardByte = 0xA5;

    GuardedFirmware() {
        m_image.fill(GuardByte);
        m_config.fill(GuardByte);
        std::fill_n(m_image.begin() + Guard, FirmwareImageSize, FirmwareFill);
        std::fill_n(m_config.begin() + Guard, FirmwareConfigSize, FirmwareFill);
    }

    // The span points into this object's own array, so it must not outlive the object.
    [[nodiscard]] std::span<uint8_t, FirmwareImageSize> image() {
        return std::span<uint8_t, FirmwareImageSize>(m_image.data() + Guard, FirmwareImageSize);
    }
    [[nodiscard]] std::span<uint8_t, FirmwareConfigSize> config() {
        return std::span<uint8_t, FirmwareConfigSize>(m_config.data() + Guard, FirmwareConfigSize);
    }

    [[nodiscard]] int32_t read(const std::string& path) { return ReadHexFile(image(), config(), path); }

    [[nodiscard]] bool guardsIntact() const {
        // The upper guard starts after Guard plus the inner size, which differs between the two
        // arrays and is therefore passed in.
        auto intact = [](const auto& all, std::size_t inner) {
            return std::all_of(all.begin(), all.begin() + Guard, [](uint8_t b) { return b == GuardByte; }) &&
                   std::all_of(all.begin() + Guard + inner, all.end(), [](uint8_t b) { return b == GuardByte; });
        };
        return intact(m_image, FirmwareImageSize) && intact(m_config, FirmwareConfigSize);
    }

    // Image indexes that no longer hold 0xFF.
    [[nodiscard]] std::vector<uint32_t> writtenImageIndexes() {
        std::vector<uint32_t> indexes;
        auto img = image();
        // A file byte equal to the fill value leaves no trace here, so test data should avoid it
        // where each index counts.
        for (uint32_t i = 0; i < FirmwareImageSize; ++i)
            if (img[i] != FirmwareFill)
                indexes.push_back(i);
        return indexes;
    }

private:
    std::array<uint8_t, FirmwareImageSize + 2 * Guard> m_image{};
    std::array<uint8_t, FirmwareConfigSize + 2 * Guard> m_config{};
};
