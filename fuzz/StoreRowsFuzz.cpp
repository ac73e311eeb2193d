// Journal bytes as the record store turns them into rows: every whole line that is a record gives
// one row of COPY's text format with exactly the table's columns, numbers only where the column's
// type holds them, texts that read back as the line's own, and a key that names what the row says.
#include "fuzz/CopyRows.h"
#include "fuzz/FuzzSupport.h"
#include "journal/JournalRecord.h"
#include "store/JournalFollower.h"
#include "store/StoreRecord.h"

#include <array>
#include <string>
#include <vector>

namespace {

// In order: journal, offset, instant, local time, a text, the serial's year and number, a text,
// the current, a text, the stand, the occurrence. The indexes used below follow this order.
constexpr size_t ColumnCount = 12;

bool digitsOnly(std::string_view text) {
    if (text.empty())
        return false;
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// NULL, or a whole number no larger than the column's type takes.
void requireNumberColumn(std::string_view column, uint64_t max, const char* promise) {
    if (column == "\\N")
        return;
    // The limit of ten digits comes first because stoull throws on a number too long for it; ten
    // digits are enough for 2147483647, the largest maximum asked for.
    Require(digitsOnly(column) && column.size() <= 10, promise);
    Require(std::stoull(std::string(column)) <= max, promise);
}

bool validUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The top bits of the lead byte give the sequence length: 0xD0 shifted right by 5 is 6, so
        // two bytes. A stray continuation byte gives 0 and is refused.
        const size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (n == 0 || i + n > text.size())
            return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        i += n;
    }
    return true;
}

bool timestampShape(std::string_view text, bool withOffset) {
    // "YYYY-MM-DD HH:MM:SS", then "+HH:MM:SS" or "-HH:MM:SS" for the instant.
    static constexpr std::string_view shape = "0000-00-00 00:00:00";
    // Lengths are 19 without and 28 with the offset. Checking them first keeps the indexing into
    // both patterns within bounds.
    if (text.size() != shape.size() + (withOffset ? 9 : 0))
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        // In the pattern '0' stands for any digit and '+' for either sign; every other character
        // stands for itself.
        const char want = i < shape.size() ? shape[i] : "+00:00:00"[i - shape.size()];
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (want == '0' ? !digit : want == '+' ? text[i] != '+' && text[i] != '-' : text[i] != want)
            return false;
    }
    return true;
}

// The same record with the separators of its date and time changed: the table holds the same
// date and time, so the key must not change.
std::string withOtherSeparators(std::string_view line) {
    // The fields are views into line, so subtracting pointers gives their position in the copy.
    const auto f = SplitJournalLine(line);
    std::string out(line);
    const size_t dateAt = static_cast<size_t>(f[0].data() - line.data());
    const size_t timeAt = static_cast<size_t>(f[1].data() - line.data());
    // Replaces one character by one, so "14.12.2018" becomes "14/12/2018" and everything behind it
    // keeps its place.
    for (size_t i = 0; i < f[0].size(); ++i)
        if (f[0][i] < '0' || f[0][i] > '9')
            out[dateAt + i] = '/';
    for (size_t i = 0; i < f[1].size(); ++i)
        if (f[1][i] < '0' || f[1][i] > '9')
            out[timeAt + i] = '-';
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes = AsText(data, size);
    // A zone three hours ahead, as the server's zone database would give it: no system zone lookups.
    TLocalZone zone([](const TRecordTime&) { return std::optional<int64_t>(3 * 3600); });
    std::string rows;
    size_t lines = 0;
    // The end of the last line seen. Each line must begin there, which rules out gaps and
    // overlaps, and lines that are no record move it on too.
    size_t expectedAt = 0;
    const size_t used = ForEachLine(bytes, [&](const TLineView& v) {
        Require(v.at == expectedAt && v.length > 0 && bytes[v.at + v.length - 1] == '\n', "lines follow one another");
        Require(v.textAt >= v.at && v.textAt <= v.at + v.length, "a record lies within its line");
        expectedAt = v.at + v.length;
        if (!v.record)
            return true;
        const std::string_view line = bytes.substr(v.textAt, v.at + v.length - v.textAt);
        Require(line.size() <= RecordLineLimit, "no record is longer than the limit");
        // rows grows over the whole input, so this marks where the present record's row begins.
        const size_t before = rows.size();
        // Cycles through 1, 2 and 3, so the last column cannot pass by being a constant.
        const uint32_t occurrence = static_cast<uint32_t>(lines % 3 + 1);
        // A journal number of 2 to the power 40 does not fit 32 bits, so narrowing it anywhere on
        // the way would show in the first column.
        AppendRecordRow(rows, line, TLineSource{int64_t{1} << 40, static_cast<int64_t>(v.textAt)}, occurrence, zone);
        ++lines;

        const std::string_view row = std::string_view(rows).substr(before);
        Require(!row.empty() && row.back() == '\n', "a row ends with its line end");
        // The first line end found must be the closing one; a raw CR or LF inside a text would
        // split the row in COPY's format.
        Require(row.find_first_of("\n\r") == row.size() - 1, "a row holds no other line end");
        const auto columns = CopyColumns(row.substr(0, row.size() - 1));
        Require(columns.size() == ColumnCount, "a row has the table's columns");
        Require(columns[0] == std::to_string(int64_t{1} << 40), "the journal is the one given");
        Require(columns[1] == std::to_string(v.textAt), "the offset is the record's");
        Require(columns[11] == std::to_string(occurrence), "the occurrence is the one given");

        const auto f = SplitJournalLine(line);
        const auto when = ParseRecordTime(f[0], f[1]);
        Require(when.has_value() == (columns[2] != "\\N") && when.has_value() == (columns[3] != "\\N"),
                "the instant and the local time are there together, when the date and time read");
        if (when) {
            Require(timestampShape(columns[2], true) && timestampShape(columns[3], false), "times have their form");
            Require(when->month >= 1 && when->month <= 12 && when->day >= 1 && when->day <= 31 && when->hour <= 23 &&
                        when->minute <= 59 && when->second <= 59,
                    "a time read is a real time");
        }
        requireNumberColumn(columns[5], 32767, "the serial's year fits a smallint");
        requireNumberColumn(columns[6], 65535, "the serial's number fits 16 bits");
        Require((columns[5] == "\\N") == (columns[6] == "\\N"), "year and number are there together");
        requireNumberColumn(columns[8], 2147483647, "the current fits an integer");
        requireNumberColumn(columns[10], 2147483647, "the stand fits an integer");

        std::string text;
        for (const auto& [column, field] :
             {std::pair{columns[4], f[2]}, std::pair{columns[7], f[3]}, std::pair{columns[9], f[5]}}) {
            Require(UnescapeCopyText(column, text), "a text is in COPY's escapes");
            // Compared with StoredText and not with the raw field, because the store's form of a
            // text is what has to survive the escaping.
            Require(text == StoredText(field), "a text reads back as the field");
            Require(validUtf8(text), "a text is UTF-8");
        }

        const uint64_t key = RecordKey(line);
        // The copy lies at another address, so a key that depended on where the bytes are would
        // differ.
        Require(RecordKey(std::string(line)) == key, "a key depends on the bytes only");
        // Only a date and time that read are stored as such, so only then is a change of
        // separators bound to leave the key alone.
        if (when) {
            const std::string other = withOtherSeparators(line);
            Require(RecordKey(other) == key, "the same date and time with other separators is the same record");
        }
        return true;
    });
    // used must equal the end of the last line reported, and what remains holds no line end.
    Require(used == expectedAt && used <= bytes.size(), "the lines used are whole lines");
    Require(bytes.substr(used).find('\n') == std::string_view::npos, "only an unfinished line is left");
    return 0;
}
