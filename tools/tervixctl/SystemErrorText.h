#pragma once

#include <string>

// The system's own words for an error code kept by the core (errno on POSIX, GetLastError on
// Windows).
[[nodiscard]] std::string SystemErrorText(int code);
