#pragma once

// The acts a passed board and a journal record make, as the station tests expect them.

#include "core/Station.h"

namespace station_test {

using K = StationActKind;

inline TStationAct record(const char* action, const char* result) {
    return {K::JournalRecord, action, result, {}, 0};
}
// Board 18-00123 at 1520 uA.
inline TStationAct board(K kind) {
    return {kind, {}, {}, "18-00123", 1520};
}

} // namespace station_test
