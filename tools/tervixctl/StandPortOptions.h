#pragma once

#include "link/Com.h"

#include <string>
#include <vector>

// The port options every stand subcommand takes:
//   --port DEVICE      an explicit device path
//   --com N            the port the station calls COM N: index N-1 under the template (default "/dev/ttyS%d";
//                      on Windows "\\.\COM%d", which counts from 1, so --com N opens COM N there too)
//   --template T       the device template, with one %d
//   --timeout MS       the channel's time-out constant (default 500)
struct StandPortOptions {
    std::string device;
    int comIndex = -1; // the station's port index: COM N is N-1
    std::string deviceTemplate = DefaultDeviceTemplate;
    unsigned timeoutMs = StationTimeoutMs;
};

// Takes the port options out of args; the other words stay in rest. False (with a message in
// error) on a malformed option.
bool ParsePortOptions(const std::vector<std::string>& args, StandPortOptions& options, std::vector<std::string>& rest,
                      std::string& error);
// Opens the port as the station does (115200 baud, 8N1, no flow control). Prints to stderr on failure.
bool OpenStandPort(COM& port, const StandPortOptions& options);
// The stderr message for a failed exchange: no answer, short answer or wrong checksum.
void ReportExchangeFailure(const COM& port, const char* what, unsigned expectedLength);
