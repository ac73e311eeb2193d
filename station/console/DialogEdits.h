#pragma once

#include <QChar>

class QLineEdit;

// The dialogs' edit boxes are white with black text under any skin. A non-null password character
// is shown in place of each typed character; a null one shows the text itself.
void SetDialogEdit(QLineEdit& edit, QChar passwordChar);
