#pragma once

#include "link/Com.h"
#include "link/SerialNumber.h"
#include "link/StandMonitor.h"
#include "link/StandProtocol.h"
#include "service/SerialWrite.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Who the stand said it is; nothing is known until its first answer to cmdIdent.
struct TStandIdentity {
    uint8_t number = 0;
    uint8_t version = 0;
    bool identified = false;
};

// One thing a good status answer asks of the station, in the order its events came. Texts are
// UTF-8; the serial is the text the window shows for the board.
enum class StationActKind {
    BoardPassed,   // "Последний ОК" takes the serial and the current in microamperes
    JournalRecord, // one journal line: action and result
    DriftSample,   // a passed board's current for the drift watch
    LabelRequest,  // a label for the serial (automatic printing is on)
};
struct TStationAct {
    StationActKind kind = StationActKind::JournalRecord;
    std::string action;
    std::string result;
    std::string serial;
    uint16_t currentUa = 0;

    friend bool operator==(const TStationAct&, const TStationAct&) = default;
};

// The acts of one answer's events; autoPrint adds a label request to a passed test.
[[nodiscard]] std::vector<TStationAct> StationActs(const TStandStatus& status, const std::vector<StandEvent>& events,
                                                   bool autoPrint);

struct TStationTickHooks {
    bool autoPrint = false;
    // Runs once between the identity and the status poll while a serial write is pending.
    std::function<void()> pollSerialWrite;
    // Each good answer in turn, oldest first (late answers to earlier polls, then this poll's);
    // while it runs, Status() is that answer, so its records carry its own serial and current.
    std::function<void(const std::vector<TStationAct>& acts)> answer;
};

struct TStationTick {
    // The port was closed because its device went away, or opened again.
    bool portChanged = false;
    // The identity was read on this tick (IdentityText() has the new text).
    bool identified = false;
    // What the status bar says of a tick without a good answer of its own; empty when it had one.
    std::optional<std::string> trouble;
};

// The station's side of its stand, without a window: the last status, the stand's identity, the
// serial-number write, what the stand's events become (journal records, label requests) and the
// texts that describe them. The port is lent: the window opens and closes it, service commands
// use it between ticks.
class TStation {
public:
    explicit TStation(COM& port) : m_port(port) {}

    [[nodiscard]] const TStandStatus& Status() const { return m_status; }
    [[nodiscard]] const TStandIdentity& Identity() const { return m_identity; }
    [[nodiscard]] const TSerialWriteState& SerialWrite() const { return m_serialWrite; }
    // The last tick got no good answer: what is known of the stand is stale.
    [[nodiscard]] bool StandLost() const { return m_lost; }
    // The device went away and is tried again on every tick.
    [[nodiscard]] bool WaitingForDevice() const { return m_monitor.WaitingForDevice(); }
    // A serial number can be written: the answer before this tick's poll was idle, from stand
    // software that writes serial numbers, and the stand is answering.
    [[nodiscard]] bool SerialWriteAllowed() const;

    // "Стенд №5 ПО v3".
    [[nodiscard]] std::string IdentityText() const;
    // The board's serial as the window shows it ("18-00123").
    [[nodiscard]] std::string SerialText() const { return SerialToText(m_status.Serial()); }
    // The state's text, or nothing for a state the station does not name.
    [[nodiscard]] std::optional<std::string> StateText() const;
    [[nodiscard]] std::string StageText() const;

    // The serial-write time-out is measured on this clock (tests drive their own).
    void SetTickClock(TickClock clock) { m_clock = std::move(clock); }

    // The single exchanges, outside the tick.
    bool QueryIdent();
    bool QueryStatus();

    // The operator chose a port: a lost device is no longer waited for.
    void PortChosen() { m_monitor.PortChosen(); }
    // Another port may hold another stand: nothing read from the old one stays.
    void ForgetStand() { m_identity = {}; }
    // The stand's number was rewritten: the next tick asks again who it is.
    void StandNumberChanged() { m_identity.identified = false; }

    // Sends the serial; true when the stand took it and the write is pending from now on.
    bool StartSerialWrite(const TSerialNumber& serial);
    TSerialPoll PollSerialWrite();

    TStationTick Tick(const TStationTickHooks& hooks);

private:
    COM& m_port;
    TStandMonitor m_monitor{m_port};
    TickClock m_clock = SystemTickMs;
    TStandStatus m_status;
    TStandIdentity m_identity;
    TSerialWriteState m_serialWrite;
    bool m_lost = false;
};
