#include "service/SerialWrite.h"

#include "link/StandExchange.h"
#include "link/StandProtocol.h"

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
    }
    return {};
}

bool StartSerialWrite(COM& port, const TSerialNumber& serial, TSerialWriteState& write, const TickClock& clock) {
    if (!WriteSerial(port, serial))
        return false;
    write.state = SerialWritePending;
    // The clock is read after the stand's answer, so the time spent sending the number does not
    // count toward the time-out.
    write.start = clock();
    return true;
}

TSerialPoll PollSerialWrite(COM& port, TSerialWriteState& write, const TickClock& clock) {
    TSerialPoll poll;
    if (!port.IsOpen()) {
        write.state = SerialWriteIdle;
        poll.outcome = SerialPollOutcome::ChannelClosed;
        poll.lamp = SerialLamp::Red;
        return poll;
    }
    // A start of 0xFFFFFF00 and a clock of 0x100 give 512 ms. Exactly 2000 ms still asks the stand
    // once more.
    if (static_cast<uint32_t>(clock() - write.start) > SerialWriteTimeoutMs) {
        write.state = SerialWriteIdle;
        poll.outcome = SerialPollOutcome::TimedOut;
        poll.lamp = SerialLamp::Red;
        return poll;
    }
    uint8_t result = 0;
    if (!QuerySerialResult(port, result)) {
        // The state stays pending and start is kept, so repeated silence ends in the time-out.
        poll.outcome = SerialPollOutcome::NoAnswer;
        return poll;
    }
    write.state = result;
    poll.outcome = SerialPollOutcome::Result;
    poll.result = result;
    if (result == serialWriteDone)
        poll.lamp = SerialLamp::Lime;
    else if (result != serialWriteBusy)
        poll.lamp = SerialLamp::Red;
    return poll;
}
