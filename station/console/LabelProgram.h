#pragma once

#include <QString>
#include <QStringList>

// The arguments a Windows program would see for this command-line tail: split at blanks, double
// quotes group, backslashes escape quotes. The label programs were started through a command line,
// so "SN=18 00123" reaches them as two arguments; starting them without a shell keeps exactly that.
[[nodiscard]] QStringList SplitWindowsCommandLine(const QString& tail);

// Where a label program is looked for: beside the station first, then on the PATH; never the
// current folder. Empty when it is nowhere.
[[nodiscard]] QString FindLabelProgram(const QString& name, const QString& besideStation);
