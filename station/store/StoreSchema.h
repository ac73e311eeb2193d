#pragma once

#include "store/PgConnection.h"

// The schema version this program reads and writes.
inline constexpr int StoreSchemaVersion = 4;
// The oldest schema whose records table this program can write into: later steps that only add
// checks leave a station that was updated before db-init sending.
inline constexpr int StoreSchemaOldestWritable = 2;
// The first schema with the alarms table: before it a station's alarms wait in its file.
inline constexpr int StoreSchemaAlarms = 4;

struct TMigrationResult {
    bool ok = false;
    int from = 0; // the version found
    int to = 0;   // the version left
};

// Brings the database's tables up to StoreSchemaVersion, one numbered step after the other, each in
// its own transaction; steps already applied are skipped, so running it again changes nothing.
// Two of them at once wait for each other. upTo stops at an older version (for tests of a step).
[[nodiscard]] TMigrationResult ApplyMigrations(TPgConnection& db, int upTo = StoreSchemaVersion);

// The version the database's tables are at: 0 when they were never created, -1 when it cannot
// be read (the connection's problem tells why).
[[nodiscard]] int SchemaVersion(TPgConnection& db);
