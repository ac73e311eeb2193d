#pragma once

class QWidget;

// SIGTERM and SIGINT close the window the normal way, so its close handler saves the settings: a
// station stopped by a service manager or by Ctrl+C in a terminal keeps them.
void CloseOnTerminationSignals(QWidget* window);
