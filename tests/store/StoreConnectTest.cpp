// A refused connection is told by the server's SQLSTATE, never by its words, which are Russian on
// many of the line's servers; a connection string that cannot work is said once and not retried.

#include "store/RecordSender.h"
#include "tests/common/ScratchDir.h"
#include "tests/store/PgTest.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Checks how failed connections are classified, both through TPgConnection directly and through
// the sender's status. Refusals come from a private PostgreSQL cluster switched between English
// and Russian messages, and from RefusingServer, whose thread sends a hand-built error packet. The
// remaining tests cover malformed connection strings and a listener that never answers.
// hasCyrillic tells which language the server spoke by looking for the bytes D0 and D1, which
// begin the UTF-8 form of Russian letters.
bool hasCyrillic(const std::string& text) {
    return text.find("\xD0") != std::string::npos || text.find("\xD1") != std::string::npos;
}

// Answers every connection's startup packet with one error, as a server does while it starts.
class RefusingServer {
public:
    // The socket is already listening and the answer complete before the thread starts, so a
    // client may connect as soon as the constructor returns. Port 0 in the zeroed address lets the
    // kernel choose a free port, which getsockname reads back.
    RefusingServer(std::string severity, std::string state, std::string message) {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        EXPECT_EQ(::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        EXPECT_EQ(::listen(m_fd, 4), 0);
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &size);
        port = ntohs(a.sin_port);
        // Each field is a type letter, its text and a zero byte. S carries the severity in the
        // server's language, V the untranslated one, C the SQLSTATE and M the message. The zeros
        // are added as characters because a C string literal would end at them.
        std::string fields = "S" + severity + '\0' + "VFATAL" + '\0' + "C" + state + '\0' + "M" + message + '\0';
        // One more zero byte ends the list of fields.
        fields += '\0';
        // The length is big-endian and counts its own four bytes, but not the leading E. For
        // FATAL, 57P03 and "the database system is starting up" the fields take 58 bytes, so 62 is
        // sent.
        const uint32_t length = htonl(static_cast<uint32_t>(fields.size() + 4));
        m_answer = "E" + std::string(reinterpret_cast<const char*>(&length), 4) + fields;
        m_thread = std::thread([this] {
            for (;;) {
                const int c = ::accept(m_fd, nullptr, nullptr);
                // accept fails once the destructor shuts the listening socket down, and this is
                // the thread's way out.
                if (c < 0)
                    return;
                char head[4];
                if (::recv(c, head, 4, MSG_WAITALL) == 4) {
                    uint32_t n = 0;
                    std::memcpy(&n, head, 4);
                    // The startup packet has no type byte, only a length that includes itself, so
                    // four bytes fewer remain. They are read before the socket closes because
                    // closing with unread input can reset the connection and lose the answer.
                    std::string rest(ntohl(n) - 4, '\0');
                    ::recv(c, rest.data(), rest.size(), MSG_WAITALL);
                    (void)!::send(c, m_answer.data(), m_answer.size(), MSG_NOSIGNAL);
                }
                ::close(c);
            }
        });
    }
    // The shutdown comes first because it wakes a thread blocked in accept, which close alone need
    // not do; without it the join could wait forever.
    ~RefusingServer() {
        ::shutdown(m_fd, SHUT_RDWR);
        ::close(m_fd);
        m_thread.join();
    }
    // The thread captures this and the object owns the socket, so a copy would close the same
    // descriptor twice.
    RefusingServer(const RefusingServer&) = delete;
    RefusingServer& operator=(const RefusingServer&) = delete;
    int port = 0;

private:
    int m_fd = -1;
    // Written before the thread starts and only read afterwards, so it needs no lock.
    std::string m_answer;
    std::thread m_thread;
};

struct RefusedCase {
    const char* name;
    const char* conninfo; // {dir}: the cluster's folder
    TPgProblem problem;
    const char* state;
};

} // namespace

// The same refusals from a server speaking English and from one speaking Russian.
TEST(StoreConnect, RefusalsAreToldByTheirSqlstateInEitherLanguage) {
    PrivateCluster cluster;
    ASSERT_TRUE(cluster.started);
    TPgConnection admin;
    ASSERT_TRUE(admin.Connect(clusterConninfo(cluster.dir, "postgres"))) << admin.Message();
    // With a limit of 0, even the first login of this ordinary role is refused as one too many, so
    // the cluster need not be filled with connections.
    ASSERT_TRUE(admin.Exec("CREATE ROLE tervix_full LOGIN CONNECTION LIMIT 0")) << admin.Message();
    ScratchDir dir;
    // The wildcards match any host, port and database for this user. libpq ignores a password file
    // that group or others can read, hence the 0600 mode set next.
    writeBytes(dir.file("pgpass"), "*:*:*:tervix_pw:wrong\n");
    ::chmod(dir.file("pgpass").c_str(), 0600);
    ::setenv("PGPASSFILE", dir.file("pgpass").c_str(), 1);
    const RefusedCase cases[] = {
        {"wrong password", "host={dir} port=5432 user=tervix_pw dbname=postgres", TPgProblem::Refused, "28P01"},
        {"no such user", "host={dir} port=5432 user=nobody_here dbname=postgres", TPgProblem::Refused, "28000"},
        {"no such database", "host={dir} port=5432 user=postgres dbname=nowhere", TPgProblem::NoDatabase, "3D000"},
        {"too many connections", "host={dir} port=5432 user=tervix_full dbname=postgres", TPgProblem::TooMany, "53300"},
    };
    for (const char* language : {"C", "ru_RU.UTF-8"}) {
        ASSERT_TRUE(admin.Exec(std::string("ALTER SYSTEM SET lc_messages = '") + language + "'")) << admin.Message();
        ASSERT_TRUE(admin.Exec("SELECT pg_reload_conf()"));
        // pg_reload_conf only signals the server and returns, so new connections need a moment
        // before they see the changed language.
        std::this_thread::sleep_for(300ms);
        for (const RefusedCase& c : cases) {
            std::string conninfo = c.conninfo;
            conninfo.replace(conninfo.find("{dir}"), 5, cluster.dir);
            TPgConnection db;
            EXPECT_FALSE(db.Connect(conninfo)) << c.name;
            EXPECT_EQ(db.Problem(), c.problem) << language << ", " << c.name << ": " << db.Message();
            EXPECT_EQ(db.State(), c.state) << language << ", " << c.name << ": " << db.Message();
            // Proves that the language switch took effect; otherwise the Russian pass could
            // silently repeat the English one.
            EXPECT_EQ(hasCyrillic(db.Message()), std::string(language) != "C") << db.Message();
        }
    }
    ::unsetenv("PGPASSFILE");
}

TEST(StoreConnect, AServerStartingUpOrFullIsSaidSo) {
    struct Case {
        const char* severity;
        const char* state;
        const char* message;
        TPgProblem problem;
    };
    // The same SQLSTATE comes with English and with Russian text and must give the same problem,
    // which matching on words could not do.
    const Case cases[] = {
        {"FATAL", "57P03", "the database system is starting up", TPgProblem::Starting},
        {"ВАЖНО", "57P03", "система баз данных запускается", TPgProblem::Starting},
        {"ВАЖНО", "53300", "очень много подключений", TPgProblem::TooMany},
        {"ВАЖНО", "28P01", "пользователь не прошёл проверку", TPgProblem::Refused},
    };
    for (const Case& c : cases) {
        RefusingServer server(c.severity, c.state, c.message);
        TPgConnection db;
        // With SSL and GSS encryption off, libpq sends the startup packet first, and that is the
        // packet RefusingServer expects to read.
        EXPECT_FALSE(db.Connect("host=127.0.0.1 port=" + std::to_string(server.port) +
                                " user=postgres sslmode=disable gssencmode=disable"));
        EXPECT_EQ(db.Problem(), c.problem) << db.Message();
        EXPECT_EQ(db.State(), c.state) << db.Message();
        EXPECT_NE(db.Message().find(c.message), std::string::npos) << db.Message();
    }
}

// A connection string that cannot work is a settings error, said once: trying it again only
// fills the server's log (and the status bar) with "server unreachable".
TEST(StoreConnect, AMalformedConnectionStringIsASettingsErrorNotRetried) {
    // In turn: a port that is no number, a bad second port in a list, a timeout given as a word,
    // an unclosed quote and an unknown keyword.
    for (const char* wrong : {"host=" TERVIX_TEST_PG_DIR " port=abc", "host=" TERVIX_TEST_PG_DIR " port=5432,x1",
                              "host=" TERVIX_TEST_PG_DIR " connect_timeout=soon", "dbname='unclosed",
                              "host=" TERVIX_TEST_PG_DIR " colour=blue"}) {
        TPgConnection db;
        EXPECT_FALSE(db.Connect(wrong));
        EXPECT_EQ(db.Problem(), TPgProblem::Settings) << wrong << ": " << db.Message();
        EXPECT_FALSE(db.Message().empty());
    }
    ScratchDir dir;
    writeBytes(dir.file("Tervix.log"), "14.12.2018;09:05:07;18-00123;T;1520;OK;3;\r\n");
    TSenderOptions o;
    o.connection = "host=" TERVIX_TEST_PG_DIR " port=abc";
    o.station = "st-1";
    o.journalPath = dir.file("Tervix.log");
    o.progressPath = dir.file("Tervix.sent");
    o.poll = 20ms;
    // These short delays leave room for several retries within the one-second wait below, so a
    // failure count of exactly 1 shows that none was made.
    o.retryFirst = 50ms;
    o.retryMax = 100ms;
    TRecordSender sender(o);
    sender.Start();
    std::this_thread::sleep_for(1s);
    const TSenderStatus status = sender.Status();
    sender.Stop();
    EXPECT_EQ(status.problem, TPgProblem::Settings) << status.message;
    EXPECT_EQ(status.failures, 1u) << "tried again";
}

// A connect_timeout in the connection string is the line's own bound on a server that takes the
// connection and never answers; the caller's default is only for strings without one.
TEST(StoreConnect, TheConnectionStringsTimeoutBoundsTheConnect) {
    // The kernel completes the connections; nobody ever reads them.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &size);
    const std::string conninfo = "host=127.0.0.1 port=" + std::to_string(ntohs(a.sin_port)) +
                                 " user=postgres sslmode=disable gssencmode=disable connect_timeout=2";

    TPgConnection db;
    std::atomic<bool> giveUp{false};
    db.SetInterrupt(&giveUp);
    // The caller's default is a minute; the string says two seconds.
    TConnectionPolicy policy;
    policy.connectTimeoutSeconds = 60;
    // Connect runs on another thread so that the test can stop waiting if the timeout is not
    // honoured.
    auto connected = std::async(std::launch::async, [&] { return db.Connect(conninfo, policy); });
    // Thirty seconds lies between the two limits: a connect bounded by the string's 2 seconds has
    // ended by then, one using the caller's 60 has not.
    const bool ended = connected.wait_for(30s) == std::future_status::ready;
    // Set before get() so that a connect still running is told to stop. The ASSERT comes after
    // get(), when the thread has finished and the listener is closed.
    giveUp = true;
    const bool ok = connected.get();
    ::close(listener);
    ASSERT_TRUE(ended) << "still connecting after 30 s with connect_timeout=2";
    EXPECT_FALSE(ok);
    EXPECT_EQ(db.Problem(), TPgProblem::Unreachable) << db.Message();
    // The exact text shows that the time limit ended the attempt, and not some other failure to
    // reach the server.
    EXPECT_EQ(db.Message(), "timeout expired");
}
