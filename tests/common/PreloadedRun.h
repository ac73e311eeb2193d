#pragma once

// Running a program with a probe library loaded into it (LD_PRELOAD) and a few variables of its
// own, the test program's environment left as it was.

#include "tests/common/RunProgram.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

inline ProgramRun runPreloaded(const std::vector<std::string>& args, const std::string& library,
                               const std::vector<std::pair<std::string, std::string>>& variables) {
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    auto set = [&](const std::string& name, const std::string& value) {
        const char* before = std::getenv(name.c_str());
        saved.emplace_back(name, before != nullptr ? std::optional<std::string>(before) : std::nullopt);
        ::setenv(name.c_str(), value.c_str(), 1);
    };
    set("LD_PRELOAD", library);
    // A sanitizer runtime wants to be loaded first; the probes only wrap a few calls.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    const std::string previous = sanitizer != nullptr ? sanitizer : "";
    set("ASAN_OPTIONS", (previous.empty() ? "" : previous + ":") + "verify_asan_link_order=0");
    for (const auto& [name, value] : variables)
        set(name, value);
    const ProgramRun run = runProgram(args);
    for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
        if (it->second)
            ::setenv(it->first.c_str(), it->second->c_str(), 1);
        else
            ::unsetenv(it->first.c_str());
    }
    return run;
}
