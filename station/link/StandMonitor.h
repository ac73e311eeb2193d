#pragma once

#include "link/Com.h"
#include "link/StandProtocol.h"

#include <cstdint>
#include <functional>
#include <vector>

// The stand's side of the once-a-second status tick, without a window: keeps the port open (a
// device that went away is closed and opened again on every tick), identifies the stand until that
// succeeds, polls its status and says which events a good answer carries. The window shows what
// the tick found; a test or a soak drives the same code without one.

enum class MonitorOutcome {
    Unavailable, // the stand has never answered cmdIdent (or the port is closed)
    LinkError,   // identified earlier, but this status poll failed
    Polled,      // a good status answer is in the status record
};

// What the station acts on, in this order, for one good status answer.
enum class StandEvent {
    FirstProgramming, // evProgrammed with evFirstProgramming
    Reprogramming,    // evProgrammed alone
    ProgramError,     // evProgramError; the state is the failure code
    TestPassed,       // evTestPassed
};

[[nodiscard]] std::vector<StandEvent> StatusEvents(const TStandStatus& status);

struct TStatusSnapshot {
    TStandStatus status;
    std::vector<StandEvent> events;
};

// The fields the tick reads and writes; they belong to whoever shows them.
struct TMonitorFields {
    TStandStatus& status;
    bool& identified;
    uint8_t& standNumber;
    uint8_t& standVersion;
};

struct TMonitorTick {
    MonitorOutcome outcome = MonitorOutcome::Unavailable;
    // The port was closed because its device went away, or opened again: its state is to be shown.
    bool portChanged = false;
    // The identity was read on this tick.
    bool identified = false;
    // Every status frame this tick found, oldest first, each with the events it carries: late
    // answers to earlier polls (also on a tick whose own poll failed), then this poll's answer when
    // the outcome is Polled. The stand reports an event once, in one frame: each is acted on once.
    std::vector<TStatusSnapshot> frames;
    // The events of this poll's own answer; empty unless the outcome is Polled.
    [[nodiscard]] std::vector<StandEvent> Events() const;
};

class TStandMonitor {
public:
    explicit TStandMonitor(COM& port) : m_port(port) {}

    // The operator chose a port: a lost device is no longer waited for, and a port that does not
    // open is not retried (it shows as not open until another is chosen).
    void PortChosen() { m_waitingForDevice = false; }
    // True while the device went away and is tried again on every tick.
    [[nodiscard]] bool WaitingForDevice() const { return m_waitingForDevice; }

    // One tick. beforeStatus runs between the identity and the status poll (the serial-write poll).
    TMonitorTick Tick(const TMonitorFields& fields, const std::function<void()>& beforeStatus = {});

private:
    // A port whose device went away is closed, and then waited for.
    void closeIfLost(TMonitorTick& tick);
    // While waiting, one attempt to open the same device again.
    void reopen(const TMonitorFields& fields, TMonitorTick& tick);

    COM& m_port;
    bool m_waitingForDevice = false;
};
