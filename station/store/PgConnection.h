#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

struct pg_conn;
struct pg_result;

// Why a connection or a statement failed, as far as the caller needs to choose its words.
enum class TPgProblem {
    None,
    Unreachable, // no server at that address, or the network is gone
    Refused,     // the server answered and said no: password, user, database, rights
    Schema,      // the tables are missing or older than this program needs
    Statement,   // the server refused a statement
    Duplicate,   // a row with that key is already there
    Lost,        // the connection broke during work
};

// One result of a statement: its rows as texts (NULL as an absent value).
class TPgResult {
public:
    TPgResult() = default;
    explicit TPgResult(pg_result* result);
    [[nodiscard]] int Rows() const;
    [[nodiscard]] int Columns() const;
    [[nodiscard]] bool IsNull(int row, int column) const;
    [[nodiscard]] std::string Text(int row, int column) const;
    // Rows an INSERT, UPDATE or DELETE touched.
    [[nodiscard]] int64_t Affected() const;

private:
    struct Free {
        void operator()(pg_result* r) const;
    };
    std::unique_ptr<pg_result, Free> m_result;
};

// A connection to PostgreSQL over libpq. Failures are values: every call answers true or false
// and keeps the server's message and a problem class.
class TPgConnection {
public:
    TPgConnection() = default;
    ~TPgConnection();
    TPgConnection(const TPgConnection&) = delete;
    TPgConnection& operator=(const TPgConnection&) = delete;

    // conninfo is a libpq connection string ("host=... dbname=..." or "service=..."). Without a
    // connect_timeout of its own a connection attempt gives up after connectTimeoutSeconds.
    bool Connect(const std::string& conninfo, int connectTimeoutSeconds = 5);
    void Close();
    [[nodiscard]] bool IsOpen() const;

    // A statement without parameters, or with text parameters ($1, $2, ...).
    bool Exec(std::string_view sql, TPgResult* result = nullptr);
    bool ExecParams(std::string_view sql, const std::vector<std::string>& params, TPgResult* result = nullptr);
    // COPY ... FROM STDIN with the rows already in COPY's text format.
    bool CopyIn(std::string_view copySql, std::string_view data);

    // Asks the server to stop the statement in progress; safe from another thread.
    void Cancel();

    [[nodiscard]] TPgProblem Problem() const { return m_problem; }
    [[nodiscard]] const std::string& Message() const { return m_message; }

private:
    bool fail(TPgProblem problem, std::string message);
    bool checkResult(pg_result* result, TPgResult* out);

    pg_conn* m_conn = nullptr;
    struct Canceller;
    // Cancel runs on another thread than Connect and Close: the handle's pointer is guarded.
    mutable std::mutex m_cancellerLock;
    std::shared_ptr<Canceller> m_canceller;
    TPgProblem m_problem = TPgProblem::None;
    std::string m_message;
};

// Text of the server's error in one line: what libpq says, without its trailing newline.
[[nodiscard]] std::string OneLine(std::string text);
