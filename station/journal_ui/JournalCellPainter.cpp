/*
 * Draws the journal grid's cells and header in one look and offers a tool tip where a text was
 * shortened. The delegate's paint and the header's paintSection both hand their cell to
 * PaintJournalCell, which puts the painter's state back when done. JournalCellText decides both
 * what is drawn and whether a tip is due, so helpEvent has to measure with the same font and width
 * as the painting.
 */
#include "journal_ui/JournalCellPainter.h"

#include "journal_ui/DrawGradient.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

QString JournalCellText(const QString& text, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    return metrics.elidedText(text, Qt::ElideRight, width);
}

void PaintJournalCell(QPainter& painter, const QRect& rect, const QString& text, const QFont& font, bool fixed,
                      bool selected) {
    // DrawGradient leaves its last colour in the pen, and the font and background mode change
    // below; restore undoes all of it.
    painter.save();
    QFont cellFont = font;
    // Set before the metrics are taken, because bold text has other widths.
    cellFont.setBold(fixed);
    painter.setFont(cellFont);
    const QFontMetrics metrics(cellFont);
    const QString shown = JournalCellText(text, metrics, rect.width());
    const int tw = metrics.horizontalAdvance(shown);
    const int th = metrics.height();
    // A text 40 wide in a cell 100 wide starts 30 in; the max keeps a start from falling left of
    // the cell.
    const int x = std::max(rect.left() + (rect.width() - tw) / 2, rect.left());
    const int y = rect.top() + (rect.height() - th) / 2;

    uint32_t start = RgbColour(239, 239, 239);
    QColor textColour(0, 0, 0);
    if (!fixed) {
        start = selected ? RgbColour(0, 0, 255) : RgbColour(255, 255, 255);
        textColour = selected ? QColor(255, 255, 255) : QColor(0, 0, 0);
    }
    DrawGradient(painter, rect, start);
    painter.setPen(textColour);
    painter.setBackgroundMode(Qt::TransparentMode);
    // Drawing at a point places the baseline there, so the ascent is added to the top of the
    // centred text.
    painter.drawText(QPoint(x, y + metrics.ascent()), shown);
    painter.restore();
}

void TJournalCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    // A fixed cell ignores the selection, so column 0 keeps its grey in a selected row.
    const bool fixed = index.column() == 0;
    const bool selected = (option.state & QStyle::State_Selected) != 0;
    PaintJournalCell(*painter, option.rect, index.data(Qt::DisplayRole).toString(), option.font, fixed, selected);
}

bool TJournalCellDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) {
    if (event == nullptr || event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    // Only a cell that does not show its whole text explains itself.
    QFont cellFont = option.font;
    cellFont.setBold(index.column() == 0);
    const QString text = index.data(Qt::DisplayRole).toString();
    if (JournalCellText(text, QFontMetrics(cellFont), option.rect.width()) == text) {
        // Takes away a tip still showing from another cell; returning true ends the event here.
        QToolTip::hideText();
        return true;
    }
    QToolTip::showText(event->globalPos(), text, view, option.rect);
    return true;
}

TJournalHeaderView::TJournalHeaderView(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}

void TJournalHeaderView::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    if (!rect.isValid() || model() == nullptr)
        return;
    // The fixed row keeps the grid lines of the cells below it: one pixel at the right and bottom.
    const QRect cell(rect.left(), rect.top(), rect.width() - 1, rect.height() - 1);
    PaintJournalCell(*painter, cell, model()->headerData(logicalIndex, Qt::Horizontal).toString(), font(), true, false);
    painter->save();
    painter->setPen(QColor(160, 160, 160));
    // right() and bottom() are the last pixels inside rect, exactly the strip that cell left
    // unpainted.
    painter->drawLine(rect.right(), rect.top(), rect.right(), rect.bottom());
    painter->drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());
    painter->restore();
}
