/*
 * Prepares text and numbers for an HTML page: markup characters become entities, and numbers get a
 * decimal comma.
 */
#include "HtmlText.h"

#include <cstdio>
#include <vector>

std::string HtmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // One pass over the input, so the ampersand of an entity just written is not escaped again.
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string RuNumber(const std::optional<double>& value, int decimals) {
    if (!value)
        return "—";
    char text[48];
    // Rounds to the given decimals: 12.34 with one decimal becomes "12.3", then "12,3".
    std::snprintf(text, sizeof text, "%.*f", decimals, *value);
    std::string out = text;
    for (char& c : out)
        if (c == '.')
            c = ',';
    return out;
}

