// The main window's side of label printing: which program, which serial, and starting it.

#include "console/LabelProgram.h"
#include "console/UMain.h"
#include "qttext/Cp1251.h"
#include "settings/Func.h"

#include <QAction>
#include <QCoreApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>

#include <memory>

namespace {

// Kept in the data folder beside the journal.
constexpr const char* MissedLabelsFile = "Tervix.missed-labels";

} // namespace

void TMainOrvelForm::RequestLabelPrint(const QString& serial) {
    printLabel(serial, {});
}

void TMainOrvelForm::printLabel(const QString& serial, const std::function<void(bool)>& printed) {
    const QString name = mRightSide->isChecked() ? QStringLiteral("EtiqorR") : QStringLiteral("Etiqor");
    const QString dir = m_labelProgramDir.isEmpty() ? QCoreApplication::applicationDirPath() : m_labelProgramDir;
    // The program about to start is the one looked for: testing for the other one would let a
    // missing printer program fail silently.
    const QString program = FindLabelProgram(name, dir);
    if (program.isEmpty()) {
        labelNotPrinted(serial, QStringLiteral("Не найдена программа печати %1").arg(name));
        if (printed)
            printed(false);
        return;
    }
    // The program may report twice (still running, then its end); whoever waits learns once.
    auto answered = std::make_shared<bool>(false);
    const auto answer = [printed, answered](bool done) {
        if (printed && !*answered)
            printed(done);
        *answered = true;
    };
    StartLabelProgram(this, program, SplitWindowsCommandLine(QStringLiteral("SN=") + serial), m_labelWatchMs,
                      [this, name, serial, answer](const TLabelRun& run) {
                          switch (run.outcome) {
                          case TLabelRunOutcome::Printed:
                              // Printed by hand, from the journal or from the missed ones: no longer missed.
                              if (m_missedLabels.Contains(ToCp1251(serial)))
                                  m_missedLabels.Remove(ToCp1251(serial));
                              showMissedLabels();
                              answer(true);
                              break;
                          case TLabelRunOutcome::NotStarted:
                              labelNotPrinted(serial, QStringLiteral("Не запущена программа печати %1").arg(name));
                              answer(false);
                              break;
                          case TLabelRunOutcome::Failed:
                          case TLabelRunOutcome::StillRunning:
                              labelNotPrinted(
                                  serial,
                                  run.reason.isEmpty()
                                      ? QStringLiteral("Этикетка не напечатана: %1").arg(serial)
                                      : QStringLiteral("Этикетка не напечатана: %1 — %2").arg(serial, run.reason));
                              answer(false);
                              break;
                          }
                      });
}

void TMainOrvelForm::labelNotPrinted(const QString& serial, const QString& panelText) {
    SetStatusText(2, panelText);
    // Kept for "Напечатать пропущенные этикетки"; a file that cannot be written still leaves the
    // serial listed until the station closes.
    if (!serial.trimmed().isEmpty())
        m_missedLabels.Add(ToCp1251(serial));
    showMissedLabels();
}

void TMainOrvelForm::loadMissedLabels() {
    m_missedLabels = TMissedLabels(AppDataDir + MissedLabelsFile);
    m_missedLabels.Load();
    showMissedLabels();
}

void TMainOrvelForm::showMissedLabels() {
    const auto count = static_cast<qsizetype>(m_missedLabels.Serials().size());
    mMissedLabels->setText(QStringLiteral("Напечатать пропущенные этикетки (%1)").arg(count));
    mMissedLabels->setVisible(count > 0);
    mMissedLabels->setEnabled(!m_printingMissed);
}

void TMainOrvelForm::mMissedLabelsClick() {
    if (m_printingMissed)
        return;
    m_missedRound.clear();
    for (const std::string& serial : m_missedLabels.Serials())
        m_missedRound << FromCp1251(serial);
    m_printingMissed = true;
    printNextMissedLabel();
}

void TMainOrvelForm::printNextMissedLabel() {
    if (m_missedRound.isEmpty()) {
        m_printingMissed = false;
        showMissedLabels();
        return;
    }
    showMissedLabels();
    printLabel(m_missedRound.takeFirst(), [this](bool printed) {
        // A label that fails again means the printer is still away: the rest wait for the next round.
        if (!printed)
            m_missedRound.clear();
        printNextMissedLabel();
    });
}

void TMainOrvelForm::ButtonPrintClick() {
    RequestLabelPrint(LabelSerNum->text());
}

void TMainOrvelForm::mPrintNumClick() {
    QInputDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Задайте"));
    dialog.setLabelText(QStringLiteral("Номер платы для этикетки..."));
    dialog.setTextValue(LastPrinted);
    dialog.setObjectName(QStringLiteral("PrintNumDialog"));
    if (auto* edit = dialog.findChild<QLineEdit*>()) {
        edit->setMaxLength(255);
        edit->selectAll();
    }
    if (dialog.exec() != QDialog::Accepted)
        return;
    LastPrinted = dialog.textValue();
    RequestLabelPrint(LastPrinted);
}

void TMainOrvelForm::mAutoPrintClick() {
    mAutoPrint->toggle();
}

void TMainOrvelForm::mRightSideClick() {
    mRightSide->setChecked(true);
}

void TMainOrvelForm::mLeftSideClick() {
    mLeftSide->setChecked(true);
}
