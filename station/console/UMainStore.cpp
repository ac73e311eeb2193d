// The main window's side of the line's record store: it starts the sender when [Database] names a
// database, shows its backlog and trouble, and stops it on close. The sending itself runs on the
// sender's own thread; nothing here waits for the network.

#include "console/UMain.h"
#include "journal/JournalName.h"
#include "report/DriftAlarms.h"
#include "settings/Func.h"
#include "store/HostName.h"
#include "store/RecordSender.h"
#include "store/ServerRefusal.h"
#include "store/StoreSettings.h"

#include <QLabel>
#include <QStatusBar>

namespace {

// None gives an empty string, and StoreStatusText takes an empty string as "no trouble". The
// switch has no default, so a value it does not list also ends as empty text and shows nothing.
QString problemText(TPgProblem problem) {
    switch (problem) {
    case TPgProblem::None:
        return {};
    case TPgProblem::Unreachable:
        return QStringLiteral("сервер недоступен");
    case TPgProblem::Settings:
        return QStringLiteral("ошибка в строке подключения");
    case TPgProblem::Starting:
        return QStringLiteral("сервер запускается");
    case TPgProblem::TooMany:
        return QStringLiteral("слишком много подключений");
    case TPgProblem::Refused:
        return QStringLiteral("неверный пароль или пользователь");
    case TPgProblem::NoDatabase:
        return QStringLiteral("нет такой базы данных");
    case TPgProblem::Schema:
        return QStringLiteral("нет таблиц (tervixctl db-init)");
    case TPgProblem::Lost:
        return QStringLiteral("связь потеряна");
    case TPgProblem::Answer:
        return QStringLiteral("непонятный ответ сервера");
    case TPgProblem::Unverified:
        return QStringLiteral("сервер не подтвердил подлинность (TLS)");
    case TPgProblem::Statement:
    case TPgProblem::Duplicate:
        return QStringLiteral("сервер не принял записи");
    }
    return {};
}

// Why the server did not take the rows, in a few words; its own words go to the tooltip.
QString refusalText(const TSenderStatus& status) {
    // RowRefusal sorts the server's state code into the refusals that have words of their own.
    // Other leaves the switch for the general text below, which appends the code when there is
    // one.
    switch (RowRefusal(status.state)) {
    case TRowRefusal::NoRight:
        return QStringLiteral("нет права записи");
    case TRowRefusal::ReadOnly:
        return QStringLiteral("сервер только для чтения");
    case TRowRefusal::DiskFull:
        return QStringLiteral("нет места на диске сервера");
    case TRowRefusal::NoTable:
        return QStringLiteral("нет таблицы или столбца");
    case TRowRefusal::Stopped:
        return QStringLiteral("сервер прервал запись");
    case TRowRefusal::Other:
        break;
    }
    return status.state.empty() ? QStringLiteral("ошибка сервера")
                                : QStringLiteral("ошибка сервера %1").arg(QString::fromStdString(status.state));
}

// Joins the parts with "; " and puts "БД: " before the first one. With a backlog of 3 and rows
// refused for want of rights it gives "БД: записей в очереди 3; записи не приняты: нет права
// записи"; with nothing to report it stays empty, and showStoreStatus then hides the panel.
QString senderText(const TSenderStatus& status) {
    // A refusal masks the general problem with None, since refusalText gives the closer reason
    // below and the operator would otherwise read two causes for one failure.
    QString text = StoreStatusText(status.backlog, status.rowsRefused ? TPgProblem::None : status.problem);
    auto add = [&text](const QString& part) {
        text = text.isEmpty() ? QStringLiteral("БД: ") + part : text + QStringLiteral("; ") + part;
    };
    if (status.rowsRefused)
        add(QStringLiteral("записи не приняты: ") + refusalText(status));
    if (status.journalUnreadable)
        add(QStringLiteral("журнал не обычный файл"));
    if (status.setAside > 0)
        add(QStringLiteral("строк не записей: %1").arg(status.setAside));
    // Said only while they wait for a reason of their own: otherwise they go with the records.
    if (status.alarmsWaiting > 0 && !status.alarmsProblem.empty())
        add(QStringLiteral("тревог в очереди %1").arg(status.alarmsWaiting));
    return text;
}

} // namespace

// A backlog of 12 with Unreachable gives "БД: записей в очереди 12; сервер недоступен"; the same
// problem with no backlog gives "БД: сервер недоступен"; no backlog and no problem give an empty
// string.
QString StoreStatusText(uint64_t backlog, TPgProblem problem) {
    QString text;
    if (backlog > 0)
        text = QStringLiteral("БД: записей в очереди %1").arg(backlog);
    const QString trouble = problemText(problem);
    if (trouble.isEmpty())
        return text;
    return text.isEmpty() ? QStringLiteral("БД: ") + trouble : text + QStringLiteral("; ") + trouble;
}

// Has to run before stopRecordSender, which writes m_storeSettings back to the ini file. The
// settings are therefore read even when the store is not enabled; in that case no sender is made,
// and the other methods go by the null pointer.
void TMainOrvelForm::startRecordSender() {
    m_storeSettings = ReadStoreSettings(*AppIniFile);
    if (!m_storeSettings.Enabled())
        return;
    TSenderOptions options;
    options.connection = m_storeSettings.connection;
    // mShiftReportClick queries the store by the same StoreStationName, so the two must stay alike
    // for the report to find this station's rows.
    options.station = StoreStationName(m_storeSettings);
    options.host = HostName();
    options.timeZone = m_storeSettings.timeZone;
    options.journalPath = StationJournalPath(AppDataDir);
    options.progressPath = AppDataDir + "Tervix.sent";
    options.caFile = AppDataDir + LineCaFileName;
    options.alarmsPath = AppDataDir + DriftAlarmsFileName;
    m_recordSender = std::make_unique<TRecordSender>(std::move(options));
    // The status bar is the parent and deletes the label. Sender and panel are made together,
    // which is why showStoreStatus checks the sender alone before using the panel.
    m_storePanel = new QLabel(statusBar());
    m_storePanel->setObjectName(QStringLiteral("StatusPanelDatabase"));
    m_storePanel->setFrameShape(QFrame::StyledPanel);
    m_storePanel->setVisible(false);
    statusBar()->addPermanentWidget(m_storePanel);
    m_recordSender->Start();
}

void TMainOrvelForm::showStoreStatus() {
    if (!m_recordSender)
        return;
    const TSenderStatus status = m_recordSender->Status();
    const QString text = senderText(status);
    m_storePanel->setText(text);
    // The sender's own message comes first; the alarms' trouble is shown when that message is
    // empty.
    m_storePanel->setToolTip(QString::fromStdString(status.message.empty() ? status.alarmsProblem : status.message));
    m_storePanel->setVisible(!text.isEmpty());
}

void TMainOrvelForm::stopRecordSender() {
    if (m_recordSender)
        m_recordSender->Stop();
    // Runs with or without a sender, so the settings read at the start are written back in both
    // cases.
    WriteStoreSettings(*AppIniFile, m_storeSettings);
}

QString TMainOrvelForm::StoreText() const {
    // isHidden() tells whether the panel itself was hidden, while isVisible() would also be false
    // whenever the main window is not shown.
    return m_storePanel != nullptr && !m_storePanel->isHidden() ? m_storePanel->text() : QString();
}
