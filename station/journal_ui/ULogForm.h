#pragma once

#include "journal/JournalRecord.h"

#include <QString>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <string>

class QAction;
class QFileDialog;
class QMenu;
class QTableView;
class TJournalGrid;
class TJournalModel;
class TJournalWriter;

// The journal window: a tool window whose grid shows the records written since the station
// started, or those of a journal file the operator opens. The main window owns it, shows and
// hides it, and tells it about every record; printing goes back to the main window through the
// print request it installs.
class TLogForm : public QWidget {
public:
    explicit TLogForm(QWidget* parent = nullptr);
    ~TLogForm() override;

    // The grid row the next record fills (see TJournalGrid::AddJournalRow).
    int AddJournalRow();
    void ClearJournalRow(int row);
    // Columns 1 to 7 of a row.
    void SetJournalRecord(int row, const TJournalFields& fields);
    [[nodiscard]] const TJournalGrid& Grid() const;
    [[nodiscard]] QString Cell(int column, int row) const;
    // The selected row of the grid; 0 when none is.
    [[nodiscard]] int CurrentRow() const;
    void SetCurrentRow(int row);

    // Makes the window wider, when it has to be, for column to show text whole.
    void WidenToShow(int column, const QString& text);

    // Shows and raises the window, or hides it; the rows stay either way.
    void SetJournalVisible(bool visible);

    // Handlers.
    void FormResize();
    void pmOpenLogClick();
    void pmPrintClick();
    void pmMicrosoftExcelClick();

    // The rows of a journal file in place of the grid's; false and nothing changed when the file
    // does not open.
    bool OpenJournalFile(const QString& path);

    // The main window's RequestLabelPrint, given the serial text of the selected row.
    void SetPrintRequest(std::function<void(const QString& serial)> request) { m_printRequest = std::move(request); }
    // How an exported workbook is handed to the desktop; QDesktopServices by default.
    void SetFileOpener(std::function<bool(const QString& path)> opener) { m_fileOpener = std::move(opener); }

    // Controls, by the names the station's documentation uses.
    QTableView* StringGrid1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* pmOpenLog = nullptr;
    QAction* pmPrint = nullptr;
    QAction* pmMicrosoftExcel = nullptr;
    QFileDialog* OpenDialog1 = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showError(const QString& text);
    // Offers the operator to keep a copy of the workbook at a place of their choosing.
    void saveWorkbookAs(const QString& workbook, const QString& suggestedName);

    TJournalModel* m_model = nullptr;
    std::function<void(const QString&)> m_printRequest;
    std::function<bool(const QString&)> m_fileOpener;
    QString m_saveFolder; // where the last workbook was saved; empty until then
};

// The main window's WriteJournalRecord after it has made the fields: the row in the window first,
// so that it is shown even when the file cannot be written, then the line to the file (it waits
// in the writer when the file is not free). form may be null. Returns the row.
int WriteJournalRecordTo(TLogForm* form, TJournalWriter& writer, const TJournalFields& fields);

// The status-bar words for records that wait for the journal file (in its spool, or only in
// memory when even the spool is refused); empty when none waits.
[[nodiscard]] QString JournalPendingText(const TJournalWriter& writer);
