#include "StoreSettings.h"

#include "Fastini.h"
#include "HostName.h"

TStoreSettings ReadStoreSettings(const TFastIniFile& ini) {
    TStoreSettings s;
    s.present = ini.FindSection(DatabaseSection) != nullptr;
    s.connection = ini.ReadString(DatabaseSection, "Connection", "");
    // Leading and trailing blanks are no part of a connection string.
    while (!s.connection.empty() && (s.connection.back() == ' ' || s.connection.back() == '\t'))
        s.connection.pop_back();
    s.connection.erase(0, s.connection.find_first_not_of(" \t") == std::string::npos
                              ? s.connection.size()
                              : s.connection.find_first_not_of(" \t"));
    s.station = ini.ReadString(DatabaseSection, "Station", "");
    if (s.station.empty())
        s.station = HostName();
    return s;
}

void WriteStoreSettings(TFastIniFile& ini, const TStoreSettings& settings) {
    // Off, the section stays exactly as the file had it (the store writes back what it read).
    if (!settings.present || !settings.Enabled())
        return;
    ini.WriteString(DatabaseSection, "Connection", settings.connection);
    ini.WriteString(DatabaseSection, "Station", settings.station);
}
