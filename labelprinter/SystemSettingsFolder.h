#pragma once

#include <QString>

// Where the installed programs keep the settings of every label program on the PC, writable by
// administrators only: /etc/tervix on Linux, the shared application data folder's Tervix on Windows
// (C:\ProgramData\Tervix). Forward slashes; empty when Windows names no such folder.
[[nodiscard]] QString SystemSettingsFolder();
