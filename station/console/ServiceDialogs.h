#pragma once

#include <QString>

class QWidget;

// The modal boxes of the service commands: an OK button, the caption given, the error icon only for
// failures.
void ShowErrorBox(QWidget* parent, const QString& text);
void ShowNoticeBox(QWidget* parent, const QString& caption, const QString& text);

// A one-line question with OK and Cancel; text holds the initial text and, on OK, the answer.
[[nodiscard]] bool InputQuery(QWidget* parent, const QString& caption, const QString& prompt, QString& text);
