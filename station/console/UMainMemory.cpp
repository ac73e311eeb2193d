// The memory viewer: EPROM and FLASH dumps into ListBox1.

#include "UMain.h"

void TMainOrvelForm::mReadEPROMClick() {}

void TMainOrvelForm::mReadFLASHClick() {}

void TMainOrvelForm::mNextFLASHClick() {}
