/*
 * Builds a dialog of four serial edits and a count label, and turns their texts into one checked
 * range. Typing in an edit recounts the label at once, while the zero button overwrites it. The
 * label's text is the only place the count lives, so OK reads it back together with the edits.
 * Each OK press parses everything afresh into m_wanted, then either shows one error box and stays
 * open or accepts.
 */
#include "console/USerNum.h"

#include "console/ServiceDialogs.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <string>
#include <utility>

namespace {

// The parent owns the edit, so the caller keeps a plain pointer and never deletes it.
QLineEdit* edit(QWidget* parent, const char* name, int width) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setFixedWidth(width);
    return e;
}

// Inside a dialog Qt makes such a button autoDefault, so a caller that doesn't want Enter to press
// it has to switch that off.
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

    // The grid has no parent yet; addLayout further down hands it to the column, which belongs to
    // the dialog.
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
    // Without this, the button would become the default one when focused, and Enter there would
    // zero the count instead of pressing OK.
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
    connect(ButtonOK, &QPushButton::clicked, this, &TFSerNum::ButtonOKClick);
    // Only what the operator types recounts: the texts the stand gave leave its own count shown.
    for (QLineEdit* e : {EditCurYear, EditCurNum, EditLastYear, EditLastNum})
        connect(e, &QLineEdit::textEdited, this, &TFSerNum::RecountQ);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The zero lasts only until the next edit of a serial field, because RecountQ then writes its own
// result over it.
void TFSerNum::ButtonZeroQClick() {
    LabelQ->setText(QStringLiteral("0"));
}

namespace {

std::string typed(const QLineEdit* edit) {
    return edit->text().toStdString();
}

} // namespace

// Both ends count, so equal current and last serials give 1.
void TFSerNum::RecountQ() {
    // The count itself is left out of the reading: it is what is being worked out.
    const TSerialRangeInput range =
        SerialRangeFromTexts(typed(EditCurYear), typed(EditCurNum), typed(EditLastYear), typed(EditLastNum), "0");
    LabelQ->setText(range.Fits() ? QString::number(SerialsFromTo(range.range.current, range.range.last))
                                 : QStringLiteral("-----"));
}

void TFSerNum::ButtonOKClick() {
    // The label goes in as shown: a count still reading "-----" is not a number and keeps the
    // dialog open. m_wanted is overwritten even when the input is then turned down, so callers
    // should use Wanted() only after acceptance.
    m_wanted = SerialRangeFromTexts(typed(EditCurYear), typed(EditCurNum), typed(EditLastYear), typed(EditLastNum),
                                    LabelQ->text().toStdString());
    if (m_wanted.currentPastLast) {
        ShowErrorBox(this, QStringLiteral("Начальный серийный номер %1 больше последнего %2.\nНичего не записано.")
                               .arg(QString::fromStdString(SerialToText(m_wanted.range.current)),
                                    QString::fromStdString(SerialToText(m_wanted.range.last))));
        return;
    }
    if (m_wanted.refused) {
        // The order must match the values of m_wanted.refused, which indexes this array directly;
        // a new or moved field has to change in both places.
        const std::pair<QString, const QWidget*> fields[] = {
            {QStringLiteral("Год начального серийного номера"), EditCurYear},
            {QStringLiteral("Начальный серийный номер"), EditCurNum},
            {QStringLiteral("Год последнего серийного номера"), EditLastYear},
            {QStringLiteral("Последний серийный номер"), EditLastNum},
            {QStringLiteral("Выделено серийных номеров"), LabelQ},
        };
        const auto& [field, widget] = fields[static_cast<size_t>(*m_wanted.refused)];
        // QLineEdit and QLabel share no class with a text() method, but both have a "text"
        // property, so one lookup serves all five entries.
        ShowRefusedNumberBox(this, field, widget->property("text").toString(), m_wanted.refusedNumber);
        return;
    }
    accept();
}
