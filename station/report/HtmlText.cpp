/*
 * Formats values for the HTML report: text escaped for markup, numbers with a decimal comma, and
 * hashes for the content security policy. The functions are independent of each other and keep no
 * state.
 */
#include "report/HtmlText.h"

#include "crypto/DigestText.h"
#include "crypto/SystemCrypto.h"

#include <charconv>
#include <vector>

std::string HtmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // One pass over the source, so the ampersands of the entities written here are not escaped
    // again. Bytes of multi-byte UTF-8 characters match no case and pass through unchanged.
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
    // The decimal comma is put in here, whatever the process's locale would make of printf.
    char text[48];
    const auto written = std::to_chars(text, text + sizeof text, *value, std::chars_format::fixed, decimals);
    // A number too long for the buffer, such as 1e60 in fixed notation, is shown as a dash like a
    // missing one.
    if (written.ec != std::errc{})
        return "—";
    // to_chars writes no terminating zero; the length comes from written.ptr. With two decimals,
    // -1234.5 ends as "-1234,50".
    std::string out(text, written.ptr);
    for (char& c : out)
        if (c == '.')
            c = ',';
    return out;
}

// The hash covers the exact bytes, so the caller must pass the script or style just as it stands
// in the page.
std::string CspHash(std::string_view bytes) {
    TSha256Digest digest;
    if (!Sha256(bytes.data(), bytes.size(), digest))
        return "sha256-";
    return "sha256-" + Base64(digest.data(), digest.size());
}
