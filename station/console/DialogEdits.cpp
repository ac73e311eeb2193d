#include "console/DialogEdits.h"

#include <QApplication>
#include <QEvent>
#include <QLineEdit>

void SetDialogEdit(QLineEdit& edit, QChar passwordChar) {
    QString sheet = QStringLiteral("QLineEdit { background-color: white; color: black; ");
    if (!passwordChar.isNull())
        sheet += QStringLiteral("lineedit-password-character: %1; ").arg(passwordChar.unicode());
    sheet += u'}';
    edit.setEchoMode(passwordChar.isNull() ? QLineEdit::Normal : QLineEdit::Password);
    // An edit under a style sheet (the application's skin, or its own earlier sheet) reads its
    // password character only when it is made or its style changes, and a new sheet on an edit not
    // yet polished is applied later without telling it. Polish first, so the sheet applies at once,
    // then have the edit read the character again.
    edit.ensurePolished();
    edit.setStyleSheet(sheet);
    QEvent styleChange(QEvent::StyleChange);
    QApplication::sendEvent(&edit, &styleChange);
}
