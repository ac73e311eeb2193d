#pragma once

#include "console/LabelProgram.h"
#include "core/MissedLabels.h"
#include "core/ServicePassword.h"
#include "core/Station.h"
#include "firmware/FirmwareOutcome.h"
#include "firmware/Fw.h"
#include "journal/JournalLocale.h"
#include "journal/JournalWriter.h"
#include "link/Com.h"
#include "link/PortSetting.h"
#include "link/StandProtocol.h"
#include "report/DriftWatch.h"
#include "service/SerialWrite.h"
#include "store/StoreSettings.h"

#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <thread>

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMessageBox;
class QMenu;
class QProgressBar;
class QPushButton;
class QTimer;
class QWidget;
class TDriftChart;
class TShape;
class TStatusPanel;
class TLogForm;
class TRecordSender;
enum class TPgProblem;

inline const QColor ColourPassed{0, 255, 0};
inline const QColor ColourFailed{255, 0, 0};
inline const QColor ColourNoResult{192, 192, 192};

// The operator's console. It owns the serial channel to the stand, the journal window and every
// menu; what is known of the stand is its station's, and each command's work lives in the core:
// the window only shows and forwards.
class TMainOrvelForm : public QMainWindow {
public:
    // Builds the window, finds the data folder, then runs FormCreate.
    explicit TMainOrvelForm(QWidget* parent = nullptr);
    ~TMainOrvelForm() override;

    // --- the status monitor (one tick a second) ---
    void Timer1Timer();
    void ResetIndicators();
    // The window's exchanges; QueryIdent also shows the identity in status-bar panel 2.
    bool QueryIdent();
    bool QueryStatus();

    // --- start-up, shutdown, port ---
    void OpenStandPort(int32_t portIndex);
    // By number or, on POSIX, by a device path; the choice is what the settings keep.
    void OpenStandPort(const TPortChoice& port);
    void mCOMClick();
    // The port and its adapter as they will be saved.
    [[nodiscard]] const TPortSetting& PortSetting() const { return m_portSetting; }
    // The ports the dialog offers and the adapter is looked for in.
    [[nodiscard]] std::vector<TPortEntry> PresentPorts() const;
    void mCloseClick();
    void FormKeyDown(int key, Qt::KeyboardModifiers modifiers);
    void LoadSkinSettings();
    [[nodiscard]] bool ServiceAccess() const { return m_serviceAccess; }
    // Where the administrator's hash of the service password is read (tests point it elsewhere).
    void SetServicePasswordFile(std::string path) { m_servicePasswordFile = std::move(path); }

    // --- what the tick hands on (journal, labels, serial write) ---
    virtual void WriteJournalRecord(const QString& action, const QString& result);
    virtual void RequestLabelPrint(const QString& serial);
    virtual void PollSerialWriteResult();
    void SetSerialLamp(const QColor& colour);

    // --- labels ---
    void ButtonPrintClick();
    void mPrintNumClick();
    void mAutoPrintClick();
    void mRightSideClick();
    void mLeftSideClick();
    // Where the label programs are looked for first (tests point it elsewhere); empty: beside the station.
    void SetLabelProgramDir(const QString& dir) { m_labelProgramDir = dir; }
    // How long a label program may run before it is shown as not printed (tests shorten it).
    void SetLabelWatchTime(int ms) { m_labelWatchMs = ms; }
    // Prints the labels that did not print, oldest first, one after the other; stops at the first
    // that fails again.
    void mMissedLabelsClick();
    // The serials whose label did not print, oldest first.
    [[nodiscard]] const std::vector<std::string>& MissedLabels() const { return m_missedLabels.Serials(); }

    // --- journal window ---
    void mLogFormClick();
    // "Сводка смены": the current shift's report written into the data folder and opened; the
    // work runs beside the window, which keeps ticking.
    void mShiftReportClick();
    [[nodiscard]] bool ShiftReportRunning() const { return m_reportThread.joinable(); }
    // How a written report is handed to the desktop; QDesktopServices by default.
    void SetReportOpener(std::function<bool(const QString& path)> opener) { m_reportOpener = std::move(opener); }
    void UpdateJournalVisibility();

    // --- service: serial numbers and stand settings ---
    void mIDClick();
    void mSerNumClick();
    void mStendNumClick();
    void mPlataversionClick();
    void ButtonWriteSNClick();

    // --- service: firmware ---
    void mProchaClick();
    void mCompareFileClick();
    // Asks for a HEX file and reads it into Firmware: the image length, or 0 when cancelled or
    // refused (the refusal already shown).
    uint32_t LoadFirmwareFile();

    // --- memory viewer ---
    void mReadEPROMClick();
    void mReadFLASHClick();
    void mNextFLASHClick();

    // Records that could not reach the journal file yet, oldest first.
    [[nodiscard]] std::size_t JournalRecordsWaiting() const { return m_journal.Pending(); }
    // Closes as a termination request wants it: nothing is asked, and records that still wait for
    // the journal stay in its spool for the next start (a question already open takes that answer).
    void CloseUnattended();
    // Closes at once, before returning, as a logoff or shutdown needs it: the system ends
    // the process right after it has told its windows, so nothing may wait for the event loop.
    void CloseForLogoff();

    // The record store's sender, running while [Database] names a database; none otherwise.
    [[nodiscard]] const TRecordSender* RecordSender() const { return m_recordSender.get(); }
    // What the status bar says of the record store: its backlog and trouble; empty when it has
    // nothing to say (or there is no store).
    [[nodiscard]] QString StoreText() const;

    // Status-bar panel texts (0: port, 1: link trouble, 2: identity and service results).
    [[nodiscard]] QString StatusText(int panel) const;
    void SetStatusText(int panel, const QString& text);

    // The stand's status, identity and serial-number write, as the station keeps them.
    [[nodiscard]] TStation& Station() { return m_station; }

    // Fields the commands share.
    COM StandPort;
    // Never negative; the FLASH viewer reads at its low 16 bits while its labels keep counting.
    int32_t FlashViewAddress = 0;
    // The station's one pair of firmware buffers, filled anew by every LoadFirmwareFile.
    TFirmware Firmware;
    QString LastPrinted;

    // Controls, by the names the station's documentation uses.
    QWidget* Panel1 = nullptr;
    QWidget* sPanel1 = nullptr;
    QWidget* sPanel2 = nullptr;
    QLabel* LabelState = nullptr;
    QLabel* LabelI = nullptr;
    QLabel* LabelUnit = nullptr;
    QLabel* LabelSerNum = nullptr;
    QPushButton* ButtonPrint = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QLabel* LabelLastSerNum = nullptr;
    QLabel* LabelLastTok = nullptr;
    TShape* ShapeSN = nullptr;
    QLineEdit* EditYear = nullptr;
    QLineEdit* EditNum = nullptr;
    QPushButton* ButtonWriteSN = nullptr;
    QListWidget* ListBox1 = nullptr;
    // The current's drift: the last boards' chart beside the readouts, and a banner while an
    // alarm waits for the operator's cause.
    TDriftChart* DriftChart = nullptr;
    QWidget* PanelAlarm = nullptr;
    QLabel* LabelAlarm = nullptr;
    QPushButton* ButtonAlarm = nullptr;
    void ButtonAlarmClick();
    [[nodiscard]] std::size_t PendingAlarms() const { return m_pendingAlarms.size(); }
    QWidget* PanelTest = nullptr;
    QLabel* LabelStage = nullptr;
    std::array<TShape*, 10> Shapes{};
    QWidget* PanelProgress = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QTimer* Timer1 = nullptr;
    TLogForm* LogForm = nullptr;

    QMenu* mLic = nullptr;
    QMenu* mDo = nullptr;
    QAction* mID = nullptr;
    QAction* mMissedLabels = nullptr;
    QAction* mClose = nullptr;
    QAction* mCOM = nullptr;
    QAction* mAutoPrint = nullptr;
    QAction* mPrintNum = nullptr;
    QAction* mRightSide = nullptr;
    QAction* mLeftSide = nullptr;
    QAction* mLogForm = nullptr;
    QAction* mShiftReport = nullptr;
    QAction* mProcha = nullptr;
    QAction* mCompareFile = nullptr;
    QAction* mSerNum = nullptr;
    QAction* mStendNum = nullptr;
    QAction* mPlataversion = nullptr;
    QAction* mReadEPROM = nullptr;
    QAction* mReadFLASH = nullptr;
    QAction* mNextFLASH = nullptr;
    QAction* pmWrite = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildUi();
    void buildStatePanel();
    void buildSerialPanel();
    void buildMenus();
    void buildStatusPanel();
    void buildTestPanel();
    void buildProgressPanel();
    void connectActions();
    void FormCreate();
    // A settings file that was there but could not be read is said on stderr and in the status bar.
    void showUnreadSettings();
    void FormClose();
    void linkTrouble(const QString& text);
    void showStandAnswering(bool answering);
    void showIdentity();
    // The stand is unknown again: identified anew on the next tick.
    void forgetStand();
    // Status-bar panel 0: "COM" + number + ": " + "OK" or "Не открыт", and where the adapter went.
    void showPortState();
    // At start, and while the port's device is away: the adapter, found under another port, is
    // opened there. True when it was.
    bool followAdapter();
    void showCurrent();
    // One good answer, the station's Status() while it runs: shown, then what its events ask for done.
    void showAnswer(const std::vector<TStationAct>& acts);
    void showTestPanel();
    void createJournalWindow();
    // Starts the label program for one serial; `printed` (when given) learns once whether it printed.
    void printLabel(const QString& serial, const std::function<void(bool)>& printed);
    void labelNotPrinted(const QString& serial, const QString& panelText);
    void loadMissedLabels();
    void showMissedLabels();
    void printNextMissedLabel();
    void saveJournalWindowGeometry();
    void destroyJournalWindow();
    void retryJournal();
    void runFirmwareOperation(TFirmwareResult (*operation)(COM&, const TFirmware&, uint32_t, const TFirmwareProgress&));
    [[nodiscard]] QString journalWaitingText() const;
    void startRecordSender();
    void showStoreStatus();
    void stopRecordSender();
    // The journal is tried once more before closing; while records still wait, the operator
    // chooses between another try and closing with them kept. True: close.
    bool journalAllowsClose();

    std::array<TStatusPanel*, 3> m_statusPanels{};
    bool m_serviceAccess = false;
    std::string m_servicePasswordFile = ServicePasswordFile();
    bool m_closed = false;
    bool m_closeUnattended = false;
    QMessageBox* m_closeQuestion = nullptr;
    QString m_skinDir;
    QString m_skinName;
    QString m_labelProgramDir;
    TMissedLabels m_missedLabels;
    // The missed labels still to print in this round of "Напечатать пропущенные этикетки".
    QStringList m_missedRound;
    bool m_printingMissed = false;
    // Where the firmware file dialog was last left; empty until it has been used.
    QString m_firmwareFolder;
    // StandPort is declared before it.
    TStation m_station{StandPort};
    TPortSetting m_portSetting;
    QString m_portMoved;
    // Every device opened since start: a simulator's pseudo-terminal left for another port is
    // still offered while it is there.
    std::vector<std::string> m_portsOpened;
    int m_labelWatchMs = LabelRunWatchMs;
    TJournalWriter m_journal;
    TJournalSeparators m_journalSeparators;
    TStoreSettings m_storeSettings;
    std::unique_ptr<TRecordSender> m_recordSender;
    QLabel* m_storePanel = nullptr;
    std::function<bool(const QString&)> m_reportOpener;
    std::thread m_reportThread;
    void shiftReportDone(bool ok, const QString& pathOrReason);
    void buildDriftPanels();
    // A passed board's current goes to the drift watch; an alarm it raises is shown and sounded.
    void noteDrift(int currentUa, const QString& serial);
    void showDriftAlarm();
    void writeDriftAlarm(const TDriftAlarm& alarm, const QString& cause);
    TDriftWatch m_drift;
    std::deque<TDriftAlarm> m_pendingAlarms;
    TJournalWriter m_alarmsFile;
};

// The record store's status-bar text: "БД: записей в очереди N" while lines wait, and what keeps
// them waiting; empty when nothing waits and nothing is wrong.
[[nodiscard]] QString StoreStatusText(uint64_t backlog, TPgProblem problem);
