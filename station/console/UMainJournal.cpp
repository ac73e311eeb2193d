// The main window's side of the journal: its window, its records, the records that wait.

#include "Cp1251.h"
#include "FormState.h"
#include "Func.h"
#include "JournalRecord.h"
#include "ULogForm.h"
#include "UMain.h"

#include <QAction>

void TMainOrvelForm::createJournalWindow() {
    m_journal.SetPath(AppDataDir + "Tervix.log");
    m_journalSeparators = SystemJournalSeparators();
    LogForm = new TLogForm(this);
    LogForm->SetPrintRequest([this](const QString& serial) { RequestLabelPrint(serial); });
    LoadFormGeometry(LogForm);
}

void TMainOrvelForm::saveJournalWindowGeometry() {
    SaveFormGeometry(LogForm);
}

void TMainOrvelForm::destroyJournalWindow() {
    delete LogForm;
    LogForm = nullptr;
}

void TMainOrvelForm::WriteJournalRecord(const QString& action, const QString& result) {
    WriteJournalRecordTo(LogForm, m_journal,
                         MakeJournalFields(JournalNow(), m_journalSeparators, Status.Serial(), ToCp1251(action),
                                           Status.currentUa, ToCp1251(result), StandNumber));
}

void TMainOrvelForm::retryJournal() {
    if (m_journal.Pending() > 0)
        m_journal.Retry();
}

QString TMainOrvelForm::journalWaitingText() const {
    return JournalPendingText(m_journal);
}

void TMainOrvelForm::mLogFormClick() {
    // The item has checked or unchecked itself when chosen from the menu.
    UpdateJournalVisibility();
}

void TMainOrvelForm::UpdateJournalVisibility() {
    if (LogForm)
        LogForm->SetJournalVisible(mLogForm->isChecked());
}
