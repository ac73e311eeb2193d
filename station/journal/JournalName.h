#pragma once

#include <string>
#include <string_view>

// The name every station gives its journal in its data folder.
inline constexpr const char* StationJournalName = "Tervix.log";

// The station's journal in the data folder dataDir (which ends with its separator).
[[nodiscard]] inline std::string StationJournalPath(std::string_view dataDir) {
    return std::string(dataDir) + StationJournalName;
}
