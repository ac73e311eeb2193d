#include "SerialWrite.h"

#include "StandExchange.h"
#include "StandProtocol.h"

#include <chrono>

uint32_t SystemTickMs() {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
    return static_cast<uint32_t>(ms.count());
}

TLampRgb LampRgb(SerialLamp lamp) {
    switch (lamp) {
    case SerialLamp::Grey:
        return {128, 128, 128};
    case SerialLamp::Silver:
        return {192, 192, 192};
    case SerialLamp::Yellow:
        return {255, 255, 0};
    case SerialLamp::Lime:
        return {0, 255, 0};
    case SerialLamp::Red:
        return {255, 0, 0};
    case SerialLamp::Orange:
        return {255, 128, 0};
    }
    return {};
}

TSerialNumber SerialFromTyped(int32_t year, int32_t number) {
    const auto low = static_cast<uint8_t>(number);
    const auto high = static_cast<uint8_t>(number / 256);
    return {static_cast<uint16_t>(low | (high << 8)), static_cast<uint8_t>(year)};
}

bool StartSerialWrite(COM& port, const TSerialNumber& serial, TSerialWriteState& write, const TickClock& clock) {
    if (!WriteSerial(port, serial))
        return false;
    write.state = SerialWritePending;
    write.start = clock();
    return true;
}

TSerialPoll PollSerialWrite(COM& port, TSerialWriteState& write, const TickClock& clock) {
    TSerialPoll poll;
    if (!port.IsOpen()) {
        write.state = SerialWriteIdle;
        poll.outcome = SerialPollOutcome::ChannelClosed;
        return poll;
    }
    if (static_cast<uint32_t>(clock() - write.start) > SerialWriteTimeoutMs) {
        write.state = SerialWriteIdle;
        poll.outcome = SerialPollOutcome::TimedOut;
        poll.lamp = SerialLamp::Orange;
        return poll;
    }
    uint8_t result = 0;
    if (!QuerySerialResult(port, result)) {
        poll.outcome = SerialPollOutcome::NoAnswer;
        return poll;
    }
    write.state = result;
    poll.outcome = SerialPollOutcome::Result;
    poll.result = result;
    if (result == serialWriteDone)
        poll.lamp = SerialLamp::Lime;
    else if (result == serialWriteFailed)
        poll.lamp = SerialLamp::Red;
    return poll;
}
