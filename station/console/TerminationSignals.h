#pragma once

#include <functional>

class QObject;

// SIGTERM and SIGINT (on Windows the console's Ctrl+C, Ctrl+Break, close, logoff and shutdown) call close
// on the user-interface thread (a window's close, so that its close handler saves the settings: a
// station stopped by a service manager or by Ctrl+C in a terminal keeps them). The handler lives as
// long as context.
void CloseOnTerminationSignals(QObject* context, std::function<void()> close);
// Called first thing in main: a stop request that comes before the handler above is in place
// waits for it instead of ending the program half-started.
void HoldTerminationSignals();
