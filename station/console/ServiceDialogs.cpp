#include "console/ServiceDialogs.h"

#include "service/ServiceTexts.h"

#include <QInputDialog>
#include <QMessageBox>

namespace {

void showBox(QWidget* parent, QMessageBox::Icon icon, const QString& caption, const QString& text) {
    QMessageBox box(icon, caption, text, QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("ServiceMessage"));
    box.exec();
}

} // namespace

void ShowErrorBox(QWidget* parent, const QString& text) {
    showBox(parent, QMessageBox::Critical, QString::fromUtf8(CaptionError), text);
}

void ShowNoticeBox(QWidget* parent, const QString& caption, const QString& text) {
    showBox(parent, QMessageBox::NoIcon, caption, text);
}

void ShowRefusedNumberBox(QWidget* parent, const QString& field, const QString& typed, const TTypedNumber& number) {
    // The limits come from the range carried in number; the typed text is shown without its outer
    // spaces.
    ShowErrorBox(parent, QStringLiteral("%1: допустимы значения от %2 до %3, введено «%4».\nНичего не записано.")
                             .arg(field)
                             .arg(number.range.min)
                             .arg(number.range.max)
                             .arg(typed.trimmed()));
}

void ShowRefusedFlashAddressBox(QWidget* parent, const QString& typed) {
    ShowErrorBox(parent, QStringLiteral("Адрес FLASH: десятичное число или шестнадцатеричное с 0x, от 0 до 65535 "
                                        "(0xFFFF), введено «%1».\nНичего не прочитано.")
                             .arg(typed.trimmed()));
}

bool InputQuery(QWidget* parent, const QString& caption, const QString& prompt, QString& text) {
    QInputDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("InputQuery"));
    dialog.setWindowTitle(caption);
    dialog.setLabelText(prompt);
    dialog.setTextValue(text);
    // Cancel, Esc and closing the window leave the caller's text untouched; it is overwritten only
    // after OK.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    text = dialog.textValue();
    return true;
}
