#pragma once

#include "store/ConnectionPolicy.h"
#include "store/ServerRefusal.h"

#include <atomic>
#include <climits>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct pg_conn;
struct pg_result;

// A whole decimal integer of the server's text within lo..hi; nothing for any other text. Parsed
// without exceptions: what a server sends is outside input.
[[nodiscard]] std::optional<int64_t> ServerInteger(std::string_view text, int64_t lo = INT64_MIN,
                                                   int64_t hi = INT64_MAX);
// A finite decimal number of the server's text (percentile_cont's double, say).
[[nodiscard]] std::optional<double> ServerNumber(std::string_view text);

// One result of a statement: its rows as texts (NULL as an absent value).
class TPgResult {
public:
    TPgResult() = default;
    explicit TPgResult(pg_result* result);
    [[nodiscard]] int Rows() const;
    [[nodiscard]] int Columns() const;
    [[nodiscard]] bool IsNull(int row, int column) const;
    [[nodiscard]] std::string Text(int row, int column) const;
    // The field as a whole integer within lo..hi; nothing when it is NULL, missing or any other text.
    [[nodiscard]] std::optional<int64_t> Integer(int row, int column, int64_t lo = INT64_MIN,
                                                 int64_t hi = INT64_MAX) const;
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

    // conninfo is a libpq connection string ("host=... dbname=..." or "service=..."), connected to
    // as PlanConnection says (TLS for a network server). Without a connect_timeout of its own a
    // connection attempt gives up after the policy's connectTimeoutSeconds.
    bool Connect(const std::string& conninfo, const TConnectionPolicy& policy = {});
    void Close();
    [[nodiscard]] bool IsOpen() const;

    // A statement without parameters, or with text parameters ($1, $2, ...).
    bool Exec(std::string_view sql, TPgResult* result = nullptr);
    bool ExecParams(std::string_view sql, const std::vector<std::string>& params, TPgResult* result = nullptr);
    // COPY ... FROM STDIN with the rows already in COPY's text format.
    bool CopyIn(std::string_view copySql, std::string_view data);

    // The server's answer is none that a PostgreSQL server gives: said once as the failure
    // (problem Answer), and the connection dropped, since nothing more it says can be trusted.
    // what names the field ("schema version", ...); the message quotes the start of the text as
    // it came (whoever prints it makes it safe for a terminal).
    bool RefuseAnswer(std::string_view what, std::string_view text);

    // Ends an open transaction after a failure, keeping that failure's problem and message.
    void Rollback();

    // Asks the server to stop the statement in progress; safe from another thread. It opens a
    // connection of its own and may wait on the network: never call it from a window's thread.
    void Cancel();

    // While *flag is true every wait on the network gives up within a tenth of a second and the
    // connection is dropped (problem Lost). Connecting and every statement wait in slices for it,
    // so a thread that owns this connection can be stopped whatever the network does.
    void SetInterrupt(const std::atomic<bool>* flag) { m_interrupt = flag; }

    [[nodiscard]] TPgProblem Problem() const { return m_problem; }
    [[nodiscard]] const std::string& Message() const { return m_message; }
    // The server's SQLSTATE of the last failure, when it gave one.
    [[nodiscard]] const std::string& State() const { return m_state; }

private:
    bool fail(TPgProblem problem, std::string message, std::string state = {});
    bool checkResult(pg_result* result, TPgResult* out);
    bool interrupted() const { return m_interrupt != nullptr && m_interrupt->load(); }
    // Waits until the connection's socket can be read (or written); false when given up.
    bool waitSocket(bool forWrite, int64_t deadlineMs);
    bool flushOut();
    bool collect(TPgResult* result, bool untilCopyIn);
    bool abandon();

    pg_conn* m_conn = nullptr;
    struct Canceller;
    // Cancel runs on another thread than Connect and Close: the handle's pointer is guarded.
    mutable std::mutex m_cancellerLock;
    std::shared_ptr<Canceller> m_canceller;
    TPgProblem m_problem = TPgProblem::None;
    std::string m_message;
    std::string m_state;
    const std::atomic<bool>* m_interrupt = nullptr;
};

// The SQLSTATE in a message libpq wrote in its verbose form ("FATAL:  57P03: ..."), whatever the
// language of the severity word; empty when there is none.
[[nodiscard]] std::string StateInMessage(std::string_view message);
// Whether libpq would take conninfo's keywords and numbers; error gets its words when not.
[[nodiscard]] bool ValidConninfo(const std::string& conninfo, std::string& error, int& connectTimeout);

// Text of the server's error in one line: what libpq says, without its trailing newline.
[[nodiscard]] std::string OneLine(std::string text);
