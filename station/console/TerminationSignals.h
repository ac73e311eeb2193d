#pragma once

class QWidget;

// SIGTERM and SIGINT (on Windows the console's Ctrl+C, Ctrl+Break, close and session end) close the
// window the normal way, so its close handler saves the settings: a station stopped by a service
// manager or by Ctrl+C in a terminal keeps them.
void CloseOnTerminationSignals(QWidget* window);
