// Firmware loading and comparison.

#include "UMain.h"

void TMainOrvelForm::mProchaClick() {}

void TMainOrvelForm::mCompareFileClick() {}
