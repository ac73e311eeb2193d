// The shift report where the page's script hashes cannot be made (the Windows build has no OpenSSL): it says so.
#include "Commands.h"

#include <cstdio>

int CmdReport(const std::vector<std::string>&) {
    std::fprintf(stderr, "tervixctl report: this build cannot make the report; run it with the Linux tervixctl\n");
    return ExitUsage;
}
