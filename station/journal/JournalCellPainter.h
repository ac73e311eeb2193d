#pragma once

#include <QHeaderView>
#include <QStyledItemDelegate>

class QFont;
class QPainter;
class QRect;
class QString;

// One cell of the journal grid, painted completely: the gradient from its start colour, then its
// text centred (never left of the cell's edge) without a background. Fixed cells (headers and
// numbers) are bold on (239, 239, 239); a data cell of the selected row is white on blue, any
// other black on white.
void PaintJournalCell(QPainter& painter, const QRect& rect, const QString& text, const QFont& font, bool fixed,
                      bool selected);

// The data cells and the number column.
class TJournalCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// Row 0 of the grid: its cells are fixed cells like the number column.
class TJournalHeaderView : public QHeaderView {
public:
    explicit TJournalHeaderView(QWidget* parent = nullptr);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
};
