#include "store/StoreSchema.h"

#include <algorithm>
#include <array>
#include <string>

namespace {

// Each step once written is never changed: a later change is a new step.
constexpr std::array<const char*, StoreSchemaVersion> Steps = {
    // 1: the stations and their records.
    R"sql(
CREATE TABLE stations (
    id serial PRIMARY KEY,
    name text NOT NULL UNIQUE,
    host text NOT NULL DEFAULT '',
    stand_number integer,
    last_seen timestamptz
);
CREATE TABLE records (
    station_id integer NOT NULL,
    journal bigint NOT NULL,
    line_offset bigint NOT NULL,
    recorded_at timestamptz,
    local_time timestamp,
    serial text NOT NULL,
    serial_year smallint,
    serial_number integer,
    action text NOT NULL,
    current_ua integer,
    result text NOT NULL,
    stand_number integer,
    PRIMARY KEY (station_id, journal, line_offset)
);
CREATE INDEX records_serial ON records (serial);
CREATE INDEX records_stand_time ON records (stand_number, local_time);
)sql",
    // 2: a row is what its record says, not where its line sat: the key becomes the station, the
    // record's own fields and the occurrence of those fields in the journal. Rows stored before
    // are numbered in their old order, every one kept (lines a cut-back journal had sent twice
    // stay as two occurrences).
    R"sql(
ALTER TABLE records ADD COLUMN occurrence integer;
UPDATE records r SET occurrence = n.occurrence
  FROM (SELECT ctid, row_number() OVER (PARTITION BY station_id, local_time, serial, action, current_ua, result,
                                                     stand_number ORDER BY journal, line_offset) AS occurrence
          FROM records) n
 WHERE r.ctid = n.ctid;
ALTER TABLE records ALTER COLUMN occurrence SET NOT NULL;
ALTER TABLE records DROP CONSTRAINT records_pkey;
CREATE UNIQUE INDEX records_entry ON records
  (station_id, local_time, serial, action, current_ua, result, stand_number, occurrence) NULLS NOT DISTINCT;
)sql",
    // 3: a current is what the stand can report, 0 to 65535 µA; a role that may write rows can no
    // longer store any other integer. Rows stored before are kept exactly as they are (NOT VALID:
    // the check holds for every row written from now on), and the reports read any integer there.
    R"sql(
ALTER TABLE records ADD CONSTRAINT records_current_ua CHECK (current_ua BETWEEN 0 AND 65535) NOT VALID;
)sql",
    // 4: the stations' drift alarms with the causes their operators gave, a table of their own
    // beside the records and written the same way: a station inserts rows, never changes one. An
    // alarm is keyed on what it is (its time, board, rule and value) and its count among identical
    // lines of its file, never on the cause, so a file sent again gives each alarm once.
    R"sql(
CREATE TABLE alarms (
    station_id integer NOT NULL,
    recorded_at timestamptz,
    local_time timestamp NOT NULL,
    serial text NOT NULL,
    rule text NOT NULL,
    current_ua integer NOT NULL,
    cause text NOT NULL,
    occurrence integer NOT NULL,
    position integer NOT NULL,
    PRIMARY KEY (station_id, local_time, serial, rule, current_ua, occurrence)
);
CREATE INDEX alarms_time ON alarms (local_time);
)sql",
};

} // namespace

int SchemaVersion(TPgConnection& db) {
    TPgResult r;
    if (!db.Exec("SELECT to_regclass('schema_migrations') IS NOT NULL", &r))
        return -1;
    if (r.Text(0, 0) != "t")
        return 0;
    if (!db.Exec("SELECT coalesce(max(version), 0) FROM schema_migrations", &r))
        return -1;
    const auto version = r.Integer(0, 0, 0, INT32_MAX);
    if (!version)
        return db.RefuseAnswer("schema version", r.Text(0, 0)) ? 0 : -1;
    return static_cast<int>(*version);
}

TMigrationResult ApplyMigrations(TPgConnection& db, int upTo) {
    TMigrationResult result;
    // The lock keeps two installers from applying the same step side by side.
    if (!db.Exec("SELECT pg_advisory_lock(7412001)"))
        return result;
    const bool created = db.Exec("CREATE TABLE IF NOT EXISTS schema_migrations ("
                                 "version integer PRIMARY KEY, applied_at timestamptz NOT NULL DEFAULT now())");
    const int found = created ? SchemaVersion(db) : -1;
    result.from = found;
    result.to = found;
    bool ok = found >= 0;
    // Without a version nothing is applied; the reason stays the connection's to tell.
    if (!ok)
        return result;
    for (int v = found + 1; ok && v <= std::min(upTo, StoreSchemaVersion); ++v) {
        ok = db.Exec("BEGIN") && db.Exec(Steps[static_cast<size_t>(v - 1)]) &&
             db.ExecParams("INSERT INTO schema_migrations (version) VALUES ($1)", {std::to_string(v)}) &&
             db.Exec("COMMIT");
        if (!ok) {
            // Closing rolls the step back on the server and keeps the step's own error to tell.
            db.Close();
            return result;
        }
        result.to = v;
    }
    db.Exec("SELECT pg_advisory_unlock(7412001)");
    result.ok = ok;
    return result;
}
