// The label program's command line over any text: split as a Windows program splits its command
// line, then searched for the serial. The serial is always the tail of an argument given as "SN=".
#include "console/LabelProgram.h"
#include "fuzz/FuzzSupport.h"
#include "labelprinter/CommandLine.h"

#include <algorithm>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString tail = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QStringList arguments = SplitWindowsCommandLine(tail);
    Require(arguments.size() <= tail.size(), "no more arguments than characters");
    qsizetype characters = 0;
    for (const QString& argument : arguments)
        characters += argument.size();
    Require(characters <= tail.size(), "splitting adds no characters");

    // The label program receives these arguments as bytes.
    std::vector<std::string> bytes;
    for (const QString& argument : arguments)
        bytes.push_back(argument.toStdString());
    const std::string serial = SerialFromArguments(bytes);
    if (!serial.empty())
        Require(std::find(bytes.begin(), bytes.end(), "SN=" + serial) != bytes.end(),
                "the serial is an argument's tail");
    return 0;
}
