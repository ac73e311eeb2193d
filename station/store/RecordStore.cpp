/*
 * Stores batches of tab-separated journal and alarm rows in PostgreSQL for one station, and asks
 * the same server for time zone offsets. A connection first goes through UseStation, which yields
 * the station id the inserts use and makes the temporary table Insert copies into. InsertAny tries
 * a direct COPY and turns to the staged Insert only on a duplicate key. Each insert method runs
 * its own transaction from BEGIN to COMMIT, so a batch is stored whole or not at all.
 */
#include "store/RecordStore.h"

#include "store/AlarmLine.h"
#include "store/StoreRecord.h"

#include <cstdio>
#include <string>

// DO UPDATE rather than DO NOTHING matters here: RETURNING gives a row for a station that already
// exists only when the conflict updates it.
bool TRecordStore::UseStation(const std::string& name, const std::string& host) {
    TPgResult r;
    if (!m_db.ExecParams("INSERT INTO stations (name, host) VALUES ($1, $2) "
                         "ON CONFLICT (name) DO UPDATE SET host = EXCLUDED.host RETURNING id",
                         {name, host}, &r))
        return false;
    // The id goes into COPY's rows as it is: a number, or nothing is sent.
    const auto id = r.Integer(0, 0, 0);
    if (!id)
        return m_db.RefuseAnswer("station id", r.Text(0, 0));
    m_stationId = std::to_string(*id);
    // Rows come in through a temporary table of this connection only, so that the final insert can skip the
    // ones already stored.
    return m_db.Exec("CREATE TEMP TABLE IF NOT EXISTS incoming (journal bigint, line_offset bigint, "
                     "recorded_at timestamptz, local_time timestamp, serial text, serial_year smallint, "
                     "serial_number integer, action text, current_ua integer, result text, stand_number integer, "
                     "occurrence integer) "
                     "ON COMMIT DELETE ROWS");
}

// Needs the incoming table of this session, so UseStation must have run on the same connection. ON
// COMMIT DELETE ROWS leaves it empty for the next batch.
bool TRecordStore::Insert(std::string_view rows, std::optional<uint32_t> standNumber, int64_t& inserted) {
    inserted = 0;
    const std::string columns = RecordRowColumns;
    TPgResult r;
    const bool ok =
        m_db.Exec("BEGIN") && m_db.CopyIn("COPY incoming (" + columns + ") FROM STDIN", rows) &&
        m_db.ExecParams("INSERT INTO records (station_id, " + columns + ") SELECT $1, " + columns +
                            " FROM incoming ON CONFLICT DO NOTHING",
                        {m_stationId}, &r) &&
        m_db.ExecParams(
            "UPDATE stations SET last_seen = now(), stand_number = coalesce(nullif($2, '')::integer, stand_number) "
            "WHERE id = $1",
            {m_stationId, standNumber ? std::to_string(*standNumber) : std::string()}) &&
        m_db.Exec("COMMIT");
    if (!ok) {
        // A failed statement leaves the transaction aborted; the server drops it with the next
        // ROLLBACK or with the connection.
        const TPgProblem problem = m_db.Problem();
        // Closing ends the session and its temporary table with it: a new connection needs
        // UseStation before the next Insert.
        if (problem != TPgProblem::Lost)
            m_db.Close();
        return false;
    }
    // Skipped rows are not counted: of 5 rows sent with 2 already stored, this gives 3.
    inserted = r.Affected();
    return true;
}

// Makes its own staging table inside the transaction, so it doesn't depend on UseStation for it; a
// rollback undoes the creation and the next call makes it again.
bool TRecordStore::InsertAlarms(std::string_view rows, int64_t& inserted) {
    inserted = 0;
    const std::string columns = AlarmRowColumns;
    TPgResult r;
    const bool ok =
        m_db.Exec("BEGIN") &&
        m_db.Exec("CREATE TEMP TABLE IF NOT EXISTS incoming_alarms (recorded_at timestamptz, local_time timestamp, "
                  "serial text, rule text, current_ua integer, cause text, occurrence integer, position integer) "
                  "ON COMMIT DELETE ROWS") &&
        m_db.CopyIn("COPY incoming_alarms (" + columns + ") FROM STDIN", rows) &&
        m_db.ExecParams("INSERT INTO alarms (station_id, " + columns + ") SELECT $1, " + columns +
                            " FROM incoming_alarms ON CONFLICT DO NOTHING",
                        {m_stationId}, &r) &&
        m_db.Exec("COMMIT");
    if (!ok) {
        // Rolled back rather than closed, since the sender goes on storing records over this
        // connection when only the alarms were refused.
        if (m_db.Problem() != TPgProblem::Lost)
            m_db.Rollback();
        return false;
    }
    inserted = r.Affected();
    return true;
}

bool TRecordStore::InsertNew(std::string_view rows, std::optional<uint32_t> standNumber, bool& conflict) {
    conflict = false;
    const bool ok =
        m_db.Exec("BEGIN") &&
        m_db.CopyIn(std::string("COPY records (station_id, ") + RecordRowColumns + ") FROM STDIN", rows) &&
        m_db.ExecParams("UPDATE stations SET last_seen = now(), stand_number = coalesce(nullif($2, '')::integer, "
                        "stand_number) WHERE id = $1",
                        {m_stationId, standNumber ? std::to_string(*standNumber) : std::string()}) &&
        m_db.Exec("COMMIT");
    if (!ok) {
        // Read before the rollback, so that it speaks of the statement that failed.
        conflict = m_db.Problem() == TPgProblem::Duplicate;
        m_db.Rollback();
        return false;
    }
    return true;
}

// When the failure is no duplicate, inserted keeps the caller's value.
bool TRecordStore::InsertAny(std::string_view rows, std::optional<uint32_t> standNumber, int64_t& inserted) {
    std::string withStation;
    withStation.reserve(rows.size() + rows.size() / 8);
    int64_t count = 0;
    // Puts the station id before each line: with id 7, "a\nb\n" becomes "7\ta\n7\tb\n" and count
    // is 2. A last line without a newline is taken too.
    for (size_t at = 0; at < rows.size();) {
        const size_t end = rows.find('\n', at);
        const size_t next = end == std::string_view::npos ? rows.size() : end + 1;
        withStation += m_stationId;
        withStation += '\t';
        withStation.append(rows.substr(at, next - at));
        ++count;
        at = next;
    }
    bool conflict = false;
    if (InsertNew(withStation, standNumber, conflict)) {
        // COPY takes every row or fails, so the lines counted are the rows stored.
        inserted = count;
        return true;
    }
    // InsertNew has rolled back by now, so Insert can begin a transaction of its own with the
    // unprefixed rows.
    return conflict && Insert(rows, standNumber, inserted);
}

// The returned function holds db by reference and must not outlive it; zone is its own copy. Each
// call runs a query on that connection.
TLocalZone::TOffsetSource ServerZoneOffsets(TPgConnection& db, std::string zone) {
    return [&db, zone = std::move(zone)](const TRecordTime& hourStart) -> std::optional<int64_t> {
        char wall[32];
        std::snprintf(wall, sizeof wall, "%04d-%02d-%02d %02d:00:00", hourStart.year, hourStart.month, hourStart.day,
                      hourStart.hour);
        // The wall time read as UTC, minus the instant it really was in the zone: noon in Berlin
        // in July is 10:00 UTC, which gives 7200.
        TPgResult r;
        if (!db.ExecParams("SELECT extract(epoch FROM $1::timestamp)::bigint - "
                           "extract(epoch FROM $1::timestamp AT TIME ZONE $2)::bigint",
                           {wall, zone}, &r) ||
            r.Rows() != 1)
            return std::nullopt;
        // No zone of the world is a day or more away from UTC.
        const auto offset = r.Integer(0, 0, -86399, 86399);
        if (!offset)
            db.RefuseAnswer("time zone offset", r.Text(0, 0));
        return offset;
    };
}

// PostgreSQL raises an error for a zone it doesn't know, so the statement's success is the answer
// and the time itself is dropped.
bool ServerKnowsZone(TPgConnection& db, const std::string& zone) {
    return db.ExecParams("SELECT now() AT TIME ZONE $1", {zone});
}
