#pragma once

// Reading back the rows the record store hands to COPY, in COPY's text format, as the targets that
// check those rows need it.

#include "text/Windows1251.h"

#include <string>
#include <string_view>
#include <vector>

// The row's columns, its tabs taken as separators (a tab inside a text is written as \t).
inline std::vector<std::string_view> CopyColumns(std::string_view row) {
    std::vector<std::string_view> columns;
    size_t at = 0;
    for (;;) {
        const size_t tab = row.find('\t', at);
        columns.push_back(row.substr(at, tab == std::string_view::npos ? std::string_view::npos : tab - at));
        if (tab == std::string_view::npos)
            return columns;
        at = tab + 1;
    }
}

// COPY's text format read back: a backslash only before another backslash, t, n or r.
inline bool UnescapeCopyText(std::string_view text, std::string& out) {
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size())
            return false;
        switch (text[i]) {
        case '\\':
            out += '\\';
            break;
        case 't':
            out += '\t';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        default:
            return false;
        }
    }
    return true;
}

// The text the table is to hold for a field: its UTF-8, without the NUL bytes a text cannot hold.
inline std::string StoredText(std::string_view field) {
    std::string text = Cp1251ToUtf8(field);
    std::erase(text, '\0');
    return text;
}
