#pragma once

#include "link/Com.h"
#include "link/SerialNumber.h"

#include <cstdint>
#include <functional>
#include <optional>

// Writing a serial number into the board under test: the stand takes the number, then writes it
// while the station polls for the result, giving up after SerialWriteTimeoutMs.

// A millisecond tick count that wraps at 2^32, like the system's.
using TickClock = std::function<uint32_t()>;
[[nodiscard]] uint32_t SystemTickMs();

inline constexpr uint32_t SerialWriteTimeoutMs = 2000;
inline constexpr uint8_t SerialWriteIdle = 0;
inline constexpr uint8_t SerialWritePending = 1;

// The lamp beside the serial-number edits.
// Yellow means "taken, still writing" only: every end other than success is red.
enum class SerialLamp { Grey, Silver, Yellow, Lime, Red };
struct TLampRgb {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
};
[[nodiscard]] TLampRgb LampRgb(SerialLamp lamp);

// A write in progress: state SerialWritePending while a result is awaited, afterwards the stand's
// result code (or SerialWriteIdle); start is the tick at which the stand took the number.
struct TSerialWriteState {
    uint8_t state = SerialWriteIdle;
    uint32_t start = 0;
};

// Sends the number. When the stand takes it the write becomes pending from clock() on and true is
// returned; otherwise (channel closed, no or wrong answer) write is left exactly as it was.
bool StartSerialWrite(COM& port, const TSerialNumber& serial, TSerialWriteState& write, const TickClock& clock);

enum class SerialPollOutcome {
    ChannelClosed, // polling ends, lamp red
    TimedOut,      // polling ends, lamp red
    NoAnswer,      // asked again on the next poll
    Result,        // the stand's code is now the state; only code 1 keeps the polling going
};
struct TSerialPoll {
    SerialPollOutcome outcome = SerialPollOutcome::NoAnswer;
    uint8_t result = 0;
    std::optional<SerialLamp> lamp; // the lamp's new colour, when it changes
};
// One poll of a pending write. Code 1 leaves the lamp yellow, code 2 turns it lime; every other end
// (code 3 or any unknown code, a closed channel, the time-out) turns it red. The time-out is the
// unsigned 32-bit difference between clock() and the start, so it holds when the tick count or the
// deadline wraps past 2^32.
TSerialPoll PollSerialWrite(COM& port, TSerialWriteState& write, const TickClock& clock);
