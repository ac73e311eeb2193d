#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QObject;

// The arguments a Windows program would see for this command-line tail: split at blanks, double
// quotes group, backslashes escape quotes. The label programs were started through a command line,
// so "SN=18 00123" reaches them as two arguments; starting them without a shell keeps exactly that.
[[nodiscard]] QStringList SplitWindowsCommandLine(const QString& tail);

// Where a label program is looked for: beside the station first, then on the PATH; never the
// current folder. Empty when it is nowhere.
[[nodiscard]] QString FindLabelProgram(const QString& name, const QString& besideStation);

// How a started label program ended, as far as the station can tell.
enum class TLabelRunOutcome {
    NotStarted,   // the system could not start it
    Failed,       // it ended with a non-zero exit code or was killed
    StillRunning, // it runs past the watch time: waiting on its error box
};

// How long a label program may run before the station takes it for one waiting on its error box. A label
// is drawn and handed to the print system in well under a second.
inline constexpr int LabelRunWatchMs = 10000;

// Starts a label program as a child of `owner`, with no shell, asking it through its environment
// (ETIQOR_HIDDEN=1) to keep its window hidden; its error box still shows. `report` is called for every
// outcome other than success, from the event loop; nothing is called when it prints and ends with 0.
// A program still running when `owner` is destroyed is ended with it, and nothing is reported.
void StartLabelProgram(QObject* owner, const QString& program, const QStringList& arguments, int watchMs,
                       const std::function<void(TLabelRunOutcome)>& report);
