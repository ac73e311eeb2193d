#pragma once

#include "service/SerialRange.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// "Серийные номера": the stand's range of serial numbers and the count allotted, as the operator
// edits them. The dialog holds texts and checks them; the caller reads and writes the stand.
class TFSerNum : public QDialog {
public:
    explicit TFSerNum(QWidget* parent = nullptr);

    // Sets the count shown to 0; nothing is sent until OK.
    void ButtonZeroQClick();
    // Closes with OK only when every field reads as a number its place can hold and the current
    // serial is not past the last; else says why and stays open with the texts as typed.
    void ButtonOKClick();
    // The count follows the serial fields as the operator edits them: every serial from the current
    // to the last, both counted ("-----" while they do not make a range).
    void RecountQ();
    // The range read at OK; whole once the dialog was accepted.
    [[nodiscard]] const TSerialRangeInput& Wanted() const { return m_wanted; }

    QLineEdit* EditCurYear = nullptr;
    QLineEdit* EditCurNum = nullptr;
    QLineEdit* EditLastYear = nullptr;
    QLineEdit* EditLastNum = nullptr;
    QLabel* LabelQ = nullptr;
    QPushButton* ButtonZeroQ = nullptr;
    QPushButton* ButtonOK = nullptr;
    QPushButton* ButtonCancel = nullptr;

private:
    TSerialRangeInput m_wanted;
};
