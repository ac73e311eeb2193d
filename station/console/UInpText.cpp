#include "console/UInpText.h"

#include "console/DialogEdits.h"
#include "console/DialogIcons.h"

#include <QEvent>
#include <QFont>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

QFont tahoma(int pixels) {
    QFont font(QStringLiteral("Tahoma"));
    // Sized in pixels, like the fixed geometry below, so the text keeps its proportion to the
    // controls.
    font.setPixelSize(pixels);
    return font;
}

QFrame* makePanel(QWidget* parent, const QString& name, const QRect& geometry) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(name);
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setGeometry(geometry);
    return panel;
}

} // namespace

// CustomizeWindowHint drops the default decorations, leaving only those listed here. The two
// panels fill the fixed height: 130 + 91 = 221.
TFormInpText::TFormInpText(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("FormInpText"));
    setFixedSize(447, 221);
    setFont(tahoma(16));

    // Filled before use: entry 1 is the window's icon, entry 0 the button's.
    sAlphaImageList1 = {OkIcon(), TextInputIcon()};
    setWindowIcon(sAlphaImageList1[1]);

    sPanel1 = makePanel(this, QStringLiteral("sPanel1"), QRect(0, 0, 447, 130));
    Label1 = new QLabel(QStringLiteral("Label1"), sPanel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(12, 28);
    Label1->adjustSize();

    Edit1 = new QLineEdit(sPanel1);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(12, 76, 417, 31);
    Edit1->setFont(tahoma(19));
    SetPasswordChar(QChar());

    sPanel2 = makePanel(this, QStringLiteral("sPanel2"), QRect(0, 130, 447, 91));
    sBitBtn = new QPushButton(QStringLiteral(u"    ОК"), sPanel2);
    sBitBtn->setObjectName(QStringLiteral("sBitBtn"));
    sBitBtn->setGeometry(122, 14, 217, 63);
    sBitBtn->setFont(tahoma(21));
    sBitBtn->setIcon(sAlphaImageList1[0]);
    sBitBtn->setIconSize(QSize(48, 48));
    // Makes Enter in the edit box act as OK.
    sBitBtn->setDefault(true);
    connect(sBitBtn, &QPushButton::clicked, this, &QDialog::accept);

    // The form sees keys before its controls, as the edit box would otherwise keep some of them.
    Edit1->installEventFilter(this);
    sBitBtn->installEventFilter(this);
    Edit1->setFocus();
}

void TFormInpText::SetPasswordChar(QChar passwordChar) {
    SetDialogEdit(*Edit1, passwordChar);
}

bool TFormInpText::FormKeyDown(const QKeyEvent& event) {
    if (event.key() == Qt::Key_Escape) {
        reject();
        return true;
    }
    return false;
}

bool TFormInpText::eventFilter(QObject* watched, QEvent* event) {
    // The type is tested first because the cast is valid only for a key event. Returning true
    // keeps the used key from the control.
    if (event->type() == QEvent::KeyPress && FormKeyDown(static_cast<const QKeyEvent&>(*event)))
        return true;
    return QDialog::eventFilter(watched, event);
}

void TFormInpText::keyPressEvent(QKeyEvent* event) {
    // Catches keys that reach the dialog without passing through a filtered control.
    if (!FormKeyDown(*event))
        QDialog::keyPressEvent(event);
}

bool InputText(QWidget* owner, const QString& caption, const QString& prompt, QString& text, QChar passwordChar) {
    // Owned by the owner window, and gone when the modal loop ends, also if the owner goes first.
    auto* form = new TFormInpText(owner);
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->setWindowTitle(caption);
    form->Label1->setText(prompt);
    form->Label1->adjustSize();
    form->Edit1->setText(text);
    // The initial text starts selected, so typing replaces it.
    form->Edit1->selectAll();
    form->SetPasswordChar(passwordChar);
    return RunInputForm(*form, text);
}

bool RunInputForm(TFormInpText& form, QString& text) {
    // The box's text is read when OK is taken: the form deletes itself when its loop ends.
    bool accepted = false;
    QString edited;
    QObject::connect(&form, &QDialog::accepted, &form, [&form, &accepted, &edited] {
        accepted = true;
        edited = form.Edit1->text();
    });
    form.exec();
    if (accepted)
        text = edited;
    return accepted;
}
