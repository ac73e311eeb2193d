/*
 * Keeps the last known status and identity of the stand and turns its answers into acts for the
 * window to carry out. Tick lets the monitor poll, stores each answer it brings, passes the acts
 * built by StationActs to the hook, and then works out the trouble text. The single exchanges use
 * the same port and state outside the tick. m_lost ties the two together: Tick sets it, and
 * SerialWriteAllowed reads it.
 */
#include "core/Station.h"

#include "core/StatusTexts.h"
#include "link/StandExchange.h"

std::vector<TStationAct> StationActs(const TStandStatus& status, const std::vector<StandEvent>& events,
                                     bool autoPrint) {
    const std::string serial = SerialToText(status.Serial());
    std::vector<TStationAct> acts;
    // The serial and current stay empty in a journal record.
    const auto record = [&acts](const char* action, std::string result) {
        acts.push_back({StationActKind::JournalRecord, action, std::move(result), {}, 0});
    };
    // Every answer that carries a flag is acted on: the stand repeats nothing, the station
    // acknowledges nothing.
    for (const StandEvent event : events) {
        switch (event) {
        case StandEvent::FirstProgramming:
            record(ActionProgramming, ResultOk);
            break;
        case StandEvent::Reprogramming:
            record(ActionReprogramming, ResultOk);
            break;
        case StandEvent::ProgramError:
            record(ActionProgramming, ResultErrorPrefix + std::to_string(status.state));
            break;
        case StandEvent::TestPassed:
            // Always the microampere field, whatever the milliampere field holds.
            acts.push_back({StationActKind::BoardPassed, {}, {}, serial, status.currentUa});
            record(ActionTesting, ResultOk);
            acts.push_back({StationActKind::DriftSample, {}, {}, serial, status.currentUa});
            if (autoPrint)
                acts.push_back({StationActKind::LabelRequest, {}, {}, serial, status.currentUa});
            break;
        }
    }
    return acts;
}

bool TStation::SerialWriteAllowed() const {
    // The version is 0 until the stand has identified itself and again after ForgetStand, so the
    // version test also refuses an unknown stand.
    return m_status.state == stIdle && m_identity.version > 1 && !m_lost;
}

std::string TStation::IdentityText() const {
    // std::to_string takes the uint8_t values as integers; streaming them would print characters
    // instead.
    return "Стенд №" + std::to_string(m_identity.number) + " ПО v" + std::to_string(m_identity.version);
}

std::optional<std::string> TStation::StateText() const {
    // The :: is needed: inside the class the plain name finds this member, not the free function.
    return ::StateText(m_status.state);
}

std::string TStation::StageText() const {
    return ::StageText(m_status.stage);
}

bool TStation::QueryIdent() {
    TStandIdent ident;
    // Reading into a local keeps the old identity whole when the exchange fails.
    if (!::QueryIdent(m_port, ident))
        return false;
    m_identity = {ident.standNumber, ident.softwareVersion, true};
    return true;
}

bool TStation::QueryStatus() {
    return ::QueryStatus(m_port, m_status);
}

bool TStation::StartSerialWrite(const TSerialNumber& serial) {
    return ::StartSerialWrite(m_port, serial, m_serialWrite, m_clock);
}

TSerialPoll TStation::PollSerialWrite() {
    return ::PollSerialWrite(m_port, m_serialWrite, m_clock);
}

TStationTick TStation::Tick(const TStationTickHooks& hooks) {
    const TMonitorTick tick =
        m_monitor.Tick({m_status, m_identity.identified, m_identity.number, m_identity.version}, [this, &hooks] {
            if (m_serialWrite.state == SerialWritePending && hooks.pollSerialWrite)
                hooks.pollSerialWrite();
        });
    TStationTick result{tick.portChanged, tick.identified, std::nullopt};
    for (const TStatusSnapshot& frame : tick.frames) {
        // Stored before the hook runs, because the hook may ask Status() or SerialText() about
        // this very answer.
        m_status = frame.status;
        m_lost = false;
        if (hooks.answer)
            hooks.answer(StationActs(m_status, frame.events, hooks.autoPrint));
    }
    // "Error" is a failed exchange on an open port; a port whose device is gone had no exchange.
    if (tick.outcome != MonitorOutcome::Polled && m_monitor.WaitingForDevice())
        result.trouble = TextReconnecting;
    else if (tick.outcome == MonitorOutcome::Unavailable)
        result.trouble = TextStandUnavailable;
    else if (tick.outcome == MonitorOutcome::LinkError)
        result.trouble = TextLinkError;
    // Comes after the loop on purpose: late answers clear m_lost, but a tick whose own poll failed
    // must still end with the stand lost.
    if (result.trouble)
        m_lost = true;
    return result;
}
