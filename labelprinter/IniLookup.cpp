#include "IniLookup.h"

#include <fstream>
#include <iterator>

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) {
            return false;
        }
    }
    return true;
}

std::string_view WithoutQuotes(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

} // namespace

std::optional<std::string> FindIniValue(std::string_view fileText, std::string_view section, std::string_view key) {
    const std::string_view wantedSection = Trimmed(section);
    const std::string_view wantedKey = Trimmed(key);
    bool inWantedSection = false;
    bool wantedSectionSeen = false;

    while (!fileText.empty()) {
        const std::size_t lineEnd = fileText.find('\n');
        std::string_view line = fileText.substr(0, lineEnd);
        fileText.remove_prefix(lineEnd == std::string_view::npos ? fileText.size() : lineEnd + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        line = Trimmed(line);
        if (line.empty()) {
            continue;
        }

        // A line that opens with '[' and has a ']' is a section header; without ']' Windows reads it as a key.
        const std::size_t close = line.rfind(']');
        if (line.front() == '[' && close != std::string_view::npos) {
            if (wantedSectionSeen) {
                // Windows looks only into the first section of a name, even when the name comes back later.
                return std::nullopt;
            }
            inWantedSection = SameIgnoringAsciiCase(line.substr(1, close - 1), wantedSection);
            wantedSectionSeen = inWantedSection;
            continue;
        }
        if (!inWantedSection) {
            continue;
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            continue;
        }
        if (SameIgnoringAsciiCase(Trimmed(line.substr(0, equals)), wantedKey)) {
            return std::string(WithoutQuotes(Trimmed(line.substr(equals + 1))));
        }
    }
    return std::nullopt;
}

std::optional<std::string> ReadIniValue(const std::string& filePath, std::string_view section, std::string_view key) {
    std::ifstream file(filePath, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (file.bad()) {
        return std::nullopt;
    }
    return FindIniValue(text, section, key);
}
