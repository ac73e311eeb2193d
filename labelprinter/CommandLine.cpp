/*
 * Picks the serial and the request for help out of the argument list with plain scans that keep no
 * state; without any "SN=" argument the serial is empty.
 */
#include "labelprinter/CommandLine.h"

#include <string_view>

std::string SerialFromArguments(const std::vector<std::string>& arguments) {
    constexpr std::string_view prefix = "SN=";
    std::string serial;
    for (const std::string& argument : arguments) {
        if (std::string_view(argument).substr(0, prefix.size()) == prefix) {
            serial = argument.substr(prefix.size());
        }
    }
    return serial;
}

bool AsksForHelp(const std::vector<std::string>& arguments) {
    return !arguments.empty() && (arguments.front() == "--help" || arguments.front() == "-h");
}
