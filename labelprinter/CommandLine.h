#pragma once

#include <QString>
#include <QStringList>

// The serial text given on the command line: every argument that begins with exactly "SN=" (case matters)
// sets it to the rest of that argument, the last one wins, everything else is ignored. `arguments` holds
// the arguments without the program's own path.
[[nodiscard]] QString SerialFromArguments(const QStringList& arguments);
