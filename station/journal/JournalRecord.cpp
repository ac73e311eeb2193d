/*
 * Builds journal records and reads them back. For writing, MakeJournalFields turns the values into
 * seven texts and JournalLine joins them into one line. For reading, JournalLineShapeOf decides
 * whether a line holds a record and where its text begins, SplitJournalLine cuts the fields, and
 * the methods of TJournalLineRecord parse single fields when asked. Text that does not parse comes
 * back as nullopt, so a record with a damaged date still gives its other fields.
 */
#include "journal/JournalRecord.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace {

std::string twoDigits(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

} // namespace

TJournalTime JournalNow() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
#ifdef _WIN32
    ::localtime_s(&local, &now);
#else
    ::localtime_r(&now, &local);
#endif
    // The C library counts years from 1900 and months from 0.
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

TJournalFields MakeJournalFields(const TJournalTime& when, const TJournalSeparators& separators,
                                 const TSerialNumber& serial, std::string_view action, uint16_t currentUa,
                                 std::string_view result, uint8_t standNumber) {
    char year[16];
    std::snprintf(year, sizeof year, "%04d", when.year);
    TJournalFields fields;
    // The order is day, month, year, which ParseJournalRecordTime relies on: 5 March 2024 with "."
    // gives "05.03.2024".
    fields[0] = twoDigits(when.day) + separators.date + twoDigits(when.month) + separators.date + year;
    fields[1] =
        twoDigits(when.hour) + separators.time + twoDigits(when.minute) + separators.time + twoDigits(when.second);
    fields[2] = SerialToText(serial);
    fields[3] = std::string(action);
    fields[4] = std::to_string(currentUa);
    fields[5] = std::string(result);
    fields[6] = std::to_string(standNumber);
    return fields;
}

// Nothing is escaped, so a field must hold no ';' or line break of its own. The last field is
// closed by ';' too.
std::string JournalLine(const TJournalFields& fields) {
    std::string line;
    for (const std::string& field : fields) {
        line += field;
        line += ';';
    }
    line += "\r\n";
    return line;
}

std::array<std::string_view, JournalFieldCount> SplitJournalLine(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    std::array<std::string_view, JournalFieldCount> fields;
    for (std::string_view& field : fields) {
        const size_t end = line.find(';');
        field = line.substr(0, end);
        // A last field without its ';' still takes the rest of the line, and those after it stay
        // empty: "a;b" gives "a", "b" and five empty fields. Text behind the seventh ';' is
        // dropped.
        if (end == std::string_view::npos)
            break;
        line.remove_prefix(end + 1);
    }
    return fields;
}

std::optional<uint32_t> JournalNumber(std::string_view text) {
    // Nine digits reach 999999999 at most, which fits 32 bits, so the sum below cannot overflow.
    if (text.empty() || text.size() > 9)
        return std::nullopt;
    uint32_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    return value;
}

// Fills out with the numbers of text, which must be joined by exactly one non-digit byte each and
// end with the last number. On false, out may already be partly filled.
bool ReadNumberRuns(std::string_view text, std::span<int> out, std::string_view separators) {
    size_t at = 0;
    for (size_t k = 0; k < out.size(); ++k) {
        if (k > 0) {
            if (at >= text.size() || (text[at] >= '0' && text[at] <= '9'))
                return false;
            if (!separators.empty() && separators.find(text[at]) == std::string_view::npos)
                return false;
            ++at;
        }
        int value = 0;
        size_t digits = 0;
        // At most five digits are taken, so value stays below 100000; a sixth digit then fails as
        // a separator or as text left over.
        for (; at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 5; ++at, ++digits)
            value = value * 10 + (text[at] - '0');
        if (digits == 0)
            return false;
        out[k] = value;
    }
    return at == text.size();
}

bool ValidJournalDate(int year, int month, int day) {
    static constexpr std::array<int, 12> monthDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1900 || year > 9999 || month < 1 || month > 12 || day < 1)
        return false;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // The month was checked above, so the index is in range. 29 February passes in 2024 and 2000
    // but not in 2023 or 1900.
    return day <= monthDays[static_cast<size_t>(month - 1)] + (month == 2 && leap ? 1 : 0);
}

std::optional<TJournalTime> ParseJournalRecordTime(std::string_view date, std::string_view time) {
    std::array<int, 3> d{};
    std::array<int, 3> t{};
    if (!ReadNumberRuns(date, d) || !ReadNumberRuns(time, t))
        return std::nullopt;
    const TJournalTime r{d[2], d[1], d[0], t[0], t[1], t[2]};
    // No lower bounds are needed for the time, since ReadNumberRuns accepts no minus sign.
    if (!ValidJournalDate(r.year, r.month, r.day) || r.hour > 23 || r.minute > 59 || r.second > 59)
        return std::nullopt;
    return r;
}

TJournalLineShape JournalLineShapeOf(std::string_view line) {
    TJournalLineShape shape;
    // A line without its final line feed is not complete and gets the default shape.
    if (line.empty() || line.back() != '\n')
        return shape;
    shape.record = true;
    if (const size_t nul = line.rfind('\0'); nul != std::string_view::npos) {
        shape.junk = true;
        shape.textAt = nul + 1;
        const size_t rest = line.size() - shape.textAt;
        // After the last zero byte there must be more than a line end: "\n" leaves 1 byte and
        // "\r\n" leaves 2 starting with '\r', so neither is a record, while "x\n" is text.
        shape.record = rest > 2 || (rest == 2 && line[shape.textAt] != '\r');
    }
    if (line.size() - shape.textAt > JournalRecordLimit) {
        shape.junk = true;
        // The seven fields whole within the limit are a record; the rest of the line is not.
        const std::string_view head = line.substr(shape.textAt, JournalRecordLimit);
        size_t semicolons = 0;
        // The step past each ';' keeps find from returning the same one again; counting stops at
        // the seventh.
        for (size_t at = 0; semicolons < JournalFieldCount && (at = head.find(';', at)) != std::string_view::npos; ++at)
            ++semicolons;
        shape.record = shape.record && semicolons == JournalFieldCount;
    }
    return shape;
}

std::optional<TJournalLineRecord> ReadJournalRecord(std::string_view line) {
    const TJournalLineShape shape = JournalLineShapeOf(line);
    if (!shape.record)
        return std::nullopt;
    // Splitting starts at textAt, so junk before the text never reaches the date field.
    const auto f = SplitJournalLine(line.substr(shape.textAt));
    return TJournalLineRecord{f[0], f[1], f[2], f[3], f[4], f[5], f[6]};
}

std::optional<TJournalTime> TJournalLineRecord::When() const {
    return ParseJournalRecordTime(date, time);
}

std::optional<uint32_t> TJournalLineRecord::StandNumber() const {
    return JournalNumber(stand);
}

std::optional<uint32_t> TJournalLineRecord::CurrentUa() const {
    const auto value = JournalNumber(current);
    // A current above the limit gives nothing rather than being cut down to the limit.
    return value && *value <= JournalCurrentMaxUa ? value : std::nullopt;
}
