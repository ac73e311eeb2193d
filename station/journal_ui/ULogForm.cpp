/*
 * Shows the journal grid in a tool window and lets the operator open a journal file, request a
 * label or export the grid as a workbook. A new record passes through WriteJournalRecordTo, which
 * adds and fills a row through the form and then hands the line to the writer. The rows live in
 * the model; the form and its table view read the same grid, where row 0 holds the headers and
 * records start at 1. Column widths are worked out again at every resize, and the form can widen
 * itself to fit a text. JournalPendingText words the writer's backlog and needs no form.
 */
#include "journal_ui/ULogForm.h"

#include "journal/JournalExport.h"
#include "journal/JournalName.h"
#include "journal/JournalWriter.h"
#include "journal_ui/JournalCellPainter.h"
#include "journal_ui/JournalModel.h"
#include "qttext/Cp1251.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QMenu>
#include <QMessageBox>
#include <QSaveFile>
#include <QScrollBar>
#include <QStandardPaths>
#include <QStyle>
#include <QTableView>
#include <QTemporaryDir>
#include <QUrl>
#include <QVBoxLayout>

#include <cerrno>

namespace {

// Height in pixels of a data row and also of the header.
constexpr int DefaultRowHeight = 22;

// Gives the path as bytes in the encoding Qt uses for file names, which is what the std::string
// interfaces of the journal code receive.
std::string localPath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

} // namespace

// CustomizeWindowHint drops the default window decorations and only the title is added back, so
// the title bar carries no close button; SetJournalVisible is the way to show or hide the form.
TLogForm::TLogForm(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_fileOpener([](const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }) {
    setObjectName(QStringLiteral("LogForm"));
    setWindowTitle(QStringLiteral("Журнал"));
    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setPixelSize(11);
    setFont(tahoma);
    move(0, 0);
    // The form is still hidden, so Qt holds the resize event back until it is shown. FormResize,
    // which needs StringGrid1, therefore does not run at this point.
    resize(573, 194);

    m_model = new TJournalModel(this);
    StringGrid1 = new QTableView(this);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    // The header is replaced before the settings below are made, because they belong to the header
    // object and would be lost with the old one.
    StringGrid1->setHorizontalHeader(new TJournalHeaderView(StringGrid1));
    // Setting the model also creates the view's selection model, which SetCurrentRow uses at the
    // end of the constructor.
    StringGrid1->setModel(m_model);
    StringGrid1->setItemDelegate(new TJournalCellDelegate(StringGrid1));
    StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->setShowGrid(true);
    StringGrid1->setWordWrap(false);
    StringGrid1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    StringGrid1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    StringGrid1->verticalHeader()->hide();
    StringGrid1->verticalHeader()->setMinimumSectionSize(1);
    StringGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    StringGrid1->verticalHeader()->setDefaultSectionSize(DefaultRowHeight);
    QHeaderView* header = StringGrid1->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setSectionsClickable(false);
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(1);
    header->setFixedHeight(DefaultRowHeight);
    QPalette palette = StringGrid1->palette();
    palette.setColor(QPalette::Base, QColor(192, 192, 192));
    StringGrid1->setPalette(palette);
    // A skin's style sheet colours every table's background and overrides the palette; the grid's own
    // rule wins over it, so the area outside the cells stays silver under any skin.
    StringGrid1->setStyleSheet(QStringLiteral("QTableView { background-color: rgb(192, 192, 192); }"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(StringGrid1);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    pmOpenLog = PopupMenu1->addAction(QStringLiteral("Открыть файл журнала..."));
    pmOpenLog->setObjectName(QStringLiteral("pmOpenLog"));
    PopupMenu1->addSeparator();
    pmPrint = PopupMenu1->addAction(QStringLiteral("Напечатать этикетку"));
    pmPrint->setObjectName(QStringLiteral("pmPrint"));
    PopupMenu1->addSeparator();
    pmMicrosoftExcel = PopupMenu1->addAction(QStringLiteral("Экспорт в Microsoft Excel"));
    pmMicrosoftExcel->setObjectName(QStringLiteral("pmMicrosoftExcel"));
    connect(pmOpenLog, &QAction::triggered, this, [this] { pmOpenLogClick(); });
    connect(pmPrint, &QAction::triggered, this, [this] { pmPrintClick(); });
    connect(pmMicrosoftExcel, &QAction::triggered, this, [this] { pmMicrosoftExcelClick(); });
    StringGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    // A scroll area reports the position in its viewport's coordinates. Mapping it from the table
    // itself would put the menu too high by the header's height.
    connect(StringGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(StringGrid1->viewport()->mapToGlobal(at)); });

    // One dialog serves for the life of the form, so it comes back in the folder where the
    // operator left it.
    OpenDialog1 = new QFileDialog(this);
    OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
    OpenDialog1->setOption(QFileDialog::DontUseNativeDialog);
    OpenDialog1->setFileMode(QFileDialog::ExistingFile);
    OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
    OpenDialog1->setNameFilter(QStringLiteral("*.log"));

    SetCurrentRow(1);
}

// The model, table, menu and file dialog are children of the form, so Qt deletes them with it.
TLogForm::~TLogForm() = default;

const TJournalGrid& TLogForm::Grid() const {
    return m_model->Grid();
}

QString TLogForm::Cell(int column, int row) const {
    return FromCp1251(m_model->Grid().Cell(column, row));
}

int TLogForm::AddJournalRow() {
    // An operator watching the newest rows keeps seeing them; one reading older rows is left there.
    const QScrollBar* bar = StringGrid1->verticalScrollBar();
    // Must be read before the row is added, since a new row can raise the maximum. When all rows
    // fit, both values are 0 and the last row counts as in view.
    const bool lastRowInView = bar->value() >= bar->maximum();
    const int row = m_model->AddJournalRow();
    // Queued, so the scroll runs from the event loop after the caller has finished with the row,
    // when the view can take the new row count into account.
    if (lastRowInView)
        QMetaObject::invokeMethod(StringGrid1, &QTableView::scrollToBottom, Qt::QueuedConnection);
    return row;
}

void TLogForm::WidenToShow(int column, const QString& text) {
    const QFontMetrics metrics(StringGrid1->font());
    // The text plus a few pixels either side so that it does not touch the grid lines.
    const int needed = metrics.horizontalAdvance(text) + 6;
    // The same sample text as in FormResize; the two must agree, or the width found here would not
    // give the column the room it needs.
    const int numberWidth = metrics.horizontalAdvance(QStringLiteral("00990"));
    // Tries client widths one pixel at a time until the column is wide enough, giving up at 10000.
    // With a text of 100 pixels, needed is 106; if that is reached at client 560 and the frame and
    // scroll bar take 18, a form 573 wide grows to 578.
    int client = numberWidth + 1;
    while (client < 10000 && JournalColumnWidths(client, numberWidth)[static_cast<size_t>(column)] < needed)
        ++client;
    // Around the grid's client area: its frame and the scroll bar that rows will bring.
    const int around = 2 * StringGrid1->frameWidth() + style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    // The form only ever grows here; one that is already wide enough keeps its size.
    if (client + around > width())
        resize(client + around, height());
}

void TLogForm::ClearJournalRow(int row) {
    m_model->ClearJournalRow(row);
}

void TLogForm::SetJournalRecord(int row, const TJournalFields& fields) {
    m_model->SetRecord(row, fields);
}

// Converts the view's row to a grid row: model row 0 is grid row 1, which leaves 0 free to mean no
// selection.
int TLogForm::CurrentRow() const {
    const QModelIndex current = StringGrid1->currentIndex();
    return current.isValid() ? current.row() + 1 : 0;
}

void TLogForm::SetCurrentRow(int row) {
    // Refuses the header row and anything past the end, leaving the selection as it was. With a
    // RowCount of 5, rows 1 to 4 are accepted, and row 4 selects model row 3.
    if (row < 1 || row >= m_model->Grid().RowCount())
        return;
    StringGrid1->selectionModel()->setCurrentIndex(m_model->index(row - 1, 1),
                                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TLogForm::SetJournalVisible(bool visible) {
    setVisible(visible);
    if (visible) {
        // A window that is already visible may lie under others, and setVisible alone would not
        // bring it forward.
        raise();
        activateWindow();
    }
}

void TLogForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FormResize();
}

// Shares the visible width among the columns. They are fixed and the horizontal scroll bar is off,
// so columns wider in total than the view would leave some out of sight.
void TLogForm::FormResize() {
    int clientWidth = StringGrid1->contentsRect().width();
    // isVisibleTo also answers correctly while the form itself is hidden. With a content width of
    // 571 and a scroll bar of 16, the columns share 555.
    if (StringGrid1->verticalScrollBar()->isVisibleTo(StringGrid1))
        clientWidth -= StringGrid1->verticalScrollBar()->sizeHint().width();
    const int numberWidth = QFontMetrics(StringGrid1->font()).horizontalAdvance(QStringLiteral("00990"));
    const auto widths = JournalColumnWidths(clientWidth, numberWidth);
    // A negative width is raised to 0, because resizeSection ignores negative sizes and the column
    // would keep its old width.
    for (int c = 0; c < TJournalGrid::ColumnCount; ++c)
        StringGrid1->horizontalHeader()->resizeSection(c, std::max(widths[static_cast<size_t>(c)], 0));
}

bool TLogForm::OpenJournalFile(const QString& path) {
    if (!m_model->LoadJournalFile(localPath(path)))
        return false;
    // Moves the selection to the first record of the loaded file; with no data rows SetCurrentRow
    // does nothing.
    SetCurrentRow(1);
    return true;
}

void TLogForm::pmOpenLogClick() {
    if (OpenDialog1->exec() != QDialog::Accepted)
        return;
    const QStringList files = OpenDialog1->selectedFiles();
    if (!files.isEmpty())
        OpenJournalFile(files.first());
}

void TLogForm::pmPrintClick() {
    const int row = CurrentRow();
    if (row == 0)
        return;
    // Without an installed request the menu item does nothing.
    if (m_printRequest)
        m_printRequest(Cell(3, row));
}

void TLogForm::showError(const QString& text) {
    QMessageBox::critical(this, QStringLiteral("Ошибка"), text);
}

// Writes the grid to a workbook in a temporary folder and hands it to the opener. The folder is
// deleted on every return except the last one, so a failed export leaves nothing behind.
void TLogForm::pmMicrosoftExcelClick() {
    // A folder of its own for every export: the workbook stays there for the program showing it.
    QTemporaryDir folder(QDir::temp().filePath(QStringLiteral("tervix-XXXXXX")));
    if (!folder.isValid()) {
        showError(QStringLiteral("Не удалось создать папку для таблицы:\n%1").arg(folder.errorString()));
        return;
    }
    // The title is converted to Unicode for the file name, while the exporter gets it in its
    // original encoding.
    const QString title = FromCp1251(JournalSheetTitle());
    const QString path = folder.filePath(title + QStringLiteral(".xlsx"));
    const TExportResult result = ExportGridToExcel(m_model->Grid(), JournalSheetTitle(), localPath(path));
    if (!result.ok) {
        showError(QStringLiteral("Не удалось записать таблицу журнала в файл\n%1\n(%2)")
                      .arg(QDir::toNativeSeparators(path), QString::fromStdString(result.detail)));
        return;
    }
    // An empty opener is treated like one that reports failure.
    if (!m_fileOpener || !m_fileOpener(path)) {
        // The workbook is still worth having: it can be carried to a computer that opens it.
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Ошибка"),
                        QStringLiteral("Нет программы, которая открыла бы таблицу журнала.\nСохранить таблицу в файл?"),
                        QMessageBox::Save | QMessageBox::Cancel, this);
        box.setObjectName(QStringLiteral("NoSpreadsheetProgram"));
        box.setDefaultButton(QMessageBox::Save);
        // The copy is made while folder is still in scope; leaving the function deletes the
        // workbook it reads from.
        if (box.exec() == QMessageBox::Save)
            saveWorkbookAs(path, title + QStringLiteral(".xlsx"));
        return;
    }
    // The program showing the workbook may read it long after this function returns, so the folder
    // must outlive the object.
    folder.setAutoRemove(false);
}

void TLogForm::saveWorkbookAs(const QString& workbook, const QString& suggestedName) {
    QFileDialog dialog(this);
    dialog.setObjectName(QStringLiteral("SaveDialog1"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QStringLiteral("*.xlsx"));
    dialog.setDefaultSuffix(QStringLiteral("xlsx"));
    // Starts in the folder of the last accepted save, or in the documents folder the first time.
    dialog.setDirectory(m_saveFolder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                                               : m_saveFolder);
    dialog.selectFile(suggestedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // Remembered before the copy is attempted, so a failed save still brings the operator back to
    // this folder.
    m_saveFolder = dialog.directory().absolutePath();
    const QString target = dialog.selectedFiles().constFirst();
    // A complete new file renamed over the old one: a failed save leaves an existing file whole.
    QFile source(workbook);
    QSaveFile out(target);
    // The order matters: an unreadable workbook stops the chain before the target is opened, and
    // the target is replaced only by commit, after the write has succeeded.
    if (!source.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly) || out.write(source.readAll()) < 0 ||
        !out.commit()) {
        // The reason shown is the source's if reading failed, otherwise the target's.
        showError(QStringLiteral("Не удалось сохранить таблицу журнала в файл\n%1\n(%2)")
                      .arg(QDir::toNativeSeparators(target),
                           source.error() != QFileDevice::NoError ? source.errorString() : out.errorString()));
    }
}

int WriteJournalRecordTo(TLogForm* form, TJournalWriter& writer, const TJournalFields& fields) {
    int row = 0;
    if (form != nullptr) {
        row = form->AddJournalRow();
        form->SetJournalRecord(row, fields);
    }
    writer.Write(JournalLine(fields));
    // Without a form this is 0, the header row, which no record occupies.
    return row;
}

QString JournalPendingText(const TJournalWriter& writer) {
    // Tested first, so records held only in memory are reported ahead of any other cause.
    if (writer.InMemory() > 0) {
        return QStringLiteral("Журнал и резервный файл недоступны, записи только в памяти: %1").arg(writer.Pending());
    }
    // LastError is looked at only while something waits, so an old error does not show once the
    // queue is empty.
    if (writer.Pending() == 0)
        return {};
    // ELOOP is the system's error for a symbolic link met by an open that must not follow one;
    // this text names the file so that the operator can find it.
    if (writer.LastError() == ELOOP) {
        return QStringLiteral("Журнал недоступен: %1 — символьная ссылка, не открыт; записей в очереди: %2")
            .arg(QString::fromLatin1(StationJournalName), QString::number(writer.Pending()));
    }
    return QStringLiteral("Журнал недоступен, записей в очереди: %1").arg(writer.Pending());
}
