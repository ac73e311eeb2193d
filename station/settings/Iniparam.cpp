/*
 * Holds a section's entries as text in the order they were added and converts numbers and flags on
 * each access. The readers look a key up through FindParam, and the typed writers go through
 * WriteString, so one matching rule serves them all.
 */
#include "settings/Iniparam.h"

namespace {

// Not std::toupper: that depends on the locale and is undefined for the negative char values
// Cyrillic bytes can have.
char foldAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

} // namespace

bool IniNamesEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (foldAscii(a[i]) != foldAscii(b[i]))
            return false;
    }
    return true;
}

int32_t IniTextToInt(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Wraps like a 32-bit register: out-of-range numbers are not detected.
    uint32_t value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        value = value * 10u + static_cast<uint32_t>(text[i] - '0');
        ++i;
    }
    // Negating while unsigned keeps the lowest number exact: "-2147483648" reads as itself, while
    // "4294967297" wraps to 1.
    return static_cast<int32_t>(negative ? 0u - value : value);
}

// With duplicate names the first entry wins. The section keeps ownership; the pointer survives
// later additions, as each entry is allocated on its own.
TIniParam* TIniSection::FindParam(std::string_view name) const {
    for (const auto& param : m_params) {
        if (param->IsName(name))
            return param.get();
    }
    return nullptr;
}

TIniParam* TIniSection::GetParam(int index) const {
    if (index < 0 || index >= Count())
        return nullptr;
    return m_params[static_cast<size_t>(index)].get();
}

std::string TIniSection::ReadString(std::string_view name, std::string_view def) const {
    const TIniParam* param = FindParam(name);
    return param ? param->Value() : std::string(def);
}

void TIniSection::WriteString(std::string_view name, std::string_view value) {
    // An existing entry is changed in place and keeps its position; a new one goes to the end.
    if (TIniParam* param = FindParam(name))
        param->SetValue(value);
    else
        AddParam(std::make_unique<TIniParam>(name, value));
}

int32_t TIniSection::ReadInteger(std::string_view name, int32_t def) const {
    const TIniParam* param = FindParam(name);
    // The default serves a missing key only: a value without leading digits, such as "abc", reads
    // as 0.
    return param ? IniTextToInt(param->Value()) : def;
}

void TIniSection::WriteInteger(std::string_view name, int32_t value) {
    WriteString(name, std::to_string(value));
}

bool TIniSection::ReadBool(std::string_view name, bool def) const {
    const TIniParam* param = FindParam(name);
    // Any non-zero number is true, so "2" is true, but the word "true" has no digits and reads as
    // false.
    return param ? IniTextToInt(param->Value()) != 0 : def;
}

void TIniSection::WriteBool(std::string_view name, bool value) {
    WriteString(name, value ? "1" : "0");
}
