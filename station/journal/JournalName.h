#pragma once

// The name every station gives its journal in its data folder.
inline constexpr const char* StationJournalName = "Tervix.log";
