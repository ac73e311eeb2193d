// The label program's command line over any text: split as a Windows program splits its command
// line, then searched for the serial. The serial is always the tail of an argument given as "SN=".
#include "CommandLine.h"
#include "FuzzSupport.h"
#include "LabelProgram.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString tail = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QStringList arguments = SplitWindowsCommandLine(tail);
    Require(arguments.size() <= tail.size(), "no more arguments than characters");
    qsizetype characters = 0;
    for (const QString& argument : arguments)
        characters += argument.size();
    Require(characters <= tail.size(), "splitting adds no characters");

    const QString serial = SerialFromArguments(arguments);
    if (!serial.isEmpty())
        Require(arguments.contains(QStringLiteral("SN=") + serial), "the serial is an argument's tail");
    return 0;
}
