#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QObject;

// The arguments a Windows program would see for this command-line tail: split at blanks, double
// quotes group, backslashes escape quotes. The label programs were started through a command line,
// so "SN=18 00123" reaches them as two arguments; starting them without a shell keeps exactly that.
[[nodiscard]] QStringList SplitWindowsCommandLine(const QString& tail);

// The folders of a PATH value that name themselves: empty and relative entries ("", ".", "bin")
// stand for wherever the station was started, where anyone may have put a program.
[[nodiscard]] QStringList AbsolutePathEntries(const QString& path);

// Where a label program is looked for: beside the station first, then in the absolute folders of
// the PATH; never the current folder. Empty when it is nowhere.
[[nodiscard]] QString FindLabelProgram(const QString& name, const QString& besideStation);

// How a started label program ended, as far as the station can tell.
enum class TLabelRunOutcome {
    Printed,      // it ended with exit code 0
    NotStarted,   // the system could not start it
    Failed,       // it ended with a non-zero exit code or was killed
    StillRunning, // it runs past the watch time: hung, or waiting on an error box
};

struct TLabelRun {
    TLabelRunOutcome outcome = TLabelRunOutcome::Printed;
    // Why it failed, in its own words: the last line it wrote on standard error, without its
    // "EtiqorR: " and final full stop, beginning in lower case ("нет принтера"). Empty when it said
    // nothing.
    QString reason;
};

// The reason a label program gave on standard error, as the station shows it after a dash.
[[nodiscard]] QString LabelFailureReason(const QString& standardError);

// How long a label program may run before the station takes it for one that hangs. A label is drawn
// and handed to the print system in well under a second.
inline constexpr int LabelRunWatchMs = 10000;

// Starts a label program as a child of `owner`, with no shell, asking it through its environment
// (ETIQOR_HIDDEN=1) to show nothing and tell why on standard error. Nothing waits for it: `report`
// is called from the event loop once it has ended (Printed, NotStarted, Failed), and once more with
// StillRunning if it still runs after `watchMs` (then again when it ends). What it writes on
// standard error is read as it comes and passed on to the station's own.
// A program still running when `owner` is destroyed is ended with it, and nothing is reported.
void StartLabelProgram(QObject* owner, const QString& program, const QStringList& arguments, int watchMs,
                       const std::function<void(const TLabelRun&)>& report);
