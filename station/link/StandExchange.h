#pragma once

#include "link/Com.h"
#include "link/StandProtocol.h"

#include <cstdint>
#include <span>
#include <vector>

// The exchanges with the stand. Each one: fail at once on a closed port; wait for a quiet line when
// the port asks for it (COM::Settle); ClearBuffers; write the request; read the fixed-length answer
// within the port's time-outs; accept it only when its bytes sum to 0 and the command's own test
// holds, and when no byte is already waiting behind it; after a wait for quiet, only when nothing
// follows it (COM::ConfirmQuiet), except for the status poll, which takes every status frame. A refused answer
// asks the port for quiet before the next request (COM::RequireQuiet).
// True on success; nothing is retried or reported.

// How long the line must stay quiet behind a status answer before it is taken: noise that passed the
// sum is followed by the rest of the noise. The once-a-second tick pays it; block transfers do not
// (a FLASH write is checked against its echo, a read for the screen against a second read).
inline constexpr uint32_t StatusSettleMs = LineBurstGapMs;

// One status poll: every status frame found on the line, oldest first (late answers to earlier
// polls drained before the request, then this poll's answer burst), and whether the poll itself was
// answered. A frame is taken only when its burst is status frames and nothing else (StatusFramesIn).
struct TStatusPoll {
    std::vector<TStandStatus> frames;
    bool answered = false; // the last frame is then this poll's answer, also in status
};
// The 13 answer bytes go straight into status, so after a failure it may hold part of that answer.
TStatusPoll PollStatus(COM& port, TStandStatus& status);
bool QueryStatus(COM& port, TStandStatus& status);
bool QueryIdent(COM& port, TStandIdent& ident);
bool RestartStand(COM& port);
// The 32 bytes from address on; data is written only on success.
bool ReadEprom(COM& port, uint8_t address, std::span<uint8_t, MemoryBlockLength> data);
// Succeeds only when the stand answers with the value written.
bool WriteEprom(COM& port, uint8_t address, uint8_t value);
bool ReadFlash(COM& port, uint16_t address, std::span<uint8_t, MemoryBlockLength> data);
// Succeeds only when the stand answers with the 32 bytes written.
bool WriteFlash(COM& port, uint16_t address, std::span<const uint8_t, MemoryBlockLength> data);

enum class BoardInfoOutcome {
    NoAnswer,           // no complete answer, or a wrong checksum
    NotInModeSelection, // the stand answered with the single byte 0
    NoValidRecord,      // a complete answer whose markers are not those of a valid record
    Valid,
};
// True only for a valid record; outcome tells the cases apart, info holds what was decoded.
bool QueryBoardInfo(COM& port, TBoardInfo& info, BoardInfoOutcome& outcome);
// True when the stand took the number (answer 'A', 0xBF); the write itself is then under way.
bool WriteSerial(COM& port, const TSerialNumber& serial);
// result: serialWriteBusy, serialWriteDone, serialWriteFailed (or another code the stand sends).
bool QuerySerialResult(COM& port, uint8_t& result);
