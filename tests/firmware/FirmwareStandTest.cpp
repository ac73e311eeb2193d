// Firmware load and comparison against the simulated stand on a real pseudo-terminal.

#include "firmware/FirmwareCompare.h"
#include "firmware/FirmwareFile.h"
#include "firmware/FirmwareLoad.h"
#include "firmware/FirmwareTexts.h"
#include "link/Com.h"
#include "link/StandMemory.h"
#include "link/StandProtocol.h"
#include "tests/common/ScratchDir.h"
#include "tests/common/SimulatedStand.h"
#include "tests/firmware/HexRecords.h"

#include <algorithm>
#include <memory>
#include <random>

namespace {

// A line that garbles the checksum of chosen requests on their way to the stand, which then never
// answers them: the stand's memory stays as it was, as with noise on a real line.
class NoisyLine : public COM {
public:
    // Called once for each frame written, so it may count frames. While it is empty, all frames
    // pass unchanged.
    std::function<bool(const uint8_t* frame, uint32_t count)> garble;

    bool Write(const void* buffer, uint32_t count) override {
        const auto* bytes = static_cast<const uint8_t*>(buffer);
        if (garble && count > 0 && garble(bytes, count)) {
            // The caller's buffer is const, so the change is made in a copy.
            std::vector<uint8_t> copy(bytes, bytes + count);
            // The checksum is the frame's last byte. Adding 1 makes it differ for every value,
            // since 0xFF wraps to 0x00. The write itself still succeeds, so the sender notices
            // only that no answer comes.
            copy.back() = static_cast<uint8_t>(copy.back() + 1);
            return COM::Write(copy.data(), count);
        }
        return COM::Write(buffer, count);
    }
};

// Everything the progress callback saw.
struct ProgressLog {
    int begins = 0;
    int ends = 0;
    uint32_t maximum = 0;
    std::vector<uint32_t> positions;
    // Runs inside the progress callback, after the position is recorded. The tests use it to break
    // the stand at a chosen block while the load or comparison is still running.
    std::function<void(uint32_t)> onAdvance;

    // The callbacks hold a pointer to this log, so it must stay in place and outlive the call they
    // are given to.
    [[nodiscard]] TFirmwareProgress callbacks() {
        return {[this](uint32_t m) {
                    ++begins;
                    maximum = m;
                },
                [this](uint32_t p) {
                    positions.push_back(p);
                    if (onAdvance)
                        onAdvance(p);
                },
                [this] { ++ends; }};
    }
};

class FirmwareStand : public SimulatedStandTest<NoisyLine> {
protected:
    // Short, so that the failure cases do not wait long for answers that never come.
    FirmwareStand() : SimulatedStandTest(100) {}

    void SetUp() override {
        SimulatedStandTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function only, so without this check
        // the code below would go on with a stand that is not ready.
        if (HasFatalFailure())
            return;
        // Old contents the load must replace or leave alone.
        sim.WithModel([](StandModel& m) {
            // Neighbouring addresses get different values in both memories, so a byte written to
            // the wrong place, or one that should have stayed, shows up in the comparisons.
            for (uint32_t a = 0; a < EpromSize; ++a)
                m.Eprom()[a] = static_cast<uint8_t>(a ^ 0x5A);
            // 13 is odd, so the low byte takes 256 different values over 256 addresses in a row
            // before it repeats.
            for (uint32_t a = 0; a < FlashSize; ++a)
                m.Flash()[a] = static_cast<uint8_t>(a * 13 + 1);
            return 0;
        });
        // After this the image and configuration buffers hold 0xFF, which becomes the padding
        // behind an image that ends inside a block.
        firmware->Fill();
    }

    // Only the first length bytes are replaced. Bytes behind them keep what the buffer held, so a
    // shorter image made after a longer one would be padded with the longer one's bytes.
    void makeImage(uint32_t length, unsigned seed) {
        std::mt19937 random(seed);
        for (uint32_t i = 0; i < length; ++i)
            firmware->FirmwareImage[i] = static_cast<uint8_t>(random());
        // Configuration bytes past FirmwareConfigFromFile keep their filled value. The bytes set
        // here do not depend on seed, so two images made this way differ in content and length but
        // not in configuration.
        for (uint32_t k = 0; k < FirmwareConfigFromFile; ++k)
            firmware->FirmwareConfig[k] = static_cast<uint8_t>(0x30 + k);
    }

    // Both return a copy of the whole memory, so a result taken before a load stays as the record
    // of the old contents.
    [[nodiscard]] std::vector<uint8_t> eprom() { return sim.ReadEprom(0, EpromSize); }
    [[nodiscard]] std::vector<uint8_t> flash() { return sim.ReadFlash(0, FlashSize); }

    // What the stand must hold after a load of length bytes over oldFlash/oldEprom.
    void expectLoaded(uint32_t length, const std::vector<uint8_t>& oldEprom, const std::vector<uint8_t>& oldFlash) {
        const auto e = eprom();
        // Addresses outside the configuration and the two length bytes must keep their old value,
        // so this also catches a load that writes too much.
        for (uint32_t a = 0; a < EpromSize; ++a) {
            uint8_t want = oldEprom[a];
            if (a >= EpromConfigBytes && a < EpromConfigBytes + EpromConfigBytesSize)
                want = firmware->FirmwareConfig[a - EpromConfigBytes];
            else if (a == EpromFirmwareLength)
                want = static_cast<uint8_t>(length & 0xFF);
            else if (a == EpromFirmwareLength + 1u)
                want = static_cast<uint8_t>(length >> 8);
            // ASSERT stops at the first wrong byte instead of printing one message per address. It
            // ends this function only, and the calling test goes on.
            ASSERT_EQ(e[a], want) << "EPROM " << a;
        }
        // Rounds up to whole blocks: for 100 bytes, (100 + 31) / 32 * 32 is 128, so the blocks end
        // at 0x8080.
        const uint32_t blocksEnd = FlashImageBase + (length + MemoryBlockSize - 1) / MemoryBlockSize * MemoryBlockSize;
        const auto f = flash();
        for (uint32_t a = 0; a < FlashSize; ++a) {
            const bool inBlocks = a >= FlashImageBase && a < blocksEnd;
            // Inside the blocks the expected bytes come from the buffer even past length, because
            // the last block is sent whole, padding included.
            ASSERT_EQ(f[a], inBlocks ? firmware->FirmwareImage[a - FlashImageBase] : oldFlash[a]) << "FLASH " << a;
        }
    }

    std::unique_ptr<TFirmware> firmware = std::make_unique<TFirmware>();
};

// Exchanges of a load besides its blocks: the length marked absent, 16 configuration bytes, the
// 2 length bytes.
constexpr uint64_t EpromWritesPerLoad = 1 + 16 + 2;

struct LoadCase {
    const char* name;
    uint32_t length;
    uint64_t answers; // EpromWritesPerLoad + one per block
    // The start of the last block, not the image length: 100 bytes fill blocks at 0, 32, 64 and
    // 96, so it is 96.
    uint32_t lastPosition;
};

void PrintTo(const LoadCase& c, std::ostream* os) {
    *os << c.name;
}

class FirmwareLoadLengths : public FirmwareStand, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(FirmwareLoadLengths, WritesEpromThenWholeBlocksAndCompares) {
    const LoadCase& c = GetParam();
    makeImage(c.length, c.length);
    const auto oldEprom = eprom();
    const auto oldFlash = flash();
    const uint64_t answersBefore = sim.AnswersSent();

    ProgressLog load;
    const TFirmwareResult loaded = WriteFirmwareToStand(port, *firmware, c.length, load.callbacks());
    ASSERT_EQ(loaded.outcome, FirmwareOutcome::Loaded);
    EXPECT_STREQ(FirmwareMessage(loaded.outcome), "Успешно записано...");
    // The counter runs on from earlier exchanges, so only the difference belongs to this load. For
    // 100 bytes it is 19 + 4 = 23.
    EXPECT_EQ(sim.AnswersSent() - answersBefore, c.answers);
    EXPECT_EQ(load.begins, 1);
    EXPECT_EQ(load.ends, 1);
    // The maximum is given in bytes, the same unit as the positions.
    EXPECT_EQ(load.maximum, c.length);
    // One position per block. The EPROM writes before and after the blocks report none.
    ASSERT_EQ(load.positions.size(), c.answers - EpromWritesPerLoad);
    EXPECT_EQ(load.positions.front(), 0u);
    EXPECT_EQ(load.positions.back(), c.lastPosition);
    expectLoaded(c.length, oldEprom, oldFlash);

    ProgressLog compare;
    const TFirmwareResult compared = CompareFirmwareWithStand(port, *firmware, c.length, compare.callbacks());
    EXPECT_EQ(compared.outcome, FirmwareOutcome::Matched);
    EXPECT_STREQ(FirmwareMessage(compared.outcome), "Файл совпал с прошивкой...");
    // The comparison goes through the same blocks in the same order as the load.
    EXPECT_EQ(compare.positions, load.positions);
    EXPECT_EQ(compare.ends, 1);
}

// 64 bytes must give exactly two blocks, with no empty third one, and 32768 bytes give 1024
// blocks, the last starting at 32736.
INSTANTIATE_TEST_SUITE_P(Lengths, FirmwareLoadLengths,
                         ::testing::Values(LoadCase{"One", 1, 20, 0}, LoadCase{"Hundred", 100, 23, 96},
                                           LoadCase{"ExactBlock", 64, 21, 32},
                                           LoadCase{"Full32768", 32768, 19 + 1024, 32736}),
                         [](const auto& param) { return std::string(param.param.name); });

// Length 1: one block, the image byte then 31 bytes of the buffer's 0xFF.
TEST_F(FirmwareStand, LengthOneIsOneBlockPaddedWithFF) {
    firmware->FirmwareImage[0] = 0x42;
    ASSERT_EQ(WriteFirmwareToStand(port, *firmware, 1).outcome, FirmwareOutcome::Loaded);
    // One byte more than a block, so that the first byte of the following block can be checked
    // too.
    const auto block = sim.ReadFlash(FlashImageBase, 33);
    EXPECT_EQ(block[0], 0x42);
    for (uint32_t i = 1; i < 32; ++i)
        EXPECT_EQ(block[i], 0xFF) << i;
    // The fill pattern gives 0x20 * 13 + 1 = 417 here, whose low byte is 0xA1. The base address
    // adds nothing to the low byte.
    EXPECT_EQ(block[32], static_cast<uint8_t>((FlashImageBase + 32) * 13 + 1)); // the next block untouched
    EXPECT_EQ(sim.ReadEprom(EpromFirmwareLength, 2), (std::vector<uint8_t>{1, 0}));
}

TEST_F(FirmwareStand, LengthsOutsideTheStoreAreRefusedBeforeAnythingIsSent) {
    const uint64_t answers = sim.AnswersSent();
    const uint64_t refused = sim.FramesRefused();
    ProgressLog progress;
    EXPECT_EQ(WriteFirmwareToStand(port, *firmware, 32769, progress.callbacks()).outcome, FirmwareOutcome::FileTooLong);
    EXPECT_EQ(CompareFirmwareWithStand(port, *firmware, 32769, progress.callbacks()).outcome,
              FirmwareOutcome::FileTooLong);
    // A length of 0 means that there is no image to load, and it is reported like a file that
    // could not be read.
    EXPECT_EQ(WriteFirmwareToStand(port, *firmware, 0, progress.callbacks()).outcome, FirmwareOutcome::FileUnreadable);
    EXPECT_EQ(port.BytesWritten(), 0u);
    EXPECT_EQ(sim.AnswersSent(), answers);
    // Counting refused frames as well shows that not even a garbled request reached the stand.
    EXPECT_EQ(sim.FramesRefused(), refused);
    // The length check comes before the begin callback, so a caller's progress display is not
    // opened for a refused length.
    EXPECT_EQ(progress.begins, 0);
    EXPECT_EQ(progress.ends, 0);
}

// The file step refuses 32,769 bytes; the same file with its last byte gone loads.
TEST_F(FirmwareStand, FileOf32769BytesIsRefusedAnd32768Loads) {
    ScratchDir folder;
    const std::string tooLong = folder.file("long.hex");
    const std::string full = folder.file("full.hex");
    // The length read is the highest address plus one, not the number of bytes in the file: two
    // bytes at 0x0000 and 0x8000 give 0x8001, or 32769.
    writeBytes(tooLong, hexLines({dataRecord(0x0000, {0x01}), dataRecord(0x8000, {0x02}), eofRecord}));
    writeBytes(full, hexLines({dataRecord(0x0000, {0x01}), dataRecord(0x7FFF, {0x02}), eofRecord}));

    const TFirmwareFile refused = ReadFirmwareFile(*firmware, tooLong);
    EXPECT_FALSE(refused.Usable());
    EXPECT_EQ(refused.readLength, 32769);
    EXPECT_EQ(refused.failure, FirmwareOutcome::FileTooLong);
    EXPECT_STREQ(FirmwareMessage(refused.failure), "Слишком длинный файл...");

    const TFirmwareFile accepted = ReadFirmwareFile(*firmware, full);
    ASSERT_TRUE(accepted.Usable());
    EXPECT_EQ(accepted.length, 32768u);
    const auto oldEprom = eprom();
    const auto oldFlash = flash();
    ASSERT_EQ(WriteFirmwareToStand(port, *firmware, accepted.length).outcome, FirmwareOutcome::Loaded);
    // The 32766 addresses between the two records are loaded as 0xFF, since the comparison goes by
    // the buffer and the file gives them no value.
    expectLoaded(32768, oldEprom, oldFlash);
    // 32768 is 0x8000, stored low byte first. It needs the top bit of the high byte, so the length
    // must be read as an unsigned number.
    EXPECT_EQ(sim.ReadEprom(EpromFirmwareLength, 2), (std::vector<uint8_t>{0x00, 0x80}));
    // The file has no configuration records, so all 16 bytes are written as 0xFF.
    EXPECT_EQ(sim.ReadEprom(EpromConfigBytes, 16), std::vector<uint8_t>(16, 0xFF));
}

TEST_F(FirmwareStand, UnreadableFileIsRefusedAndBuffersAreRefilled) {
    ScratchDir folder;
    const std::string bad = folder.file("bad.hex");
    // Unlike the other files in these tests, this one does not end with eofRecord, so it stops
    // before its proper end.
    writeBytes(bad, hexLines({dataRecord(0x0000, {0x01, 0x02}), ":0100100001EE"}));
    // Both places lie outside what the file sets. Finding 0xFF there afterwards shows that a
    // failed read leaves nothing of the earlier contents behind.
    firmware->FirmwareImage[5] = 0x00;
    firmware->FirmwareConfig[15] = 0x00;
    const TFirmwareFile file = ReadFirmwareFile(*firmware, bad);
    EXPECT_FALSE(file.Usable());
    EXPECT_EQ(file.readLength, 0);
    EXPECT_EQ(file.failure, FirmwareOutcome::FileUnreadable);
    EXPECT_STREQ(FirmwareMessage(file.failure), "Не могу прочитать файл...");
    EXPECT_EQ(firmware->FirmwareImage[5], 0xFF);
    EXPECT_EQ(firmware->FirmwareConfig[15], 0xFF);
}

// One EPROM write that does not get through, at each step of the load. Whatever the step, the stand
// is left either untouched or with a length that is no image (high byte 0xFF), so it never holds
// a half-loaded image marked valid, and a comparison with the file finds the difference.
struct EpromCutCase {
    const char* name;
    // The EPROM address as it stands in the request frame, and also the address the failed load
    // must report.
    uint8_t address;
    int occurrence;                  // which write to that address fails (145 is written twice)
    std::vector<uint32_t> newConfig; // configuration addresses that hold the file's bytes afterwards
    // These three flags tell how far the load came: low length byte written, high length byte left
    // as LengthHighAbsent, and FLASH blocks sent.
    bool lengthLowWritten;
    bool lengthMarkedAbsent;
    bool blocksWritten;
};

void PrintTo(const EpromCutCase& c, std::ostream* os) {
    *os << c.name;
}

class FirmwareEpromCut : public FirmwareStand, public ::testing::WithParamInterface<EpromCutCase> {};

TEST_P(FirmwareEpromCut, LeavesNoImageMarkedValid) {
    const EpromCutCase& c = GetParam();
    makeImage(100, 7);
    const auto oldEprom = eprom();
    const auto oldFlash = flash();
    int seen = 0;
    port.garble = [&c, &seen](const uint8_t* frame, uint32_t count) {
        // The order of the conditions matters: seen goes up only for EPROM writes to the chosen
        // address. Just one write is garbled, so a repeated one would get through. The failure
        // expected below therefore also means that the load stops at once and does not try again.
        return count == 4 && frame[0] == cmdEpromWrite && frame[1] == c.address && ++seen == c.occurrence;
    };
    ProgressLog progress;
    const TFirmwareResult result = WriteFirmwareToStand(port, *firmware, 100, progress.callbacks());
    EXPECT_EQ(result.outcome, FirmwareOutcome::EpromWriteFailed);
    EXPECT_EQ(result.address, c.address);
    EXPECT_STREQ(FirmwareMessage(result.outcome), "Не удалось записать в EPROM...");
    // Only a refusal of the very first write leaves the stand as it was, and only then is it said.
    EXPECT_EQ(result.untouched, c.address == EpromFirmwareLength + 1u && c.occurrence == 1);
    EXPECT_EQ(FirmwareLoadDetail(result), result.untouched
                                              ? std::string("Ничего не записано.")
                                              : "Остановлено на адресе EPROM " + std::to_string(c.address) + ".");
    // Progress begins with the blocks, so a failure in the configuration bytes shows none. Once
    // begun, it must end on a failure too.
    EXPECT_EQ(progress.begins, c.blocksWritten ? 1 : 0);
    EXPECT_EQ(progress.ends, progress.begins);

    const auto e = eprom();
    for (uint32_t a = 0; a < EpromSize; ++a) {
        uint8_t want = oldEprom[a];
        if (std::find(c.newConfig.begin(), c.newConfig.end(), a) != c.newConfig.end())
            want = firmware->FirmwareConfig[a - EpromConfigBytes];
        else if (a == EpromFirmwareLength && c.lengthLowWritten)
            want = 100;
        else if (a == EpromFirmwareLength + 1u && c.lengthMarkedAbsent)
            want = LengthHighAbsent;
        EXPECT_EQ(e[a], want) << "EPROM " << a;
    }
    // Blocks are sent only after all configuration bytes are in, so a failure before that point
    // must leave the FLASH unchanged.
    if (c.blocksWritten)
        EXPECT_NE(flash(), oldFlash);
    else
        EXPECT_EQ(flash(), oldFlash);

    // The function refers to the local variable seen, while port belongs to the fixture and
    // outlives this body.
    port.garble = nullptr;
    // When the very first write fails, the stand still has its fill pattern and no length mark, so
    // there is no half-done load to compare.
    if (c.lengthMarkedAbsent) {
        const TFirmwareResult compared = CompareFirmwareWithStand(port, *firmware, 100);
        // The comparison checks the configuration before the length. With all 16 bytes new it
        // reaches the length and stops there. With only 128 to 132 new it stops in the
        // configuration.
        EXPECT_EQ(compared.outcome, c.newConfig.size() == EpromConfigBytesSize ? FirmwareOutcome::LengthMismatch
                                                                               : FirmwareOutcome::ConfigMismatch);
    }
    // Whatever the interrupted load left behind, a complete one must bring the stand to the same
    // state as a load over the old contents.
    ASSERT_EQ(WriteFirmwareToStand(port, *firmware, 100).outcome, FirmwareOutcome::Loaded);
    expectLoaded(100, oldEprom, oldFlash);
}

// The end is not included: from 128 to 133 gives the five addresses 128 to 132.
std::vector<uint32_t> configAddresses(uint32_t from, uint32_t to) {
    std::vector<uint32_t> addresses;
    for (uint32_t a = from; a < to; ++a)
        addresses.push_back(a);
    return addresses;
}

// The cases follow the order of a load: 145 marked absent, configuration 128 to 143, the blocks,
// 144, then 145 again. The high length byte comes last, so the length becomes valid only when
// everything else is in place.
INSTANTIATE_TEST_SUITE_P(
    Steps, FirmwareEpromCut,
    ::testing::Values(EpromCutCase{"LengthMarkedAbsentFirst", 145, 1, {}, false, false, false},
                      EpromCutCase{"ConfigByte133", 133, 1, configAddresses(128, 133), false, true, false},
                      EpromCutCase{"LengthLowAfterTheBlocks", 144, 1, configAddresses(128, 144), false, true, true},
                      EpromCutCase{"LengthHighAfterTheBlocks", 145, 2, configAddresses(128, 144), true, true, true}),
    [](const auto& param) { return std::string(param.param.name); });

// The stand stops answering half-way through the blocks: its EPROM does not hold the new length,
// the comparison with the new file and with the old one both find a mismatch, and a complete load
// afterwards succeeds.
TEST_F(FirmwareStand, LoadCutOffHalfWayLeavesNoValidLength) {
    makeImage(1000, 21);
    ASSERT_EQ(WriteFirmwareToStand(port, *firmware, 1000).outcome, FirmwareOutcome::Loaded);
    // The old image must be copied before the next makeImage overwrites the same buffers.
    const std::unique_ptr<TFirmware> old = std::make_unique<TFirmware>(*firmware);

    makeImage(2048, 22);
    const uint32_t blocksBeforeCut = 30;
    // The last argument lets 1 + 16 + 30 = 47 exchanges through, so the stand falls silent at the
    // 31st block.
    sim.InjectFault(SimFault::Silent, 0, 0, static_cast<uint32_t>(1 + EpromConfigBytesSize + blocksBeforeCut));
    const TFirmwareResult cut = WriteFirmwareToStand(port, *firmware, 2048);
    EXPECT_EQ(cut.outcome, FirmwareOutcome::FlashWriteFailed);
    // 30 * 32 is 960, or 0x3C0, so the first block that fails is the one at 0x83C0.
    EXPECT_EQ(cut.address, FlashImageBase + blocksBeforeCut * MemoryBlockSize);
    sim.InjectFault(SimFault::None);

    const auto length = sim.ReadEprom(EpromFirmwareLength, 2);
    EXPECT_NE(length, (std::vector<uint8_t>{2048 & 0xFF, 2048 >> 8}));
    // A load marks only the high byte at its start. The low byte is still 0xE8 from the 1000-byte
    // image, so the length reads 0xFFE8, or 65512, far above the limit.
    EXPECT_GT(length[0] | (length[1] << 8), static_cast<int>(FirmwareImageMax)) << "no image, as the stand reads it";
    const TFirmwareResult withNew = CompareFirmwareWithStand(port, *firmware, 2048);
    // Both images have the same configuration bytes, so the length is the first difference found.
    EXPECT_EQ(withNew.outcome, FirmwareOutcome::LengthMismatch);
    EXPECT_STREQ(FirmwareMessage(withNew.outcome), "Несовпадение длины прошивки...");
    EXPECT_NE(CompareFirmwareWithStand(port, *old, 1000).outcome, FirmwareOutcome::Matched);

    ASSERT_EQ(WriteFirmwareToStand(port, *firmware, 2048).outcome, FirmwareOutcome::Loaded);
    EXPECT_EQ(sim.ReadEprom(EpromFirmwareLength, 2), (std::vector<uint8_t>{2048 & 0xFF, 2048 >> 8}));
    EXPECT_EQ(CompareFirmwareWithStand(port, *firmware, 2048).outcome, FirmwareOutcome::Matched);
}

// The stand falls silent in the middle of the block loop: the load fails with the FLASH message,
// the progress ends, and a second load once the stand is back writes everything.
TEST_F(FirmwareStand, SilentStandMidLoadThenSecondLoadSucceeds) {
    makeImage(2048, 9);
    const auto oldEprom = eprom();
    const auto oldFlash = flash();
    ProgressLog progress;
    progress.onAdvance = [this](uint32_t position) {
        // A position is reported once its block is written. The block at 640 is therefore in the
        // stand, and the one at 672 is the first to get no answer.
        if (position == 640)
            sim.InjectFault(SimFault::Silent, 0);
    };
    const TFirmwareResult failed = WriteFirmwareToStand(port, *firmware, 2048, progress.callbacks());
    EXPECT_EQ(failed.outcome, FirmwareOutcome::FlashWriteFailed);
    EXPECT_EQ(failed.address, FlashImageBase + 672u);
    EXPECT_STREQ(FirmwareMessage(failed.outcome), "Ошибка записи во FLASH...");
    EXPECT_EQ(progress.positions.back(), 640u);
    EXPECT_EQ(progress.ends, 1);

    sim.InjectFault(SimFault::None);
    ProgressLog again;
    ASSERT_EQ(WriteFirmwareToStand(port, *firmware, 2048, again.callbacks()).outcome, FirmwareOutcome::Loaded);
    // 2048 / 32 is 64: the second load starts from the first block again and does not continue
    // where the failed one stopped.
    EXPECT_EQ(again.positions.size(), 64u);
    expectLoaded(2048, oldEprom, oldFlash);
    EXPECT_EQ(CompareFirmwareWithStand(port, *firmware, 2048).outcome, FirmwareOutcome::Matched);
}

// The stand's device goes away in the middle of the block loop: the load ends at once with the
// FLASH message (no wait for answers that cannot come), and the port says why.
TEST_F(FirmwareStand, DeviceGoneMidLoadEndsWithTheFlashMessage) {
    makeImage(4096, 23);
    ProgressLog progress;
    progress.onAdvance = [this](uint32_t position) {
        // The block at 320 is already written when the device goes, so the failure belongs to the
        // next one, at 352.
        if (position == 320)
            unplugStand(sim);
    };
    const TFirmwareResult failed = WriteFirmwareToStand(port, *firmware, 4096, progress.callbacks());
    EXPECT_EQ(failed.outcome, FirmwareOutcome::FlashWriteFailed);
    EXPECT_EQ(failed.address, FlashImageBase + 352u);
    EXPECT_STREQ(FirmwareMessage(failed.outcome), "Ошибка записи во FLASH...");
    EXPECT_EQ(progress.ends, 1);
    // The outcome and the message are the same as for a silent stand. This flag is what tells a
    // lost device from missing answers.
    EXPECT_TRUE(port.DeviceLost());
    // A load begins with an EPROM write, so on a lost device it fails there and never reaches the
    // blocks.
    EXPECT_EQ(WriteFirmwareToStand(port, *firmware, 4096).outcome, FirmwareOutcome::EpromWriteFailed)
        << "a lost device fails every exchange until it is opened again";
}

// One change in the stand after a good load of 100 bytes, and where the comparison stops.
struct CompareCase {
    const char* name;
    bool flashMemory;
    uint32_t address;
    uint8_t value;
    FirmwareOutcome outcome;
    // For the EPROM this is the differing byte itself, for FLASH the start of the block that holds
    // it, and 0 when everything matches.
    uint32_t stopAddress;
    const char* text;
    // True when the comparison gets as far as the FLASH. Configuration and length are checked
    // first and show no progress.
    bool progressShown;
};

void PrintTo(const CompareCase& c, std::ostream* os) {
    *os << c.name;
}

class FirmwareCompareStops : public FirmwareStand, public ::testing::WithParamInterface<CompareCase> {};

TEST_P(FirmwareCompareStops, ReportsTheFirstDifference) {
    const CompareCase& c = GetParam();
    makeImage(100, 11);
    ASSERT_EQ(WriteFirmwareToStand(port, *firmware, 100).outcome, FirmwareOutcome::Loaded);
    // The change goes straight into the stand's memory, past the protocol, so it is the only
    // difference from the image just loaded.
    sim.WithModel([&c](StandModel& m) {
        if (c.flashMemory)
            m.Flash()[c.address] = c.value;
        else
            m.Eprom()[c.address] = c.value;
        return 0;
    });
    ProgressLog progress;
    const TFirmwareResult result = CompareFirmwareWithStand(port, *firmware, 100, progress.callbacks());
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(result.address, c.stopAddress);
    EXPECT_STREQ(FirmwareMessage(result.outcome), c.text);
    EXPECT_EQ(progress.begins, c.progressShown ? 1 : 0);
    EXPECT_EQ(progress.ends, progress.begins);
}

// 100 bytes take up four blocks, 0x8000 to 0x807F. Offset 100 is 0x8064, padding in the block at
// 0x8060, and still counts. 0x8080 is the first address that does not. The configuration cases
// take the first byte and the last two of the sixteen.
INSTANTIATE_TEST_SUITE_P(
    Changes, FirmwareCompareStops,
    ::testing::Values(CompareCase{"ByteJustBehindImageEnd", true, 0x8000 + 100, 0x00, FirmwareOutcome::FlashMismatch,
                                  0x8060, "Несовпадение прошивки...", true},
                      CompareCase{"LastByteOfLastBlock", true, 0x807F, 0xFE, FirmwareOutcome::FlashMismatch, 0x8060,
                                  "Несовпадение прошивки...", true},
                      CompareCase{"FirstImageByte", true, 0x8000, 0x00, FirmwareOutcome::FlashMismatch, 0x8000,
                                  "Несовпадение прошивки...", true},
                      CompareCase{"ByteAfterTheLastBlockIgnored", true, 0x8080, 0x00, FirmwareOutcome::Matched, 0,
                                  "Файл совпал с прошивкой...", true},
                      CompareCase{"Eprom142", false, 142, 0x00, FirmwareOutcome::ConfigMismatch, 142,
                                  "Несовпадение в области FUSES...", false},
                      CompareCase{"Eprom143", false, 143, 0xFE, FirmwareOutcome::ConfigMismatch, 143,
                                  "Несовпадение в области FUSES...", false},
                      CompareCase{"Eprom128", false, 128, 0x00, FirmwareOutcome::ConfigMismatch, 128,
                                  "Несовпадение в области FUSES...", false},
                      CompareCase{"LengthLow", false, 144, 101, FirmwareOutcome::LengthMismatch, 144,
                                  "Несовпадение длины прошивки...", false},
                      CompareCase{"LengthHigh", false, 145, 1, FirmwareOutcome::LengthMismatch, 145,
                                  "Несовпадение длины прошивки...", false}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(FirmwareStand, CompareReadFailures) {
    makeImage(100, 12);
    ASSERT_EQ(WriteFirmwareToStand(port, *firmware, 100).outcome, FirmwareOutcome::Loaded);

    // The fault is set after the load, so it hits the comparison's first stage, the EPROM reads.
    sim.InjectFault(SimFault::Drop, 1);
    TFirmwareResult result = CompareFirmwareWithStand(port, *firmware, 100);
    EXPECT_EQ(result.outcome, FirmwareOutcome::EpromReadFailed);
    EXPECT_STREQ(FirmwareMessage(result.outcome), "Не удаётся прочитать EPROM стенда...");

    // The EPROM checks pass; the first FLASH answer is cut short.
    ProgressLog progress;
    progress.onAdvance = [this](uint32_t position) {
        // Position 32 is reported when the second block has been compared, so the short answer
        // hits the third, at 0x8040, and no position 64 is recorded.
        if (position == 32)
            sim.InjectFault(SimFault::Short, 1);
    };
    result = CompareFirmwareWithStand(port, *firmware, 100, progress.callbacks());
    EXPECT_EQ(result.outcome, FirmwareOutcome::FlashReadFailed);
    EXPECT_EQ(result.address, 0x8040u);
    EXPECT_STREQ(FirmwareMessage(result.outcome), "Не удалось прочитать прошивку...");
    EXPECT_EQ(progress.positions, (std::vector<uint32_t>{0, 32}));
    EXPECT_EQ(progress.ends, 1);
}

TEST_F(FirmwareStand, ClosedPortFailsAtTheFirstExchange) {
    makeImage(100, 13);
    // The load's first exchange is an EPROM write and the comparison's an EPROM read, so one
    // closed port gives two different outcomes.
    ASSERT_TRUE(port.Close());
    EXPECT_EQ(WriteFirmwareToStand(port, *firmware, 100).outcome, FirmwareOutcome::EpromWriteFailed);
    EXPECT_EQ(CompareFirmwareWithStand(port, *firmware, 100).outcome, FirmwareOutcome::EpromReadFailed);
}

} // namespace
