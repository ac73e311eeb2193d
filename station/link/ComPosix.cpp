#include "link/ComSystem.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#if defined(__linux__) && defined(TCGETS2)
// The kernel's termios2, for rates without a Bxxx constant (56000). Declared here because
// <asm/termbits.h> clashes with <termios.h>.
struct termios2 {
    tcflag_t c_iflag;
    tcflag_t c_oflag;
    tcflag_t c_cflag;
    tcflag_t c_lflag;
    cc_t c_line;
    cc_t c_cc[19];
    speed_t c_ispeed;
    speed_t c_ospeed;
};
#define TERVIX_HAVE_TERMIOS2 1
#endif

namespace comsys {

namespace {

int fdOf(Handle handle) {
    return static_cast<int>(handle);
}

using Clock = std::chrono::steady_clock;

int msLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Round up so a poll never returns a hair before the deadline and loops once more for nothing.
    return left < 0 ? 0 : static_cast<int>(left) + (Clock::now() < deadline ? 1 : 0);
}

speed_t speedConstant(uint32_t baud) {
    switch (baud) {
    case 110:
        return B110;
    case 300:
        return B300;
    case 600:
        return B600;
    case 1200:
        return B1200;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    default:
        return B0;
    }
}

bool fail(TSystemCode& error) {
    error = errno;
    return false;
}

} // namespace

Handle OpenPort(const std::string& path, TSystemCode& error) {
    // O_NONBLOCK: the open must not wait for carrier, and every wait afterwards is a poll() with
    // the time-outs of the caller.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return InvalidHandle;
    }
    // No sharing: a second opener of the same device fails. An advisory lock rather than TIOCEXCL,
    // because TIOCEXCL outlives our close while another process keeps the terminal open.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !::isatty(fd)) {
        error = errno;
        ::close(fd);
        return InvalidHandle;
    }
    return fd;
}

bool ClosePort(Handle handle, TSystemCode& error) {
    return ::close(fdOf(handle)) == 0 || fail(error);
}

bool SetQueueSizes(Handle, uint32_t, uint32_t, TSystemCode&) {
    // The tty layer sizes its own buffers.
    return true;
}

bool Configure(Handle handle, const PortSettings& settings, TSystemCode& error) {
    termios tio;
    std::memset(&tio, 0, sizeof tio);
    tio.c_cflag = CS8 | CREAD | CLOCAL;
    switch (settings.parity) {
    case 0:
        break;
    case 1:
        tio.c_cflag |= PARENB | PARODD;
        break;
    case 2:
        tio.c_cflag |= PARENB;
        break;
    case 3:
        tio.c_cflag |= PARENB | PARODD | CMSPAR;
        break;
    case 4:
        tio.c_cflag |= PARENB | CMSPAR;
        break;
    default:
        error = EINVAL;
        return false;
    }
    if (settings.parity != 0)
        tio.c_iflag |= INPCK;
    // POSIX has no one and a half stop bits; drivers give 1.5 for CSTOPB with 5 data bits only.
    if (settings.stopBits == 1 || settings.stopBits == 2)
        tio.c_cflag |= CSTOPB;
    else if (settings.stopBits != 0) {
        error = EINVAL;
        return false;
    }
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    const speed_t speed = speedConstant(settings.baud);
    const bool custom = speed == B0;
    if (!custom && (::cfsetispeed(&tio, speed) != 0 || ::cfsetospeed(&tio, speed) != 0))
        return fail(error);
    if (custom && (::cfsetispeed(&tio, B38400) != 0 || ::cfsetospeed(&tio, B38400) != 0))
        return fail(error);
    if (::tcsetattr(fdOf(handle), TCSANOW, &tio) != 0)
        return fail(error);
    if (custom) {
#ifdef TERVIX_HAVE_TERMIOS2
        constexpr tcflag_t other = 0010000; // BOTHER
        termios2 t2;
        if (::ioctl(fdOf(handle), TCGETS2, &t2) != 0)
            return fail(error);
        t2.c_cflag = (t2.c_cflag & ~static_cast<tcflag_t>(CBAUD)) | other;
        t2.c_ispeed = settings.baud;
        t2.c_ospeed = settings.baud;
        if (::ioctl(fdOf(handle), TCSETS2, &t2) != 0)
            return fail(error);
#else
        error = EINVAL;
        return false;
#endif
    }
    // Opening a serial device raises DTR and RTS even without flow control; drop them as the
    // port's settings ask. A pseudo-terminal has no modem lines and refuses this: not an error.
    const int lines = TIOCM_DTR | TIOCM_RTS;
    (void)::ioctl(fdOf(handle), TIOCMBIC, &lines);
    return true;
}

bool PurgePort(Handle handle, uint32_t flags, TSystemCode& error) {
    const bool rx = (flags & PurgeRxClear) != 0;
    const bool tx = (flags & PurgeTxClear) != 0;
    // Transfers are never pending here (no overlapped I/O), so the abort flags have nothing to do.
    if (!rx && !tx)
        return fcntl(fdOf(handle), F_GETFD) != -1 || fail(error);
    const int which = rx && tx ? TCIOFLUSH : (rx ? TCIFLUSH : TCOFLUSH);
    return ::tcflush(fdOf(handle), which) == 0 || fail(error);
}

bool ReadPort(Handle handle, void* buffer, uint32_t count, uint32_t& got, uint32_t intervalMs, uint32_t totalMs,
              TSystemCode& error) {
    got = 0;
    auto* bytes = static_cast<uint8_t*>(buffer);
    const auto deadline = Clock::now() + std::chrono::milliseconds(totalMs);
    while (got < count) {
        int wait = msLeft(deadline);
        // The interval time-out starts with the first byte received.
        if (got > 0 && intervalMs > 0 && wait > static_cast<int>(intervalMs))
            wait = static_cast<int>(intervalMs);
        pollfd p{fdOf(handle), POLLIN, 0};
        const int ready = ::poll(&p, 1, wait);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return fail(error);
        }
        if (ready == 0)
            return true;
        if (p.revents & POLLNVAL) {
            error = EBADF;
            return false;
        }
        // A terminal that hung up (its device unplugged, the far end of a pseudo-terminal closed)
        // polls readable for ever and reads as end of file.
        const bool hungUp = (p.revents & (POLLHUP | POLLERR)) != 0;
        const ssize_t n = ::read(fdOf(handle), bytes + got, count - got);
        if (n > 0) {
            got += static_cast<uint32_t>(n);
            continue;
        }
        const bool retry = n == 0 || errno == EAGAIN || errno == EINTR;
        if (retry && !hungUp)
            continue;
        if (!retry)
            return fail(error);
        error = EIO;
        return false;
    }
    return true;
}

bool WritePort(Handle handle, const void* buffer, uint32_t count, uint32_t& put, uint32_t totalMs, TSystemCode& error) {
    put = 0;
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    const auto deadline = Clock::now() + std::chrono::milliseconds(totalMs);
    while (put < count) {
        const ssize_t n = ::write(fdOf(handle), bytes + put, count - put);
        if (n > 0) {
            put += static_cast<uint32_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return fail(error);
        pollfd p{fdOf(handle), POLLOUT, 0};
        const int ready = ::poll(&p, 1, msLeft(deadline));
        if (ready < 0 && errno != EINTR)
            return fail(error);
        if (ready == 0)
            return true; // cut short by the write time-out: still a successful call
    }
    return true;
}

bool Escape(Handle handle, uint32_t code, TSystemCode& error) {
    const int fd = fdOf(handle);
    int line = 0;
    switch (code) {
    case EscSetDtr:
        line = TIOCM_DTR;
        return ::ioctl(fd, TIOCMBIS, &line) == 0 || fail(error);
    case EscClrDtr:
        line = TIOCM_DTR;
        return ::ioctl(fd, TIOCMBIC, &line) == 0 || fail(error);
    case EscSetRts:
        line = TIOCM_RTS;
        return ::ioctl(fd, TIOCMBIS, &line) == 0 || fail(error);
    case EscClrRts:
        line = TIOCM_RTS;
        return ::ioctl(fd, TIOCMBIC, &line) == 0 || fail(error);
    case EscSetBreak:
        return ::ioctl(fd, TIOCSBRK) == 0 || fail(error);
    case EscClrBreak:
        return ::ioctl(fd, TIOCCBRK) == 0 || fail(error);
    case EscSetXoff:
        return ::tcflow(fd, TCOOFF) == 0 || fail(error);
    case EscSetXon:
        return ::tcflow(fd, TCOON) == 0 || fail(error);
    default:
        error = EINVAL;
        return false;
    }
}

bool ModemBits(Handle handle, uint32_t& bits, TSystemCode& error) {
    int lines = 0;
    if (::ioctl(fdOf(handle), TIOCMGET, &lines) != 0)
        return fail(error);
    bits = 0;
    if (lines & TIOCM_CTS)
        bits |= ModemCtsOn;
    if (lines & TIOCM_DSR)
        bits |= ModemDsrOn;
    if (lines & TIOCM_RNG)
        bits |= ModemRingOn;
    if (lines & TIOCM_CD)
        bits |= ModemRlsdOn;
    return true;
}

bool PortErrors(Handle handle, uint32_t& errors, TComStat& status, TSystemCode& error) {
    int in = 0;
    int out = 0;
    if (::ioctl(fdOf(handle), TIOCINQ, &in) != 0 || ::ioctl(fdOf(handle), TIOCOUTQ, &out) != 0)
        return fail(error);
    // The tty layer counts line errors only per driver (TIOCGICOUNT); a clean query reports none.
    errors = 0;
    status.flags = 0;
    status.inQueue = static_cast<uint32_t>(in);
    status.outQueue = static_cast<uint32_t>(out);
    return true;
}

bool DeviceGone(TSystemCode error) {
    return error == EIO || error == ENXIO || error == ENODEV || error == EBADF;
}

uint32_t TickMs() {
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
    return static_cast<uint32_t>(now);
}

} // namespace comsys
