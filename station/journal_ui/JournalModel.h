#pragma once

#include "journal/JournalGrid.h"

#include <QAbstractTableModel>

#include <string>

// The journal grid as a Qt table: model row m is grid row m + 1; grid row 0 (the headers) is the
// horizontal header. Cells are converted from Windows-1251 only when they are shown.
class TJournalModel : public QAbstractTableModel {
public:
    explicit TJournalModel(QObject* parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;

    [[nodiscard]] const TJournalGrid& Grid() const { return m_grid; }

    // The grid's operations, told to the views.
    int AddJournalRow();
    void ClearJournalRow(int row);
    void SetRecord(int row, const TJournalFields& fields);
    void SetCell(int column, int row, std::string_view text);
    void SetRowCount(int count);
    bool LoadJournalFile(const std::string& path);

private:
    void rowChanged(int gridRow);

    TJournalGrid m_grid;
};
