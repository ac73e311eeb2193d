#include "console/TerminationSignals.h"

#include <QSocketNotifier>

#ifdef _WIN32

#include <QPointer>

#include <windows.h>

namespace {

QPointer<QObject> g_context;
std::function<void()> g_close;
HANDLE g_ready = nullptr;  // set once the close above is in place
HANDLE g_closed = nullptr; // set by the user-interface thread after the close has run

bool closingForGood(DWORD event) {
    return event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
}

// Runs on a thread of its own that the system starts: the close is queued to the context's thread.
// A request that comes before the close is in place waits for it. For Ctrl+C and Ctrl+Break that is
// all; when the console is closed, the user logs off or the system shuts down, the process is ended as soon as the
// handler returns, so it waits (within the system's grace period) until the close handler has saved the settings.
BOOL WINAPI onConsoleControl(DWORD event) {
    const bool ending = closingForGood(event);
    if (::WaitForSingleObject(g_ready, ending ? 4000 : INFINITE) != WAIT_OBJECT_0)
        return FALSE;
    QObject* context = g_context.data();
    if (context == nullptr)
        return FALSE;
    QMetaObject::invokeMethod(
        context, [close = g_close] { close(); }, Qt::QueuedConnection);
    QMetaObject::invokeMethod(
        context, [] { ::SetEvent(g_closed); }, Qt::QueuedConnection);
    if (ending)
        ::WaitForSingleObject(g_closed, 4000);
    return TRUE;
}

void installHandler() {
    if (g_ready != nullptr)
        return;
    g_ready = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    g_closed = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ::SetConsoleCtrlHandler(onConsoleControl, TRUE);
}

} // namespace

void HoldTerminationSignals() {
    installHandler();
}

void CloseOnTerminationSignals(QObject* context, std::function<void()> close) {
    installHandler();
    g_context = context;
    g_close = std::move(close);
    ::SetEvent(g_ready);
}

#else

#include <csignal>
#include <pthread.h>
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

namespace {

sigset_t terminationSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    return set;
}

} // namespace

void HoldTerminationSignals() {
    const sigset_t set = terminationSignals();
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void CloseOnTerminationSignals(QObject* context, std::function<void()> close) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [close = std::move(close)] {
        char byte;
        [[maybe_unused]] const ssize_t n = ::read(g_signalPipe[0], &byte, 1);
        close();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    const sigset_t set = terminationSignals();
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

#endif
