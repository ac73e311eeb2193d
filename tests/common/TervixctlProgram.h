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
