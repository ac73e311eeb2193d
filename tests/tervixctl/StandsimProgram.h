/*
 * Starts the simulator as a child process and talks to it over two pipes, a line down and a line
 * back. The constructor waits for the first output line and keeps it as the path, so a test can
 * use the port at once; an empty path means that no text came. Control sends one command and takes
 * one line as its reply.
 */
#pragma once

// The standsim program, as the command tests run it.

#include "tests/common/RunProgram.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// The standsim program with its control lines on a pipe.
class Standsim {
public:
    explicit Standsim(std::vector<std::string> options, bool controlPipe = true) {
        std::vector<std::string> args = {std::string(TERVIX_BIN_DIR) + "/standsim"};
        args.insert(args.end(), options.begin(), options.end());
        int in[2];
        int out[2];
        EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
        int devNull = -1;
        if (!controlPipe)
            devNull = ::open("/dev/null", O_RDONLY);
        // The parent closes its copies of the child's ends right after this, so that reading m_out
        // meets end of file once the child is gone.
        m_pid = spawnProgram(args, controlPipe ? in[0] : devNull, out[1], 2);
        ::close(in[0]);
        ::close(out[1]);
        if (devNull >= 0)
            ::close(devNull);
        m_in = in[1];
        m_out = out[0];
        if (!controlPipe) {
            ::close(m_in);
            m_in = -1;
        }
        path = readLine();
    }
    ~Standsim() {
        if (m_in >= 0)
            ::close(m_in);
        // Wait sets m_pid to -1, so a child already collected is not signalled again.
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            (void)Wait();
        }
        ::close(m_out);
    }

    std::string Control(const std::string& line) {
        const std::string text = line + "\n";
        EXPECT_EQ(::write(m_in, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        return readLine();
    }
    void CloseInput() {
        ::close(m_in);
        m_in = -1;
    }
    bool Running() const { return m_pid > 0 && ::waitpid(m_pid, nullptr, WNOHANG) == 0; }
    int Wait() {
        int status = 0;
        const bool ok = ::waitpid(m_pid, &status, 0) == m_pid;
        m_pid = -1;
        // Death by a signal gives -1, never an exit code.
        return ok && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    void Terminate() { ::kill(m_pid, SIGTERM); }

    std::string path;

private:
    std::string readLine() {
        std::string line;
        char c = 0;
        pollfd p{m_out, POLLIN, 0};
        // The five seconds start anew for each character.
        while (::poll(&p, 1, 5000) > 0 && ::read(m_out, &c, 1) == 1 && c != '\n')
            line += c;
        return line;
    }

    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
};
