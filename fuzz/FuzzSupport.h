#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

// Ends the run when a promise of the code under test is broken; libFuzzer keeps the input that
// broke it as a crash file, which then becomes a test case.
inline void Require(bool holds, const char* promise) {
    if (!holds) {
        std::fprintf(stderr, "broken: %s\n", promise);
        std::abort();
    }
}

inline std::string_view AsText(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// A file in this process's own scratch folder, for the readers that take a path. The folder lives
// in memory where the system offers it, so that a run of millions of inputs does not wear a disk,
// and is removed when the process ends.
[[nodiscard]] std::string ScratchPath(std::string_view name);
// Replaces the file at path by exactly these bytes.
void WriteWholeFile(const std::string& path, std::string_view bytes);
