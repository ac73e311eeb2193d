// The drift alarm: every passed board's current is judged as it comes, on the rules of the shift
// report's control chart; an alarm shows in a banner and the status bar, sounds, and waits for
// the operator to give its cause. Each alarm with its cause goes into Tervix.alarms beside the
// journal, written as the journal is (one whole line, a spool when the file is held), so the
// shift report can list it.

#include "console/DriftChart.h"
#include "console/UInpText.h"
#include "console/UMain.h"
#include "qttext/Cp1251.h"
#include "report/DriftAlarms.h"
#include "report/WallTime.h"
#include "settings/Func.h"
#include "store/RecordSender.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace {

QString alarmText(const TDriftAlarm& a, const std::optional<std::pair<int, int>>& spec) {
    switch (a.rule) {
    case TDriftRule::BeyondSpec:
        return spec ? QStringLiteral("Ток вне допуска: %1 мкА (допуск %2–%3)")
                          .arg(a.current)
                          .arg(spec->first)
                          .arg(spec->second)
                    : QStringLiteral("Ток вне допуска: %1 мкА").arg(a.current);
    case TDriftRule::BeyondControl:
        return QStringLiteral("Ток за контрольной границей: %1 мкА").arg(a.current);
    case TDriftRule::RunAbove:
        return QStringLiteral("Ток: 8 плат подряд выше среднего");
    case TDriftRule::RunBelow:
        return QStringLiteral("Ток: 8 плат подряд ниже среднего");
    case TDriftRule::Rising:
        return QStringLiteral("Ток: 6 плат подряд растёт");
    case TDriftRule::Falling:
        return QStringLiteral("Ток: 6 плат подряд падает");
    }
    return {};
}

// A field of the alarm's line holds no ';' and no line end of its own.
std::string fieldOf(const QString& text) {
    QString t = text;
    t.replace(u';', u',').replace(u'\r', u' ').replace(u'\n', u' ');
    return ToCp1251(t.trimmed());
}

} // namespace

void TMainOrvelForm::buildDriftPanels() {
    DriftChart = new TDriftChart(m_drift, Panel1);
    // As wide as designed where there is room; narrower on a screen too small for the window's row
    // of panels, so that the window still fits and the serial-number panel beside it stays in reach.
    DriftChart->setMinimumSize(96, 121);
    DriftChart->setMaximumSize(DriftChart->sizeHint());
    DriftChart->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    DriftChart->resize(DriftChart->sizeHint());

    PanelAlarm = new QWidget(centralWidget());
    PanelAlarm->setObjectName(QStringLiteral("PanelAlarm"));
    PanelAlarm->setAutoFillBackground(true);
    PanelAlarm->setStyleSheet(QStringLiteral("#PanelAlarm { background-color: #b71c1c; }"
                                             "#LabelAlarm { color: #ffffff; font-weight: bold; }"));
    auto* row = new QHBoxLayout(PanelAlarm);
    row->setContentsMargins(12, 4, 12, 4);
    LabelAlarm = new QLabel(PanelAlarm);
    LabelAlarm->setObjectName(QStringLiteral("LabelAlarm"));
    row->addWidget(LabelAlarm, 1);
    ButtonAlarm = new QPushButton(QStringLiteral("Указать причину..."), PanelAlarm);
    ButtonAlarm->setObjectName(QStringLiteral("ButtonAlarm"));
    // Whole from the start: the layout sizes it only once the banner shows.
    ButtonAlarm->setMinimumWidth(ButtonAlarm->sizeHint().width());
    ButtonAlarm->resize(ButtonAlarm->sizeHint());
    row->addWidget(ButtonAlarm);
    PanelAlarm->setVisible(false);
    connect(ButtonAlarm, &QPushButton::clicked, this, [this] { ButtonAlarmClick(); });
}

void TMainOrvelForm::noteDrift(int currentUa, const QString& serial) {
    const std::vector<TDriftAlarm> alarms = m_drift.Add(WallNow(), serial.toStdString(), currentUa);
    DriftChart->update();
    if (alarms.empty())
        return;
    for (const TDriftAlarm& a : alarms)
        m_pendingAlarms.push_back(a);
    QApplication::beep();
    showDriftAlarm();
}

void TMainOrvelForm::showDriftAlarm() {
    if (m_pendingAlarms.empty()) {
        PanelAlarm->setVisible(false);
        return;
    }
    const TDriftAlarm& a = m_pendingAlarms.front();
    QString text =
        alarmText(a, m_drift.SpecLimits()) + QStringLiteral(" — плата %1").arg(QString::fromStdString(a.serial));
    if (m_pendingAlarms.size() > 1)
        text += QStringLiteral(" (ещё тревог: %1)").arg(m_pendingAlarms.size() - 1);
    LabelAlarm->setText(text);
    PanelAlarm->setVisible(true);
    SetStatusText(2, QStringLiteral("Тревога: ") + alarmText(a, m_drift.SpecLimits()));
}

void TMainOrvelForm::ButtonAlarmClick() {
    if (m_pendingAlarms.empty())
        return;
    const TDriftAlarm alarm = m_pendingAlarms.front();
    QString cause;
    const QString prompt = alarmText(alarm, m_drift.SpecLimits()) +
                           QStringLiteral(", плата %1.\nПричина:").arg(QString::fromStdString(alarm.serial));
    if (!InputText(this, QStringLiteral("Тревога по току"), prompt, cause, QChar()) || cause.trimmed().isEmpty())
        return;
    m_pendingAlarms.pop_front();
    writeDriftAlarm(alarm, cause);
    showDriftAlarm();
    if (m_pendingAlarms.empty())
        SetStatusText(2, QStringLiteral("Тревога принята: ") + cause.trimmed());
}

void TMainOrvelForm::writeDriftAlarm(const TDriftAlarm& alarm, const QString& cause) {
    const std::string when = FormatWallTime(alarm.time); // "DD.MM.YYYY HH:MM:SS"
    const std::string line = when.substr(0, 10) + ';' + when.substr(11) + ';' +
                             fieldOf(QString::fromStdString(alarm.serial)) + ';' +
                             fieldOf(QString::fromUtf8(DriftRuleName(alarm.rule))) + ';' +
                             std::to_string(alarm.current) + ';' + fieldOf(cause) + ";\r\n";
    m_alarmsFile.Write(line);
    // The store has it within a poll rather than at the sender's next look.
    if (m_recordSender)
        m_recordSender->Wake();
}
