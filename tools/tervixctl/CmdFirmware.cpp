// hex-info, firmware-load and firmware-compare: the station's HEX reader and firmware operations
// from a shell.
#include "crypto/DigestText.h"
#include "crypto/SystemCrypto.h"
#include "firmware/FirmwareCompare.h"
#include "firmware/FirmwareFile.h"
#include "firmware/FirmwareLoad.h"
#include "firmware/FirmwareTexts.h"
#include "link/StandMemory.h"
#include "tervixctl/Commands.h"
#include "tervixctl/ConsoleText.h"
#include "tervixctl/StandPortOptions.h"

#include <cstdio>
#include <memory>
#include <string>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

// Why the station refuses a file, in tervixctl's words: where the reader found it broken.
std::string refusalReason(const TFirmwareFile& file) {
    char text[160];
    // The length outcomes are settled first, since they need no HEX fault to explain them. Any
    // other failure leaves this switch for the one on the fault below, and a fault of Unreadable
    // or None ends in "cannot be opened".
    switch (file.failure) {
    case FirmwareOutcome::FileTooLong:
        std::snprintf(text, sizeof text, "holds %d bytes, at most %u fit the stand", file.readLength, FirmwareImageMax);
        return text;
    case FirmwareOutcome::FileEmpty:
        return "holds nothing to use: no byte for the FLASH image (0x0000-0x7FFF)";
    default:
        break;
    }
    switch (file.hex.fault) {
    case HexFault::BadRecord:
        std::snprintf(text, sizeof text, "is not a complete, valid Intel HEX file: line %u breaks the record rules",
                      file.hex.line);
        return text;
    case HexFault::NoEndRecord:
        std::snprintf(text, sizeof text,
                      "is not a complete, valid Intel HEX file: it ends on line %u with no end record", file.hex.line);
        return text;
    case HexFault::OutsideAreas:
        // Here address is the place of the data that fits neither area; in the segment case below
        // it is the place the record would move its data to.
        std::snprintf(text, sizeof text,
                      "line %u: data at 0x%X lies outside the image (0x0000-0x7FFF) and the configuration bytes "
                      "(0x300000-0x30000D)",
                      file.hex.line, file.hex.address);
        return text;
    case HexFault::MovedBySegment:
        std::snprintf(text, sizeof text, "line %u: a segment address record (type 02) moves its data to 0x%X",
                      file.hex.line, file.hex.address);
        return text;
    case HexFault::Unreadable:
    case HexFault::None:
        break;
    }
    return "cannot be opened";
}

// Asks about stderr and not stdout, because the progress goes to stderr: with stdout sent to a
// file the line is still redrawn in place.
bool onTerminal() {
#if defined(_WIN32)
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(fileno(stderr)) != 0;
#endif
}

// Progress on stderr: redrawn in place on a terminal; elsewhere (a log, a pipe) one line at every
// tenth of the work, so that a log shows how far it came.
class Progress {
public:
    explicit Progress(const char* what) : m_what(what), m_terminal(onTerminal()) {}

    // The callbacks hold this object's address, so it must outlive the operation they are given
    // to; runOperation keeps it on its stack until the operation has returned. The first sets the
    // total and shows zero, the second takes the start of a block and counts that block as done,
    // and the third ends the redrawn line, which has no line feed of its own.
    [[nodiscard]] TFirmwareProgress Callbacks() {
        return {[this](uint32_t maximum) {
                    m_maximum = maximum;
                    // No tenth equals -1, so the 0% line is printed at each start, even if an
                    // earlier run with this object ended on the same tenth.
                    m_tenthsShown = -1;
                    draw(0);
                },
                [this](uint32_t position) { draw(position + MemoryBlockSize); },
                [this] {
                    if (m_terminal)
                        std::fputc('\n', stderr);
                }};
    }

private:
    void draw(uint32_t done) {
        // The last block may reach past the end of the data. Were a block 64 bytes, a total of 100
        // would give 128 after the second block, and this cuts it to 100 so that the percentage
        // stops at 100.
        if (done > m_maximum)
            done = m_maximum;
        // Multiplied in 64 bits, since in 32 bits the product would overflow once done passes
        // 42949672. A total of zero counts as complete, which also avoids dividing by zero.
        const unsigned percent = m_maximum == 0 ? 100u : static_cast<unsigned>(uint64_t{done} * 100 / m_maximum);
        if (m_terminal) {
            PrintText(stderr, "\r%s: %u of %u bytes (%u%%)", m_what, done, m_maximum, percent);
        } else {
            // Runs from 0 to 10. 37% and 39% both give 3, so the second of them prints nothing;
            // 40% gives 4 and a new line.
            const int tenths = static_cast<int>(percent / 10);
            if (tenths == m_tenthsShown)
                return;
            m_tenthsShown = tenths;
            PrintText(stderr, "%s: %u of %u bytes (%u%%)\n", m_what, done, m_maximum, percent);
        }
        std::fflush(stderr);
    }

    const char* m_what;
    bool m_terminal;
    uint32_t m_maximum = 0;
    int m_tenthsShown = -1;
};

int usage(const char* name, const std::string& error) {
    PrintText(stderr,
              "tervixctl %s: %s\nusage: tervixctl %s FILE.hex --port DEVICE | --com N [--template T] "
              "[--timeout MS]\n",
              name, error.c_str(), name);
    return ExitUsage;
}

// Gives the place of a failure, or an empty string for outcomes that have none, in which case
// runOperation leaves out the "at the" line. EPROM places are printed in decimal and FLASH blocks
// in hexadecimal.
std::string where(const TFirmwareResult& result) {
    char text[48];
    switch (result.outcome) {
    case FirmwareOutcome::EpromWriteFailed:
    case FirmwareOutcome::EpromReadFailed:
    case FirmwareOutcome::ConfigMismatch:
    case FirmwareOutcome::LengthMismatch:
        std::snprintf(text, sizeof text, "EPROM address %u", result.address);
        return text;
    case FirmwareOutcome::FlashWriteFailed:
    case FirmwareOutcome::FlashReadFailed:
    case FirmwareOutcome::FlashMismatch:
        std::snprintf(text, sizeof text, "FLASH block at 0x%04X", result.address);
        return text;
    default:
        return {};
    }
}

enum class Operation { Load, Compare };

// The whole course of both firmware commands: options, file, port, operation, then the exit code.
// Each stage has its own failure code, so the code alone tells a script how far the command came.
int runOperation(const std::vector<std::string>& args, const char* name, Operation operation) {
    StandPortOptions options;
    std::vector<std::string> rest;
    std::string error;
    if (!ParsePortOptions(args, options, rest, error))
        return usage(name, error);
    // ParsePortOptions leaves in rest the words it did not take as port options. Just one may
    // remain, the file name; with more, the second is the one reported.
    if (rest.size() != 1)
        return usage(name, rest.empty() ? "name the HEX file" : "unexpected argument '" + rest[1] + "'");
    const std::string& path = rest.front();

    // The file first, as the station does: a file it refuses never opens the port.
    auto firmware = std::make_unique<TFirmware>();
    const TFirmwareFile file = ReadFirmwareFile(*firmware, path);
    if (!file.Usable()) {
        // Two lines: first the station's own message for the failure, then tervixctl's reason with
        // the file's name.
        PrintText(stderr, "%s\ntervixctl %s: %s %s\n", FirmwareMessage(file.failure), name, path.c_str(),
                  refusalReason(file).c_str());
        return ExitFileFailed;
    }

    COM port;
    if (!OpenStandPort(port, options))
        return ExitNoPort;
    Progress progress(operation == Operation::Load ? "writing FLASH" : "comparing FLASH");
    // Both operations take the same arguments and give the same result type, so the failure
    // handling below serves them alike.
    const TFirmwareResult result = operation == Operation::Load
                                       ? WriteFirmwareToStand(port, *firmware, file.length, progress.Callbacks())
                                       : CompareFirmwareWithStand(port, *firmware, file.length, progress.Callbacks());
    if (!Succeeded(result.outcome)) {
        PrintText(stderr, "%s\n", FirmwareMessage(result.outcome));
        const std::string at = where(result);
        if (!at.empty())
            PrintText(stderr, "tervixctl %s: at the %s\n", name, at.c_str());
        // A mismatch means the stand answered but holds something else. It gets its own exit code,
        // so that a script can tell differing contents from a failed exchange.
        const bool differs = result.outcome == FirmwareOutcome::FlashMismatch ||
                             result.outcome == FirmwareOutcome::ConfigMismatch ||
                             result.outcome == FirmwareOutcome::LengthMismatch;
        return differs ? ExitMismatch : ExitStandFailed;
    }
    // Rounded up, so a partly filled last block counts. Were a block 64 bytes, 130 bytes would
    // give (130 + 63) / 64 = 3.
    const uint32_t blocks = (file.length + MemoryBlockSize - 1) / MemoryBlockSize;
    PrintText(stdout, "%s\n%u bytes, %u blocks\n", FirmwareMessage(result.outcome), file.length, blocks);
    return ExitOk;
}

} // namespace

int CmdHexInfo(const std::vector<std::string>& args) {
    // A word that starts with "--" is taken for a mistaken option and not for a file; a file with
    // such a name can still be given as ./--name.hex.
    if (args.size() != 1 || args.front().rfind("--", 0) == 0) {
        PrintText(stderr, "usage: tervixctl hex-info FILE.hex\n");
        return ExitUsage;
    }
    const std::string& path = args.front();
    auto firmware = std::make_unique<TFirmware>();
    // The station's own checks, save the length: a file too long to load is still described.
    const TFirmwareFile file = ReadFirmwareFile(*firmware, path);
    if (!file.Usable() && file.failure != FirmwareOutcome::FileTooLong) {
        PrintText(stderr, "%s\ntervixctl hex-info: %s %s\n", FirmwareMessage(file.failure), path.c_str(),
                  refusalReason(file).c_str());
        return ExitFileFailed;
    }
    // Taken from readLength, the length the reader found, because files that are too long also
    // come this far and the printed length must be theirs.
    const int32_t length = file.readLength;
    PrintText(stdout, "length: %d", length);
    if (static_cast<uint32_t>(length) > FirmwareImageMax)
        PrintText(stdout, " (too long: a load would refuse it, at most %u)", FirmwareImageMax);
    PrintText(stdout, "\nconfig:");
    for (uint32_t k = 0; k < FirmwareConfigFromFile; ++k)
        PrintText(stdout, " %02X", firmware->FirmwareConfig[k]);
    TSha256Digest digest;
    // The hash covers the first length bytes of the image as the reader placed them, not the text
    // of the HEX file, and the configuration bytes printed above are not part of it. Two files
    // whose records are split differently but fill the same image to the same length get the same
    // hash. If the hash cannot be made, the rest is still printed and the command succeeds.
    const std::string sha = Sha256(firmware->FirmwareImage.data(), static_cast<std::size_t>(length), digest)
                                ? HexDigits(digest.data(), digest.size())
                                : "(unavailable)";
    PrintText(stdout, "\nsha256: %s\n", sha.c_str());
    return ExitOk;
}

int CmdFirmwareLoad(const std::vector<std::string>& args) {
    return runOperation(args, "firmware-load", Operation::Load);
}

int CmdFirmwareCompare(const std::vector<std::string>& args) {
    return runOperation(args, "firmware-compare", Operation::Compare);
}
