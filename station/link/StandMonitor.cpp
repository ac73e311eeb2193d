#include "link/StandMonitor.h"

#include "link/StandExchange.h"

std::vector<StandEvent> StatusEvents(const TStandStatus& status) {
    std::vector<StandEvent> events;
    if (status.Has(evProgrammed))
        events.push_back(status.Has(evFirstProgramming) ? StandEvent::FirstProgramming : StandEvent::Reprogramming);
    if (status.Has(evProgramError))
        events.push_back(StandEvent::ProgramError);
    if (status.Has(evTestPassed))
        events.push_back(StandEvent::TestPassed);
    return events;
}

std::vector<StandEvent> TMonitorTick::Events() const {
    if (outcome != MonitorOutcome::Polled || frames.empty())
        return {};
    return frames.back().events;
}

void TStandMonitor::closeIfLost(TMonitorTick& tick) {
    if (!m_port.DeviceLost())
        return;
    m_port.Close();
    m_waitingForDevice = true;
    tick.portChanged = true;
}

void TStandMonitor::reopen(const TMonitorFields& fields, TMonitorTick& tick) {
    if (!m_waitingForDevice || m_port.IsOpen() || !m_port.OpenDevice(m_port.DevicePath()))
        return;
    m_waitingForDevice = false;
    tick.portChanged = true;
    // The device that came back may hold another stand, or this one restarted.
    fields.identified = false;
}

TMonitorTick TStandMonitor::Tick(const TMonitorFields& fields, const std::function<void()>& beforeStatus) {
    TMonitorTick tick;
    // Lost by an exchange outside the tick (a firmware transfer), or still away since an earlier tick.
    closeIfLost(tick);
    reopen(fields, tick);
    if (!fields.identified) {
        TStandIdent ident;
        if (!QueryIdent(m_port, ident)) {
            closeIfLost(tick);
            return tick;
        }
        fields.standNumber = ident.standNumber;
        fields.standVersion = ident.softwareVersion;
        fields.identified = true;
        tick.identified = true;
    }
    if (beforeStatus)
        beforeStatus();
    const TStatusPoll poll = PollStatus(m_port, fields.status);
    for (const TStandStatus& frame : poll.frames)
        tick.frames.push_back({frame, StatusEvents(frame)});
    if (!poll.answered) {
        tick.outcome = MonitorOutcome::LinkError;
        // Found gone by this poll: closed at once, so the port shows as not open from this tick on.
        closeIfLost(tick);
        return tick;
    }
    tick.outcome = MonitorOutcome::Polled;
    return tick;
}
