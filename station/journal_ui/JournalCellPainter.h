#pragma once

#include <QHeaderView>
#include <QStyledItemDelegate>

class QFont;
class QFontMetrics;
class QPainter;
class QRect;
class QString;

// The text a cell of width pixels shows: all of it when it fits, else its start and "…".
[[nodiscard]] QString JournalCellText(const QString& text, const QFontMetrics& metrics, int width);

// One cell of the journal grid, painted completely: the gradient from its start colour, then its
// text centred without a background, shortened with "…" when the cell is too narrow. Fixed cells (headers and
// numbers) are bold on (239, 239, 239); a data cell of the selected row is white on blue, any
// other black on white.
void PaintJournalCell(QPainter& painter, const QRect& rect, const QString& text, const QFont& font, bool fixed,
                      bool selected);

// The data cells and the number column.
class TJournalCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // A shortened cell's whole text as its tool tip.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
};

// Row 0 of the grid: its cells are fixed cells like the number column.
class TJournalHeaderView : public QHeaderView {
public:
    explicit TJournalHeaderView(QWidget* parent = nullptr);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
};
