/*
 * Supplies journal tests with a private folder, byte-exact file access and a second process that
 * holds a file's lock. The folder and the lock are both released by destructors, so a test that
 * leaves early still cleans up.
 */
#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

// A fresh folder per test, removed afterwards.
class TTempFolder {
public:
    TTempFolder() : TTempFolder(std::filesystem::temp_directory_path()) {}
    // Under root: a memory file system makes tests that flush thousands of times quick.
    explicit TTempFolder(const std::filesystem::path& root) {
        std::string pattern = (root / "journal-test-XXXXXX").string();
        // mkdtemp writes the unique name over the X's in place, hence the writable local string.
        m_path = ::mkdtemp(pattern.data());
    }
    ~TTempFolder() { std::filesystem::remove_all(m_path); }
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;

    [[nodiscard]] std::string File(const std::string& name) const { return (m_path / name).string(); }
    [[nodiscard]] const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    // Binary mode keeps CR and LF as given. The stream closes on return, so a reader started next
    // sees the complete bytes.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Another program holding a file exclusively: a child process takes the same advisory lock the
// station's files use and keeps it until Release.
class THeldFile {
public:
    // Two pipes order the processes: the child reports its lock result through ready, then waits
    // on release. The constructor returns only after that report, so Held is settled at once.
    explicit THeldFile(const std::string& path) {
        int ready[2];
        int release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0)
            return;
        m_child = ::fork();
        if (m_child == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            const int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0666);
            // LOCK_NB makes a lock already taken elsewhere report '0' instead of hanging the test.
            const char ok = (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) ? '1' : '0';
            (void)!::write(ready[1], &ok, 1);
            // The child sleeps in this read with the file open. A byte, or the parent's end
            // closing, wakes it, and its exit drops the lock.
            char go = 0;
            (void)!::read(release[0], &go, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        m_release = release[1];
        char ok = '0';
        // If the child dies before reporting, the read meets end of file and m_held stays false.
        m_held = ::read(ready[0], &ok, 1) == 1 && ok == '1';
        ::close(ready[0]);
    }
    ~THeldFile() { Release(); }
    THeldFile(const THeldFile&) = delete;
    THeldFile& operator=(const THeldFile&) = delete;

    // Tells how the constructor's attempt went; Release does not reset it.
    [[nodiscard]] bool Held() const { return m_held; }
    void Release() {
        // Makes a second call harmless, such as the destructor's after an explicit Release.
        // Waiting for the child below means the lock is gone on return.
        if (m_child <= 0)
            return;
        const char go = 'g';
        (void)!::write(m_release, &go, 1);
        ::close(m_release);
        ::waitpid(m_child, nullptr, 0);
        m_child = -1;
    }

private:
    pid_t m_child = -1;
    int m_release = -1;
    bool m_held = false;
};
