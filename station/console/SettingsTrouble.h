#pragma once

#include "settings/Fastini.h"

#include <optional>
#include <string>

class QStatusBar;

// What the station says when its settings file was there but could not be read: it runs on the
// defaults, and the file stays as it is at close (the store does not replace it).
struct TSettingsNotRead {
    std::string status;  // the status bar's panel (UTF-8)
    std::string detail;  // the panel's tooltip (UTF-8)
    std::string console; // one line for the standard error stream
};

// Nothing when the file was read (or made, being missing).
[[nodiscard]] std::optional<TSettingsNotRead> SettingsNotRead(const TFastIniFile& ini);

// A settings file that was there but could not be read is said once on the standard error stream
// and for the whole run in a panel of its own ("StatusPanelSettings") on the status bar.
void ShowSettingsNotRead(const TFastIniFile& ini, QStatusBar& bar);
