// The stand's service commands: memory dumps, the serial-number range, stand number, board version,
// board information and writing a serial number into the board under test.
#include "link/StandExchange.h"
#include "link/StandMemory.h"
#include "service/FlashAddress.h"
#include "service/MemoryView.h"
#include "service/SerialRange.h"
#include "service/SerialWrite.h"
#include "service/ServiceTexts.h"
#include "service/StandSettings.h"
#include "service/TypedNumber.h"
#include "tervixctl/Commands.h"
#include "tervixctl/ConsoleText.h"
#include "tervixctl/StandPortOptions.h"

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Opens the port from the options; the other words land in rest. The exit code on failure.
std::optional<int> openPort(const std::vector<std::string>& args, COM& port, std::vector<std::string>& rest,
                            const char* name, const char* usage) {
    // An empty result means the port is open and the command may go on. The words in rest are not
    // judged here; each command checks them itself, by which time the port is already open but
    // nothing has been sent.
    StandPortOptions options;
    std::string error;
    if (!ParsePortOptions(args, options, rest, error)) {
        PrintText(stderr, "tervixctl %s: %s\nusage: tervixctl %s %s\n", name, error.c_str(), name, usage);
        return ExitUsage;
    }
    // An empty device path after the failure means no port was settled on, which is a mistake in
    // the options; with a path, the port itself would not open.
    if (!OpenStandPort(port, options))
        return port.DevicePath().empty() ? ExitUsage : ExitNoPort;
    return std::nullopt;
}

int usageError(const char* name, const std::string& problem, const char* usage) {
    PrintText(stderr, "tervixctl %s: %s\nusage: tervixctl %s %s\n", name, problem.c_str(), name, usage);
    return ExitUsage;
}

// The station's own message for a failure, on stderr.
int stationFailure(const char* text) {
    PrintText(stderr, "%s\n", text);
    return ExitStandFailed;
}

// Digits with at most one leading sign, nothing else.
bool isDecimal(const std::string& text) {
    // Starts behind the sign, if there is one. An empty text and a lone "+" or "-" both stop at
    // the size check, "+12" passes, and "1-2" fails in the loop. The sign is let through so that
    // "-5" is answered as out of range and not as a word that is no number.
    std::size_t i = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
    if (i == text.size())
        return false;
    for (; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    return true;
}

// A value the stand cannot hold: said on stderr, nothing sent.
int refused(const char* name, const std::string& what, const std::string& text, const TTypedNumber& number) {
    PrintText(stderr, "tervixctl %s: %s '%s' is out of range: allowed %lld to %lld; nothing was sent\n", name,
              what.c_str(), text.c_str(), static_cast<long long>(number.range.min),
              static_cast<long long>(number.range.max));
    return ExitRefused;
}

// Options that exclude each other: said on stderr, nothing sent.
int conflicting(const char* name, const char* first, const char* second) {
    PrintText(stderr, "tervixctl %s: %s and %s exclude each other; nothing was sent\n", name, first, second);
    return ExitRefused;
}

// "YY-NNNNN" as two decimal numbers, each checked against its field later.
bool splitSerial(const std::string& text, std::string& year, std::string& number) {
    // The search starts at the second character, so a leading minus stays with the year.
    // "24-00123" gives "24" and "00123"; "-5-123" gives "-5" and "123", which the range check then
    // judges.
    const std::size_t dash = text.find('-', 1);
    if (dash == std::string::npos)
        return false;
    year = text.substr(0, dash);
    number = text.substr(dash + 1);
    return isDecimal(year) && isDecimal(number);
}

void printRange(const TSerialRange& range) {
    PrintText(stdout, "current: %s\n", SerialToText(range.current).c_str());
    PrintText(stdout, "last:    %s\n", SerialToText(range.last).c_str());
    PrintText(stdout, "count:   %u\n", range.count);
}

constexpr const char* PortUsage = "--port DEVICE | --com N [--template T] [--timeout MS]";

} // namespace

int CmdEprom(const std::vector<std::string>& args) {
    COM port;
    std::vector<std::string> rest;
    if (const auto code = openPort(args, port, rest, "eprom", PortUsage))
        return *code;
    if (!rest.empty())
        return usageError("eprom", "unexpected argument '" + rest.front() + "'", PortUsage);
    // Each line is printed as it is read, so after a failure the blocks read so far are already
    // out. The return value is the number of whole blocks read.
    const uint32_t blocks = DumpEprom(port, [](const std::string& line) { PrintText(stdout, "%s\n", line.c_str()); });
    if (blocks == EpromDumpBlocks)
        return ExitOk;
    // Pushes out the part of the dump that was read before the error is written, so that the two
    // appear in order when stdout and stderr go to the same place.
    std::fflush(stdout);
    char what[48];
    // The blocks already read give the start of the one that failed. Were a block 16 bytes, a
    // failure after 3 blocks would be named as 30 in hexadecimal.
    std::snprintf(what, sizeof what, "the EPROM read at %02X", blocks * MemoryBlockSize);
    ReportExchangeFailure(port, what, MemoryReadAnswerLength);
    return ExitStandFailed;
}

int CmdFlashRead(const std::vector<std::string>& args) {
    static constexpr const char* usage =
        "ADDR [BLOCKS] --port DEVICE | --com N ...\n  ADDR is decimal or 0x hexadecimal, 0 to 0xFFFF";
    COM port;
    std::vector<std::string> rest;
    if (const auto code = openPort(args, port, rest, "flash-read", usage))
        return *code;
    if (rest.empty() || rest.size() > 2)
        return usageError("flash-read", "expected ADDR and at most BLOCKS", usage);
    const TFlashAddress start = ReadFlashAddress(rest[0]);
    // Only a text that is no number counts as wrong usage. Any other fault in the address is
    // caught further down and refused together with reads that run past the end.
    if (start.fault == FlashAddressFault::NotANumber)
        return usageError("flash-read", "ADDR '" + rest[0] + "' is not a decimal or 0x hexadecimal number", usage);
    uint32_t blocks = 1;
    if (rest.size() == 2) {
        const TTypedNumber count = ReadTypedNumber(rest[1], {1, 999999});
        // isDecimal is asked as well, so that the count is plain digits with at most a sign,
        // whatever ReadTypedNumber takes. The range keeps the value above zero and within the 32
        // bits it is cast to.
        if (!isDecimal(rest[1]) || !count.Fits())
            return usageError("flash-read", "BLOCKS must be 1 to 999999", usage);
        blocks = static_cast<uint32_t>(count.value);
    }
    // The stand's FLASH addresses are 16 bits: a read past 0xFFFF would wrap to its start unsaid.
    if (!start.Ok() || start.value + uint64_t{blocks} * MemoryBlockLength > FlashAddressMax + 1) {
        // The sum is the address just behind the last byte, so a read that ends exactly on 0xFFFF
        // is allowed. It is formed in 64 bits, so a large block count cannot wrap round and pass.
        PrintText(stderr,
                  "tervixctl flash-read: %u block(s) from %s reach past 0xFFFF, the end of the FLASH; nothing sent\n",
                  blocks, rest[0].c_str());
        return ExitRefused;
    }
    int32_t address = static_cast<int32_t>(start.value);
    for (uint32_t i = 0; i < blocks; ++i) {
        std::array<std::string, 2> lines;
        // FlashViewStep moves address on, as nothing else in this loop does, so the start of the
        // block is kept for the error message.
        const int32_t at = address;
        if (!FlashViewStep(port, address, lines)) {
            std::fflush(stdout);
            char what[48];
            std::snprintf(what, sizeof what, "the FLASH read at %04X", static_cast<unsigned>(at & 0xFFFF));
            ReportExchangeFailure(port, what, MemoryReadAnswerLength);
            return ExitStandFailed;
        }
        PrintText(stdout, "%s\n%s\n", lines[0].c_str(), lines[1].c_str());
    }
    return ExitOk;
}

int CmdSerials(const std::vector<std::string>& args) {
    static constexpr const char* usage =
        "[--current YY-NNNNN] [--last YY-NNNNN] [--count N | --zero-count] --port DEVICE | --com N ...";
    COM port;
    std::vector<std::string> rest;
    if (const auto code = openPort(args, port, rest, "serials", usage))
        return *code;

    // Every value is checked before the stand is asked anything.
    std::optional<TSerialNumber> current;
    // An optional without a value means the option was not given and the stored value stays. For
    // the count this keeps "not given" apart from a count of 0.
    std::optional<TSerialNumber> last;
    std::optional<uint32_t> count;
    const char* countOption = nullptr;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        const std::string& word = rest[i];
        const bool hasValue = i + 1 < rest.size();
        if (word == "--current" || word == "--last") {
            std::string year;
            std::string number;
            if (!hasValue || !splitSerial(rest[i + 1], year, number))
                return usageError("serials", word + " takes a serial number YY-NNNNN", usage);
            const TTypedSerial serial = ReadTypedSerial(year, number);
            // Refused gives the field that is out of range, or null when both fit. Comparing its
            // address with that of the year tells which field it is, and so which text to quote.
            if (const TTypedNumber* bad = serial.Refused())
                return refused("serials", word + (bad == &serial.year ? " year" : " number"),
                               bad == &serial.year ? year : number, *bad);
            (word == "--current" ? current : last) = serial.Serial();
            // Steps over the value, which would otherwise be read as the next option.
            ++i;
        } else if (word == "--count" || word == "--zero-count") {
            // One count option at most: a second one is refused even if it is the same option
            // again, so no value silently replaces another.
            if (countOption)
                return conflicting("serials", countOption, word.c_str());
            countOption = word == "--count" ? "--count" : "--zero-count";
            // This option has no value, so it goes on without the extra step that --count needs.
            if (word == "--zero-count") {
                count = 0;
                continue;
            }
            // A text that is no number is wrong usage; a number outside the range is refused below
            // with the allowed limits. The limit, 16777215, is the largest value of 24 bits.
            if (!hasValue || !isDecimal(rest[i + 1]))
                return usageError("serials", "--count takes a number from 0 to 16777215", usage);
            const TTypedNumber number = ReadTypedNumber(rest[i + 1], SerialCountRange);
            if (!number.Fits())
                return refused("serials", "--count", rest[i + 1], number);
            count = static_cast<uint32_t>(number.value);
            ++i;
        } else {
            return usageError("serials", "unexpected argument '" + word + "'", usage);
        }
    }

    // Read even when values are to be written: the stored range fills in what was not named, and
    // WriteSerialRange is given it together with the wanted one.
    TSerialRange stored;
    if (!ReadSerialRange(port, stored))
        return stationFailure(TextSerialRangeReadFailed);
    if (!current && !last && !count) {
        printRange(stored);
        return ExitOk;
    }
    // Only what is named changes; in particular the count keeps all its 24 bits unless given.
    TSerialRange wanted = stored;
    wanted.current = current.value_or(stored.current);
    wanted.last = last.value_or(stored.last);
    wanted.count = count.value_or(stored.count);
    // The stand would hand out serials beyond the end of its range.
    if (SerialOrder(wanted.current) > SerialOrder(wanted.last)) {
        // The merged range is compared, so one option alone can be refused: with a stored last of
        // 24-00100, "--current 24-00150" stops here unless --last is raised in the same call. A
        // current serial equal to the last is allowed.
        PrintText(stderr, "tervixctl serials: the current serial %s is past the last %s; nothing was written\n",
                  SerialToText(wanted.current).c_str(), SerialToText(wanted.last).c_str());
        return ExitRefused;
    }
    const TSerialRangeWrite written = WriteSerialRange(port, stored, wanted);
    if (!written.Ok()) {
        // Nothing is rolled back: the bytes confirmed before the failure have been sent, so the
        // stand's range may now mix old and new values. The number of bytes is printed for that
        // reason.
        PrintText(stderr, "%s\n%s\n", TextEpromWriteFailed, SerialRangeWriteFailureText(wanted, written).c_str());
        PrintText(stderr,
                  "tervixctl serials: the stand confirmed %u byte(s), then not the next; nothing more was sent\n",
                  written.bytesWritten);
        return ExitStandFailed;
    }
    // Read from the stand again, so what is printed is what it now holds and not what was asked
    // for.
    TSerialRange now;
    if (!ReadSerialRange(port, now))
        return stationFailure(TextSerialRangeReadFailed);
    printRange(now);
    return ExitOk;
}

int CmdStandNumber(const std::vector<std::string>& args) {
    static constexpr const char* usage = "N --port DEVICE | --com N ...  (N from 1 to 254)";
    COM port;
    std::vector<std::string> rest;
    if (const auto code = openPort(args, port, rest, "stand-number", usage))
        return *code;
    if (rest.size() != 1)
        return usageError("stand-number", "expected the stand number", usage);
    if (!isDecimal(rest[0]))
        return usageError("stand-number", "'" + rest[0] + "' is not a decimal number", usage);
    // The cast to eight bits below relies on this range check, as a larger number would otherwise
    // be cut to another valid one.
    const TTypedNumber number = StandNumberFromText(rest[0]);
    if (!number.Fits())
        return refused("stand-number", "stand number", rest[0], number);
    // The write and the restart fail with different texts, so the user can tell at which of the
    // two steps the change stopped.
    switch (SetStandNumber(port, static_cast<uint8_t>(number.value))) {
    case StandNumberResult::WriteFailed:
        return stationFailure(TextStandNumberWriteFailed);
    case StandNumberResult::RestartFailed:
        return stationFailure(TextStandRestartFailed);
    case StandNumberResult::Done:
        break;
    }
    PrintText(stdout, "%s\n", TextStandNumberWritten);
    return ExitOk;
}

int CmdBoardVersion(const std::vector<std::string>& args) {
    static constexpr const char* usage = "[N] --port DEVICE | --com N ...  (without N: show the version)";
    COM port;
    std::vector<std::string> rest;
    if (const auto code = openPort(args, port, rest, "board-version", usage))
        return *code;
    if (rest.size() > 1)
        return usageError("board-version", "expected at most the version", usage);
    // Without a value the command shows the version, with one it writes it. The text is checked
    // before the first exchange with the stand.
    std::optional<TTypedNumber> wanted;
    if (!rest.empty()) {
        if (!isDecimal(rest[0]))
            return usageError("board-version", "'" + rest[0] + "' is not a decimal number", usage);
        wanted = BoardVersionFromText(rest[0]);
        if (!wanted->Fits())
            return refused("board-version", "board version", rest[0], *wanted);
    }
    // The station reads the version before it asks for a new one; so does this command.
    uint8_t version = 0;
    // This read also guards the write: if the stand does not answer it, the command ends here and
    // no new version is sent.
    if (!ReadBoardVersion(port, version))
        return stationFailure(TextEpromReadFailed);
    if (!wanted) {
        PrintText(stdout, "board version: %u\n", unsigned{version});
        return ExitOk;
    }
    if (!WriteBoardVersion(port, static_cast<uint8_t>(wanted->value)))
        return stationFailure(TextEpromWriteFailed);
    PrintText(stdout, "%s (%u)\n", TextBoardVersionWritten, static_cast<unsigned>(wanted->value));
    return ExitOk;
}

int CmdBoardInfo(const std::vector<std::string>& args) {
    COM port;
    std::vector<std::string> rest;
    if (const auto code = openPort(args, port, rest, "board-info", PortUsage))
        return *code;
    if (!rest.empty())
        return usageError("board-info", "unexpected argument '" + rest.front() + "'", PortUsage);
    const TBoardInfoReport report = ReadBoardInfo(port);
    // No answer is reported with the details of the exchange, and a stand in the wrong mode with
    // the station's text, both as failures. A board without a valid record is an answer like any
    // other: it is printed on stdout and the command succeeds.
    switch (report.outcome) {
    case BoardInfoOutcome::NoAnswer:
        ReportExchangeFailure(port, "the board information request", BoardInfoAnswerLength);
        return ExitStandFailed;
    case BoardInfoOutcome::NotInModeSelection:
        return stationFailure(BoardInfoText(report).c_str());
    case BoardInfoOutcome::NoValidRecord:
    case BoardInfoOutcome::Valid:
        break;
    }
    PrintText(stdout, "%s\n", BoardInfoText(report).c_str());
    return ExitOk;
}

// The stand takes the serial number first and gives the result later, so the command runs in two
// stages: StartSerialWrite hands the number over, then PollSerialWrite is called until the state
// in write is no longer pending. The outcome of the last poll decides the exit code.
int CmdWriteSerial(const std::vector<std::string>& args) {
    static constexpr const char* usage = "YY-NNNNN --port DEVICE | --com N ...";
    COM port;
    std::vector<std::string> rest;
    if (const auto code = openPort(args, port, rest, "write-serial", usage))
        return *code;
    std::string year;
    std::string number;
    if (rest.size() != 1 || !splitSerial(rest[0], year, number))
        return usageError("write-serial", "expected one serial number YY-NNNNN", usage);
    const TTypedSerial typed = ReadTypedSerial(year, number);
    if (const TTypedNumber* bad = typed.Refused())
        return refused("write-serial", bad == &typed.year ? "year" : "number", bad == &typed.year ? year : number,
                       *bad);
    const TSerialNumber serial = typed.Serial();
    TSerialWriteState write;
    // One clock serves the start and each poll, since the waiting time can be measured only
    // between readings of the same clock.
    const TickClock clock = SystemTickMs;
    if (!StartSerialWrite(port, serial, write, clock)) {
        ReportExchangeFailure(port, "the serial-number write request", WriteSerialAnswerLength);
        return ExitStandFailed;
    }
    // Goes to stderr, so stdout holds nothing but the line that confirms a finished write.
    PrintText(stderr, "%s taken by the stand, waiting for the result...\n", SerialToText(serial).c_str());
    TSerialPoll poll;
    // The loop has no time limit of its own: it ends when PollSerialWrite changes write.state,
    // which a timeout and a closed port must do as well. After it, poll holds the last answer.
    while (write.state == SerialWritePending) {
        // The station polls once a tick; a shorter pause only answers sooner.
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        poll = PollSerialWrite(port, write, clock);
    }
    // A closed port and a timeout are ruled out before poll.result is looked at, because in those
    // cases the stand has given no final code.
    if (poll.outcome == SerialPollOutcome::ChannelClosed) {
        PrintText(stderr, "tervixctl write-serial: the port closed before the result came\n");
        return ExitStandFailed;
    }
    if (poll.outcome == SerialPollOutcome::TimedOut) {
        PrintText(stderr, "tervixctl write-serial: no final result within %u ms\n", SerialWriteTimeoutMs);
        return ExitStandFailed;
    }
    // This code alone counts as success; any other ends in ExitStandFailed, and one that is not
    // serialWriteFailed is printed as a number.
    if (poll.result == serialWriteDone) {
        PrintText(stdout, "%s written\n", SerialToText(serial).c_str());
        return ExitOk;
    }
    if (poll.result == serialWriteFailed)
        PrintText(stderr, "tervixctl write-serial: the stand could not write %s into the board\n",
                  SerialToText(serial).c_str());
    else
        PrintText(stderr, "tervixctl write-serial: the stand ended the write with result code %u\n",
                  unsigned{poll.result});
    return ExitStandFailed;
}
