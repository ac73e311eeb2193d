#pragma once

#include <cstdlib>
#include <string>

// The tervixctl the command tests run: the one built beside them, or the program TERVIX_TERVIXCTL
// names, which takes the same arguments (the Windows build run through wine, for one).
inline std::string TervixctlProgram() {
    if (const char* other = std::getenv("TERVIX_TERVIXCTL"); other != nullptr && *other != '\0')
        return other;
    return std::string(TERVIX_BIN_DIR) + "/tervixctl";
}

// True when the tests run that other program: what only the Linux build does (its system's error
// words, the spreadsheet export, the station's lock on the device) is then checked another way.
inline bool OtherTervixctl() {
    return TervixctlProgram() != std::string(TERVIX_BIN_DIR) + "/tervixctl";
}
