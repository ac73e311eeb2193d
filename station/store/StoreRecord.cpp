#include "store/StoreRecord.h"

#include "journal/JournalRecord.h"
#include "text/Windows1251.h"

#include <array>
#include <cstdio>

namespace {

std::optional<uint32_t> plainNumber(std::string_view text) {
    return JournalNumber(text);
}

std::optional<uint32_t> recordCurrent(std::string_view text) {
    const auto value = plainNumber(text);
    return value && *value <= RecordCurrentMaxUa ? value : std::nullopt;
}

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
int64_t daysFromCivil(int y, int m, int d) {
    y -= m <= 2 ? 1 : 0;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

int64_t utcSeconds(const TRecordTime& t) {
    return daysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

// COPY's text format gives meaning to the backslash and to tab and line ends; a NUL byte cannot
// be stored in a text at all.
void appendText(std::string& out, std::string_view cp1251) {
    for (const char c : Cp1251ToUtf8(cp1251)) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\0':
            break;
        default:
            out += c;
        }
    }
}

void appendNumber(std::string& out, std::optional<uint32_t> value) {
    out += value ? std::to_string(*value) : std::string("\\N");
}

} // namespace

std::optional<TRecordTime> ParseRecordTime(std::string_view date, std::string_view time) {
    const auto when = ParseJournalRecordTime(date, time);
    if (!when)
        return std::nullopt;
    return TRecordTime{when->year, when->month, when->day, when->hour, when->minute, when->second};
}

namespace {

// This process's offset at an instant.
int64_t offsetAt(std::time_t instant) {
    std::tm local{};
#if defined(_WIN32)
    localtime_s(&local, &instant);
#else
    localtime_r(&instant, &local);
#endif
    // The local clock's reading taken as UTC, less the instant: the offset, also where tm has no tm_gmtoff.
    const TRecordTime wall{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                           local.tm_hour,        local.tm_min,     local.tm_sec};
    return utcSeconds(wall) - static_cast<int64_t>(instant);
}

} // namespace

int64_t TLocalZone::OffsetSeconds(const TRecordTime& t) {
    const int64_t key = daysFromCivil(t.year, t.month, t.day) * 24 + t.hour;
    if (const auto known = m_offsets.find(key); known != m_offsets.end())
        return known->second;
    const TRecordTime hourStart{t.year, t.month, t.day, t.hour, 0, 0};
    const int64_t wall = utcSeconds(hourStart);
    // The offsets half a day before and after: a change of the clock in between shows as two.
    const int64_t before = offsetAt(static_cast<std::time_t>(wall - 43200));
    const int64_t after = offsetAt(static_cast<std::time_t>(wall + 43200));
    const bool beforeFits = offsetAt(static_cast<std::time_t>(wall - before)) == before;
    const bool afterFits = offsetAt(static_cast<std::time_t>(wall - after)) == after;
    // Both fit: the repeated hour, read as the later instant. Neither: the skipped hour, read
    // with the offset before the change.
    int64_t offset = afterFits ? after : before;
    if (m_source) {
        if (const auto fromSource = m_source(hourStart))
            offset = *fromSource;
        else
            m_failed = true;
    } else if (beforeFits && !afterFits) {
        offset = before;
    }
    m_offsets.emplace(key, offset);
    return offset;
}

int64_t TLocalZone::ToEpoch(const TRecordTime& t) {
    return utcSeconds(t) - OffsetSeconds(t);
}

std::optional<uint32_t> RecordStandNumber(std::string_view line) {
    return plainNumber(SplitJournalLine(line)[6]);
}

uint64_t RecordKey(std::string_view line) {
    const auto f = SplitJournalLine(line);
    uint64_t h = 14695981039346656037ull;
    auto mix = [&h](std::string_view bytes) {
        for (const char c : bytes) {
            h ^= static_cast<unsigned char>(c);
            h *= 1099511628211ull;
        }
        // A separator no field holds keeps "ab"+"c" apart from "a"+"bc".
        h ^= ';';
        h *= 1099511628211ull;
    };
    auto number = [&mix](std::optional<uint32_t> value) { mix(value ? std::to_string(*value) : std::string("\\N")); };
    if (const auto when = ParseRecordTime(f[0], f[1])) {
        char text[32];
        std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", when->year, when->month, when->day, when->hour,
                      when->minute, when->second);
        mix(text);
    } else {
        mix("\\N");
    }
    mix(f[2]);
    mix(f[3]);
    number(recordCurrent(f[4]));
    mix(f[5]);
    number(plainNumber(f[6]));
    return h;
}

void AppendCopyText(std::string& out, std::string_view cp1251) {
    appendText(out, cp1251);
}

void AppendRecordInstant(std::string& out, const TRecordTime& when, TLocalZone& zone) {
    // The instant as the station's wall clock and its zone's offset at that moment.
    const int64_t offset = zone.OffsetSeconds(when);
    const int64_t east = offset < 0 ? -offset : offset;
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d%c%02d:%02d:%02d\t%04d-%02d-%02d %02d:%02d:%02d",
                  when.year, when.month, when.day, when.hour, when.minute, when.second, offset < 0 ? '-' : '+',
                  static_cast<int>(east / 3600), static_cast<int>(east / 60 % 60), static_cast<int>(east % 60),
                  when.year, when.month, when.day, when.hour, when.minute, when.second);
    out += text;
}

void AppendRecordRow(std::string& out, std::string_view line, const TLineSource& source, uint32_t occurrence,
                     TLocalZone& zone) {
    const auto f = SplitJournalLine(line);
    out += std::to_string(source.journal);
    out += '\t';
    out += std::to_string(source.offset);
    out += '\t';
    if (const auto when = ParseRecordTime(f[0], f[1]))
        AppendRecordInstant(out, *when, zone);
    else
        out += "\\N\t\\N";
    out += '\t';
    appendText(out, f[2]);
    out += '\t';
    // The serial as the station prints it: "%02d-%05d", the year first.
    const size_t dash = f[2].find('-');
    std::optional<uint32_t> year;
    std::optional<uint32_t> number;
    if (dash != std::string_view::npos) {
        year = plainNumber(f[2].substr(0, dash));
        number = plainNumber(f[2].substr(dash + 1));
        if (!year || !number || *year > 32767 || *number > 65535) {
            year.reset();
            number.reset();
        }
    }
    appendNumber(out, year);
    out += '\t';
    appendNumber(out, number);
    out += '\t';
    appendText(out, f[3]);
    out += '\t';
    appendNumber(out, recordCurrent(f[4]));
    out += '\t';
    appendText(out, f[5]);
    out += '\t';
    appendNumber(out, plainNumber(f[6]));
    out += '\t';
    out += std::to_string(occurrence);
    out += '\n';
}
