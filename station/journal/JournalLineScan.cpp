#include "journal/JournalLineScan.h"

#include <algorithm>
#include <cstring>

namespace {

bool isLineEnd(char c) {
    return c == '\r' || c == '\n';
}

// The first CR or LF in [p, limit), or limit. Eight bytes are tested at once: a journal line is
// some fifty bytes of text before its end, and this search is most of the time of a load.
const char* findLineEnd(const char* p, const char* limit) {
    constexpr uint64_t ones = 0x0101010101010101ull;
    constexpr uint64_t highs = 0x8080808080808080ull;
    while (limit - p >= 8) {
        uint64_t word = 0;
        std::memcpy(&word, p, sizeof word);
        const uint64_t cr = word ^ (ones * '\r');
        const uint64_t lf = word ^ (ones * '\n');
        // A byte of zero in cr or lf is a CR or an LF in word.
        if ((((cr - ones) & ~cr) | ((lf - ones) & ~lf)) & highs)
            break;
        p += 8;
    }
    while (p < limit && !isLineEnd(*p))
        ++p;
    return p;
}

} // namespace

size_t ScanJournalLines(std::string_view bytes, bool atEnd, uint32_t base, std::vector<uint32_t>& starts) {
    const char* const data = bytes.data();
    const char* const end = data + bytes.size();
    const char* p = data;
    while (p < end) {
        const size_t rest = static_cast<size_t>(end - p);
        if (!atEnd && rest < JournalLinePiece)
            break;
        const char* const limit = p + std::min(rest, JournalLinePiece);
        starts.push_back(base + static_cast<uint32_t>(p - data));
        const char* q = findLineEnd(p, limit);
        for (int endings = 0; q < limit && endings < 2 && isLineEnd(*q); ++endings)
            ++q;
        p = q;
    }
    return static_cast<size_t>(p - data);
}

std::string_view JournalLineText(std::string_view line) {
    return line.substr(0, static_cast<size_t>(findLineEnd(line.data(), line.data() + line.size()) - line.data()));
}

std::string_view JournalLineField(std::string_view text, int k) {
    size_t start = 0;
    for (int field = 1;; ++field) {
        const size_t semicolon = text.find(';', start);
        if (semicolon == std::string_view::npos)
            return {};
        if (field == k)
            return text.substr(start, semicolon - start);
        start = semicolon + 1;
    }
}
