#pragma once

#include "link/SerialNumber.h"

#include <cstdint>
#include <string_view>

// A number typed by the operator into a signed 32-bit field: the decimal number at the start of
// the text (blanks skipped, one sign, 0 without digits), keeping its low 32 bits.
[[nodiscard]] int32_t TypedInt32(std::string_view text);

// The values a field of the stand can hold. A number outside them is refused, never cut to fit:
// a cut number would be stored as another one while the operator is told it was written.
struct TNumberRange {
    int64_t min = 0;
    int64_t max = 0;

    [[nodiscard]] constexpr bool Contains(int64_t value) const { return value >= min && value <= max; }
};

inline constexpr TNumberRange SerialNumberRange{0, 65535};
inline constexpr TNumberRange SerialYearRange{0, 255};
inline constexpr TNumberRange SerialCountRange{0, 0xFFFFFF}; // the three bytes the stand keeps
inline constexpr TNumberRange BoardVersionRange{1, 255};
inline constexpr TNumberRange StandNumberRange{1, 254};

// What the operator typed for one field, and the range it had to fit.
struct TTypedNumber {
    int64_t value = 0;    // far beyond every range when the text holds more digits than any field
    bool decimal = false; // the whole text was one decimal number
    TNumberRange range;

    [[nodiscard]] bool Fits() const { return decimal && range.Contains(value); }
};

// Reads the text as one decimal number: blanks around it and one sign allowed, nothing else, and
// never cut to any width. A text that only starts with a number ("18-99999", "12abc", "1 2") or
// holds none is refused whole: taking its leading digits would write a number nobody typed.
[[nodiscard]] TTypedNumber ReadTypedNumber(std::string_view text, TNumberRange range);

// A serial number typed as its year and its number.
struct TTypedSerial {
    TTypedNumber year;
    TTypedNumber number;

    [[nodiscard]] bool Fits() const { return year.Fits() && number.Fits(); }
    // The first part that does not fit, year first; nullptr when both do.
    [[nodiscard]] const TTypedNumber* Refused() const;
    // Meaningful only when Fits().
    [[nodiscard]] TSerialNumber Serial() const;
};
[[nodiscard]] TTypedSerial ReadTypedSerial(std::string_view year, std::string_view number);
