#pragma once

// A database of its own for each test, in the test cluster that the test run started
// (tests/store/pgcluster, a CTest fixture), and a private cluster for tests that stop the server.

#include "store/PgConnection.h"
#include "store/StoreSchema.h"
#include "tests/common/RunProgram.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

// The test run's cluster: TERVIX_TEST_PG_DIR in the environment (a cluster started for the Windows
// programs), else the one CTest starts.
inline std::string testClusterDir() {
    const char* dir = std::getenv("TERVIX_TEST_PG_DIR");
    return dir != nullptr && *dir != '\0' ? dir : TERVIX_TEST_PG_DIR;
}

// The port the cluster's server has (pgcluster writes it beside the data).
inline std::string clusterPort(const std::string& dir) {
    std::string port;
    std::ifstream(dir + "/port") >> port;
    return port.empty() ? "5432" : port;
}

inline std::string clusterConninfo(const std::string& dir, const std::string& database) {
    return "host=" + dir + " port=" + clusterPort(dir) + " user=postgres dbname=" + database;
}

// A database named after the running test, created empty (or with the project's tables), dropped
// at the end.
class TestDatabase {
public:
    explicit TestDatabase(bool withTables = true, std::string clusterDir = testClusterDir())
        : m_dir(std::move(clusterDir)) {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("t_") + info->test_suite_name() + "_" + info->name();
        for (char& c : name)
            c = std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c)) : '_';
        m_name = name.substr(0, 40) + "_" + std::to_string(::getpid());
        EXPECT_TRUE(m_admin.Connect(clusterConninfo(m_dir, "postgres")))
            << m_admin.Message() << " (is the test cluster running? ctest starts it)";
        m_admin.Exec("DROP DATABASE IF EXISTS " + m_name + " WITH (FORCE)");
        EXPECT_TRUE(m_admin.Exec("CREATE DATABASE " + m_name)) << m_admin.Message();
        conninfo = clusterConninfo(m_dir, m_name);
        // A cluster that listens on TCP is for programs without Unix sockets (under wine): they
        // log in over 127.0.0.1 with a password.
        programConninfo = conninfo;
        std::string tcp;
        std::getline(std::ifstream(m_dir + "/tcp-conninfo"), tcp);
        if (!tcp.empty())
            programConninfo = tcp + " dbname=" + m_name;
        EXPECT_TRUE(m_db.Connect(conninfo)) << m_db.Message();
        if (withTables) {
            EXPECT_TRUE(ApplyMigrations(m_db).ok) << m_db.Message();
        }
    }
    ~TestDatabase() {
        m_db.Close();
        if (m_admin.IsOpen() || m_admin.Connect(clusterConninfo(m_dir, "postgres")))
            m_admin.Exec("DROP DATABASE IF EXISTS " + m_name + " WITH (FORCE)");
    }
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    // The rows of a query, each a vector of texts ("" for NULL).
    std::vector<std::vector<std::string>> rows(const std::string& sql) {
        std::vector<std::vector<std::string>> out;
        if (!m_db.IsOpen())
            m_db.Connect(conninfo);
        TPgResult r;
        EXPECT_TRUE(m_db.Exec(sql, &r)) << m_db.Message() << "\n" << sql;
        for (int i = 0; i < r.Rows(); ++i) {
            std::vector<std::string> row;
            for (int c = 0; c < r.Columns(); ++c)
                row.push_back(r.Text(i, c));
            out.push_back(std::move(row));
        }
        return out;
    }
    std::string value(const std::string& sql) {
        const auto r = rows(sql);
        return r.empty() || r[0].empty() ? std::string() : r[0][0];
    }
    void reconnect() {
        m_db.Close();
        m_db.Connect(conninfo);
    }

    std::string conninfo;
    // What a program under test is given to connect with.
    std::string programConninfo;

private:
    std::string m_dir;
    std::string m_name;
    TPgConnection m_admin;
    TPgConnection m_db;
};

// A cluster for one test, which may stop and start its server.
class PrivateCluster {
public:
    // options: words pgcluster start takes after the folder ("tls", ...).
    explicit PrivateCluster(const std::vector<std::string>& options = {})
        : dir("/tmp/tervix-pgp-" + std::to_string(::getpid())) {
        started = run("start", options);
    }
    ~PrivateCluster() { run("stop"); }
    PrivateCluster(const PrivateCluster&) = delete;
    PrivateCluster& operator=(const PrivateCluster&) = delete;

    bool run(const std::string& action, const std::vector<std::string>& options = {}) {
        std::vector<std::string> words = {TERVIX_PGCLUSTER, action, dir};
        words.insert(words.end(), options.begin(), options.end());
        const ProgramRun r = runProgram(words);
        EXPECT_EQ(r.exitCode, 0) << action << ": " << r.err;
        return r.exitCode == 0;
    }

    std::string dir;
    bool started = false;
};

// The lines of a journal file, each with its end.
inline std::vector<std::string> journalLines(const std::string& bytes) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < bytes.size();) {
        const size_t end = bytes.find('\n', at);
        if (end == std::string::npos)
            break;
        lines.push_back(bytes.substr(at, end + 1 - at));
        at = end + 1;
    }
    return lines;
}

// What the records table says of a journal line, put back into the journal's own form (UTF-8
// texts), in the database's order of journal and offset.
inline const char* const RecordsAsLines =
    "SELECT to_char(local_time, 'DD.MM.YYYY;HH24:MI:SS') || ';' || serial || ';' || action || ';' || "
    "coalesce(current_ua::text, '') || ';' || result || ';' || coalesce(stand_number::text, '') || ';' "
    "FROM records ORDER BY journal, line_offset";
