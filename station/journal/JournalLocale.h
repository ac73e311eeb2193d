#pragma once

#include <string>
#include <string_view>

// The separators a journal record's date and time are joined with.
struct TJournalSeparators {
    std::string date = ".";
    std::string time = ":";

    friend bool operator==(const TJournalSeparators&, const TJournalSeparators&) = default;
};

// The separator of a strftime-style format: the text between its first two fields ("%d.%m.%Y"
// gives "."; "%T" is "%H:%M:%S"). Empty when the format has no such text or the text is not a
// short run of punctuation or blanks that a Windows-1251 line can carry.
[[nodiscard]] std::string SeparatorOfFormat(std::string_view format);

// The separators of the named locale's LC_TIME category ("" means the one the environment
// chooses). A locale that cannot be loaded, the C/POSIX locale (no regional setting at all) and
// a format without a usable separator give "." and ":" respectively.
[[nodiscard]] TJournalSeparators JournalSeparatorsOf(const std::string& localeName);
[[nodiscard]] TJournalSeparators SystemJournalSeparators();
