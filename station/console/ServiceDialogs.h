#pragma once

#include "service/TypedNumber.h"

#include <QString>

class QWidget;

// The modal boxes of the service commands: an OK button, the caption given, the error icon only for
// failures.
void ShowErrorBox(QWidget* parent, const QString& text);
void ShowNoticeBox(QWidget* parent, const QString& caption, const QString& text);
// The error box for a number that does not fit its field: names the field, what was typed and the
// values allowed.
void ShowRefusedNumberBox(QWidget* parent, const QString& field, const QString& typed, const TTypedNumber& number);
// The error box for a FLASH address that is not one the memory viewer reads (ReadFlashAddress).
void ShowRefusedFlashAddressBox(QWidget* parent, const QString& typed);

// A one-line question with OK and Cancel; text holds the initial text and, on OK, the answer.
[[nodiscard]] bool InputQuery(QWidget* parent, const QString& caption, const QString& prompt, QString& text);
