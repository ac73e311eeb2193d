// The once-a-second tick: the station identifies the stand, polls its status and says what its
// events ask for; the window shows the answers and does what they ask.

#include "console/Shape.h"
#include "console/UMain.h"

#include <QAction>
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
    if (!m_station.QueryIdent())
        return false;
    showIdentity();
    return true;
}

void TMainOrvelForm::showIdentity() {
    SetStatusText(2, QString::fromStdString(m_station.IdentityText()));
}

bool TMainOrvelForm::QueryStatus() {
    return m_station.QueryStatus();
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
    LabelState->setEnabled(answering);
    LabelSerNum->setEnabled(answering);
    PanelTest->setEnabled(answering);
    if (!answering)
        ButtonWriteSN->setEnabled(false);
}

void TMainOrvelForm::showCurrent() {
    const TStandStatus& status = m_station.Status();
    if (status.currentMa != 0) {
        LabelI->setText(QString::number(status.currentMa));
        LabelUnit->setText(QStringLiteral("[mA]"));
        setTextColour(LabelI, Qt::red);
        setTextColour(LabelUnit, Qt::red);
    } else {
        LabelI->setText(QString::number(status.currentUa));
        LabelUnit->setText(QStringLiteral("[mkA]"));
        setTextColour(LabelI, Qt::black);
        setTextColour(LabelUnit, Qt::black);
    }
}

void TMainOrvelForm::showTestPanel() {
    const TStandStatus& status = m_station.Status();
    if (status.stage == 0) {
        ResetIndicators();
    } else {
        const uint16_t bits = static_cast<uint16_t>(status.testBits | (status.testBits2 << 8));
        for (size_t i = 0; i < Shapes.size(); ++i)
            Shapes[i]->SetBrush((bits >> i) & 1u ? ColourPassed : ColourFailed);
    }
    if (PanelTest->isHidden())
        PanelTest->setVisible(true);
    LabelStage->setText(QString::fromStdString(m_station.StageText()));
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
    ButtonWriteSN->setEnabled(m_station.SerialWriteAllowed());

    TStationTickHooks hooks;
    hooks.autoPrint = mAutoPrint->isChecked();
    hooks.pollSerialWrite = [this] { PollSerialWriteResult(); };
    hooks.answer = [this](const std::vector<TStationAct>& acts) { showAnswer(acts); };
    const TStationTick tick = m_station.Tick(hooks);
    if (tick.portChanged)
        showPortState();
    if (tick.identified)
        showIdentity();
    if (tick.trouble) {
        // Plugged in again elsewhere, the adapter may have been given another port.
        if (m_station.WaitingForDevice() && followAdapter()) {
            forgetStand();
            return;
        }
        linkTrouble(QString::fromStdString(*tick.trouble));
    }
}

void TMainOrvelForm::showAnswer(const std::vector<TStationAct>& acts) {
    SetStatusText(1, journalWaitingText());
    showStandAnswering(true);
    showCurrent();
    if (const auto text = m_station.StateText())
        LabelState->setText(QString::fromStdString(*text));
    if (m_station.Status().state == stTesting)
        showTestPanel();
    else
        PanelTest->setVisible(false);
    LabelSerNum->setText(QString::fromStdString(m_station.SerialText()));

    for (const TStationAct& act : acts) {
        switch (act.kind) {
        case StationActKind::BoardPassed:
            LabelLastTok->setText(QString::number(act.currentUa));
            LabelLastSerNum->setText(QString::fromStdString(act.serial));
            break;
        case StationActKind::JournalRecord:
            WriteJournalRecord(QString::fromStdString(act.action), QString::fromStdString(act.result));
            break;
        case StationActKind::DriftSample:
            noteDrift(act.currentUa, QString::fromStdString(act.serial));
            break;
        case StationActKind::LabelRequest:
            RequestLabelPrint(QString::fromStdString(act.serial));
            break;
        }
    }
    // A record of this tick may have joined those waiting.
    SetStatusText(1, journalWaitingText());
}
