#pragma once

// A small disk of its own for one test: a tmpfs of a few pages, mounted in a mount namespace of
// this test program only (gone when the program ends, whatever happens), so that a full disk is a
// real one and the rest of the machine never sees it. Needs the right to mount (root, as CI runs);
// Available() is false otherwise and Why() says what refused.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <unistd.h>

class TSmallDisk {
public:
    explicit TSmallDisk(size_t bytes) {
        std::string pattern = (std::filesystem::temp_directory_path() / "tervix-disk-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            m_why = std::string("mkdtemp: ") + std::strerror(errno);
            return;
        }
        m_path = pattern;
        if (::unshare(CLONE_NEWNS) != 0) {
            m_why = std::string("unshare(CLONE_NEWNS): ") + std::strerror(errno);
            return;
        }
        // Nothing mounted here may reach the machine's own namespace.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            m_why = std::string("making / private: ") + std::strerror(errno);
            return;
        }
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
        if (::mount("tervix-test", m_path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
            m_why = std::string("mount tmpfs: ") + std::strerror(errno);
            return;
        }
        m_mounted = true;
    }
    ~TSmallDisk() {
        if (m_mounted)
            ::umount2(m_path.c_str(), MNT_DETACH);
        if (!m_path.empty())
            ::rmdir(m_path.c_str());
    }
    TSmallDisk(const TSmallDisk&) = delete;
    TSmallDisk& operator=(const TSmallDisk&) = delete;

    [[nodiscard]] bool Available() const { return m_mounted; }
    [[nodiscard]] const std::string& Why() const { return m_why; }
    [[nodiscard]] std::string File(const std::string& name) const { return m_path + "/" + name; }

    // Takes what room is left with a file of its own; true when the disk is full afterwards.
    bool Fill(const std::string& name) {
        const int fd = ::open(File(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        static const char page[4096] = {};
        ssize_t n = 0;
        while ((n = ::write(fd, page, sizeof page)) > 0) {
        }
        const bool full = n < 0 && errno == ENOSPC;
        ::close(fd);
        return full;
    }

private:
    std::string m_path;
    std::string m_why;
    bool m_mounted = false;
};
