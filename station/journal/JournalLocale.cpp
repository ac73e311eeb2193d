/*
 * Finds the text that joins the parts of a date and of a time in a given locale. On Windows the
 * locale's separator settings are read directly; elsewhere its strftime formats are fetched and
 * SeparatorOfFormat cuts the separator out of them. Both ways pass the result through
 * isSeparatorByte, and an empty string means that nothing usable was found, in which case the
 * defaults of TJournalSeparators stay.
 */
#include "journal/JournalLocale.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <langinfo.h>
#include <locale.h>
#endif

namespace {

// The composite conversions spelled out, so that their separators can be seen.
std::string_view expansionOf(char conversion) {
    switch (conversion) {
    case 'D':
        return "%m/%d/%y";
    case 'F':
        return "%Y-%m-%d";
    case 'T':
        return "%H:%M:%S";
    case 'R':
        return "%H:%M";
    case 'r':
        return "%I:%M:%S %p";
    default:
        return {};
    }
}

// Anything that expansionOf does not know is copied unchanged, a lone '%' at the end included.
std::string expand(std::string_view format) {
    std::string out;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || i + 1 >= format.size()) {
            out += format[i];
            continue;
        }
        const std::string_view composite = expansionOf(format[i + 1]);
        if (composite.empty()) {
            out += format[i];
            continue;
        }
        out += composite;
        ++i;
    }
    return out;
}

// Digits and letters would run into the fields they separate, and ';' ends a field of the journal
// line, so a separator holding one would split the record in the wrong place. A blank passes, a
// tab does not.
bool isSeparatorByte(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u >= 0x7F)
        return false;
    return !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '%' || c == ';');
}

// Skips one conversion (a % directive) starting at the '%' at i; returns the index after it.
size_t skipConversion(const std::string& f, size_t i) {
    // Flags, width and the E or O modifier come before the conversion letter, so "%-d.%m" gives 3,
    // the index of the dot.
    ++i; // '%'
    while (i < f.size() && (f[i] == '-' || f[i] == '_' || f[i] == '0' || f[i] == '^' || f[i] == '#'))
        ++i;
    while (i < f.size() && f[i] >= '0' && f[i] <= '9')
        ++i;
    if (i < f.size() && (f[i] == 'E' || f[i] == 'O'))
        ++i;
    return i < f.size() ? i + 1 : i;
}

} // namespace

std::string SeparatorOfFormat(std::string_view format) {
    const std::string f = expand(format);
    size_t i = f.find('%');
    if (i == std::string::npos)
        return {};
    i = skipConversion(f, i);
    // In "%d.%m.%Y" the first conversion ends at 2 and the next '%' is at 3, which leaves "."; in
    // "%d%m" both are 2 and there is no separator.
    const size_t next = f.find('%', i);
    if (next == std::string::npos || next == i)
        return {};
    const std::string separator = f.substr(i, next - i);
    // Windows allows up to three characters; anything longer is prose, not a separator.
    if (separator.size() > 3)
        return {};
    for (const char c : separator)
        if (!isSeparatorByte(c))
            return {};
    return separator;
}

#ifdef _WIN32

namespace {

// The locale's own separator setting (LOCALE_SDATE, LOCALE_STIME), as a short Windows-1251 text.
std::string localeSeparator(const wchar_t* locale, LCTYPE item) {
    wchar_t text[8];
    const int n = ::GetLocaleInfoEx(locale, item, text, static_cast<int>(sizeof text / sizeof text[0]));
    // The count includes the terminating zero: 0 is a failure and 1 an empty setting. Passing n -
    // 1 below keeps that zero out of the separator.
    if (n <= 1)
        return {};
    char bytes[16];
    const int m = ::WideCharToMultiByte(1251, 0, text, n - 1, bytes, sizeof bytes, nullptr, nullptr);
    std::string separator(bytes, static_cast<size_t>(m > 0 ? m : 0));
    for (const char c : separator)
        if (!isSeparatorByte(c))
            return {};
    return separator;
}

} // namespace

TJournalSeparators JournalSeparatorsOf(const std::string& localeName) {
    TJournalSeparators result;
    // Each byte is widened on its own, which suits the ASCII names locales have; name must outlive
    // the locale pointer taken from it.
    std::wstring name(localeName.begin(), localeName.end());
    const wchar_t* locale = localeName.empty() ? LOCALE_NAME_USER_DEFAULT : name.c_str();
    // The invariant locale is what C/POSIX is elsewhere: no regional setting at all.
    if (!localeName.empty() && (localeName == "C" || localeName == "POSIX"))
        return result;
    if (std::string s = localeSeparator(locale, LOCALE_SDATE); !s.empty())
        result.date = std::move(s);
    if (std::string s = localeSeparator(locale, LOCALE_STIME); !s.empty())
        result.time = std::move(s);
    return result;
}

#else

TJournalSeparators JournalSeparatorsOf(const std::string& localeName) {
    TJournalSeparators result;
    locale_t loc = ::newlocale(LC_TIME_MASK, localeName.c_str(), static_cast<locale_t>(nullptr));
    if (loc == static_cast<locale_t>(nullptr))
        return result;
    // The name is asked of the loaded locale because "" may resolve to C, whose date format
    // "%m/%d/%y" would otherwise give "/". The view is used only before freelocale.
    const std::string_view name = ::nl_langinfo_l(_NL_LOCALE_NAME(LC_TIME), loc);
    const bool neutral = name == "C" || name == "POSIX" || name.starts_with("C.");
    if (!neutral) {
        if (std::string s = SeparatorOfFormat(::nl_langinfo_l(D_FMT, loc)); !s.empty())
            result.date = std::move(s);
        if (std::string s = SeparatorOfFormat(::nl_langinfo_l(T_FMT, loc)); !s.empty())
            result.time = std::move(s);
    }
    ::freelocale(loc);
    return result;
}

#endif

TJournalSeparators SystemJournalSeparators() {
    return JournalSeparatorsOf("");
}
