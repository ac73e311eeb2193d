// The main window's side of label printing.

#include "UMain.h"

#include <QAction>

void TMainOrvelForm::RequestLabelPrint(const QString&) {}

void TMainOrvelForm::ButtonPrintClick() {}

void TMainOrvelForm::mPrintNumClick() {}

void TMainOrvelForm::mAutoPrintClick() {}

void TMainOrvelForm::mRightSideClick() { mRightSide->setChecked(true); }

void TMainOrvelForm::mLeftSideClick() { mLeftSide->setChecked(true); }
