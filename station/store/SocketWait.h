#pragma once

#include <string>

// Waits up to timeoutMs for a connected socket to be readable (or also writable). 1 when it is,
// 0 when the time ran out or a signal came, -1 on an error (its words in error).
[[nodiscard]] int WaitSocket(int socket, bool forWrite, int timeoutMs, std::string& error);
