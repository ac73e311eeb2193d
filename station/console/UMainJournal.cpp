// The main window's side of the journal: its window, its records.

#include "FormState.h"
#include "UMain.h"

#include <QAction>

void TMainOrvelForm::createJournalWindow() {}

void TMainOrvelForm::saveJournalWindowGeometry() {}

void TMainOrvelForm::destroyJournalWindow() {}

void TMainOrvelForm::WriteJournalRecord(const QString&, const QString&) {}

void TMainOrvelForm::mLogFormClick() { mLogForm->setChecked(mLogForm->isChecked()); UpdateJournalVisibility(); }

void TMainOrvelForm::UpdateJournalVisibility() {}
