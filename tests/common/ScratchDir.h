#pragma once

// A scratch folder per test, removed afterwards, and whole-file helpers, so that tests see exactly
// the bytes on disk.

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

class ScratchDir {
public:
    // Named after the process, the test program and the running test, so that test programs run
    // side by side, also one program from two build trees at once, never share a folder. Kept
    // short: a Unix socket made in it must fit its 107 bytes.
    ScratchDir() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        for (char& c : name)
            if (c == '/')
                c = '_';
        m_path =
            std::filesystem::temp_directory_path() / ("tx" + std::to_string(processId()) + "-" + programName()) / name;
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~ScratchDir() {
        std::filesystem::remove_all(m_path);
        // The process's own folder goes with its last test's.
        std::error_code ignored;
        std::filesystem::remove(m_path.parent_path(), ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    [[nodiscard]] std::string file(const std::string& name) const { return (m_path / name).string(); }
    [[nodiscard]] const std::filesystem::path& path() const { return m_path; }

private:
    static long processId() {
#ifdef _WIN32
        return static_cast<long>(_getpid());
#else
        return static_cast<long>(::getpid());
#endif
    }
    static std::string programName() {
#ifdef _WIN32
        return std::filesystem::path(__argv[0]).stem().string();
#else
        return program_invocation_short_name;
#endif
    }

    std::filesystem::path m_path;
};

inline void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
