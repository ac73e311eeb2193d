#include "link/ComSystem.h"
#include "link/ComWin32Seam.h"

#include <cstring>
#include <map>
#include <mutex>

namespace comsys {

win32::SerialCalls& win32::Calls() {
    static SerialCalls calls;
    return calls;
}

namespace {

HANDLE toHandle(Handle handle) {
    return reinterpret_cast<HANDLE>(handle);
}

bool fail(TSystemCode& error) {
    error = ::GetLastError();
    return false;
}

std::wstring wide(const std::string& path) {
    // Device names are ASCII ("\\.\COM3"); Windows-1251 like every other path of the core.
    const int n = ::MultiByteToWideChar(1251, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
    std::wstring text(static_cast<size_t>(n), L'\0');
    ::MultiByteToWideChar(1251, 0, path.data(), static_cast<int>(path.size()), text.data(), n);
    return text;
}

// The time-outs each open port has in force. The driver applies COMMTIMEOUTS to every ReadFile and
// WriteFile; a call asks for its own bounds here and the driver is told only when they change.
std::mutex g_timeoutsMutex;
std::map<Handle, COMMTIMEOUTS> g_timeouts;

bool useTimeouts(Handle handle, const COMMTIMEOUTS& wanted, TSystemCode& error) {
    const std::lock_guard lock(g_timeoutsMutex);
    const auto known = g_timeouts.find(handle);
    if (known != g_timeouts.end() && std::memcmp(&known->second, &wanted, sizeof wanted) == 0)
        return true;
    COMMTIMEOUTS applied = wanted;
    if (!::SetCommTimeouts(toHandle(handle), &applied)) {
        g_timeouts.erase(handle);
        return fail(error);
    }
    g_timeouts[handle] = wanted;
    return true;
}

COMMTIMEOUTS current(Handle handle) {
    const std::lock_guard lock(g_timeoutsMutex);
    const auto known = g_timeouts.find(handle);
    return known != g_timeouts.end() ? known->second : COMMTIMEOUTS{};
}

} // namespace

Handle OpenPort(const std::string& path, TSystemCode& error) {
    const HANDLE h = ::CreateFileW(wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        error = ::GetLastError();
        return InvalidHandle;
    }
    return reinterpret_cast<Handle>(h);
}

bool ClosePort(Handle handle, TSystemCode& error) {
    {
        const std::lock_guard lock(g_timeoutsMutex);
        g_timeouts.erase(handle);
    }
    return ::CloseHandle(toHandle(handle)) || fail(error);
}

bool SetQueueSizes(Handle handle, uint32_t inSize, uint32_t outSize, TSystemCode& error) {
    return ::SetupComm(toHandle(handle), inSize, outSize) || fail(error);
}

bool Configure(Handle handle, const PortSettings& settings, TSystemCode& error) {
    if (settings.parity > SPACEPARITY || settings.stopBits > TWOSTOPBITS) {
        error = ERROR_INVALID_PARAMETER;
        return false;
    }
    // From zeros, not from the port's current settings: whatever another program left in the
    // driver (flow control, replacement characters) must not survive.
    DCB dcb;
    std::memset(&dcb, 0, sizeof dcb);
    dcb.DCBlength = sizeof dcb;
    dcb.BaudRate = settings.baud;
    dcb.fBinary = TRUE;
    dcb.fParity = settings.parity != 0 ? TRUE : FALSE;
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    dcb.ByteSize = 8;
    dcb.Parity = static_cast<BYTE>(settings.parity);
    // Eight data bits take no one and a half stop bits on Windows (SetCommState refuses the pair);
    // two are sent instead, as the POSIX side does.
    dcb.StopBits = static_cast<BYTE>(settings.stopBits == ONE5STOPBITS ? TWOSTOPBITS : settings.stopBits);
    // Microsoft's serial driver refuses a DCB whose XON and XOFF characters are equal (both 0 from
    // zeros) even with XON/XOFF off; these are the usual DC1/DC3 and stay unused.
    dcb.XonChar = 0x11;
    dcb.XoffChar = 0x13;
    return win32::Calls().setCommState(toHandle(handle), &dcb) || fail(error);
}

bool PurgePort(Handle handle, uint32_t flags, TSystemCode& error) {
    return ::PurgeComm(toHandle(handle), flags) || fail(error);
}

bool ReadPort(Handle handle, void* buffer, uint32_t count, uint32_t& got, uint32_t intervalMs, uint32_t totalMs,
              TSystemCode& error) {
    got = 0;
    COMMTIMEOUTS wanted = current(handle);
    wanted.ReadIntervalTimeout = intervalMs;
    wanted.ReadTotalTimeoutMultiplier = 0;
    wanted.ReadTotalTimeoutConstant = totalMs;
    // MAXDWORD with zero totals would turn the read into "return at once": never asked for here.
    if (wanted.ReadIntervalTimeout == MAXDWORD)
        wanted.ReadIntervalTimeout = MAXDWORD - 1;
    if (!useTimeouts(handle, wanted, error))
        return false;
    DWORD n = 0;
    const BOOL done = win32::Calls().readFile(toHandle(handle), buffer, count, &n, nullptr);
    got = n;
    return done || fail(error);
}

bool WritePort(Handle handle, const void* buffer, uint32_t count, uint32_t& put, uint32_t totalMs, TSystemCode& error) {
    put = 0;
    COMMTIMEOUTS wanted = current(handle);
    wanted.WriteTotalTimeoutMultiplier = 0;
    wanted.WriteTotalTimeoutConstant = totalMs;
    if (!useTimeouts(handle, wanted, error))
        return false;
    DWORD n = 0;
    const BOOL done = win32::Calls().writeFile(toHandle(handle), buffer, count, &n, nullptr);
    put = n;
    return done || fail(error);
}

bool Escape(Handle handle, uint32_t code, TSystemCode& error) {
    return ::EscapeCommFunction(toHandle(handle), code) || fail(error);
}

bool ModemBits(Handle handle, uint32_t& bits, TSystemCode& error) {
    DWORD status = 0;
    if (!::GetCommModemStatus(toHandle(handle), &status))
        return fail(error);
    bits = status;
    return true;
}

bool PortErrors(Handle handle, uint32_t& errors, TComStat& status, TSystemCode& error) {
    DWORD bits = 0;
    COMSTAT stat;
    std::memset(&stat, 0, sizeof stat);
    if (!::ClearCommError(toHandle(handle), &bits, &stat))
        return fail(error);
    errors = bits;
    // The record's first word is a set of bit fields (fCtsHold ...): kept as the system packs it.
    static_assert(sizeof(COMSTAT) == sizeof(TComStat));
    std::memcpy(&status.flags, &stat, sizeof status.flags);
    status.inQueue = stat.cbInQue;
    status.outQueue = stat.cbOutQue;
    return true;
}

bool DeviceGone(TSystemCode error) {
    // Asked only after a failed call on a port that opened and took its settings. A USB serial
    // adapter pulled out fails the calls on its handle with one of these; access denied and an
    // aborted operation are the usual answers of USB serial drivers once their device is gone (the
    // settings here never ask the driver to abort on a line error). A refused setting or an
    // unsupported call (ERROR_INVALID_PARAMETER, ERROR_NOT_SUPPORTED) leaves the device where it was.
    // wine's serial layer, whose port lost the far end of its line (a pseudo-terminal whose other
    // side closed), reads nothing without an error and fails writes and ClearCommError with "not
    // ready": the handle will not work again even when a new device takes the port's name.
    switch (static_cast<DWORD>(error)) {
    case ERROR_NOT_READY:
    case ERROR_ACCESS_DENIED:
    case ERROR_OPERATION_ABORTED:
    case ERROR_INVALID_HANDLE:
    case ERROR_BAD_COMMAND:
    case ERROR_GEN_FAILURE:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_DEVICE_REMOVED:
        return true;
    default:
        return false;
    }
}

uint32_t TickMs() {
    return ::GetTickCount();
}

} // namespace comsys
