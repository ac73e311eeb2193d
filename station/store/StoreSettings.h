#pragma once

#include <string>

class TFastIniFile;

// The [Database] section of Tervix.ini. Connection is a libpq connection string or a service
// ("service=tervix", the details in pg_service.conf); passwords belong in libpq's password file,
// never here. Station names this station in the line's database (default: the host name).
// TimeZone is the zone of the station's clock (an IANA name such as Europe/Moscow; default the
// system's), which the records' local times are read in.
struct TStoreSettings {
    bool present = false; // the section is in the file
    std::string connection;
    std::string station;  // as the file holds it: Windows-1251, empty when not set
    std::string timeZone; // as the file holds it

    [[nodiscard]] bool Enabled() const { return !connection.empty(); }
};

inline constexpr const char* DatabaseSection = "Database";

[[nodiscard]] TStoreSettings ReadStoreSettings(const TFastIniFile& ini);
// The station's name as the database holds it (UTF-8): Station converted, or the host name.
[[nodiscard]] std::string StoreStationName(const TStoreSettings& settings);
// Writes the section back when it was in the file and names a database; a station without one
// keeps its file as it was.
void WriteStoreSettings(TFastIniFile& ini, const TStoreSettings& settings);
