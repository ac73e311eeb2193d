/*
 * Turns the port words of a command line into StandPortOptions, opens a COM from them and words
 * the failures of the port and of an exchange. ParsePortOptions separates the port options from a
 * command's own words and insists on a device or an index. OpenStandPort copies the result into
 * the COM before opening it, and ReportExchangeFailure reads the COM's byte count afterwards.
 */
#include "tervixctl/StandPortOptions.h"
#include "tervixctl/ConsoleText.h"

#include "tervixctl/SystemErrorText.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Takes decimal digits to the very end: "12x" stops at 'x' and fails, and the empty text, where
// strtoul also ends on the terminator, is refused separately.
bool parseUnsigned(const std::string& text, unsigned long& value) {
    char* end = nullptr;
    value = std::strtoul(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0';
}

} // namespace

// Port options may stand anywhere among the other words, and a repeated one replaces the earlier
// value. On false, options and rest keep what was taken before the error.
bool ParsePortOptions(const std::vector<std::string>& args, StandPortOptions& options, std::vector<std::string>& rest,
                      std::string& error) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool takesValue = arg == "--port" || arg == "--com" || arg == "--template" || arg == "--timeout";
        if (!takesValue) {
            rest.push_back(arg);
            continue;
        }
        if (i + 1 >= args.size()) {
            error = arg + " needs a value";
            return false;
        }
        // The next word is the value whatever it looks like: "--port --com" makes "--com" the
        // device.
        const std::string& value = args[++i];
        unsigned long number = 0;
        if (arg == "--port") {
            options.device = value;
        } else if (arg == "--template") {
            options.deviceTemplate = value;
        } else if (!parseUnsigned(value, number) || number > 0x7FFFFFFF) {
            error = arg + " needs a number, not '" + value + "'";
            return false;
        } else if (arg == "--com") {
            // The station's port index counts from 0 and shows as COM1 and up; --com takes the name's number.
            if (number == 0) {
                error = "--com counts from 1, as the station's COM ports do";
                return false;
            }
            // "--com 3" gives index 2; the zero refused above would have given -1, the mark for no
            // index.
            options.comIndex = static_cast<int>(number - 1);
        } else {
            options.timeoutMs = static_cast<unsigned>(number);
        }
    }
    if (options.device.empty() && options.comIndex < 0) {
        error = "name the stand's port with --port DEVICE or --com N";
        return false;
    }
    return true;
}

bool OpenStandPort(COM& port, const StandPortOptions& options) {
    port.SetDeviceTemplate(options.deviceTemplate);
    port.baudIndex = StationBaudIndex;
    port.parity = 0;
    port.stopBits = 0;
    (void)port.SetTimeout(options.timeoutMs);
    bool opened = false;
    // An explicit device wins when --com was given as well.
    if (!options.device.empty()) {
        opened = port.OpenDevice(options.device);
    } else {
        port.portIndex = options.comIndex;
        opened = port.Open();
    }
    // The port is opened exclusively, as the station opens it: a holder makes the open fail at once.
    if (!opened && PortHeldByAnother(port.LastError()))
        PrintText(stderr, "tervixctl: port %s is in use by another program (is Tervix running?)\n",
                  port.DevicePath().c_str());
    else if (!opened)
        PrintText(stderr, "tervixctl: cannot open %s: %s\n", port.DevicePath().c_str(),
                  SystemErrorText(port.LastError()).c_str());
    return opened;
}

// For use after a failed exchange only, since a good answer would also reach the last branch. With
// expectedLength 16, 0 bytes read is no answer, 5 is cut short, 16 or more is refused.
void ReportExchangeFailure(const COM& port, const char* what, unsigned expectedLength) {
    const unsigned got = port.BytesRead();
    if (got == 0)
        PrintText(stderr, "tervixctl: no answer from the stand on %s to %s\n", port.DevicePath().c_str(), what);
    else if (got < expectedLength)
        PrintText(stderr, "tervixctl: the stand's answer to %s was cut short (%u of %u bytes)\n", what, got,
                  expectedLength);
    else
        PrintText(stderr, "tervixctl: the stand's answer to %s was refused (bad checksum or content)\n", what);
}
