#pragma once

#include <QDialog>

#include <string>

class QKeyEvent;
class QLineEdit;

// The service password box: OK the moment the text is exactly the password; Esc, Enter and the
// close box cancel. No button, no message, no count of attempts.
class TFormPass : public QDialog {
public:
    // passwordHash: the stored hash text the typed password is checked against.
    TFormPass(QWidget* owner, std::string passwordHash);

    QLineEdit* Edit1 = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Edit1Change(const QString& text);
    bool Edit1KeyDown(const QKeyEvent& event);

    std::string m_passwordHash;
};

// Shows a TFormPass owned by `owner` modally; true when the right password was typed.
[[nodiscard]] bool AskServicePassword(QWidget* owner, const std::string& passwordHash);
