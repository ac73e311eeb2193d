#include "console/UMain.h"

#include "console/FormState.h"
#include "console/SettingsTrouble.h"
#include "console/Shape.h"
#include "console/Skins.h"
#include "console/StatusPanel.h"
#include "console/UInpText.h"
#include "console/UPass.h"
#include "core/ServicePassword.h"
#include "qttext/Cp1251.h"
#include "report/DriftAlarms.h"
#include "report/ReportSettings.h"
#include "settings/Func.h"
#include "settings/Iniparam.h"
#include "store/RecordSender.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include <iostream>

namespace {

// Where the skins are looked for when no "Skins" folder lies beside the program.
constexpr const char* DesignedSkinDir = "/usr/share/Tervix/Skins";

// The status poll runs once a second. Soak and crash tests of the whole program shorten it with
// TERVIX_TICK_MS (10 to 1000), so that a minute holds thousands of ticks instead of sixty.
int tickIntervalMs() {
    const QByteArray text = qgetenv("TERVIX_TICK_MS");
    bool ok = false;
    const int ms = text.toInt(&ok);
    // A value out of range is dropped, not clamped: "50" gives 50, while "5", "abc" or an unset
    // variable gives 1000.
    return ok && ms >= 10 && ms <= 1000 ? ms : 1000;
}

} // namespace

TMainOrvelForm::TMainOrvelForm(QWidget* parent) : QMainWindow(parent) {
    // Creates the actions and buttons that connectActions needs, so it has to come first.
    buildUi();
    connectActions();
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(tickIntervalMs());
    connect(Timer1, &QTimer::timeout, this, &TMainOrvelForm::Timer1Timer);

    AppDataDir = GetAppDataDir("Tervix");
    const TFileVersion v = ProgramVersion();
    setWindowTitle(QStringLiteral("Стенд Orvel v%1.%2.%3").arg(v.Major).arg(v.Minor).arg(v.Release));

    // Installed on the application, the filter sees the events of every window, which is why
    // eventFilter checks whose key it is.
    qApp->installEventFilter(this);
    FormCreate();
    Timer1->start();
}

TMainOrvelForm::~TMainOrvelForm() {
    // A report still being made must not outlive the window it reports to.
    if (m_reportThread.joinable())
        m_reportThread.join();
    qApp->removeEventFilter(this);
    // A window destroyed without a close event still gets its settings saved here.
    if (!m_closed)
        FormClose();
}

void TMainOrvelForm::connectActions() {
    connect(mClose, &QAction::triggered, this, &TMainOrvelForm::mCloseClick);
    connect(mCOM, &QAction::triggered, this, &TMainOrvelForm::mCOMClick);
    connect(mID, &QAction::triggered, this, &TMainOrvelForm::mIDClick);
    connect(mMissedLabels, &QAction::triggered, this, &TMainOrvelForm::mMissedLabelsClick);
    connect(mPrintNum, &QAction::triggered, this, &TMainOrvelForm::mPrintNumClick);
    // mAutoPrint, mRightSide and mLeftSide check themselves when chosen (the two sides as one
    // exclusive group); their handlers do the same for callers without a menu.
    connect(mLogForm, &QAction::triggered, this, &TMainOrvelForm::mLogFormClick);
    connect(mShiftReport, &QAction::triggered, this, &TMainOrvelForm::mShiftReportClick);
    connect(mProcha, &QAction::triggered, this, &TMainOrvelForm::mProchaClick);
    connect(mCompareFile, &QAction::triggered, this, &TMainOrvelForm::mCompareFileClick);
    connect(mSerNum, &QAction::triggered, this, &TMainOrvelForm::mSerNumClick);
    connect(mStendNum, &QAction::triggered, this, &TMainOrvelForm::mStendNumClick);
    connect(mPlataversion, &QAction::triggered, this, &TMainOrvelForm::mPlataversionClick);
    connect(mReadEPROM, &QAction::triggered, this, &TMainOrvelForm::mReadEPROMClick);
    connect(mReadFLASH, &QAction::triggered, this, &TMainOrvelForm::mReadFLASHClick);
    connect(mNextFLASH, &QAction::triggered, this, &TMainOrvelForm::mNextFLASHClick);
    connect(ButtonPrint, &QPushButton::clicked, this, &TMainOrvelForm::ButtonPrintClick);
    connect(ButtonWriteSN, &QPushButton::clicked, this, &TMainOrvelForm::ButtonWriteSNClick);
}

QString TMainOrvelForm::StatusText(int panel) const {
    // Returns the whole text, even when the panel shows it shortened.
    return m_statusPanels.at(static_cast<size_t>(panel))->FullText();
}

void TMainOrvelForm::SetStatusText(int panel, const QString& text) {
    // In the code here panel 0 tells the port's state, panel 1 the link's or the journal's, and
    // panel 2 the stand's identity.
    m_statusPanels.at(static_cast<size_t>(panel))->SetFullText(text);
}

void TMainOrvelForm::FormCreate() {
    QFont f = font();
    f.setPointSize(12);
    setFont(f);
    menuBar()->setFont(f);
    // The drop-downs are windows of their own and take no font from the bar.
    for (QMenu* menu : menuBar()->findChildren<QMenu*>())
        menu->setFont(f);
    statusBar()->setFont(f);

    CreateAppIniFile("Tervix.ini");
    ShowSettingsNotRead(*AppIniFile, *statusBar());
    RestoreFormState(this);
    LoadSkinSettings();
    StandPort.SetDeviceTemplate(AppIniFile->ReadString("SETUP", "PortDevice", DefaultDeviceTemplate));
    m_portSetting = ReadPortSetting(*AppIniFile);
    OpenStandPort(m_portSetting.port);
    followAdapter();
    mAutoPrint->setChecked(AppIniFile->ReadBool("SETUP", "AutoPrint", false));
    mRightSide->setChecked(AppIniFile->ReadBool("SETUP", "RightSide", true));
    if (!mRightSide->isChecked())
        mLeftSide->setChecked(true);
    LastPrinted = FromCp1251(AppIniFile->ReadString("SETUP", "LastPrinted", "17-00001"));
    mLogForm->setChecked(AppIniFile->ReadBool("SETUP", "LogForm", false));
    createJournalWindow();
    loadMissedLabels();
    EditNum->setText(FromCp1251(AppIniFile->ReadString("SETUP", "Num", "17")));
    EditYear->setText(FromCp1251(AppIniFile->ReadString("SETUP", "Year", "0")));
    UpdateJournalVisibility();
    m_drift = TDriftWatch(ReadReportSettings(*AppIniFile).currentLimits);
    m_alarmsFile.SetPath(AppDataDir + DriftAlarmsFileName);
    SetSerialLamp(QColor(128, 128, 128));
    startRecordSender();
}

void TMainOrvelForm::FormClose() {
    m_closed = true;
    Timer1->stop();
    saveJournalWindowGeometry();
    WritePortSetting(*AppIniFile, m_portSetting);
    AppIniFile->WriteBool("SETUP", "AutoPrint", mAutoPrint->isChecked());
    AppIniFile->WriteBool("SETUP", "RightSide", mRightSide->isChecked());
    AppIniFile->WriteString("SETUP", "LastPrinted", ToCp1251(LastPrinted));
    AppIniFile->WriteBool("SETUP", "LogForm", mLogForm->isChecked());
    AppIniFile->WriteString("SETUP", "Num", ToCp1251(EditNum->text()));
    AppIniFile->WriteString("SETUP", "Year", ToCp1251(EditYear->text()));
    AppIniFile->WriteString("SETUP", "PortDevice", StandPort.DeviceTemplate());
    StandPort.Close();
    destroyJournalWindow();
    AppIniFile->WriteString("Skin", "SkinName", ToCp1251(m_skinName));
    AppIniFile->WriteString("Skin", "SkinDir", ToCp1251(m_skinDir));
    stopRecordSender();
    // An alarm nobody answered is kept too: the report shows it was raised.
    for (const TDriftAlarm& alarm : m_pendingAlarms)
        writeDriftAlarm(alarm, QStringLiteral("не подтверждена до закрытия станции"));
    m_pendingAlarms.clear();
    SaveFormState(this);
    FreeAppIniFile();
}

void TMainOrvelForm::closeEvent(QCloseEvent* event) {
    // A refusal leaves the window open with nothing saved or stopped. Once m_closed is set, the
    // question is not asked again and the event is simply accepted.
    if (!m_closed && !journalAllowsClose()) {
        event->ignore();
        return;
    }
    if (!m_closed)
        FormClose();
    event->accept();
}

void TMainOrvelForm::forgetStand() {
    m_station.ForgetStand();
    SetStatusText(2, QString());
}

void TMainOrvelForm::mCloseClick() {
    close();
}

bool TMainOrvelForm::eventFilter(QObject* watched, QEvent* event) {
    // The window sees every key typed into any of its controls before they do.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Auto-repeat is left out so that holding the keys does not ask for the password again and
        // again.
        if (!key->isAutoRepeat() && key->key() == Qt::Key_L && (key->modifiers() & Qt::ControlModifier) &&
            (key->modifiers() & Qt::ShiftModifier)) {
            FormKeyDown(key->key(), key->modifiers());
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TMainOrvelForm::FormKeyDown(int key, Qt::KeyboardModifiers modifiers) {
    if (key != Qt::Key_L || !(modifiers & Qt::ControlModifier) || !(modifiers & Qt::ShiftModifier))
        return;
    const TServicePasswordHash stored = ServicePasswordHash(m_servicePasswordFile, *AppIniFile);
    // The dialog itself says nothing, whatever is typed; whoever looks after the station learns
    // here why no password can open it.
    if (!stored.notice.empty())
        std::cerr << stored.notice << std::endl;
    if (!AskServicePassword(this, stored.hash))
        return;
    m_serviceAccess = true;
    mLic->menuAction()->setVisible(true);
    setWindowTitle(QStringLiteral("Стенд ТЕРНА-ВК (GSM)"));
}

void TMainOrvelForm::LoadSkinSettings() {
    const TSkinChoice skin =
        ::LoadSkinSettings(*qApp, QCoreApplication::applicationDirPath(),
                           FromCp1251(AppIniFile->ReadString("Skin", "SkinDir", DesignedSkinDir)),
                           FromCp1251(AppIniFile->ReadString("Skin", "SkinName", ToCp1251(BuiltInSkinName()))));
    // Kept for FormClose, which writes both back to the settings.
    m_skinDir = skin.Dir;
    m_skinName = skin.Name;
}

void TMainOrvelForm::SetSerialLamp(const QColor& colour) {
    ShapeSN->SetBrush(colour);
}
