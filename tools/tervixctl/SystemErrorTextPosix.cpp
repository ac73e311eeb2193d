#include "tervixctl/SystemErrorText.h"

#include <cerrno>
#include <cstring>

std::string SystemErrorText(int code) {
    return std::strerror(code);
}

bool PortHeldByAnother(int code) {
    // The station's lock on the device (flock, taken without waiting) is held.
    return code == EWOULDBLOCK;
}
