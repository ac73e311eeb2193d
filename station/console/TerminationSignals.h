#pragma once

#include <functional>

class QObject;

// SIGTERM and SIGINT call close on the user-interface thread (a window's close, so that its close
// handler saves the settings: a station stopped by a service manager or by Ctrl+C in a terminal
// keeps them). The handler lives as long as context.
void CloseOnTerminationSignals(QObject* context, std::function<void()> close);
