#pragma once

#include <QString>

// The label program's settings file: "Etiqor.ini" in the folder of the program's executable (the name is
// shared with the left-label program, never one of this program's own).
[[nodiscard]] QString SettingsPathIn(const QString& executableFolder);

// The settings file in use: Etiqor.ini beside the program, else the one in `systemFolder`; empty when
// there is neither.
[[nodiscard]] QString FindSettingsFile(const QString& executableFolder, const QString& systemFolder);

// The value of the label variable `name` ("SN", "PROD", "RES"): SN from the command line when it gave one,
// else key `name` of section [DATA], read from a fresh open of the settings file each time, in the
// file's own encoding (Windows-1251, UTF-8 or UTF-16). Empty when the file or the key is missing.
[[nodiscard]] QString ResolveLabelVariable(const QString& name, const QString& commandLineSerial,
                                           const QString& settingsPath);
