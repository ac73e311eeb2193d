// The main window's side of the journal: its window, its records, the records that wait.

#include "console/FormState.h"
#include "console/UMain.h"
#include "journal/JournalGrid.h"
#include "journal/JournalName.h"
#include "journal/JournalRecord.h"
#include "journal_ui/ULogForm.h"
#include "qttext/Cp1251.h"
#include "settings/Func.h"

#include "core/StatusTexts.h"

#include <QAction>
#include <QEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

namespace {

// With no stored place the journal window goes beside the main window, wherever the main window
// turns out to be, frames counted: at the journal's first showing, when the main window itself
// first shows (a window manager places it only then), and again whenever the window manager's
// frame of either turns out different in the moments after.
class FirstPlacement : public QObject {
public:
    FirstPlacement(QWidget* journal, QWidget* main) : QObject(journal), m_journal(journal), m_main(main) {
        // The watch on the main window may outlive the journal window and this with it.
        const QPointer<FirstPlacement> self(this);
        WhileFraming(journal, [self] {
            if (self)
                self->place();
        });
        WhileFraming(main, [self] {
            if (self)
                self->place();
        });
    }

private:
    void place() {
        if (!m_journal->isVisible())
            return;
        const QScreen* screen = m_main->screen();
        if (screen == nullptr)
            return;
        m_journal->move(
            FreePlaceBeside(m_main->frameGeometry(), m_journal->frameGeometry().size(), screen->availableGeometry()));
    }

    QWidget* m_journal;
    QWidget* m_main;
};

} // namespace

void TMainOrvelForm::createJournalWindow() {
    m_journal.SetPath(StationJournalPath(AppDataDir));
    // Records an earlier run left in the spool go into the journal now, before any new one.
    m_journal.Retry();
    m_journalSeparators = SystemJournalSeparators();
    LogForm = new TLogForm(this);
    LogForm->SetPrintRequest([this](const QString& serial) { RequestLabelPrint(serial); });
    // A stored place rules; only a first start finds its own.
    if (AppIniFile->ReadString("LogForm", "Left", "").empty()) {
        for (const char* action : {ActionProgramming, ActionReprogramming, ActionTesting})
            LogForm->WidenToShow(TJournalGrid::ColumnAction, QString::fromUtf8(action));
        new FirstPlacement(LogForm, this);
    }
    LoadFormGeometry(LogForm);
}

void TMainOrvelForm::saveJournalWindowGeometry() {
    SaveFormGeometry(LogForm);
}

void TMainOrvelForm::destroyJournalWindow() {
    delete LogForm;
    LogForm = nullptr;
}

void TMainOrvelForm::WriteJournalRecord(const QString& action, const QString& result) {
    // The answer being shown: its own serial and current, the stand's number.
    const TStandStatus& status = m_station.Status();
    WriteJournalRecordTo(LogForm, m_journal,
                         MakeJournalFields(JournalNow(), m_journalSeparators, status.Serial(), ToCp1251(action),
                                           status.currentUa, ToCp1251(result), m_station.Identity().number));
}

void TMainOrvelForm::retryJournal() {
    if (m_journal.Pending() > 0)
        m_journal.Retry();
}

QString TMainOrvelForm::journalWaitingText() const {
    return JournalPendingText(m_journal);
}

void TMainOrvelForm::mLogFormClick() {
    // The item has checked or unchecked itself when chosen from the menu.
    UpdateJournalVisibility();
}

void TMainOrvelForm::UpdateJournalVisibility() {
    if (LogForm)
        LogForm->SetJournalVisible(mLogForm->isChecked());
}

bool TMainOrvelForm::journalAllowsClose() {
    for (;;) {
        m_journal.Retry();
        if (m_journal.Pending() == 0 || m_closeUnattended)
            return true;
        const qsizetype waiting = static_cast<qsizetype>(m_journal.Pending());
        const QString text =
            m_journal.InMemory() > 0
                ? QStringLiteral("Журнал и резервный файл недоступны.\nНесохранённых записей: %1.\n"
                                 "При закрытии программы они будут потеряны.")
                      .arg(waiting)
                : QStringLiteral("Журнал недоступен.\nЗаписей в очереди: %1.\n"
                                 "Они сохранены в резервном файле и будут перенесены в журнал при следующем запуске.")
                      .arg(waiting);
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Внимание"), text, QMessageBox::NoButton, this);
        box.setObjectName(QStringLiteral("JournalCloseQuestion"));
        QPushButton* retry = box.addButton(QStringLiteral("Повторить"), QMessageBox::AcceptRole);
        retry->setObjectName(QStringLiteral("Retry"));
        QPushButton* close = box.addButton(QStringLiteral("Закрыть"), QMessageBox::RejectRole);
        close->setObjectName(QStringLiteral("Close"));
        box.setDefaultButton(retry);
        m_closeQuestion = &box;
        box.exec();
        m_closeQuestion = nullptr;
        if (box.clickedButton() != retry || m_closeUnattended)
            return true;
    }
}

void TMainOrvelForm::CloseUnattended() {
    m_closeUnattended = true;
    if (m_closeQuestion != nullptr)
        m_closeQuestion->done(QMessageBox::Close);
    else
        close();
}

void TMainOrvelForm::CloseForLogoff() {
    m_closeUnattended = true;
    if (m_closeQuestion != nullptr)
        m_closeQuestion->done(QMessageBox::Close);
    if (!m_closed)
        FormClose();
}
