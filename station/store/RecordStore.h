#pragma once

#include "store/PgConnection.h"
#include "store/StoreRecord.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Writes journal rows of one station into the records table. Rows already stored (the same station,
// record fields and occurrence) are skipped, so a line sent twice, or sent and imported, is stored once.
class TRecordStore {
public:
    explicit TRecordStore(TPgConnection& db) : m_db(db) {}

    // Finds the station by name, or adds it, and notes its host.
    bool UseStation(const std::string& name, const std::string& host);

    // rows: lines made by AppendRecordRow. One transaction; inserted gets the rows that were new.
    // The station's stand number becomes the one given, when there is one.
    bool Insert(std::string_view rows, std::optional<uint32_t> standNumber, int64_t& inserted);

    // rows: lines of StationId(), a tab, then what AppendRecordRow made, none of them stored yet.
    // Straight into the table: the fast way for lines known to be new. False (and nothing stored)
    // when one was there after all; conflict then tells so.
    bool InsertNew(std::string_view rows, std::optional<uint32_t> standNumber, bool& conflict);

    // Insert, the fast way first: straight into the table, and only when some of the rows are
    // there already (a batch sent again after a crash) the careful way.
    bool InsertAny(std::string_view rows, std::optional<uint32_t> standNumber, int64_t& inserted);

    // rows: what AlarmRows made, of this station. One transaction; alarms already stored are
    // skipped, and inserted gets those that were new.
    bool InsertAlarms(std::string_view rows, int64_t& inserted);

    [[nodiscard]] const std::string& StationId() const { return m_stationId; }
    // For a connection where UseStation already ran.
    void SetStationId(std::string id) { m_stationId = std::move(id); }

private:
    TPgConnection& m_db;
    std::string m_stationId;
};

// Offsets of a named time zone (an IANA name such as Europe/Berlin) from the server's zone
// database, for a station whose zone is not this process's.
[[nodiscard]] TLocalZone::TOffsetSource ServerZoneOffsets(TPgConnection& db, std::string zone);
// Whether the server knows the zone; the connection's problem says why not.
[[nodiscard]] bool ServerKnowsZone(TPgConnection& db, const std::string& zone);
