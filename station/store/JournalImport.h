#pragma once

#include "PgConnection.h"

#include <cstdint>
#include <string>

struct TImportResult {
    bool ok = false;
    bool fileFailed = false; // the file could not be read (else the database failed)
    uint64_t lines = 0;      // whole lines read
    int64_t inserted = 0;    // of them, new to the database
};

// Loads a journal file into the records table as the station's sender would have sent it: the
// same identity, the same line offsets, so a file loaded twice, or loaded after its station sent
// it, is stored once. The station row is made when missing.
[[nodiscard]] TImportResult ImportJournal(TPgConnection& db, const std::string& station, const std::string& host,
                                          const std::string& path);
