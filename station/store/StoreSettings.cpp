#include "store/StoreSettings.h"

#include "settings/Fastini.h"
#include "store/HostName.h"
#include "text/Windows1251.h"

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
    s.timeZone = ini.ReadString(DatabaseSection, "TimeZone", "");
    return s;
}

std::string StoreStationName(const TStoreSettings& settings) {
    // The file is Windows-1251 like every other; the database holds UTF-8 text.
    return settings.station.empty() ? HostName() : Cp1251ToUtf8(settings.station);
}

void WriteStoreSettings(TFastIniFile& ini, const TStoreSettings& settings) {
    // Off, the section stays exactly as the file had it (the store writes back what it read).
    if (!settings.present || !settings.Enabled())
        return;
    ini.WriteString(DatabaseSection, "Connection", settings.connection);
    if (!settings.station.empty())
        ini.WriteString(DatabaseSection, "Station", settings.station);
}
