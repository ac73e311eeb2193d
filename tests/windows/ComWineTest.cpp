// The Windows COM against the simulated stand: standsim runs on a pseudo-terminal and the COM port
// named by TERVIX_TEST_COM (a number, COM7 for 7) leads to it. Nothing here is simulated on the
// Windows side: every call goes through the system's serial interface.

#include "firmware/FirmwareCompare.h"
#include "firmware/FirmwareLoad.h"
#include "link/Com.h"
#include "link/StandExchange.h"
#include "link/StandMemory.h"
#include "link/StandProtocol.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>

namespace {

bool runningUnderWine() {
    const HMODULE ntdll = ::GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

int comNumber() {
    const char* text = std::getenv("TERVIX_TEST_COM");
    return text != nullptr ? std::atoi(text) : 0;
}

class ComToStand : public ::testing::Test {
protected:
    void SetUp() override {
        number = comNumber();
        ASSERT_GT(number, 0) << "TERVIX_TEST_COM names the COM port that leads to a running standsim";
        port.baudIndex = StationBaudIndex;
        port.parity = 0;
        port.stopBits = 0;
        (void)port.SetTimeout(StationTimeoutMs);
        ASSERT_TRUE(port.Open(number - 1, StationBaudIndex)) << "system error " << port.LastError();
    }

    int number = 0;
    COM port;
};

TEST_F(ComToStand, PortIndexNamesTheDeviceAndOpenCloseFollowTheirRules) {
    EXPECT_EQ(port.DevicePath(), "\\\\.\\COM" + std::to_string(number));
    EXPECT_FALSE(port.Open()) << "an open port refuses a second Open";
    EXPECT_TRUE(port.IsOpen());

    COM missing;
    EXPECT_FALSE(missing.Open(200, StationBaudIndex));
    EXPECT_EQ(missing.DevicePath(), "\\\\.\\COM201");
    EXPECT_EQ(missing.LastError(), static_cast<int>(ERROR_FILE_NOT_FOUND));

    EXPECT_TRUE(port.Close());
    EXPECT_TRUE(port.Close()) << "closing a closed port succeeds";
    COM again;
    EXPECT_TRUE(again.Open(number - 1, StationBaudIndex)) << "the port is free again after Close";
}

TEST_F(ComToStand, SecondOpenOfTheDeviceIsRefused) {
    // wine 8 keeps no sharing modes for serial devices: a second CreateFile with sharing 0 succeeds
    // there, while Windows refuses it with ERROR_ACCESS_DENIED.
    if (runningUnderWine())
        GTEST_SKIP() << "wine does not enforce the sharing mode of a serial device";
    COM second;
    EXPECT_FALSE(second.Open(number - 1, StationBaudIndex)) << "the device is opened without sharing";
    EXPECT_EQ(second.LastError(), static_cast<int>(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(second.IsOpen());
}

TEST_F(ComToStand, IdentAndStatus) {
    TStandIdent ident;
    ASSERT_TRUE(QueryIdent(port, ident));
    EXPECT_EQ(port.BytesRead(), AnswerLength(cmdIdent));
    TStandStatus status;
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(QueryStatus(port, status)) << "poll " << i;
    EXPECT_EQ(port.BytesRead(), AnswerLength(cmdStatus));
    EXPECT_EQ(port.CommErrors(), 0u);
}

TEST_F(ComToStand, ShortAnswerEndsTheReadWithTheBytesThatCame) {
    // Asking for more than the stand sends: the read ends on the time-outs with the whole answer
    // in the buffer and reports failure.
    ASSERT_TRUE(port.SetTimeout(100));
    const TStandRequest request = BuildRequest(cmdIdent);
    ASSERT_TRUE(port.ClearBuffers());
    ASSERT_TRUE(port.Write(request.bytes.data(), static_cast<uint32_t>(request.length)));
    EXPECT_EQ(port.BytesWritten(), request.length);
    std::array<uint8_t, 64> answer{};
    EXPECT_FALSE(port.Read(answer.data(), static_cast<uint32_t>(answer.size())));
    EXPECT_EQ(port.BytesRead(), AnswerLength(cmdIdent));
    EXPECT_TRUE(port.Failed());
    uint8_t sum = 0;
    for (uint32_t i = 0; i < port.BytesRead(); ++i)
        sum = static_cast<uint8_t>(sum + answer[i]);
    EXPECT_EQ(sum, 0) << "the bytes that arrived are the stand's whole answer";

    // Nothing at all: the read still succeeds as a system call, with no byte.
    uint8_t byte = 0xEE;
    EXPECT_FALSE(port.GetByte(byte));
    EXPECT_EQ(port.BytesRead(), 0u);
}

TEST_F(ComToStand, EpromWriteAndReadBack) {
    const uint8_t address = 200;
    std::array<uint8_t, MemoryBlockLength> block{};
    for (const uint8_t value : {uint8_t{0xA5}, uint8_t{0x3C}}) {
        ASSERT_TRUE(WriteEprom(port, address, value));
        ASSERT_TRUE(ReadEprom(port, 192, block));
        EXPECT_EQ(block[address - 192], value);
    }
}

TEST_F(ComToStand, FirmwareLoadOfAFewBlocksThenCompare) {
    auto firmware = std::make_unique<TFirmware>();
    firmware->Fill();
    std::mt19937 random(7);
    const uint32_t length = 3 * MemoryBlockSize + 5; // four blocks, the last one partly filled
    for (uint32_t i = 0; i < length; ++i)
        firmware->FirmwareImage[i] = static_cast<uint8_t>(random());
    for (uint32_t k = 0; k < FirmwareConfigFromFile; ++k)
        firmware->FirmwareConfig[k] = static_cast<uint8_t>(0x40 + k);

    uint32_t blocks = 0;
    const TFirmwareProgress progress{{}, [&](uint32_t) { ++blocks; }, {}};
    const TFirmwareResult loaded = WriteFirmwareToStand(port, *firmware, length, progress);
    ASSERT_EQ(loaded.outcome, FirmwareOutcome::Loaded) << "stopped at " << loaded.address;
    EXPECT_EQ(blocks, 4u);

    std::array<uint8_t, MemoryBlockLength> block{};
    ASSERT_TRUE(ReadFlash(port, FlashImageBase + 2 * MemoryBlockSize, block));
    for (uint32_t i = 0; i < MemoryBlockLength; ++i)
        ASSERT_EQ(block[i], firmware->FirmwareImage[2 * MemoryBlockSize + i]) << "byte " << i;

    EXPECT_EQ(CompareFirmwareWithStand(port, *firmware, length).outcome, FirmwareOutcome::Matched);
    firmware->FirmwareImage[length - 1] ^= 0xFF;
    const TFirmwareResult changed = CompareFirmwareWithStand(port, *firmware, length);
    EXPECT_EQ(changed.outcome, FirmwareOutcome::FlashMismatch);
    EXPECT_EQ(changed.address, FlashImageBase + 3 * MemoryBlockSize);
}

} // namespace
