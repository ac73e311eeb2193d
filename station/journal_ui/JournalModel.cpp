/*
 * Shows a TJournalGrid to Qt views as a table and announces the changes made through it. Grid row
 * 0 supplies the horizontal header, so model row r is grid row r + 1, while the editing methods
 * take grid rows. Single edits change the grid first and signal afterwards; growing or replacing
 * it is bracketed by Qt's begin and end calls.
 */
#include "journal_ui/JournalModel.h"

#include "qttext/Cp1251.h"

TJournalModel::TJournalModel(QObject* parent) : QAbstractTableModel(parent) {}

int TJournalModel::rowCount(const QModelIndex& parent) const {
    // A grid of 5 rows gives 4 model rows; a valid parent gets 0 because table cells have no
    // children.
    return parent.isValid() ? 0 : m_grid.RowCount() - 1;
}

int TJournalModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : TJournalGrid::ColumnCount;
}

QVariant TJournalModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || role != Qt::DisplayRole)
        return {};
    return FromCp1251(m_grid.Cell(index.column(), index.row() + 1));
}

QVariant TJournalModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // A header narrowed past its text still names its column in a tool tip.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    if (orientation == Qt::Horizontal)
        return FromCp1251(m_grid.Cell(section, 0));
    return FromCp1251(m_grid.Cell(0, section + 1));
}

Qt::ItemFlags TJournalModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void TJournalModel::rowChanged(int gridRow) {
    // Row 0 has no model index; its changes go out through headerDataChanged instead.
    if (gridRow < 1 || gridRow >= m_grid.RowCount())
        return;
    emit dataChanged(index(gridRow - 1, 0), index(gridRow - 1, TJournalGrid::ColumnCount - 1));
}

int TJournalModel::AddJournalRow() {
    const int before = m_grid.RowCount();
    // beginInsertRows must run before the grid changes, so growth is foretold here from the last
    // row's column 0. This test has to agree with what the grid's own AddJournalRow does.
    const bool grows = !m_grid.Cell(0, before - 1).empty();
    if (grows)
        beginInsertRows({}, before - 1, before - 1);
    const int row = m_grid.AddJournalRow();
    if (grows)
        endInsertRows();
    else
        rowChanged(row);
    return row;
}

void TJournalModel::ClearJournalRow(int row) {
    m_grid.ClearJournalRow(row);
    if (row == 0)
        emit headerDataChanged(Qt::Horizontal, 0, TJournalGrid::ColumnCount - 1);
    rowChanged(row);
}

void TJournalModel::SetRecord(int row, const TJournalFields& fields) {
    m_grid.SetRecord(row, fields);
    rowChanged(row);
}

void TJournalModel::SetCell(int column, int row, std::string_view text) {
    m_grid.SetCell(column, row, text);
    if (row == 0)
        emit headerDataChanged(Qt::Horizontal, column, column);
    rowChanged(row);
}

void TJournalModel::SetRowCount(int count) {
    // A reset makes views drop their selection and any indexes they hold.
    beginResetModel();
    m_grid.SetRowCount(count);
    endResetModel();
}

bool TJournalModel::LoadJournalFile(const std::string& path) {
    // The grid changes only once the file is open: a file that does not open leaves it as it was.
    TJournalGrid loaded;
    if (!loaded.LoadJournalFile(path))
        return false;
    beginResetModel();
    m_grid = std::move(loaded);
    endResetModel();
    return true;
}
