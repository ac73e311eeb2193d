/*
 * Asks for the service password in a modal box that closes itself once the typed text matches the
 * stored hash. AskServicePassword runs the form, and each change of the text goes to Edit1Change,
 * which accepts on a match. Key presses pass through eventFilter first, where Edit1KeyDown turns
 * Esc and Enter into a cancel.
 */
#include "console/UPass.h"

#include "console/DialogEdits.h"
#include "core/ServicePassword.h"

#include <QEvent>
#include <QFont>
#include <QKeyEvent>
#include <QLineEdit>

TFormPass::TFormPass(QWidget* owner, std::string passwordHash)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint),
      m_passwordHash(std::move(passwordHash)) {
    setObjectName(QStringLiteral("FormPass"));
    setWindowTitle(QStringLiteral(u"Пароль"));
    setFixedSize(432, 102);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(16);
    setFont(font);

    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(60, 36, 289, 27);
    SetDialogEdit(*Edit1, u'*');
    connect(Edit1, &QLineEdit::textChanged, this, [this](const QString& text) { Edit1Change(text); });
    Edit1->installEventFilter(this);
    Edit1->setFocus();
}

void TFormPass::Edit1Change(const QString& text) {
    // Counted in characters, not UTF-16 units, and checked as UTF-8 bytes like the stored hash.
    if (text.toUcs4().size() != ServicePasswordLength)
        return;
    // A wrong text of the right length leaves the box open without a word, and typing can go on.
    if (VerifyServicePassword(text.toStdString(), m_passwordHash))
        accept();
}

bool TFormPass::Edit1KeyDown(const QKeyEvent& event) {
    switch (event.key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter cancels too: a right password has already closed the box by its last character, so
        // there is nothing left to confirm.
        reject();
        return true;
    default:
        return false;
    }
}

bool TFormPass::eventFilter(QObject* watched, QEvent* event) {
    // The type is tested before the cast, which is valid for key events alone. Returning true
    // keeps the handled key from the edit.
    if (watched == Edit1 && event->type() == QEvent::KeyPress && Edit1KeyDown(static_cast<const QKeyEvent&>(*event)))
        return true;
    return QDialog::eventFilter(watched, event);
}

bool AskServicePassword(QWidget* owner, const std::string& passwordHash) {
    // Deleted by the modal loop when it ends, also if the owner goes first.
    auto* form = new TFormPass(owner, passwordHash);
    form->setAttribute(Qt::WA_DeleteOnClose);
    // The form must not be touched after exec() returns, as it is deleted by then.
    return form->exec() == QDialog::Accepted;
}
