#pragma once

#include "link/PortChoice.h"
#include "link/PortList.h"

#include <optional>
#include <string>

class COM;
class TFastIniFile;

// The port in the settings: "ComPort" (the zero-based number, as it always was), "PortPath" (a
// device that no COM number names, POSIX only; absent when the port is a number) and "PortAdapter"
// (the identity of the adapter behind the port, where the system gives one).
struct TPortSetting {
    TPortChoice port;
    std::string adapter;
};

[[nodiscard]] TPortSetting ReadPortSetting(const TFastIniFile& ini);
// The two newer keys are written only where they hold something or held something before, so that
// a station that never chose a port from the list keeps the settings file it had.
void WritePortSetting(TFastIniFile& ini, const TPortSetting& setting);

// Where the port's adapter is now, when the list finds it under another port than the one chosen.
[[nodiscard]] std::optional<TPortChoice> MovedAdapter(const TPortSetting& setting, const std::vector<TPortEntry>& ports,
                                                      const COM& line);

// The choice with the identity of the adapter the list has for it (none when it is not listed).
[[nodiscard]] TPortSetting WithAdapterOf(const TPortChoice& port, const std::vector<TPortEntry>& ports,
                                         const COM& line);

// What a port list entry opens, as a choice under the template.
[[nodiscard]] TPortChoice EntryChoice(const TPortEntry& entry, const std::string& deviceTemplate);

// Opens the port for the choice with the settings already in the object; false when it did not open.
bool OpenChoice(COM& line, const TPortChoice& port);
// The device a choice opens.
[[nodiscard]] std::string ChoiceDevice(const COM& line, const TPortChoice& port);
