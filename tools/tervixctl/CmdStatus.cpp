// status and ident: one exchange each, the answer decoded in readable form.
#include "link/StandExchange.h"
#include "tervixctl/Commands.h"
#include "tervixctl/ConsoleText.h"
#include "tervixctl/StandPortOptions.h"

#include <cstdio>
#include <string>

namespace {

// Parses the port options and opens the port for both commands. A word left over counts as an
// error, since neither command takes one. False comes back after a parse failure, reported here
// with the port untouched, or after a failed open. The callers tell the two apart by DevicePath():
// empty gives ExitUsage, anything else ExitNoPort.
bool openFrom(const std::vector<std::string>& args, COM& port, const char* name) {
    StandPortOptions options;
    std::vector<std::string> rest;
    std::string error;
    if (!ParsePortOptions(args, options, rest, error) || !rest.empty()) {
        // With an empty error the reason must be a leftover word, because rest.front() is read
        // then. The joined text is a temporary that lives until PrintText returns, so its c_str()
        // stays valid for the call.
        PrintText(stderr,
                  "tervixctl %s: %s\nusage: tervixctl %s --port DEVICE | --com N [--template T] [--timeout MS]\n", name,
                  error.empty() ? ("unexpected argument '" + rest.front() + "'").c_str() : error.c_str(), name);
        return false;
    }
    return OpenStandPort(port, options);
}

// Joins the names of the set flags with commas. A bit without a name here adds nothing, so it
// shows only in the hex value that CmdStatus prints beside this text.
std::string eventNames(uint8_t events) {
    std::string names;
    auto add = [&](uint8_t flag, const char* name) {
        if (events & flag)
            names += names.empty() ? name : std::string(", ") + name;
    };
    add(evProgrammed, "programmed");
    add(evProgramError, "programming failed");
    add(evFirstProgramming, "first programming");
    add(evTestPassed, "test passed");
    return names.empty() ? "none" : names;
}

std::string testResults(const TStandStatus& s) {
    static constexpr const char* names[] = {"GSM", "meter", "button",   "AX5243 init", "radio RX",
                                            "RXD", "TXD",   "radio TX", "3.6V",        "supercap"};
    std::string text;
    for (int i = 0; i < 10; ++i) {
        // The first eight names belong to testBits, lowest bit first, the last two to bits 0 and 1
        // of testBits2. With 0x05 and 0x02, GSM, button and supercap get a plus and the other
        // seven a minus.
        const bool passed = i < 8 ? (s.testBits >> i) & 1 : (s.testBits2 >> (i - 8)) & 1;
        text += std::string(i == 0 ? "" : " ") + names[i] + (passed ? "+" : "-");
    }
    return text;
}

} // namespace

int CmdStatus(const std::vector<std::string>& args) {
    COM port;
    if (!openFrom(args, port, "status"))
        return port.DevicePath().empty() ? ExitUsage : ExitNoPort;
    TStandStatus status;
    if (!QueryStatus(port, status)) {
        ReportExchangeFailure(port, "the status request", StatusAnswerLength);
        return ExitStandFailed;
    }
    PrintText(stdout, "state:   %u\n", unsigned{status.state});
    // Milliamps win whenever they are not zero; with both fields at zero the line reads 0 uA.
    if (status.currentMa != 0)
        PrintText(stdout, "current: %u mA\n", unsigned{status.currentMa});
    else
        PrintText(stdout, "current: %u uA\n", unsigned{status.currentUa});
    PrintText(stdout, "stage:   %u\n", unsigned{status.stage});
    PrintText(stdout, "tests:   0x%02X 0x%02X  %s\n", unsigned{status.testBits}, unsigned{status.testBits2},
              testResults(status).c_str());
    PrintText(stdout, "serial:  %s\n", SerialToText(status.Serial()).c_str());
    PrintText(stdout, "events:  0x%02X %s\n", unsigned{status.events}, eventNames(status.events).c_str());
    return ExitOk;
}

int CmdIdent(const std::vector<std::string>& args) {
    COM port;
    if (!openFrom(args, port, "ident"))
        return port.DevicePath().empty() ? ExitUsage : ExitNoPort;
    TStandIdent ident;
    if (!QueryIdent(port, ident)) {
        ReportExchangeFailure(port, "the identity request", IdentAnswerLength);
        return ExitStandFailed;
    }
    PrintText(stdout, "stand:    %u\n", unsigned{ident.standNumber});
    PrintText(stdout, "software: %u\n", unsigned{ident.softwareVersion});
    return ExitOk;
}
