/*
 * Drives the journal window inside a real QApplication: records enter through WriteJournalRecordTo
 * or from an opened file, and the tests read back cells, pixels, column widths, message boxes and
 * files on disk. Two row numberings meet here. The form counts the header as row 0, so
 * Cell(column, 1) is the first record, while the Qt model has that record at row 0. A modal window
 * blocks the call that opens it, so its answer is installed before the action.
 */
#include "journal/JournalGrid.h"
#include "journal/JournalWriter.h"
#include "journal_ui/DrawGradient.h"
#include "journal_ui/JournalCellPainter.h"
#include "journal_ui/ULogForm.h"
#include "qttext/Cp1251.h"
#include "tests/common/ModalDialogs.h"
#include "tests/journal/JournalTestFiles.h"
#include "text/Windows1251.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QHelpEvent>
#include <QImage>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QToolTip>

#include <cstdio>
#include <memory>

namespace {

// One application for the whole program, gone before static destruction begins: Qt's platform
// plugin must not outlive main.
class TQtEnvironment : public ::testing::Environment {
public:
    void SetUp() override { m_app = std::make_unique<QApplication>(m_argc, m_argv); }
    void TearDown() override { m_app.reset(); }

private:
    // QApplication keeps a reference to argc and uses the argv pointers for its whole life, so
    // they are members. Being declared before m_app, they are also destroyed after it.
    int m_argc = 1;
    char m_name[16] = "logform_tests";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QApplication> m_app;
};

// The variable exists only so that the registration runs during static initialisation, before main
// starts the tests. GoogleTest owns the environment and deletes it.
[[maybe_unused]] const auto* const QtEnvironment = ::testing::AddGlobalTestEnvironment(new TQtEnvironment);

class LogForm : public ::testing::Test {
protected:
    TTempFolder folder;
};

// Every modal message box that appears while action runs: its caption, text and icon; each is closed.
struct TBoxSeen {
    QString title;
    QString text;
    QMessageBox::Icon icon;
};

// The handler runs while action is blocked in the box's own event loop, so answers must live until
// action returns. Each box is read before done() closes it. Modal windows of other kinds are
// passed over by this handler and left out of the result.
template <typename Action> std::vector<TBoxSeen> BoxesDuring(Action action) {
    std::vector<TBoxSeen> boxes;
    const TModalAnswers answers([&boxes](QWidget* window) {
        if (auto* box = qobject_cast<QMessageBox*>(window)) {
            boxes.push_back({box->windowTitle(), box->text(), box->icon()});
            box->done(QMessageBox::Ok);
        }
    });
    action();
    return boxes;
}

// Records differ only in the serial, which is column 3 of the grid, so a row can be told from its
// neighbours by that cell.
TJournalFields Fields(const char* serial) {
    return {"14.12.2018", "09:05:07", serial, "T", "1520", "OK", "3"};
}

TEST_F(LogForm, IsAToolWindowWithTheGridAndTheMenuOfItsDesign) {
    TLogForm form;
    EXPECT_EQ(form.objectName(), "LogForm");
    EXPECT_EQ(form.windowTitle(), "Журнал");
    EXPECT_TRUE(form.windowFlags().testFlag(Qt::Tool));
    EXPECT_FALSE(form.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(form.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(form.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(form.windowFlags().testFlag(Qt::WindowSystemMenuHint));
    EXPECT_EQ(form.size(), QSize(573, 194));
    EXPECT_EQ(form.font().pixelSize(), 11);

    auto* grid = form.findChild<QTableView*>("StringGrid1");
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->model()->columnCount(), 8);
    // An empty journal still has one model row, a blank one. The first record fills it instead of
    // adding another: after two records the model has 2 rows, not 3.
    EXPECT_EQ(grid->model()->rowCount(), 1);
    const QStringList headers{"№", "Дата", "Время", "Номер", "Действие", "Ток, мкА", "Результат", "Стенд"};
    for (int c = 0; c < 8; ++c)
        EXPECT_EQ(grid->model()->headerData(c, Qt::Horizontal).toString(), headers[c]);
    EXPECT_EQ(grid->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(grid->verticalHeader()->defaultSectionSize(), 22);
    EXPECT_EQ(grid->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_FALSE(grid->model()->flags(grid->model()->index(0, 1)).testFlag(Qt::ItemIsEditable));

    auto* menu = form.findChild<QMenu*>("PopupMenu1");
    ASSERT_NE(menu, nullptr);
    QStringList items;
    // Separators are written as a dash, so one comparison covers the order, the grouping, the
    // object names and the captions of the items.
    for (QAction* a : menu->actions())
        items << (a->isSeparator() ? QStringLiteral("-") : a->objectName() + "=" + a->text());
    EXPECT_EQ(items, (QStringList{"pmOpenLog=Открыть файл журнала...", "-", "pmPrint=Напечатать этикетку", "-",
                                  "pmMicrosoftExcel=Экспорт в Microsoft Excel"}));
    auto* dialog = form.findChild<QFileDialog*>("OpenDialog1");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->nameFilters(), QStringList{"*.log"});
}

TEST_F(LogForm, HeldJournalFileKeepsTheGridGrowingAndTheRecordsWaitingInOrder) {
    TLogForm form;
    TJournalWriter writer(folder.File("Tervix.log"));
    // A line already in the file shows that the later retry appends to it and does not start the
    // journal afresh.
    WriteBytes(writer.Path(), "old;\r\n");
    {
        // While the holder lives the records cannot reach the file, yet the grid must show them at
        // once. The scope ends before Retry, which needs the file free, and both records must then
        // arrive in the order they were written.
        THeldFile holder(writer.Path());
        ASSERT_TRUE(holder.Held());
        EXPECT_EQ(WriteJournalRecordTo(&form, writer, Fields("18-00001")), 1);
        EXPECT_EQ(WriteJournalRecordTo(&form, writer, Fields("18-00002")), 2);
        EXPECT_EQ(form.Cell(0, 2), "2");
        EXPECT_EQ(form.Cell(3, 2), "18-00002");
        EXPECT_EQ(ReadBytes(writer.Path()), "old;\r\n");
        EXPECT_EQ(writer.Pending(), 2u);
        EXPECT_EQ(JournalPendingText(writer), "Журнал недоступен, записей в очереди: 2");
    }
    EXPECT_TRUE(writer.Retry());
    EXPECT_EQ(ReadBytes(writer.Path()), "old;\r\n" + JournalLine(Fields("18-00001")) + JournalLine(Fields("18-00002")));
    EXPECT_EQ(JournalPendingText(writer), "");
    EXPECT_EQ(form.StringGrid1->model()->rowCount(), 2);
}

TEST_F(LogForm, OpeningAFileThroughTheDialogReplacesTheRowsAndANewRecordFollows) {
    const std::string path = folder.File("old.log");
    // Three lines make rows 1 to 3 under the header, hence a RowCount of 4. The blank line keeps
    // row 2 with empty cells. In the third, a and b are closed by semicolons and fill columns 1
    // and 2; c has none after it, and column 3 stays empty.
    WriteBytes(path, "1;2;3;4;5;6;7;\r\n\r\na;b;c\r\n");
    TLogForm form;
    TJournalWriter writer(folder.File("Tervix.log"));
    WriteJournalRecordTo(&form, writer, Fields("18-00001"));
    WriteJournalRecordTo(&form, writer, Fields("18-00002"));

    // Must come before pmOpenLogClick, which does not return until the dialog is closed.
    whenModal<QFileDialog>([path](QFileDialog* dialog) {
        const QFileInfo file(QString::fromStdString(path));
        chooseFile(dialog, file.absolutePath(), file.fileName());
    });
    form.pmOpenLogClick();
    ASSERT_EQ(form.Grid().RowCount(), 4);
    EXPECT_EQ(form.Cell(7, 1), "7");
    EXPECT_EQ(form.Cell(0, 2), "2");
    EXPECT_EQ(form.Cell(1, 2), "");
    EXPECT_EQ(form.Cell(2, 3), "b");
    EXPECT_EQ(form.Cell(3, 3), "");
    EXPECT_EQ(form.CurrentRow(), 1);
    // The record follows the three rows loaded from the file and becomes row 4; the two rows
    // written before the file was opened no longer count.
    EXPECT_EQ(WriteJournalRecordTo(&form, writer, Fields("18-00003")), 4);

    // Cancelling and a file held by another program both leave the grid as it is.
    whenModal<QFileDialog>([](QFileDialog* dialog) { dialog->reject(); });
    form.pmOpenLogClick();
    THeldFile holder(path);
    ASSERT_TRUE(holder.Held());
    EXPECT_FALSE(form.OpenJournalFile(QString::fromStdString(path)));
    EXPECT_EQ(form.Grid().RowCount(), 5);
    EXPECT_EQ(form.Cell(3, 4), "18-00003");
}

TEST_F(LogForm, PrintAsksForTheSerialOfTheSelectedRowOnly) {
    TLogForm form;
    TJournalWriter writer(folder.File("Tervix.log"));
    WriteJournalRecordTo(&form, writer, Fields("18-00001"));
    WriteJournalRecordTo(&form, writer, Fields("18-00002"));
    form.AddJournalRow(); // a row whose serial is still empty
    QStringList asked;
    form.SetPrintRequest([&asked](const QString& serial) { asked << serial; });
    // Row 0 stands for no selection, and then the request must not be made at all. An empty serial
    // is different: row 3 still makes the request, with an empty string. The rows are tried out of
    // order, so a request that used the newest or the first row would be noticed.
    const struct {
        int row;
        QStringList expected;
    } cases[] = {{2, {"18-00002"}}, {1, {"18-00001"}}, {3, {""}}, {0, {}}};
    for (const auto& c : cases) {
        asked.clear();
        if (c.row == 0)
            form.StringGrid1->setCurrentIndex({});
        else
            form.SetCurrentRow(c.row);
        form.pmPrintClick();
        EXPECT_EQ(asked, c.expected) << c.row;
    }
}

TEST_F(LogForm, DrawGradientDarkensEachLineByThree) {
    const struct {
        uint32_t colour;
        int line;
        QColor expected;
    } cases[] = {
        {RgbColour(255, 255, 255), 0, QColor(255, 255, 255)},  {RgbColour(255, 255, 255), 1, QColor(252, 252, 252)},
        {RgbColour(255, 255, 255), 84, QColor(3, 3, 3)},       {RgbColour(255, 255, 255), 85, QColor(0, 0, 0)},
        {RgbColour(0, 0, 255), 10, QColor(0, 0, 225)},         {RgbColour(0, 0, 255), 85, QColor(0, 0, 0)},
        {RgbColour(239, 239, 239), 21, QColor(176, 176, 176)}, {RgbColour(10, 200, 2), 1, QColor(7, 197, 0)},
    };
    for (const auto& c : cases) {
        QImage image(30, 100, QImage::Format_RGB32);
        image.fill(QColor(1, 2, 3));
        {
            QPainter painter(&image);
            // The rectangle covers x from 5 to 24 and y from 4 to 93. Pixels at x 4 and 25 and at
            // y 94 are therefore the first ones outside it and must keep the fill colour.
            DrawGradient(painter, QRect(5, 4, 20, 90), c.colour);
        }
        EXPECT_EQ(QColor(image.pixel(5, 4 + c.line)), c.expected) << c.line;
        EXPECT_EQ(QColor(image.pixel(24, 4 + c.line)), c.expected) << c.line;
        EXPECT_EQ(QColor(image.pixel(25, 4 + c.line)), QColor(1, 2, 3)) << "right edge is excluded";
        EXPECT_EQ(QColor(image.pixel(4, 4 + c.line)), QColor(1, 2, 3));
        EXPECT_EQ(QColor(image.pixel(5, 94)), QColor(1, 2, 3)) << "bottom edge is excluded";
    }
    QImage untouched(10, 10, QImage::Format_RGB32);
    untouched.fill(QColor(1, 2, 3));
    {
        QPainter painter(&untouched);
        // A rectangle of no height must paint nothing, not even its first line.
        DrawGradient(painter, QRect(0, 5, 10, 0), RgbColour(255, 255, 255));
    }
    for (int y = 0; y < 10; ++y)
        EXPECT_EQ(QColor(untouched.pixel(3, y)), QColor(1, 2, 3));
}

TEST_F(LogForm, CellsArePaintedWithTheirGradientsAndTheSelectedRowBlue) {
    TLogForm form;
    TJournalWriter writer(folder.File("Tervix.log"));
    WriteJournalRecordTo(&form, writer, Fields("18-00001"));
    WriteJournalRecordTo(&form, writer, Fields("18-00002"));
    form.SetCurrentRow(2);
    form.show();
    QApplication::processEvents();
    const QImage image = form.StringGrid1->viewport()->grab().toImage();
    // Takes the form's row number, so the model row is one less. The sample is on the cell's top
    // line, where the gradient has not yet darkened and the colour is still the starting one.
    auto topLeft = [&](int row, int column) {
        const QRect cell = form.StringGrid1->visualRect(form.StringGrid1->model()->index(row - 1, column));
        return QColor(image.pixel(cell.left() + 1, cell.top()));
    };
    EXPECT_EQ(topLeft(2, 1), QColor(0, 0, 255));
    EXPECT_EQ(topLeft(2, 7), QColor(0, 0, 255));
    EXPECT_EQ(topLeft(1, 1), QColor(255, 255, 255));
    EXPECT_EQ(topLeft(1, 0), QColor(239, 239, 239));
    EXPECT_EQ(topLeft(2, 0), QColor(239, 239, 239)) << "the number column stays fixed in the selected row";

    const QImage header = form.StringGrid1->horizontalHeader()->grab().toImage();
    EXPECT_EQ(QColor(header.pixel(2, 0)), QColor(239, 239, 239));
    // The second line of the header's gradient: 239 - 3 = 236.
    EXPECT_EQ(QColor(header.pixel(2, 1)), QColor(236, 236, 236));
    // A selected row's text is white: some pixel of its serial cell is lighter than its gradient.
    const QRect serial = form.StringGrid1->visualRect(form.StringGrid1->model()->index(1, 3));
    // The blue gradient starts at (0, 0, 255) and only gets darker, so its red is 0 on every line.
    // Red above 128 can come only from what is painted over it.
    int whiteish = 0;
    for (int x = serial.left(); x <= serial.right(); ++x)
        for (int y = serial.top(); y <= serial.bottom(); ++y)
            whiteish += QColor(image.pixel(x, y)).red() > 128 ? 1 : 0;
    EXPECT_GT(whiteish, 5);
}

TEST_F(LogForm, ResizeSharesTheWidthAfterTheNumberColumn) {
    TLogForm form;
    form.show();
    // Grows and then shrinks, so widths left over from a wider window would show up in the last
    // pass.
    for (const int width : {600, 900, 400}) {
        form.resize(width, 300);
        QApplication::processEvents();
        // The columns share the viewport's width, not the window's, since the frame around it
        // takes some. It is read after the events are processed, when the new layout is in force.
        const int client = form.StringGrid1->viewport()->width();
        const int number = QFontMetrics(form.StringGrid1->font()).horizontalAdvance("00990");
        const auto expected = JournalColumnWidths(client, number);
        for (int c = 0; c < 8; ++c)
            EXPECT_EQ(form.StringGrid1->horizontalHeader()->sectionSize(c), expected[static_cast<size_t>(c)])
                << width << " column " << c;
    }
}

TEST_F(LogForm, HidingAndShowingKeepsTheRows) {
    TLogForm form;
    TJournalWriter writer(folder.File("Tervix.log"));
    WriteJournalRecordTo(&form, writer, Fields("18-00001"));
    form.SetJournalVisible(true);
    EXPECT_TRUE(form.isVisible());
    form.SetJournalVisible(false);
    EXPECT_FALSE(form.isVisible());
    form.SetJournalVisible(true);
    EXPECT_EQ(form.Cell(3, 1), "18-00001");
}

TEST_F(LogForm, ExportHandsANewWorkbookToTheDesktop) {
    TLogForm form;
    TJournalWriter writer(folder.File("Tervix.log"));
    WriteJournalRecordTo(&form, writer, Fields("18-00001"));
    QStringList opened;
    // Returning true tells the form that the workbook was opened, so no message box may follow.
    form.SetFileOpener([&opened](const QString& path) {
        opened << path;
        return true;
    });
    const auto boxes = BoxesDuring([&form] { form.pmMicrosoftExcelClick(); });
    EXPECT_TRUE(boxes.empty());
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened[0].endsWith("/Журнал стенда.xlsx"));
    EXPECT_TRUE(QFile::exists(opened[0]));
    // After a successful opening the workbook stays on disk for the program that was given it. The
    // test therefore removes the folder holding it; encodeName turns the Qt path into the bytes
    // the file system uses.
    std::filesystem::remove_all(std::filesystem::path(QFile::encodeName(opened[0]).toStdString()).parent_path());
}

TEST_F(LogForm, ExportThatCannotBeWrittenOrOpenedShowsOneErrorAndChangesNothing) {
    TLogForm form;
    TJournalWriter writer(folder.File("Tervix.log"));
    WriteJournalRecordTo(&form, writer, Fields("18-00001"));
    form.SetCurrentRow(1);
    form.SetFileOpener([](const QString&) { return false; });
    // qgetenv gives an empty value both for an unset variable and for an empty one, so whether it
    // was set is remembered separately.
    const bool hadTmp = qEnvironmentVariableIsSet("TMPDIR");
    const QByteArray oldTmp = qgetenv("TMPDIR");
    // The two cases fail at different steps. In the first the workbook can be written but the
    // opener returns false; in the second TMPDIR names a folder that does not exist, so there is
    // nowhere to write. Either way one box appears, and the rows and the selection stay as they
    // were.
    const struct {
        const char* name;
        QByteArray tmp;
    } cases[] = {{"nothing opens it", QByteArray(folder.Path().c_str())},
                 {"no folder to write to", QByteArray(folder.File("missing").c_str())}};
    for (const auto& c : cases) {
        qputenv("TMPDIR", c.tmp);
        const auto boxes = BoxesDuring([&form] { form.pmMicrosoftExcelClick(); });
        ASSERT_EQ(boxes.size(), 1u) << c.name;
        EXPECT_EQ(boxes[0].title, "Ошибка");
        EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
        EXPECT_FALSE(boxes[0].text.isEmpty());
        EXPECT_EQ(form.Grid().RowCount(), 2);
        EXPECT_EQ(form.Cell(3, 1), "18-00001");
        EXPECT_EQ(form.CurrentRow(), 1);
    }
    if (hadTmp)
        qputenv("TMPDIR", oldTmp);
    else
        qunsetenv("TMPDIR");
}

TEST_F(LogForm, ExportNothingOpensIsOfferedForSavingUnderItsTitle) {
    TLogForm form;
    TJournalWriter writer(folder.File("Tervix.log"));
    WriteJournalRecordTo(&form, writer, Fields("18-00001"));
    form.SetFileOpener([](const QString&) { return false; });
    const bool hadTmp = qEnvironmentVariableIsSet("TMPDIR");
    const QByteArray oldTmp = qgetenv("TMPDIR");
    const std::string exports = folder.File("exports");
    std::filesystem::create_directory(exports);
    qputenv("TMPDIR", QByteArray(exports.c_str()));
    const QString target = QString::fromStdString(folder.File("kept"));
    QDir().mkpath(target);
    const QString existing = target + "/old.xlsx";
    {
        QFile old(existing);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }

    // The cases share the target folder and run in order, so files saved by earlier ones are still
    // there. A name without a suffix gains .xlsx: "смена 2" is saved as "смена 2.xlsx". The last
    // case names a folder that does not exist, which must end in one error.
    const struct {
        const char* what;
        QMessageBox::StandardButton answer;
        QString saveAs; // empty: cancel the dialog
        bool dialogShown;
        QString saved; // the file holding the workbook afterwards, if any
        int errors;
    } cases[] = {
        {"declined", QMessageBox::Cancel, "", false, "", 0},
        {"dialog cancelled", QMessageBox::Save, "", true, "", 0},
        {"saved under its title", QMessageBox::Save, "Журнал стенда.xlsx", true, target + "/Журнал стенда.xlsx", 0},
        {"suffix added", QMessageBox::Save, "смена 2", true, target + "/смена 2.xlsx", 0},
        {"over an old file", QMessageBox::Save, "old.xlsx", true, existing, 0},
        {"into no folder", QMessageBox::Save, "missing/x.xlsx", true, "", 1},
    };
    for (const auto& c : cases) {
        bool dialogShown = false;
        QString suggested, filter;
        int errors = 0;
        // One click can bring up to three modal windows in turn: the question whether to save, the
        // file dialog and an error box. The question is known by its object name; any other
        // message box counts as an error.
        const TModalAnswers answers([&](QWidget* modal) {
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                if (box->objectName() == "NoSpreadsheetProgram") {
                    EXPECT_EQ(box->windowTitle(), "Ошибка");
                    EXPECT_TRUE(box->text().startsWith("Нет программы")) << box->text().toStdString();
                    // The button itself is clicked, as the operator would do it, so the box takes
                    // its usual path for that answer.
                    box->button(c.answer)->click();
                } else {
                    ++errors;
                    box->done(QMessageBox::Ok);
                }
            } else if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
                dialogShown = true;
                EXPECT_EQ(dialog->objectName(), "SaveDialog1");
                EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
                suggested = dialog->selectedFiles().value(0).section(u'/', -1);
                filter = dialog->nameFilters().join(u';');
                if (c.saveAs.isEmpty()) {
                    dialog->reject();
                } else {
                    // Without this the dialog asks its own question about old.xlsx before it
                    // accepts the name, and the handler above would count that box as an error.
                    dialog->setOption(QFileDialog::DontConfirmOverwrite);
                    chooseFile(dialog, target, c.saveAs);
                }
            }
        });
        form.pmMicrosoftExcelClick();
        EXPECT_EQ(dialogShown, c.dialogShown) << c.what;
        if (c.dialogShown) {
            EXPECT_EQ(suggested, "Журнал стенда.xlsx") << c.what;
            EXPECT_EQ(filter, "*.xlsx") << c.what;
        }
        EXPECT_EQ(errors, c.errors) << c.what;
        if (!c.saved.isEmpty()) {
            const std::string bytes = ReadBytes(QFile::encodeName(c.saved).toStdString());
            // An xlsx file is a ZIP archive, which begins with PK. The earlier content of old.xlsx
            // was "old", so this also proves that the file was replaced.
            EXPECT_EQ(bytes.substr(0, 2), "PK") << c.what << ": not a workbook";
        }
        // The export's own folder is gone whatever the answer.
        EXPECT_TRUE(std::filesystem::is_empty(exports)) << c.what;
    }
    // The failed save must not have created the folder it was pointed at.
    EXPECT_FALSE(QFile::exists(target + "/missing"));
    if (hadTmp)
        qputenv("TMPDIR", oldTmp);
    else
        qunsetenv("TMPDIR");
}

TEST_F(LogForm, NewRowsComeIntoViewOnlyWhileTheLastRowIsInView) {
    TLogForm form;
    form.resize(600, 200);
    form.show();
    TJournalWriter writer(folder.File("Tervix.log"));
    const QScrollBar* bar = form.StringGrid1->verticalScrollBar();
    auto lastRowShown = [&form] {
        // RowCount includes the header and model rows start at 0, so the last record is at
        // RowCount - 2. The whole rectangle must lie in the viewport; a row cut off at the bottom
        // edge does not count as shown.
        const QRect last =
            form.StringGrid1->visualRect(form.StringGrid1->model()->index(form.Grid().RowCount() - 2, 3));
        return form.StringGrid1->viewport()->rect().contains(last);
    };
    // Events are processed after each record, so the view has scrolled and been laid out before
    // the next record asks whether the last row is in view.
    for (int i = 0; i < 30; ++i) {
        WriteJournalRecordTo(&form, writer, Fields("18-00001"));
        QApplication::processEvents();
        EXPECT_TRUE(lastRowShown()) << "row " << i + 1;
    }
    EXPECT_GT(bar->maximum(), 0) << "the rows fill more than the window";
    EXPECT_EQ(form.CurrentRow(), 1) << "following new rows does not move the selection";

    // The operator reads older rows: they stay in view.
    form.StringGrid1->verticalScrollBar()->setValue(2);
    QApplication::processEvents();
    // The last row is out of view now, so this record must leave the scroll position alone.
    WriteJournalRecordTo(&form, writer, Fields("18-00002"));
    QApplication::processEvents();
    EXPECT_EQ(bar->value(), 2);
    EXPECT_FALSE(lastRowShown());
}

// The station's own journal, too large to keep in memory, opened in the window: its rows come
// back from the file as they scroll into view, Windows-1251 and all, while the station goes on
// writing records to the same file below them.
TEST_F(LogForm, ALargeJournalShownWhileTheStationWritesToIt) {
    TJournalWriter writer(folder.File("Tervix.log"));
    std::string bytes;
    // Every line built below is longer than 40 bytes: the shortest, with a one-digit number in the
    // fifth field, has 43. A fortieth of the limit in lines is therefore already over it, and 1000
    // more leave a margin. ReadsBackFromFile confirms further down that the limit was passed.
    const int lines = static_cast<int>(TJournalGrid::DefaultMemoryLimit / 40) + 1000;
    bytes.reserve(static_cast<size_t>(lines) * 60);
    for (int i = 0; i < lines; ++i) {
        char serial[16];
        std::snprintf(serial, sizeof serial, "%02d-%05d", 18 + i / 100000, i % 100000);
        // The fifth field carries the line's index from 0, so grid row r must show r - 1 there.
        // This lets any row be checked without keeping the expected text.
        bytes += JournalLine({"14.12.2018", "09:05:07", serial, "\xD2\xE5\xF1\xF2", std::to_string(i), "OK", "3"});
    }
    WriteBytes(writer.Path(), bytes);
    TLogForm form;
    form.resize(600, 300);
    form.show();
    ASSERT_TRUE(form.OpenJournalFile(QString::fromStdString(writer.Path())));
    ASSERT_TRUE(form.Grid().ReadsBackFromFile());
    ASSERT_EQ(form.Grid().RowCount(), lines + 1);
    EXPECT_EQ(form.Cell(4, 1), "Тест");
    EXPECT_EQ(form.Cell(5, lines), QString::number(lines - 1));

    // The writer is never kept out, and its record becomes the row after the last line.
    EXPECT_EQ(WriteJournalRecordTo(&form, writer, Fields("99-00001")), lines + 1);
    EXPECT_EQ(writer.Pending(), 0u);
    // The file has grown by exactly one line, so showing the journal has neither rewritten nor
    // shortened it.
    EXPECT_EQ(ReadBytes(writer.Path()).size(), bytes.size() + JournalLine(Fields("99-00001")).size());

    QScrollBar* bar = form.StringGrid1->verticalScrollBar();
    // Jumps to the middle and to the end, far from the rows shown first, so their text has to be
    // fetched for the new position.
    for (const int value : {bar->maximum() / 2, bar->maximum()}) {
        bar->setValue(value);
        QApplication::processEvents();
        const QModelIndex top = form.StringGrid1->indexAt(QPoint(5, 5));
        ASSERT_TRUE(top.isValid());
        const int row = top.row() + 1;
        EXPECT_EQ(top.siblingAtColumn(0).data().toString(), QString::number(row));
        // The appended record is row lines + 1 and has 1520 in this column, so the rule of r - 1
        // does not hold for it.
        if (row <= lines) {
            EXPECT_EQ(top.siblingAtColumn(5).data().toString(), QString::number(row - 1)) << row;
        }
    }
    EXPECT_EQ(form.StringGrid1->model()->index(lines, 3).data().toString(), "99-00001");
}

TEST_F(LogForm, ANarrowedCellShowsItsStartWithAnEllipsisAndItsWholeTextAsATip) {
    const QFontMetrics metrics(QApplication::font());
    const QString text = "Программирование";
    const int whole = metrics.horizontalAdvance(text);
    // The limit is inclusive: a text exactly as wide as the cell is shown whole, and one pixel
    // less shortens it. At a width of 5 there may be no room even for the ellipsis, so an empty
    // result is accepted too.
    const struct {
        int width;
        bool shortened;
    } cases[] = {{whole + 10, false}, {whole, false}, {whole - 1, true}, {whole / 2, true}, {5, true}};
    for (const auto& c : cases) {
        const QString shown = JournalCellText(text, metrics, c.width);
        EXPECT_LE(metrics.horizontalAdvance(shown), c.width) << c.width;
        if (c.shortened) {
            EXPECT_TRUE(shown.isEmpty() || shown.endsWith(QChar(0x2026))) << c.width << " " << shown.toStdString();
            // The ellipsis is a single QChar. With it chopped off, the rest must be an unchanged
            // beginning of the text.
            EXPECT_TRUE(text.startsWith(shown.chopped(shown.isEmpty() ? 0 : 1))) << c.width;
        } else {
            EXPECT_EQ(shown, text) << c.width;
        }
    }

    // Painted, the text stays inside its cell: nothing dark right of a narrow cell.
    QImage image(200, 22, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        PaintJournalCell(painter, QRect(0, 0, 40, 22), text, QApplication::font(), false, false);
    }
    for (int x = 41; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            ASSERT_EQ(QColor(image.pixel(x, y)), QColor(Qt::white)) << x << "," << y;

    // The window's tip gives the whole text of a shortened cell only.
    TLogForm form;
    TJournalWriter writer(folder.File("Tervix.log"));
    WriteJournalRecordTo(&form, writer, {"14.12.2018", "09:05:07", "18-00001", ToCp1251(text), "1520", "OK", "3"});
    form.show();
    // Qt gives tips to the active window only.
    QApplication::setActiveWindow(&form);
    // Whether the text fits is worked out from the actual column width and font, not assumed from
    // the window width, so the check holds whatever font the machine has.
    for (const int width : {1200, 300}) {
        form.resize(width, 200);
        QApplication::processEvents();
        // Clears the tip of the previous pass, which would otherwise be taken for an answer to
        // this one.
        QToolTip::hideText();
        QApplication::processEvents();
        const QModelIndex action = form.StringGrid1->model()->index(0, 4);
        const bool fits = form.StringGrid1->horizontalHeader()->sectionSize(4) >=
                          QFontMetrics(form.StringGrid1->font()).horizontalAdvance(text);
        const QPoint at = form.StringGrid1->visualRect(action).center();
        // No mouse is involved: the event is made by hand, with the position in viewport
        // coordinates to find the cell and in screen coordinates to place the tip.
        QHelpEvent help(QEvent::ToolTip, at, form.StringGrid1->viewport()->mapToGlobal(at));
        QApplication::sendEvent(form.StringGrid1->viewport(), &help);
        EXPECT_EQ(QToolTip::isVisible() && QToolTip::text() == text, !fits) << width;
    }
}

TEST_F(LogForm, WideningForATextGrowsTheWindowOnlyAsFarAsNeeded) {
    TLogForm form;
    const QFontMetrics metrics(form.StringGrid1->font());
    const int designed = form.width();
    form.WidenToShow(4, "OK");
    EXPECT_EQ(form.width(), designed) << "a short text needs nothing";
    const QString longText = "Программирование Программирование Программирование";
    form.WidenToShow(4, longText);
    EXPECT_GT(form.width(), designed);
    const int widened = form.width();
    form.WidenToShow(4, "OK");
    EXPECT_EQ(form.width(), widened) << "never narrower";
    form.show();
    QApplication::processEvents();
    // Getting the text back unchanged means that the column is wide enough for all of it. The next
    // check bounds the width from above, at less than 20 pixels over the text.
    EXPECT_EQ(JournalCellText(longText, metrics, form.StringGrid1->horizontalHeader()->sectionSize(4)), longText);
    // Not far wider than needed: a tenth of the share's text less would not fit.
    EXPECT_LT(form.StringGrid1->horizontalHeader()->sectionSize(4), metrics.horizontalAdvance(longText) + 20);
}

TEST_F(LogForm, CodePageTableMatchesTheWindowsDecoder) {
    for (int b = 0; b < 256; ++b) {
        if (b == 0x98)
            continue; // undefined in the code page; decoders differ
        // Built with an explicit length of 1, so byte 0 is tested as a character and not lost as
        // an empty string.
        const std::string byte(1, static_cast<char>(b));
        EXPECT_EQ(Cp1251ToUtf8(byte), FromCp1251(byte).toStdString()) << b;
    }
}

} // namespace

// What the status bar says depends on where the waiting records are: in the spool because the
// journal is held or is a link (refused), or only in memory because the spool is refused too.
TEST_F(LogForm, TheWaitingTextSaysWhereTheRecordsAre) {
    struct Case {
        const char* name;
        bool linkJournal;
        bool blockSpool;
        QString text;
    };
    // The waiting text has three forms, one for each case. A journal that is a link is named in
    // the text, and a refused spool changes the wording from a queue to memory only.
    const Case cases[] = {
        {"held journal", false, false, "Журнал недоступен, записей в очереди: 1"},
        {"journal is a link", true, false,
         "Журнал недоступен: Tervix.log — символьная ссылка, не открыт; записей в очереди: 1"},
        {"spool refused too", false, true, "Журнал и резервный файл недоступны, записи только в памяти: 1"},
    };
    for (const Case& c : cases) {
        TTempFolder data;
        TJournalWriter writer(data.File("Tervix.log"));
        // The link's target does not exist. Opening the link for writing in the ordinary way would
        // create it, which the last check of the loop would notice.
        if (c.linkJournal)
            std::filesystem::create_symlink(data.File("elsewhere.log"), writer.Path());
        // A directory under the spool's name cannot be opened as a file for writing, so the record
        // has nowhere to wait but memory.
        if (c.blockSpool)
            std::filesystem::create_directory(writer.SpoolPath());
        // In the link case an unrelated file is held, so the refusal must come from the link and
        // not from a held journal.
        THeldFile holder(c.linkJournal ? data.File("unused") : writer.Path());
        ASSERT_TRUE(holder.Held()) << c.name;
        writer.Write(JournalLine(Fields("18-00001")));
        EXPECT_EQ(JournalPendingText(writer), c.text) << c.name;
        EXPECT_FALSE(std::filesystem::exists(data.File("elsewhere.log"))) << c.name;
    }
}
