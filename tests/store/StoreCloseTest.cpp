// Closing the station never waits on the network: the sender stops within a second while a
// server accepts and never answers, or stops answering in the middle of a statement.

#include "store/RecordSender.h"
#include "tests/common/ScratchDir.h"
#include "tests/store/PgTest.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <fstream>
#include <future>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// A TCP port on the loopback that completes connections in the kernel and never reads them.
class SilentListener {
public:
    SilentListener() {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        EXPECT_EQ(::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        EXPECT_EQ(::listen(m_fd, 16), 0);
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &size);
        port = ntohs(a.sin_port);
    }
    ~SilentListener() { ::close(m_fd); }
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;
    int port = 0;

private:
    int m_fd = -1;
};

// socat between a loopback port and the test cluster's socket, in a process group of its own so
// that SIGSTOP freezes it with every connection it forwards: the network goes silent.
class FreezableProxy {
public:
    explicit FreezableProxy(const std::string& clusterDir) {
        {
            SilentListener probe; // a free port, given back at once
            port = probe.port;
        }
        const std::string listen = "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,fork,reuseaddr";
        const std::string target = "UNIX-CONNECT:" + clusterDir + "/.s.PGSQL.5432";
        const char* argv[] = {"/usr/bin/socat", listen.c_str(), target.c_str(), nullptr};
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attr, 0);
        EXPECT_EQ(posix_spawn(&m_pid, argv[0], nullptr, &attr, const_cast<char**>(argv), environ), 0);
        posix_spawnattr_destroy(&attr);
        // Ready once it takes connections.
        for (int i = 0; i < 100; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(static_cast<uint16_t>(port));
            const bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
            ::close(fd);
            if (up)
                break;
            std::this_thread::sleep_for(20ms);
        }
    }
    ~FreezableProxy() {
        ::kill(-m_pid, SIGCONT);
        ::kill(-m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
    }
    FreezableProxy(const FreezableProxy&) = delete;
    FreezableProxy& operator=(const FreezableProxy&) = delete;
    void freeze() { ::kill(-m_pid, SIGSTOP); }
    void thaw() { ::kill(-m_pid, SIGCONT); }
    int port = 0;

private:
    pid_t m_pid = -1;
};

std::string record(int i) {
    char line[96];
    std::snprintf(line, sizeof line, "14.12.2018;%02d:%02d:%02d;18-%05d;T;%d;OK;3;\r\n", 9 + i / 3600, i / 60 % 60,
                  i % 60, i % 65536, 1400 + i % 250);
    return line;
}

void append(const std::string& path, int from, int to) {
    std::string bytes;
    for (int i = from; i < to; ++i)
        bytes += record(i);
    std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
}

TSenderOptions optionsFor(const std::string& conninfo, const ScratchDir& dir) {
    TSenderOptions o;
    o.connection = conninfo;
    o.station = "st-1";
    o.host = "pc-1";
    o.journalPath = dir.file("Tervix.log");
    o.progressPath = dir.file("Tervix.sent");
    o.batchLines = 2000;
    o.poll = 20ms;
    return o;
}

// How long Stop took; more than five seconds counts as five (the stop is then left to finish
// once the test lets the network go).
std::chrono::milliseconds timeStop(TRecordSender& sender, std::future<void>& stopped) {
    const auto start = std::chrono::steady_clock::now();
    stopped = std::async(std::launch::async, [&sender] { sender.Stop(); });
    stopped.wait_for(5s);
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

} // namespace

TEST(StoreClose, WhileTheServerAcceptsAndNeverAnswers) {
    SilentListener silent;
    ScratchDir dir;
    append(dir.file("Tervix.log"), 0, 10);
    TRecordSender sender(
        optionsFor("host=127.0.0.1 port=" + std::to_string(silent.port) + " user=postgres connect_timeout=60", dir));
    sender.Start();
    std::this_thread::sleep_for(500ms); // in the middle of the connection attempt
    std::future<void> stopped;
    const auto took = timeStop(sender, stopped);
    RecordProperty("close_ms", static_cast<int>(took.count()));
    EXPECT_LT(took, 1s) << took.count() << " ms";
    stopped.wait();
}

TEST(StoreClose, WhenTheNetworkStopsInTheMiddleOfSending) {
    TestDatabase db;
    FreezableProxy proxy(TERVIX_TEST_PG_DIR);
    ScratchDir dir;
    const std::string log = dir.file("Tervix.log");
    append(log, 0, 100);
    std::string conninfo = db.conninfo;
    conninfo.replace(0, conninfo.find(" port=5432"), "host=127.0.0.1");
    conninfo.replace(conninfo.find("port=5432"), 9, "port=" + std::to_string(proxy.port));
    TRecordSender sender(optionsFor(conninfo, dir));
    sender.Start();
    for (auto until = std::chrono::steady_clock::now() + 60s;
         std::chrono::steady_clock::now() < until && db.value("SELECT count(*) FROM records") != "100";)
        std::this_thread::sleep_for(20ms);
    ASSERT_EQ(db.value("SELECT count(*) FROM records"), "100");
    proxy.freeze();
    append(log, 100, 40000); // a batch is sent into the silence and waits for its answer
    sender.Wake();
    std::this_thread::sleep_for(1500ms);
    std::future<void> stopped;
    const auto took = timeStop(sender, stopped);
    RecordProperty("close_ms", static_cast<int>(took.count()));
    EXPECT_LT(took, 1s) << took.count() << " ms";
    proxy.thaw();
    stopped.wait();
}
