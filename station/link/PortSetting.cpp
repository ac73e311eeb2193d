/*
 * Stores the chosen port with its adapter's identity, and relates that choice to the ports listed
 * now and to the line that opens it. The identity is taken from the list entry that matches the
 * choice; later it finds the same adapter under another device name. A choice with a device path
 * goes by that path, otherwise by its number.
 */
#include "link/PortSetting.h"

#include "link/Com.h"
#include "settings/Fastini.h"

namespace {

constexpr const char* Section = "SETUP";

// An empty value still replaces a stored one; otherwise an old path would be read back and
// override a newly chosen number.
void writeIfKept(TFastIniFile& ini, const char* key, const std::string& value) {
    if (!value.empty() || !ini.ReadString(Section, key, "").empty())
        ini.WriteString(Section, key, value);
}

} // namespace

TPortSetting ReadPortSetting(const TFastIniFile& ini) {
    TPortSetting setting;
    setting.port.portIndex = ini.ReadInteger(Section, "ComPort", 0);
    // Without device paths a stored "PortPath" is ignored, so the number decides.
    if (DevicePathsTyped)
        setting.port.device = ini.ReadString(Section, "PortPath", "");
    setting.adapter = ini.ReadString(Section, "PortAdapter", "");
    return setting;
}

void WritePortSetting(TFastIniFile& ini, const TPortSetting& setting) {
    ini.WriteInteger(Section, "ComPort", setting.port.portIndex);
    writeIfKept(ini, "PortPath", setting.port.device);
    writeIfKept(ini, "PortAdapter", setting.adapter);
}

TPortChoice EntryChoice(const TPortEntry& entry, const std::string& deviceTemplate) {
    return OnTemplate(TPortChoice{0, entry.device}, deviceTemplate, DeviceNumberBase);
}

std::string ChoiceDevice(const COM& line, const TPortChoice& port) {
    return port.ByDevice() ? port.device : line.DeviceName(port.portIndex);
}

std::optional<TPortChoice> MovedAdapter(const TPortSetting& setting, const std::vector<TPortEntry>& ports,
                                        const COM& line) {
    const TPortEntry* entry = FindAdapter(ports, setting.adapter);
    // A by-id link chosen as the port follows the adapter by itself.
    if (entry == nullptr || entry->Opens(ChoiceDevice(line, setting.port)))
        return std::nullopt;
    TPortChoice now = EntryChoice(*entry, line.DeviceTemplate());
    // A port by device keeps the number it had, so that "ComPort" does not change for nothing.
    if (now.ByDevice())
        now.portIndex = setting.port.portIndex;
    return now;
}

TPortSetting WithAdapterOf(const TPortChoice& port, const std::vector<TPortEntry>& ports, const COM& line) {
    const TPortEntry* entry = FindDevice(ports, ChoiceDevice(line, port));
    return TPortSetting{port, entry != nullptr ? entry->identity : std::string()};
}

bool OpenChoice(COM& line, const TPortChoice& port) {
    if (port.ByDevice())
        return line.OpenDevice(port.device);
    // Open() is passed no port, so the index must be in the object first.
    line.portIndex = port.portIndex;
    return line.Open();
}
