#include "link/StandExchange.h"

#include <algorithm>
#include <array>

namespace {

// A failed answer may be a late one still on its way, or the start of one: the next request waits
// until the line has been quiet for as long as this answer was given.
bool refuse(COM& port, std::size_t answerLength) {
    port.RequireQuiet(port.ReadTimeoutMs(static_cast<uint32_t>(answerLength)));
    return false;
}

// The first answer after a wait for quiet may be the late one the wait was for, come just after
// it: a stand that answers in order then sends this request's own answer right behind it.
bool answerStandsAlone(COM& port, std::size_t answerLength) {
    if (!port.QuietWaited() || port.ConfirmQuiet())
        return true;
    return refuse(port, answerLength);
}

// A request goes out only on a quiet line, and after the purge.
bool sendRequest(COM& port, const TStandRequest& request, std::size_t answerLength) {
    if (!port.IsOpen() || !port.Settle(port.ReadTimeoutMs(static_cast<uint32_t>(answerLength))))
        return false;
    port.ClearBuffers();
    // A failed write shows up as a missing answer.
    (void)port.Write(request.bytes.data(), static_cast<uint32_t>(request.length));
    return true;
}

// Steps 1 to 6 of every exchange: the answer lands in answer[0..length) even when it falls short.
// An answer is one only when no byte follows it: bytes already waiting behind it may be the rest of
// noise whose first bytes passed the sum, or of an answer that noise pushed back. afterFailure tells
// whether the request followed a refused answer.
bool exchange(COM& port, const TStandRequest& request, uint8_t* answer, std::size_t length,
              bool* afterFailure = nullptr) {
    if (!sendRequest(port, request, length))
        return false;
    if (afterFailure)
        *afterFailure = port.FollowsFailure();
    if (!port.Read(answer, static_cast<uint32_t>(length)) || !StandChecksumOk(std::span<const uint8_t>(answer, length)))
        return refuse(port, length);
    if (port.PortStatus().inQueue != 0)
        return refuse(port, length);
    return answerStandsAlone(port, length);
}

// A memory block as it is shown or kept. A read after a failed exchange may have taken
// the late answer to an earlier request, which has the same length and a sound sum: it counts only
// once a second read gives the same bytes (a third chance when the second differs).
bool readBlock(COM& port, const TStandRequest& request, std::span<uint8_t, MemoryBlockLength> data) {
    std::array<uint8_t, MemoryReadAnswerLength> bytes{};
    bool afterFailure = false;
    if (!exchange(port, request, bytes.data(), bytes.size(), &afterFailure))
        return false;
    if (afterFailure) {
        bool confirmed = false;
        for (int again = 0; again < 2 && !confirmed; ++again) {
            std::array<uint8_t, MemoryReadAnswerLength> next{};
            if (!exchange(port, request, next.data(), next.size()))
                return false;
            confirmed = next == bytes;
            bytes = next;
        }
        if (!confirmed)
            return refuse(port, bytes.size());
    }
    std::copy_n(bytes.begin(), MemoryBlockLength, data.begin());
    return true;
}

} // namespace

TStatusPoll PollStatus(COM& port, TStandStatus& status) {
    TStatusPoll poll;
    const bool sent = sendRequest(port, BuildRequest(cmdStatus), StatusAnswerLength);
    // Late answers to earlier polls, taken off the line before this request: each is a snapshot
    // the stand sent once, as real as this poll's answer.
    for (const auto& burst : port.TakeDrainedBursts())
        for (const TStandStatus& frame : StatusFramesIn(burst))
            poll.frames.push_back(frame);
    if (!sent)
        return poll;
    auto bytes = EncodeStatus(status);
    const bool read = port.Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
    if (port.IsOpen())
        status = DecodeStatus(bytes);
    if (!read) {
        refuse(port, bytes.size());
        return poll;
    }
    // What follows within the settle time belongs to the same burst: another status frame (a late
    // answer with this one right behind it) or the rest of noise.
    std::vector<uint8_t> burst(bytes.begin(), bytes.end());
    const bool quiet = port.ReadFollowing(burst, StatusSettleMs, 4 * port.ReadTimeoutMs(StatusAnswerLength));
    const std::vector<TStandStatus> frames = quiet ? StatusFramesIn(burst) : std::vector<TStandStatus>{};
    if (frames.empty()) {
        port.CountDrained(burst.size() - bytes.size());
        refuse(port, bytes.size());
        return poll;
    }
    poll.frames.insert(poll.frames.end(), frames.begin(), frames.end());
    status = frames.back();
    poll.answered = true;
    return poll;
}

bool QueryStatus(COM& port, TStandStatus& status) {
    return PollStatus(port, status).answered;
}

bool QueryIdent(COM& port, TStandIdent& ident) {
    std::array<uint8_t, IdentAnswerLength> bytes{};
    if (!exchange(port, BuildRequest(cmdIdent), bytes.data(), bytes.size()))
        return false;
    ident = DecodeIdent(bytes);
    return true;
}

bool RestartStand(COM& port) {
    std::array<uint8_t, RestartAnswerLength> bytes{};
    return exchange(port, BuildRequest(cmdRestart), bytes.data(), bytes.size());
}

bool ReadEprom(COM& port, uint8_t address, std::span<uint8_t, MemoryBlockLength> data) {
    return readBlock(port, EpromReadRequest(address), data);
}

bool WriteEprom(COM& port, uint8_t address, uint8_t value) {
    std::array<uint8_t, EpromWriteAnswerLength> bytes{};
    if (!exchange(port, EpromWriteRequest(address, value), bytes.data(), bytes.size()))
        return false;
    // A sound frame with another value may be the late answer to an earlier write.
    return bytes[0] == value || refuse(port, bytes.size());
}

bool ReadFlash(COM& port, uint16_t address, std::span<uint8_t, MemoryBlockLength> data) {
    return readBlock(port, FlashReadRequest(address), data);
}

bool WriteFlash(COM& port, uint16_t address, std::span<const uint8_t, MemoryBlockLength> data) {
    std::array<uint8_t, FlashWriteAnswerLength> bytes{};
    if (!exchange(port, FlashWriteRequest(address, data), bytes.data(), bytes.size()))
        return false;
    return std::equal(data.begin(), data.end(), bytes.begin()) || refuse(port, bytes.size());
}

bool QueryBoardInfo(COM& port, TBoardInfo& info, BoardInfoOutcome& outcome) {
    outcome = BoardInfoOutcome::NoAnswer;
    if (!port.IsOpen())
        return false;
    std::array<uint8_t, BoardInfoAnswerLength> bytes{};
    if (!sendRequest(port, BuildRequest(cmdBoardInfo), BoardInfoAnswerLength))
        return false;
    if (!port.Read(bytes.data(), 1))
        return refuse(port, 1);
    if (bytes[0] == 0) {
        info = TBoardInfo{};
        outcome = BoardInfoOutcome::NotInModeSelection;
        return false;
    }
    if (!port.Read(bytes.data() + 1, BoardInfoAnswerLength - 1) || !StandChecksumOk(bytes) ||
        port.PortStatus().inQueue != 0 || !answerStandsAlone(port, BoardInfoAnswerLength - 1))
        return refuse(port, BoardInfoAnswerLength - 1);
    info = DecodeBoardInfo(bytes);
    outcome = info.MarkersValid() ? BoardInfoOutcome::Valid : BoardInfoOutcome::NoValidRecord;
    return outcome == BoardInfoOutcome::Valid;
}

bool WriteSerial(COM& port, const TSerialNumber& serial) {
    std::array<uint8_t, WriteSerialAnswerLength> bytes{};
    if (!exchange(port, WriteSerialRequest(serial), bytes.data(), bytes.size()))
        return false;
    return bytes[0] == cmdWriteSerial || refuse(port, bytes.size());
}

bool QuerySerialResult(COM& port, uint8_t& result) {
    std::array<uint8_t, SerialResultAnswerLength> bytes{};
    if (!exchange(port, BuildRequest(cmdSerialResult), bytes.data(), bytes.size()))
        return false;
    if (bytes[0] != cmdSerialResult)
        return refuse(port, bytes.size());
    result = bytes[1];
    return true;
}
