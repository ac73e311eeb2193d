#pragma once

#include <QChar>
#include <QDialog>
#include <QIcon>
#include <QString>

#include <array>

class QFrame;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;

// A modal one-line question: a prompt, an edit box and an OK button. Esc and the close box cancel.
class TFormInpText : public QDialog {
public:
    explicit TFormInpText(QWidget* owner);

    // Shown in place of each typed character; a null character shows the text itself.
    void SetPasswordChar(QChar passwordChar);

    QFrame* sPanel1 = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QFrame* sPanel2 = nullptr;
    QPushButton* sBitBtn = nullptr;
    std::array<QIcon, 2> sAlphaImageList1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Sees every key before the controls do; true when the key was used.
    bool FormKeyDown(const QKeyEvent& event);
};

// True when the operator confirmed with OK; only then `text` receives the edited text.
[[nodiscard]] bool InputText(QWidget* owner, const QString& caption, const QString& prompt, QString& text,
                             QChar passwordChar);

// Runs a prepared form's modal loop; only when the operator confirmed with OK does `text` receive
// the edited text.
[[nodiscard]] bool RunInputForm(TFormInpText& form, QString& text);
