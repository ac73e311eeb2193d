#include "TerminationSignals.h"

#include <QSocketNotifier>
#include <QWidget>

#ifdef _WIN32

#include <QPointer>

#include <windows.h>

namespace {

QPointer<QWidget> g_window;
HANDLE g_closed = nullptr;

// Runs on a thread of its own that the system starts: the close is queued to the window's thread.
// For Ctrl+C and Ctrl+Break that is all; when the console is closed or the session ends, the
// process is ended as soon as the handler returns, so it waits (within the system's grace period)
// until the close handler has saved the settings.
BOOL WINAPI onConsoleControl(DWORD event) {
    QWidget* window = g_window.data();
    if (window == nullptr)
        return FALSE;
    QMetaObject::invokeMethod(
        window, [window] { window->close(); }, Qt::QueuedConnection);
    QMetaObject::invokeMethod(
        window, [] { ::SetEvent(g_closed); }, Qt::QueuedConnection);
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        ::WaitForSingleObject(g_closed, 4000);
    return TRUE;
}

} // namespace

void CloseOnTerminationSignals(QWidget* window) {
    g_window = window;
    if (g_closed == nullptr)
        g_closed = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ::SetConsoleCtrlHandler(onConsoleControl, TRUE);
}

#else

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

// Only async-signal-safe work here: the byte wakes the event loop, which does the rest.
void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

} // namespace

void CloseOnTerminationSignals(QWidget* window) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, window);
    QObject::connect(notifier, &QSocketNotifier::activated, window, [window] {
        char byte;
        [[maybe_unused]] const ssize_t n = ::read(g_signalPipe[0], &byte, 1);
        window->close();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

#endif
