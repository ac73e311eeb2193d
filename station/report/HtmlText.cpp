#include "HtmlText.h"

#include <openssl/evp.h>

#include <cstdio>
#include <vector>

std::string HtmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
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
    std::snprintf(text, sizeof text, "%.*f", decimals, *value);
    std::string out = text;
    for (char& c : out)
        if (c == '.')
            c = ',';
    return out;
}

std::string CspHash(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    std::vector<unsigned char> encoded(4 * ((length + 2) / 3) + 1);
    EVP_EncodeBlock(encoded.data(), digest, static_cast<int>(length));
    return "sha256-" + std::string(reinterpret_cast<const char*>(encoded.data()));
}
