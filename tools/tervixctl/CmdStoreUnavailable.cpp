// The record store's commands where no PostgreSQL client is built in (the Windows build): they say so.
#include "Commands.h"

#include <cstdio>

namespace {

int unavailable(const char* name) {
    std::fprintf(stderr, "tervixctl %s: this build has no record store client; run it with the Linux tervixctl\n",
                 name);
    return ExitUsage;
}

} // namespace

int CmdDbInit(const std::vector<std::string>&) {
    return unavailable("db-init");
}
int CmdDbImport(const std::vector<std::string>&) {
    return unavailable("db-import");
}
int CmdTrace(const std::vector<std::string>&) {
    return unavailable("trace");
}
int CmdSummary(const std::vector<std::string>&) {
    return unavailable("summary");
}
int CmdReport(const std::vector<std::string>&) {
    return unavailable("report");
}
