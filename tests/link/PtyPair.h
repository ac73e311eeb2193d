#pragma once

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

// A real pseudo-terminal: the code under test opens Path(), the test plays the far end on the master.
class PtyPair {
public:
    PtyPair() {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
            return;
        char name[128];
        if (::ptsname_r(m_master, name, sizeof name) == 0)
            m_path = name;
    }
    ~PtyPair() {
        if (m_master >= 0)
            ::close(m_master);
    }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    [[nodiscard]] const std::string& Path() const { return m_path; }
    [[nodiscard]] int Master() const { return m_master; }

    void Send(const std::vector<uint8_t>& bytes) const { (void)!::write(m_master, bytes.data(), bytes.size()); }

    // Up to count bytes, waiting at most timeoutMs for each.
    [[nodiscard]] std::vector<uint8_t> Receive(std::size_t count, int timeoutMs = 1000) const {
        std::vector<uint8_t> bytes;
        while (bytes.size() < count) {
            pollfd p{m_master, POLLIN, 0};
            if (::poll(&p, 1, timeoutMs) <= 0)
                break;
            uint8_t buffer[256];
            const ssize_t n = ::read(m_master, buffer, std::min(sizeof buffer, count - bytes.size()));
            if (n <= 0)
                break;
            bytes.insert(bytes.end(), buffer, buffer + n);
        }
        return bytes;
    }

private:
    int m_master = -1;
    std::string m_path;
};

// Plays a stand that answers one request of requestLength bytes with the given bytes.
class ScriptedStand {
public:
    ScriptedStand(const PtyPair& pty, std::size_t requestLength, std::vector<uint8_t> answer)
        : m_thread([&pty, requestLength, answer = std::move(answer), this] {
              request = pty.Receive(requestLength, 2000);
              if (request.size() == requestLength)
                  pty.Send(answer);
          }) {}
    ~ScriptedStand() { Join(); }
    void Join() {
        if (m_thread.joinable())
            m_thread.join();
    }

    std::vector<uint8_t> request;

private:
    std::thread m_thread;
};
