#include "store/SocketWait.h"

#include <winsock2.h>

int WaitSocket(int socket, bool forWrite, int timeoutMs, std::string& error) {
    // libpq hands its SOCKET out as an int; Windows' socket handles fit.
    WSAPOLLFD p{static_cast<SOCKET>(socket), static_cast<SHORT>(forWrite ? POLLRDNORM | POLLWRNORM : POLLRDNORM), 0};
    const int n = ::WSAPoll(&p, 1, timeoutMs);
    if (n > 0)
        return 1;
    if (n == SOCKET_ERROR) {
        error = "socket error " + std::to_string(::WSAGetLastError());
        return -1;
    }
    return 0;
}
