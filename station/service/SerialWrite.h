#pragma once

#include "Com.h"
#include "SerialNumber.h"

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
enum class SerialLamp { Grey, Silver, Yellow, Lime, Red, Orange };
struct TLampRgb {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
};
[[nodiscard]] TLampRgb LampRgb(SerialLamp lamp);

// The serial number sent for what the operator typed, with no range test: number low byte = the low
// byte of number, high byte = the low byte of number / 256 (truncated toward zero), year = the low
// byte of year. For a negative number this differs from keeping its low 16 bits.
[[nodiscard]] TSerialNumber SerialFromTyped(int32_t year, int32_t number);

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
    ChannelClosed, // polling ends, lamp unchanged
    TimedOut,      // polling ends, lamp orange
    NoAnswer,      // asked again on the next poll
    Result,        // the stand's code is now the state; only code 1 keeps the polling going
};
struct TSerialPoll {
    SerialPollOutcome outcome = SerialPollOutcome::NoAnswer;
    uint8_t result = 0;
    std::optional<SerialLamp> lamp; // the lamp's new colour, when it changes
};
// One poll of a pending write. The time-out is the unsigned 32-bit difference between clock() and
// the start, so it holds across the tick count's wrap.
TSerialPoll PollSerialWrite(COM& port, TSerialWriteState& write, const TickClock& clock);
