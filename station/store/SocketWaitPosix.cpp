/*
 * Waits with poll on one socket until it reports an event or the timeout ends, giving 1, 0 or -1.
 */
#include "store/SocketWait.h"

#include <cerrno>
#include <cstring>
#include <poll.h>

int WaitSocket(int socket, bool forWrite, int timeoutMs, std::string& error) {
    pollfd p{socket, static_cast<short>(forWrite ? POLLIN | POLLOUT : POLLIN), 0};
    const int n = ::poll(&p, 1, timeoutMs);
    if (n > 0)
        return 1;
    // A wait interrupted by a signal returns 0 like a timeout, possibly early.
    if (n < 0 && errno != EINTR) {
        error = std::strerror(errno);
        return -1;
    }
    return 0;
}
