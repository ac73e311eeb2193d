#pragma once

#include <string>
#include <vector>

// The serial text given on the command line: every argument that begins with exactly "SN=" (case matters)
// sets it to the rest of that argument, the last one wins, everything else is ignored. `arguments` holds
// the arguments without the program's own path, as bytes (the text is never looked at beyond "SN=").
[[nodiscard]] std::string SerialFromArguments(const std::vector<std::string>& arguments);

// True when the first argument is "--help" or "-h": the usage text instead of a label. The station's own
// command line always begins with "SN=", so no serial it passes can ask for this.
[[nodiscard]] bool AsksForHelp(const std::vector<std::string>& arguments);

inline constexpr char UsageText[] =
    "usage: EtiqorR [SN=<serial>]\n"
    "Prints one label: the serial as a Code 128 barcode, PROD and RES from section [DATA] of Etiqor.ini\n"
    "beside the program. ETIQOR_OUTPUT=<file.pdf|file.png> writes the label to that file instead.\n";
