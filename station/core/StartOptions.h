#pragma once

#include <optional>
#include <ostream>

// The options the station answers on the command line before it opens any window: "--help" and
// "--version" print to out and give exit code 0; anything else gives nothing and the station
// starts (Qt's own options, such as -platform, are left to the application).
[[nodiscard]] std::optional<int> AnswerInfoOptions(int argc, const char* const* argv, std::ostream& out);

// Whether a window system can be reached at all: on Linux a platform chosen by Qt's -platform
// option or QT_QPA_PLATFORM, an X display or a Wayland display. Without one Qt would abort while
// starting.
[[nodiscard]] bool DisplayConfigured(int argc, const char* const* argv);

// The one line said when DisplayConfigured is false.
[[nodiscard]] const char* NoDisplayText();
