// Serial numbers and stand settings.

#include "UMain.h"

void TMainOrvelForm::PollSerialWriteResult() {}

void TMainOrvelForm::mIDClick() {}

void TMainOrvelForm::mSerNumClick() {}

void TMainOrvelForm::mStendNumClick() {}

void TMainOrvelForm::mPlataversionClick() {}

void TMainOrvelForm::ButtonWriteSNClick() {}
