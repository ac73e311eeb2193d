// "Сводка смены": the current shift's report of this station, from its journal or, with
// [Database] set, from the line's record store, written into the data folder and opened in the
// desktop's browser. Reading the journal's bytes happens here on the window's thread, between two
// ticks, since the station's own journal writes must never meet a reader's lock; everything slower
// (parsing, the database, the page) runs on a thread of its own.

#include "console/ServiceDialogs.h"
#include "console/UMain.h"
#include "journal/JournalName.h"
#include "report/ChartJs.h"
#include "report/DriftAlarms.h"
#include "report/JournalReport.h"
#include "report/ReportChoice.h"
#include "report/ReportHtml.h"
#include "report/ReportSettings.h"
#include "report/StoreReport.h"
#include "report/WallTime.h"
#include "settings/File.h"
#include "settings/Func.h"
#include "store/PgConnection.h"
#include "store/StoreSettings.h"

#include <QAction>
#include <QDesktopServices>
#include <QMetaObject>
#include <QUrl>

namespace {

struct TReportJob {
    TReportQuery query;
    std::string connection; // empty: the journal's bytes
    std::string caFile;
    std::string journal;
    std::string alarms; // Tervix.alarms
    std::string path;
};

// Empty on success, else the words for the operator.
QString makeReport(const TReportJob& job) {
    TReport report;
    if (job.connection.empty()) {
        TJournalReportResult r = ReportFromJournals(job.query, {{job.query.station, {}, job.journal}});
        report = std::move(r.report);
    } else {
        TPgConnection db;
        TConnectionPolicy policy;
        policy.caFile = job.caFile;
        if (!db.Connect(job.connection, policy) || !ReportFromStore(db, job.query, report))
            return QStringLiteral("База данных линии не ответила: ") + QString::fromStdString(OneLine(db.Message()));
    }
    if (report.tooLarge)
        return QStringLiteral("Сводка смены не составлена: стендов слишком много (%1).").arg(report.standsFound);
    // The store's copy is the line's; this station's file stands in while the store has no table for it.
    if (job.connection.empty() || !report.alarmsStored)
        report.alarms = ParseDriftAlarms(job.alarms, job.query.station, job.query.period);
    const std::vector<std::string> chartJs = ChartJsPaths(GetExeDir());
    const THtmlResult page = ReportHtml(report, chartJs);
    if (!page.ok) {
        QStringList looked;
        for (const std::string& path : chartJs)
            looked << QString::fromStdString(path);
#if defined(_WIN32)
        const QString from = QStringLiteral("её ставит установщик Тервикса");
#else
        const QString from = QStringLiteral("пакет libjs-chart.js");
#endif
        return QStringLiteral("Нет библиотеки графиков %1 (%2).").arg(looked.join(QStringLiteral(", ")), from);
    }
    if (!ReplaceFileContents(job.path, page.html))
        return QStringLiteral("Не удалось записать файл %1.").arg(QString::fromStdString(job.path));
    return {};
}

} // namespace

void TMainOrvelForm::mShiftReportClick() {
    if (m_reportThread.joinable())
        return;
    const TReportSettings settings = ReadReportSettings(*AppIniFile);
    const TStoreSettings store = ReadStoreSettings(*AppIniFile);
    TReportOptions options;
    options.journalsGiven = !store.Enabled(); // the station's own
    options.storeConnection = store.connection;
    options.runningShift = true;
    // Nothing the button asks for can be refused: no option is typed, the source is always there.
    const TReportChoice choice = ChooseReport(options, settings.shifts, WallNow());
    TReportJob job;
    job.query.period = choice.period;
    // The name the record sender stores this station under: with none set, the host's, never
    // every station of the line.
    job.query.station = StoreStationName(store);
    job.query.currentLimits = settings.currentLimits;
    job.query.errorNames = settings.errorNames;
    job.query.pauseMinutes = settings.pauseMinutes;
    job.query.shifts = settings.shifts;
    job.path = AppDataDir + choice.file;
    if (choice.source == TReportSource::Store) {
        job.connection = choice.connection;
        job.caFile = AppDataDir + LineCaFileName;
    } else if (!ReadJournalBytes(StationJournalPath(AppDataDir), job.journal)) {
        ShowErrorBox(this, QStringLiteral("Журнал станции не читается: сводку смены не из чего составить."));
        return;
    }
    // No alarms file is no alarm.
    if (!ReadJournalBytes(AppDataDir + DriftAlarmsFileName, job.alarms))
        job.alarms.clear();
    mShiftReport->setEnabled(false);
    SetStatusText(2, QStringLiteral("Сводка смены составляется..."));
    m_reportThread = std::thread([this, job = std::move(job)] {
        // Nothing thrown on this thread may reach std::terminate: the station would end with it.
        QString failure;
        try {
            failure = makeReport(job);
        } catch (const std::exception& e) {
            failure = QStringLiteral("Сводка смены не составлена: ") + QString::fromLocal8Bit(e.what());
        }
        const QString path = QString::fromStdString(job.path);
        QMetaObject::invokeMethod(
            this, [this, failure, path] { shiftReportDone(failure.isEmpty(), failure.isEmpty() ? path : failure); },
            Qt::QueuedConnection);
    });
}

void TMainOrvelForm::shiftReportDone(bool ok, const QString& pathOrReason) {
    if (m_reportThread.joinable())
        m_reportThread.join();
    mShiftReport->setEnabled(true);
    if (!ok) {
        SetStatusText(2, QString());
        ShowErrorBox(this, pathOrReason);
        return;
    }
    SetStatusText(2, QStringLiteral("Сводка смены: ") + pathOrReason);
    const bool opened =
        m_reportOpener ? m_reportOpener(pathOrReason) : QDesktopServices::openUrl(QUrl::fromLocalFile(pathOrReason));
    if (!opened)
        ShowNoticeBox(this, QStringLiteral("Информация"),
                      QStringLiteral("Сводка смены записана в файл %1, но браузер не открылся.").arg(pathOrReason));
}
