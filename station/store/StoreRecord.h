#pragma once

#include "journal/JournalRecord.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

// The current the stand reports is 16 bits wide: the records table holds no other, and a line
// with a larger number is stored as a record without a readable current.
inline constexpr uint32_t RecordCurrentMaxUa = JournalCurrentMaxUa;

// Where a journal line came from: its journal (a 64-bit identity, see JournalIdentity) and the
// offset of its first byte in that file. Together with the station they name the line for good.
struct TLineSource {
    int64_t journal = 0;
    int64_t offset = 0;
};

// The date and time a record carries, as the station wrote them in its own time zone.
struct TRecordTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// The record's date field (day, month, year) and time field (hours, minutes, seconds), with
// whatever separators the station's system used; nothing when they do not name a real moment.
[[nodiscard]] std::optional<TRecordTime> ParseRecordTime(std::string_view date, std::string_view time);

// Wall-clock time of the station's zone to seconds since 1970 UTC, by the hour (the offset is kept
// per hour seen, since a load converts the same few hours again and again). Without a source of
// offsets the zone is this process's own. Where the clock was put back in autumn the repeated hour
// is read as the later instant (after the change, standard time); a time in the hour skipped in
// spring is read with the offset before the change: the rules of PostgreSQL's AT TIME ZONE, so
// that both ways give one instant.
class TLocalZone {
public:
    using TOffsetSource = std::function<std::optional<int64_t>(const TRecordTime& hourStart)>;
    TLocalZone() = default;
    explicit TLocalZone(TOffsetSource offsets) : m_source(std::move(offsets)) {}

    [[nodiscard]] int64_t ToEpoch(const TRecordTime& t);
    // Seconds the zone is ahead of UTC at that wall-clock time.
    [[nodiscard]] int64_t OffsetSeconds(const TRecordTime& t);
    // The source failed for some hour (its rows then carry this process's offset): do not store.
    [[nodiscard]] bool Failed() const { return m_failed; }

private:
    TOffsetSource m_source;
    std::unordered_map<int64_t, int64_t> m_offsets;
    bool m_failed = false;
};

// Appends one row of the records table in COPY's text format (tab-separated, \N for NULL):
// journal, line_offset, recorded_at, local_time, serial, serial_year, serial_number, action,
// current_ua, result, stand_number, occurrence. Texts are converted from Windows-1251 to UTF-8.
// occurrence: 1 for the first line of the journal with this RecordKey, 2 for the second, ...
void AppendRecordRow(std::string& out, std::string_view line, const TLineSource& source, uint32_t occurrence,
                     TLocalZone& zone);

// A Windows-1251 text as one UTF-8 field of COPY's text format.
void AppendCopyText(std::string& out, std::string_view cp1251);
// A wall-clock time as two fields of COPY's text format: the instant (with the zone's offset then)
// and the local time itself.
void AppendRecordInstant(std::string& out, const TRecordTime& when, TLocalZone& zone);

// The columns AppendRecordRow fills, in its order, for COPY's column list.
inline constexpr const char* RecordRowColumns = "journal, line_offset, recorded_at, local_time, serial, serial_year, "
                                                "serial_number, action, current_ua, result, stand_number, occurrence";

// What makes a row the row it is in the table, besides its station and occurrence: the local time,
// serial, action, current, result and stand as the table holds them (so 14.12.2018 and 14/12/2018
// are one date, and a field that is no number is one NULL). Lines with the same key are told apart
// by their occurrence. Equal keys give equal numbers; different keys almost always differ, and
// where they do not, both lines still get rows of their own (their occurrences differ).
[[nodiscard]] uint64_t RecordKey(std::string_view line);

// A journal line whose record is longer than this is no record unless its seven fields lie whole
// within it (JournalLineShapeOf).
inline constexpr size_t RecordLineLimit = JournalRecordLimit;

// The stand number a line carries, or nothing.
[[nodiscard]] std::optional<uint32_t> RecordStandNumber(std::string_view line);
