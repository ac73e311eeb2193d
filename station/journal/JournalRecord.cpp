/*
 * Builds the text of a journal record and takes it apart again. A time and the record's values
 * become seven strings, which are joined into one line with a ';' after each; splitting cuts at
 * the same character.
 */
#include "JournalRecord.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace {

// Two digits are the least, not the most: 7 gives "07", 123 stays "123".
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
    // The C library counts years from 1900 and months from 0, so 118 and 0 become 2018 and 1.
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

TJournalFields MakeJournalFields(const TJournalTime& when, const TJournalSeparators& separators,
                                 const TSerialNumber& serial, std::string_view action, uint16_t currentUa,
                                 std::string_view result, uint8_t standNumber) {
    char year[16];
    std::snprintf(year, sizeof year, "%04d", when.year);
    TJournalFields fields;
    fields[0] = twoDigits(when.day) + separators.date + twoDigits(when.month) + separators.date + year;
    fields[1] =
        twoDigits(when.hour) + separators.time + twoDigits(when.minute) + separators.time + twoDigits(when.second);
    fields[2] = SerialToText(serial);
    fields[3] = std::string(action);
    fields[4] = std::to_string(currentUa);
    fields[5] = std::string(result);
    // The byte is widened to an int here, so stand 7 gives "7" and not the character with code 7.
    fields[6] = std::to_string(standNumber);
    return fields;
}

std::string JournalLine(const TJournalFields& fields) {
    std::string line;
    for (const std::string& field : fields) {
        line += field;
        line += ';';
    }
    line += "\r\n";
    return line;
}

// The fields are views into the caller's bytes and are valid only as long as those are.
std::array<std::string_view, JournalFieldCount> SplitJournalLine(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    std::array<std::string_view, JournalFieldCount> fields;
    for (std::string_view& field : fields) {
        const size_t end = line.find(';');
        field = line.substr(0, end);
        // The last piece is already stored; "a;b" gives "a" and "b" and leaves five fields empty.
        if (end == std::string_view::npos)
            break;
        line.remove_prefix(end + 1);
    }
    return fields;
}
