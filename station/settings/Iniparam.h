#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Keys and section names compare without regard to the case of A-Z only: every other byte,
// Cyrillic letters in Windows-1251 included, must match exactly.
[[nodiscard]] bool IniNamesEqual(std::string_view a, std::string_view b);

// The leading decimal number of a text: blanks skipped, one sign, digits up to the first other
// character; no digits give 0.
[[nodiscard]] int32_t IniTextToInt(std::string_view text);

// One 'key=value' entry. Both texts are bytes as read or given; an empty text means absent.
class TIniParam {
public:
    TIniParam(std::string_view name, std::string_view value) : m_name(name), m_value(value) {}

    [[nodiscard]] const std::string& Name() const { return m_name; }
    [[nodiscard]] const std::string& Value() const { return m_value; }
    void SetName(std::string_view name) { m_name = name; }
    void SetValue(std::string_view value) { m_value = value; }
    [[nodiscard]] bool IsName(std::string_view name) const { return !m_name.empty() && IniNamesEqual(m_name, name); }

private:
    std::string m_name;
    std::string m_value;
};

class TIniSection {
public:
    explicit TIniSection(std::string_view name) : m_name(name) {}

    [[nodiscard]] const std::string& Name() const { return m_name; }
    [[nodiscard]] int Count() const { return static_cast<int>(m_params.size()); }

    [[nodiscard]] TIniParam* FindParam(std::string_view name) const;
    [[nodiscard]] TIniParam* GetParam(int index) const;
    void AddParam(std::unique_ptr<TIniParam> param) { m_params.push_back(std::move(param)); }

    [[nodiscard]] std::string ReadString(std::string_view name, std::string_view def) const;
    void WriteString(std::string_view name, std::string_view value);
    [[nodiscard]] int32_t ReadInteger(std::string_view name, int32_t def) const;
    void WriteInteger(std::string_view name, int32_t value);
    [[nodiscard]] bool ReadBool(std::string_view name, bool def) const;
    void WriteBool(std::string_view name, bool value);

private:
    std::string m_name;
    std::vector<std::unique_ptr<TIniParam>> m_params;
};
