#pragma once

// One line of control to a running standsim (its --control-socket) and its reply, over one
// connection kept for the whole test.

#include <charconv>
#include <chrono>
#include <cstdio>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

class TSimControl {
public:
    TSimControl() = default;
    ~TSimControl() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    TSimControl(const TSimControl&) = delete;
    TSimControl& operator=(const TSimControl&) = delete;

    // The simulator makes its socket once it runs: tried until it is there or `within` has passed.
    bool Connect(const std::string& path, std::chrono::milliseconds within = std::chrono::seconds(20)) {
        const auto until = std::chrono::steady_clock::now() + within;
        while (m_fd < 0) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
            if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
                m_fd = fd;
                break;
            }
            ::close(fd);
            if (std::chrono::steady_clock::now() >= until)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return m_fd >= 0;
    }
    [[nodiscard]] bool Connected() const { return m_fd >= 0; }

    std::string Ask(const std::string& line) {
        const std::string out = line + "\n";
        if (::write(m_fd, out.data(), out.size()) != static_cast<ssize_t>(out.size()))
            return {};
        std::string reply;
        char c = 0;
        while (::read(m_fd, &c, 1) == 1 && c != '\n')
            reply += c;
        return reply;
    }
    // How many queued status answers are left; -1 when the reply says nothing of it.
    long Queued() {
        const std::string stats = Ask("stats");
        const size_t at = stats.find("queued=");
        long n = -1;
        if (at != std::string::npos)
            std::from_chars(stats.data() + at + 7, stats.data() + stats.size(), n);
        return n;
    }

private:
    int m_fd = -1;
};
