#pragma once

#include "store/PgConnection.h"

#include <cstdint>
#include <string>

struct TImportResult {
    bool ok = false;
    bool fileFailed = false; // the file could not be read (else the database failed)
    uint64_t lines = 0;      // whole lines read
    uint64_t records = 0;    // of them, stored: new or there already
    uint64_t setAside = 0;   // of them, no record (too long, NUL bytes alone): not stored
    uint64_t damaged = 0;    // records stored that had NUL bytes before them or junk after them
    uint64_t undated = 0;    // lines stored without a readable date and time: in no report
    uint64_t unfinished = 0; // bytes of a last line without its end: no record yet, not stored
    int64_t inserted = 0;    // records new to the database
};

// Loads a journal file into the records table as the station's sender would have sent it: each
// record keyed on what it is, so a file loaded twice, loaded after its station sent it, or cut
// back or restored and loaded again, gives each record once. The station row is made when missing.
// timeZone: the station clock's zone (IANA name); empty: this process's.
[[nodiscard]] TImportResult ImportJournal(TPgConnection& db, const std::string& station, const std::string& host,
                                          const std::string& path, const std::string& timeZone = {});

// Loads a station's alarms file (Tervix.alarms) into the alarms table as its sender would have sent
// it: each alarm once, however often the file is loaded or was sent. lines, records (the alarms),
// setAside, unfinished and inserted are filled as for a journal.
[[nodiscard]] TImportResult ImportAlarms(TPgConnection& db, const std::string& station, const std::string& host,
                                         const std::string& path, const std::string& timeZone = {});
