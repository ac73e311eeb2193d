#pragma once
// A forged PostgreSQL server (forged_pg_server.py) for one test: it listens on 127.0.0.1 and writes
// down every message a client sends it.

#include "tests/common/RunProgram.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <string>
#include <vector>

class ForgedServer {
public:
    // mode "password" asks for the password in clear text; "answers" lets the client in and sends
    // the rows of answers ("PART=A|B|C" for statements holding PART).
    ForgedServer(const std::string& mode, const std::vector<std::string>& answers, std::string recordPath)
        : record(std::move(recordPath)) {
        std::vector<std::string> args = {
            "/usr/bin/python3",
            (std::filesystem::path(TERVIX_PGCLUSTER).parent_path() / "forged_pg_server.py").string(),
            "--record",
            record,
            "--mode",
            mode};
        for (const std::string& a : answers) {
            args.push_back("--answer");
            args.push_back(a);
        }
        int in[2];
        int out[2];
        EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
        m_pid = spawnProgram(args, in[0], out[1], 2);
        ::close(in[0]);
        ::close(out[1]);
        m_input = in[1];
        // The port is the server's first line: once it is there, the server listens.
        std::string line;
        for (char c; ::read(out[0], &c, 1) == 1 && c != '\n';)
            line += c;
        ::close(out[0]);
        std::from_chars(line.data(), line.data() + line.size(), port);
        EXPECT_GT(port, 0) << "the forged server did not start";
    }
    ~ForgedServer() {
        // Its standard input ends: the server ends.
        ::close(m_input);
        if (m_pid > 0) {
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
    }
    ForgedServer(const ForgedServer&) = delete;
    ForgedServer& operator=(const ForgedServer&) = delete;

    // Every message received so far, one JSON object a line.
    [[nodiscard]] std::string received() const {
        std::ifstream file(record);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }

    std::string record;
    int port = 0;

private:
    pid_t m_pid = -1;
    int m_input = -1;
};
