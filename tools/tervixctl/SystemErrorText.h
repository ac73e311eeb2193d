#pragma once

#include <string>

// The system's own words for an error code kept by the core (errno on POSIX, GetLastError on
// Windows).
[[nodiscard]] std::string SystemErrorText(int code);
// True for the error code of a port that another program holds (the station opens it exclusively).
[[nodiscard]] bool PortHeldByAnother(int code);
