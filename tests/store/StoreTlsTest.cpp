// A record store on another host is reached over TLS with the server verified for its name, from
// tervixctl and from the station's sender alike, whatever a service file or the environment says;
// the password never travels to a server that was not verified, and never sits in Tervix.ini.

#include "tests/common/RunProgram.h"
#include "tests/common/ScratchDir.h"
#include "tests/common/TervixctlProgram.h"
#include "tests/store/ForgedServer.h"
#include "tests/store/PgTest.h"
#include "tests/store/SenderTestTools.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sys/stat.h>

namespace {

const std::string Secret = "Secret-Line-Pw";

ProgramRun tervixctl(std::vector<std::string> words) {
    words.insert(words.begin(), TervixctlProgram());
    return runProgram(words);
}

// Sets environment variables for one test (the programs it starts inherit them), and puts back
// what was there.
class EnvScope {
public:
    void set(const std::string& name, const std::string& value) {
        keep(name);
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    void unset(const std::string& name) {
        keep(name);
        ::unsetenv(name.c_str());
    }
    ~EnvScope() {
        for (auto it = m_old.rbegin(); it != m_old.rend(); ++it) {
            if (it->second)
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                ::unsetenv(it->first.c_str());
        }
    }

private:
    void keep(const std::string& name) {
        const char* old = std::getenv(name.c_str());
        m_old.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> m_old;
};

// A station's data folder, its home, and libpq's password file with the line's password, as on a
// station PC; no CA certificate anywhere unless a test puts one there.
struct Station {
    Station() {
        std::filesystem::create_directories(dir.file("data"));
        std::filesystem::create_directories(dir.file("home"));
        writeBytes(dir.file("pgpass"), "*:*:*:station:" + Secret + "\n");
        ::chmod(dir.file("pgpass").c_str(), 0600);
        env.set("TERVIX_DATA_DIR", dir.file("data") + "/");
        env.set("HOME", dir.file("home"));
        env.set("PGPASSFILE", dir.file("pgpass"));
        for (const char* name : {"PGSSLMODE", "PGSERVICE", "PGSERVICEFILE", "PGSSLROOTCERT", "PGHOST", "PGHOSTADDR"})
            env.unset(name);
    }
    void connection(const std::string& conninfo) {
        writeBytes(dir.file("data/Tervix.ini"), "[Database]\r\nConnection=" + conninfo + "\r\nStation=st-1\r\n");
    }
    ScratchDir dir;
    EnvScope env;
};

struct Way {
    const char* name;
    // {port}: the forged server's port; {dir}: the station's scratch folder
    const char* conninfo;
    const char* environment; // NAME=VALUE, or ""
    const char* serviceFile; // pg_service.conf's text, or ""
    bool viaSettings;        // Connection in Tervix.ini rather than --db
};

std::string filled(std::string text, const ForgedServer& server, const Station& station) {
    for (size_t at; (at = text.find("{port}")) != std::string::npos;)
        text.replace(at, 6, std::to_string(server.port));
    for (size_t at; (at = text.find("{dir}")) != std::string::npos;)
        text.replace(at, 5, station.dir.path().string());
    return text;
}

} // namespace

// A forged server on the network refuses TLS and asks for the password in clear text: it gets a
// request for TLS and nothing else, however the station's connection is set up.
TEST(StoreTls, AServerThatRefusesTlsGetsNoPasswordFromAnyWayIn) {
    const Way ways[] = {
        {"--db", "host=db.line.test hostaddr=127.0.0.1 port={port} user=station dbname=tervix", "", "", false},
        {"Connection", "host=db.line.test hostaddr=127.0.0.1 port={port} user=station dbname=tervix", "", "", true},
        {"PGSSLMODE=disable", "host=db.line.test hostaddr=127.0.0.1 port={port} user=station dbname=tervix",
         "PGSSLMODE=disable", "", true},
        {"service file with sslmode=disable", "service=tervix", "PGSERVICEFILE={dir}/pg_service.conf",
         "[tervix]\nhost=db.line.test\nhostaddr=127.0.0.1\nport={port}\nuser=station\ndbname=tervix\nsslmode=disable\n",
         true},
        {"host list", "host=localhost,db.line.test hostaddr=127.0.0.2,127.0.0.1 port=1,{port} user=station dbname=x",
         "", "", false},
    };
    for (const Way& way : ways) {
        Station station;
        ForgedServer server("password", {}, station.dir.file("received"));
        if (*way.serviceFile != '\0')
            writeBytes(station.dir.file("pg_service.conf"), filled(way.serviceFile, server, station));
        if (*way.environment != '\0') {
            const std::string assignment = filled(way.environment, server, station);
            const size_t eq = assignment.find('=');
            station.env.set(assignment.substr(0, eq), assignment.substr(eq + 1));
        }
        const std::string conninfo = filled(way.conninfo, server, station);
        std::vector<std::string> words = {"summary", "--day", "2026-12-15"};
        if (way.viaSettings)
            station.connection(conninfo);
        else
            words.insert(words.end(), {"--db", conninfo});
        const ProgramRun run = tervixctl(words);
        EXPECT_EQ(run.exitCode, 7) << way.name << ": " << run.err;
        EXPECT_NE(run.err.find("SSL was required"), std::string::npos) << way.name << ": " << run.err;

        // The station's sender, on the same settings.
        writeBytes(station.dir.file("data/Tervix.log"), "14.12.2018;09:05:07;18-00123;T;1520;OK;3;\r\n");
        TSenderOptions options = testSenderOptions(conninfo, station.dir.file("data"));
        options.caFile = station.dir.file("data/Tervix-db-ca.crt");
        TRecordSender sender(options);
        sender.Start();
        EXPECT_TRUE(eventually([&] { return sender.Status().failures >= 1; })) << way.name;
        const TSenderStatus status = sender.Status();
        sender.Stop();
        EXPECT_EQ(status.problem, TPgProblem::Unverified) << way.name << ": " << status.message;

        const std::string received = server.received();
        EXPECT_EQ(received.find(Secret), std::string::npos) << way.name << ":\n" << received;
        EXPECT_EQ(received.find("StartupMessage"), std::string::npos) << way.name << ":\n" << received;
        EXPECT_NE(received.find("SSLRequest"), std::string::npos) << way.name << ":\n" << received;
    }
}

// What the connection string says in so many words holds, the server on this PC needs no TLS, and
// a password the person typed with --db is theirs to give.
TEST(StoreTls, TheConnectionStringsOwnSslmodeAndLocalServersAreLeftAlone) {
    struct Case {
        const char* name;
        const char* conninfo;
        bool viaSettings;
    };
    const Case cases[] = {
        {"sslmode=disable in Connection",
         "host=db.line.test hostaddr=127.0.0.1 port={port} user=station sslmode=disable", true},
        {"localhost", "host=localhost port={port} user=station", true},
        {"127.0.0.1", "host=127.0.0.1 port={port} user=station", true},
        {"password typed with --db", "host=127.0.0.1 port={port} user=other password=typed-by-hand", false},
    };
    for (const Case& c : cases) {
        Station station;
        ForgedServer server("password", {}, station.dir.file("received"));
        const std::string conninfo = filled(c.conninfo, server, station);
        std::vector<std::string> words = {"summary"};
        if (c.viaSettings)
            station.connection(conninfo);
        else
            words.insert(words.end(), {"--db", conninfo});
        const ProgramRun run = tervixctl(words);
        EXPECT_EQ(run.exitCode, 7) << c.name << ": " << run.err;
        EXPECT_NE(run.err.find("28P01"), std::string::npos) << c.name << ": " << run.err;
        EXPECT_NE(server.received().find("PasswordMessage"), std::string::npos) << c.name << ":\n" << server.received();
    }
}

TEST(StoreTls, APasswordInConnectionIsRefusedSayingWhereItGoes) {
    Station station;
    ForgedServer server("password", {}, station.dir.file("received"));
    const std::string conninfo = "host=127.0.0.1 port=" + std::to_string(server.port) + " user=station password=x";
    station.connection(conninfo);
    const ProgramRun run = tervixctl({"summary"});
    EXPECT_EQ(run.exitCode, 7) << run.err;
    EXPECT_NE(run.err.find("put the password into libpq's password file (~/.pgpass"), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;

    TRecordSender sender(testSenderOptions(conninfo, station.dir.file("data")));
    sender.Start();
    EXPECT_TRUE(eventually([&] { return sender.Status().failures >= 1; }));
    const TSenderStatus status = sender.Status();
    sender.Stop();
    EXPECT_EQ(status.problem, TPgProblem::Settings) << status.message;
    EXPECT_NE(status.message.find("password file"), std::string::npos) << status.message;
    EXPECT_EQ(server.received(), "") << "nothing was sent anywhere";
}

// A real server with TLS on, its certificate made for db.line.test by the line's own CA.
TEST(StoreTls, TheLinesCaCertificateVerifiesTheServerForItsName) {
    PrivateCluster cluster({"tls"});
    ASSERT_TRUE(cluster.started);
    const std::string port = clusterPort(cluster.dir);
    const std::string ca = cluster.dir + "/tls/ca.crt";
    const std::string otherCa = cluster.dir + "/tls/other-ca.crt";
    struct Case {
        const char* name;
        std::string conninfo;
        std::string besideIni; // the CA certificate copied beside Tervix.ini, or none
        bool connects;
    };
    const std::string at = " hostaddr=127.0.0.1 port=" + port + " user=postgres dbname=postgres";
    const Case cases[] = {
        {"the line's CA beside Tervix.ini", "host=db.line.test" + at, ca, true},
        {"sslrootcert named", "host=db.line.test" + at + " sslrootcert=" + ca, "", true},
        {"verify-full asked for in the string", "host=db.line.test" + at + " sslmode=verify-full", ca, true},
        {"another host name", "host=other.line.test" + at, ca, false},
        {"another CA", "host=db.line.test" + at, otherCa, false},
        {"no CA at all", "host=db.line.test" + at, "", false},
    };
    for (const Case& c : cases) {
        Station station;
        const std::string caFile = station.dir.file("data/Tervix-db-ca.crt");
        if (!c.besideIni.empty())
            std::filesystem::copy_file(c.besideIni, caFile);
        TConnectionPolicy policy;
        policy.caFile = caFile;
        TPgConnection db;
        EXPECT_EQ(db.Connect(c.conninfo, policy), c.connects) << c.name << ": " << db.Message();
        if (c.connects) {
            TPgResult r;
            EXPECT_TRUE(db.Exec("SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()", &r)) << db.Message();
            EXPECT_EQ(r.Text(0, 0), "t") << c.name;
        } else {
            EXPECT_EQ(db.Problem(), TPgProblem::Unverified) << c.name << ": " << db.Message();
        }
        // tervixctl finds the same certificate beside the station's Tervix.ini.
        station.connection(c.conninfo);
        const ProgramRun init = tervixctl({"db-init"});
        EXPECT_EQ(init.exitCode, c.connects ? 0 : 7) << c.name << ": " << init.err;
    }
}

// The station's CA certificate is a file of the data folder like any other: a link or a FIFO in
// its place is refused, never opened.
TEST(StoreTls, ACaCertificateThatIsNoRegularFileIsRefused) {
    Station station;
    const std::string caFile = station.dir.file("data/Tervix-db-ca.crt");
    ASSERT_EQ(::mkfifo(caFile.c_str(), 0600), 0);
    TConnectionPolicy policy;
    policy.caFile = caFile;
    TPgConnection db;
    EXPECT_FALSE(db.Connect("host=db.line.test hostaddr=127.0.0.1 port=1 user=station", policy));
    EXPECT_EQ(db.Problem(), TPgProblem::Settings) << db.Message();
    EXPECT_NE(db.Message().find("not a regular file"), std::string::npos) << db.Message();
}

// The plan alone, without a server: which connection strings are taken as they are and which get
// TLS with the server verified.
TEST(StoreTls, EveryConnectionStringGetsItsPlan) {
    Station station;
    writeBytes(station.dir.file("pg_service.conf"), "[near]\nhost=/tmp\n[far]\nhost=db.line\nsslmode=allow\n"
                                                    "[named]\nhost=db.line\nsslrootcert=/etc/line.crt\n");
    station.env.set("PGSERVICEFILE", station.dir.file("pg_service.conf"));
    const std::string ca = station.dir.file("data/Tervix-db-ca.crt");
    struct Case {
        const char* conninfo;
        bool ok;
        bool network;
        std::vector<std::pair<std::string, std::string>> settings;
    };
    const std::vector<std::pair<std::string, std::string>> verified = {{"sslmode", "verify-full"}};
    const std::vector<std::pair<std::string, std::string>> none;
    const Case cases[] = {
        {"", true, false, none},
        {"host=/tmp port=5432", true, false, none},
        {"host=localhost", true, false, none},
        {"host=LocalHost", true, false, none},
        {"host=127.0.0.1", true, false, none},
        {"host=127.200.3.4", true, false, none},
        {"host=::1", true, false, none},
        {"hostaddr=127.0.0.1", true, false, none},
        {"service=near", true, false, none},
        {"host=db.line", true, true, verified},
        {"host=127.0.0.256", true, true, verified},
        {"host=localhost.example", true, true, verified},
        {"hostaddr=10.1.2.3", true, true, verified},
        {"host=db.line hostaddr=127.0.0.1", true, true, verified},
        {"host=localhost,db.line", true, true, verified},
        {"service=far", true, true, verified},
        {"service=named", true, true, verified},
        {"host=db.line sslrootcert=/etc/line.crt", true, true, verified},
        {"host=db.line sslmode=require", true, false, none},
        {"host=db.line sslmode=disable", true, false, none},
        {"service=nowhere", true, false, none},
        {"host=db.line password=x", false, false, none},
        {"host=/tmp password=x", false, false, none},
    };
    for (const Case& c : cases) {
        TConnectionPolicy policy;
        policy.caFile = ca;
        const TConnectionPlan plan = PlanConnection(c.conninfo, policy);
        EXPECT_EQ(plan.ok, c.ok) << c.conninfo << ": " << plan.error;
        EXPECT_EQ(plan.network, c.network) << c.conninfo;
        EXPECT_EQ(plan.settings, c.settings) << c.conninfo;
    }
    // The line's CA certificate beside Tervix.ini is used where nothing else is named.
    writeBytes(ca, "-----BEGIN CERTIFICATE-----\n");
    TConnectionPolicy policy;
    policy.caFile = ca;
    EXPECT_EQ(PlanConnection("host=db.line", policy).settings,
              (std::vector<std::pair<std::string, std::string>>{{"sslmode", "verify-full"}, {"sslrootcert", ca}}));
    EXPECT_EQ(PlanConnection("service=named", policy).settings, verified);
    // Verification the string asks for itself uses the same certificate; other modes are left alone.
    EXPECT_EQ(PlanConnection("host=db.line sslmode=verify-ca", policy).settings,
              (std::vector<std::pair<std::string, std::string>>{{"sslrootcert", ca}}));
    EXPECT_EQ(PlanConnection("host=db.line sslmode=require", policy).settings, none);
    EXPECT_EQ(PlanConnection("host=localhost sslmode=verify-full", policy).settings, none);
    station.env.set("PGSSLROOTCERT", "/etc/other.crt");
    EXPECT_EQ(PlanConnection("host=db.line", policy).settings, verified);
    // A password typed on a command line is the typist's choice.
    policy.source = TConnectionSource::CommandLine;
    EXPECT_TRUE(PlanConnection("host=db.line password=x", policy).ok);
}
