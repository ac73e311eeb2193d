// The once-a-second tick: identify the stand, poll its status, show it, act on its events.

#include "Shape.h"
#include "StandExchange.h"
#include "StatusTexts.h"
#include "UMain.h"

#include <QLabel>
#include <QPushButton>

namespace {

// The current is shown black or red, so it sits on a light readout whatever the skin's surfaces.
void setTextColour(QLabel* label, const QColor& colour) {
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
    label->setStyleSheet(QStringLiteral("color: %1; background-color: #eceff1; padding: 0 4px;").arg(colour.name()));
}

} // namespace

bool TMainOrvelForm::QueryIdent() {
    TStandIdent ident;
    if (!::QueryIdent(StandPort, ident))
        return false;
    StandNumber = ident.standNumber;
    StandVersion = ident.softwareVersion;
    StandIdentified = true;
    showIdentity();
    return true;
}

void TMainOrvelForm::showIdentity() {
    SetStatusText(2, QStringLiteral("Стенд №%1 ПО v%2").arg(StandNumber).arg(StandVersion));
}

bool TMainOrvelForm::QueryStatus() {
    return ::QueryStatus(StandPort, Status);
}

void TMainOrvelForm::ResetIndicators() {
    for (TShape* shape : Shapes)
        shape->SetBrush(ColourNoResult);
}

void TMainOrvelForm::linkTrouble(const QString& text) {
    ResetIndicators();
    SetStatusText(1, text);
    LabelUnit->setText(QString());
    LabelI->setText(QStringLiteral("-"));
    setTextColour(LabelI, Qt::black);
    showStandAnswering(false);
}

// A stand that stopped answering must not look as if it were still in its last state: the state,
// the board's serial and the test panel are greyed (their texts kept, so the operator sees what was
// last known) and no serial number can be written until a good answer comes.
void TMainOrvelForm::showStandAnswering(bool answering) {
    m_standLost = !answering;
    LabelState->setEnabled(answering);
    LabelSerNum->setEnabled(answering);
    PanelTest->setEnabled(answering);
    if (!answering)
        ButtonWriteSN->setEnabled(false);
}

void TMainOrvelForm::showCurrent() {
    if (Status.currentMa != 0) {
        LabelI->setText(QString::number(Status.currentMa));
        LabelUnit->setText(QStringLiteral("[mA]"));
        setTextColour(LabelI, Qt::red);
        setTextColour(LabelUnit, Qt::red);
    } else {
        LabelI->setText(QString::number(Status.currentUa));
        LabelUnit->setText(QStringLiteral("[mkA]"));
        setTextColour(LabelI, Qt::black);
        setTextColour(LabelUnit, Qt::black);
    }
}

void TMainOrvelForm::showTestPanel() {
    if (Status.stage == 0) {
        ResetIndicators();
    } else {
        const uint16_t bits = static_cast<uint16_t>(Status.testBits | (Status.testBits2 << 8));
        for (size_t i = 0; i < Shapes.size(); ++i)
            Shapes[i]->SetBrush((bits >> i) & 1u ? ColourPassed : ColourFailed);
    }
    if (PanelTest->isHidden())
        PanelTest->setVisible(true);
    LabelStage->setText(QString::fromStdString(StageText(Status.stage)));
}

void TMainOrvelForm::Timer1Timer() {
    // Records the journal file refused are retried every second until they land, in order.
    retryJournal();
    showStoreStatus();
    // A firmware transfer owns the line while its progress panel shows.
    if (!PanelProgress->isHidden()) {
        ButtonWriteSN->setEnabled(false);
        return;
    }
    ButtonWriteSN->setEnabled(Status.state == stIdle && StandVersion > 1 && !m_standLost);

    // The stand's side of the tick (a port whose device went away opened again, the identity, the
    // poll) is the monitor's; the window shows what it found.
    const TMonitorTick tick = m_monitor.Tick({Status, StandIdentified, StandNumber, StandVersion}, [this] {
        if (SerialWriteState == 1)
            PollSerialWriteResult();
    });
    if (tick.portChanged)
        showPortState();
    if (tick.identified)
        showIdentity();
    // Late answers to earlier polls come first, then this poll's answer: each is shown and its
    // events acted on in turn, with its own serial and current in the records.
    for (const TStatusSnapshot& frame : tick.frames) {
        Status = frame.status;
        showAnswer(frame.events);
    }
    // "Error" is a failed exchange on an open port; a port whose device is gone had no exchange.
    if (tick.outcome != MonitorOutcome::Polled && m_monitor.WaitingForDevice()) {
        // Plugged in again elsewhere, the adapter may have been given another port.
        if (followAdapter()) {
            forgetStand();
            return;
        }
        linkTrouble(QString::fromUtf8(TextReconnecting));
        return;
    }
    if (tick.outcome == MonitorOutcome::Unavailable) {
        linkTrouble(QString::fromUtf8(TextStandUnavailable));
        return;
    }
    if (tick.outcome == MonitorOutcome::LinkError) {
        linkTrouble(QString::fromUtf8(TextLinkError));
        return;
    }
}

void TMainOrvelForm::showAnswer(const std::vector<StandEvent>& events) {
    SetStatusText(1, journalWaitingText());
    showStandAnswering(true);
    showCurrent();
    if (const auto text = StateText(Status.state))
        LabelState->setText(QString::fromStdString(*text));
    if (Status.state == stTesting)
        showTestPanel();
    else
        PanelTest->setVisible(false);
    LabelSerNum->setText(QString::fromStdString(SerialToText(Status.Serial())));

    // Every answer that carries a flag is acted on: the stand repeats nothing, the station
    // acknowledges nothing.
    for (const StandEvent event : events) {
        switch (event) {
        case StandEvent::FirstProgramming:
        case StandEvent::Reprogramming:
            WriteJournalRecord(
                QString::fromUtf8(event == StandEvent::FirstProgramming ? ActionProgramming : ActionReprogramming),
                QString::fromUtf8(ResultOk));
            break;
        case StandEvent::ProgramError:
            WriteJournalRecord(QString::fromUtf8(ActionProgramming),
                               QString::fromUtf8(ResultErrorPrefix) + QString::number(Status.state));
            break;
        case StandEvent::TestPassed:
            LabelLastTok->setText(QString::number(Status.currentUa));
            LabelLastSerNum->setText(LabelSerNum->text());
            WriteJournalRecord(QString::fromUtf8(ActionTesting), QString::fromUtf8(ResultOk));
            noteDrift(Status.currentUa, LabelSerNum->text());
            if (mAutoPrint->isChecked())
                RequestLabelPrint(LabelSerNum->text());
            break;
        }
    }
    // A record of this tick may have joined those waiting.
    SetStatusText(1, journalWaitingText());
}
