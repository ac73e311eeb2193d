#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// "Серийные номера": the stand's range of serial numbers and the count allotted, as the operator
// edits them. The dialog only holds texts; the caller reads and writes the stand.
class TFSerNum : public QDialog {
public:
    explicit TFSerNum(QWidget* parent = nullptr);

    // Sets the count shown to 0; nothing is sent until OK.
    void ButtonZeroQClick();

    QLineEdit* EditCurYear = nullptr;
    QLineEdit* EditCurNum = nullptr;
    QLineEdit* EditLastYear = nullptr;
    QLineEdit* EditLastNum = nullptr;
    QLabel* LabelQ = nullptr;
    QPushButton* ButtonZeroQ = nullptr;
    QPushButton* ButtonOK = nullptr;
    QPushButton* ButtonCancel = nullptr;
};
