/*
 * Asks the operating system for the machine's name.
 */
#include "HostName.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

std::string HostName() {
#ifdef _WIN32
    char name[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD size = sizeof name;
    if (!GetComputerNameA(name, &size))
        return {};
    return std::string(name, size);
#else
    // Zero-filled and offered one byte short, so the text ends in a zero even when cut.
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
#endif
}
