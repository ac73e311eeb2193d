#pragma once

#include <cstdint>

// The system's own code of a failed call: errno on POSIX, GetLastError() on Windows; 0 when the
// failure never reached the system, or nothing failed. Kept as the system gave it, so that the
// words for it can be the system's own.
using TSystemCode = uint32_t;

// A failure as the core hands it up: what went wrong in the part's own terms (an enum whose first
// value, None, is no failure) and the system's code behind it when there was one. The caller
// chooses the words.
template <class Reason> struct TFailure {
    Reason reason{};
    TSystemCode code = 0;

    [[nodiscard]] explicit operator bool() const { return reason != Reason{}; }
    [[nodiscard]] bool operator==(Reason other) const { return reason == other; }
    [[nodiscard]] bool operator==(const TFailure&) const = default;
};
