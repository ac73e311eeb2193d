#include "USerNum.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLineEdit* edit(QWidget* parent, const char* name, int width) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setFixedWidth(width);
    return e;
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

} // namespace

TFSerNum::TFSerNum(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("FSerNum"));
    setWindowTitle(QStringLiteral("Серийные номера"));

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Начальный серийный номер"), this), 0, 0);
    EditCurYear = edit(this, "EditCurYear", 50);
    EditCurNum = edit(this, "EditCurNum", 80);
    grid->addWidget(EditCurYear, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("-"), this), 0, 2);
    grid->addWidget(EditCurNum, 0, 3);

    grid->addWidget(new QLabel(QStringLiteral("Последний серийный номер"), this), 1, 0);
    EditLastYear = edit(this, "EditLastYear", 50);
    EditLastNum = edit(this, "EditLastNum", 80);
    grid->addWidget(EditLastYear, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("-"), this), 1, 2);
    grid->addWidget(EditLastNum, 1, 3);

    grid->addWidget(new QLabel(QStringLiteral("Выделено серийных номеров:"), this), 2, 0);
    LabelQ = new QLabel(QStringLiteral("-----"), this);
    LabelQ->setObjectName(QStringLiteral("LabelQ"));
    // The count takes up to eight digits (the stand keeps 24 bits): wider than a year's edit.
    grid->addWidget(LabelQ, 2, 1, 1, 2);
    ButtonZeroQ = button(this, "ButtonZeroQ", QStringLiteral("Обнулить"));
    ButtonZeroQ->setAutoDefault(false);
    grid->addWidget(ButtonZeroQ, 2, 3);

    ButtonOK = button(this, "ButtonOK", QStringLiteral("OK"));
    ButtonOK->setDefault(true);
    ButtonCancel = button(this, "ButtonCancel", QStringLiteral("Отмена"));
    ButtonCancel->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ButtonOK);
    buttons->addWidget(ButtonCancel);

    auto* column = new QVBoxLayout(this);
    column->addLayout(grid);
    column->addSpacing(12);
    column->addLayout(buttons);

    connect(ButtonZeroQ, &QPushButton::clicked, this, &TFSerNum::ButtonZeroQClick);
    connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFSerNum::ButtonZeroQClick() {
    LabelQ->setText(QStringLiteral("0"));
}
