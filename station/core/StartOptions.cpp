/*
 * Settles what can be answered from the command line and the environment before a window exists.
 * AnswerInfoOptions prints help or the version and returns an exit code, or nothing when the start
 * should go on. DisplayConfigured looks for a sign of a usable window system, and NoDisplayText is
 * the message for when it finds none. The functions keep no state and do not call one another.
 */
#include "core/StartOptions.h"

#include "journal/JournalName.h"
#include "settings/Func.h"

#include <cstdlib>
#include <string_view>

namespace {

// Unused on Windows, where a window can always be opened.
[[maybe_unused]] bool environmentSet(const char* name) {
    const char* value = std::getenv(name);
    // A variable set to an empty string counts as not set.
    return value != nullptr && *value != '\0';
}

} // namespace

std::optional<int> AnswerInfoOptions(int argc, const char* const* argv, std::ostream& out) {
    // Starts after the program name. The first option recognised wins, so "--version --help"
    // prints only the version, and other arguments are passed over in silence.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            out << "Usage: Tervix [--help | --version | --set-service-password]\n"
                   "The operator's console of the board test stand (opens its window).\n"
                   "\n"
                   "  --help                  print this help and exit\n"
                   "  --version               print the version and exit\n"
                   "  --set-service-password  as root (administrator): read a new ten-character service\n"
#ifdef _WIN32
                   "                          password from standard input, store its hash in\n"
                   "                          Tervix\\Service\\service-password of the shared application\n"
                   "                          data folder and exit\n"
#else
                   "                          password from standard input, store its hash in\n"
                   "                          /etc/tervix/service-password and exit\n"
#endif
                   "\n"
                   "The data folder (Tervix.ini, "
                << StationJournalName
                << ") is TERVIX_DATA_DIR when set.\n"
                   "Exit status: 0 after a normal end, 1 when the window cannot be opened.\n";
            return 0;
        }
        if (arg == "--version") {
            const TFileVersion v = ProgramVersion();
            out << "Tervix " << v.Major << '.' << v.Minor << '.' << v.Release << '\n';
            return 0;
        }
    }
    return std::nullopt;
}

bool DisplayConfigured(int argc, const char* const* argv) {
#ifdef _WIN32
    (void)argc;
    (void)argv;
    return true;
#else
    // The bound i + 1 < argc makes the option count only when another argument follows it; a
    // trailing "-platform" names no platform.
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-platform" || arg == "--platform")
            return true;
    }
    return environmentSet("QT_QPA_PLATFORM") || environmentSet("DISPLAY") || environmentSet("WAYLAND_DISPLAY");
#endif
}

const char* NoDisplayText() {
    return "Tervix: no display to open the window on (DISPLAY and WAYLAND_DISPLAY are not set)";
}
