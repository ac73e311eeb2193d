/*
 * Runs a PostgreSQL conversation over libpq without blocking calls of libpq for statements: what
 * is sent is flushed, awaited and collected through one waiting routine that can be interrupted.
 * Connect validates the string, applies the plan and polls the handshake; Exec, ExecParams and
 * CopyIn then send and hand over to collect, which passes results to checkResult. Failures are
 * recorded by fail, which keeps a problem class, a one-line message and the SQLSTATE for the
 * caller to read. An interruption closes the connection on the spot, so code that has waited must
 * look at m_conn again before using it. Cancel is the one call meant for another thread and shares
 * only the guarded handle.
 */
#include "store/PgConnection.h"
#include "store/SocketWait.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

// The cancel handle lives apart from the connection so that another thread can use it while the
// connection's own thread waits in a statement.
struct TPgConnection::Canceller {
    // Held for the whole of PQcancel and while the handle is freed, so the one cannot happen
    // during the other.
    std::mutex lock;
    // Null once Close has freed it; a Cancel that took its shared pointer earlier then does
    // nothing.
    PGcancel* cancel = nullptr;
};

void TPgResult::Free::operator()(pg_result* r) const {
    PQclear(r);
}

// Takes ownership: the result is cleared with this object, so nobody else may call PQclear on it.
TPgResult::TPgResult(pg_result* result) : m_result(result) {}

int TPgResult::Rows() const {
    return m_result ? PQntuples(m_result.get()) : 0;
}

int TPgResult::Columns() const {
    return m_result ? PQnfields(m_result.get()) : 0;
}

// No result at all counts as NULL, which lets Text answer an empty string without touching a null
// pointer.
bool TPgResult::IsNull(int row, int column) const {
    return !m_result || PQgetisnull(m_result.get(), row, column) != 0;
}

std::string TPgResult::Text(int row, int column) const {
    if (IsNull(row, column))
        return {};
    return {PQgetvalue(m_result.get(), row, column), static_cast<size_t>(PQgetlength(m_result.get(), row, column))};
}

// from_chars takes no leading space or plus sign, and the test of at against end refuses
// leftovers: "42" gives 42, while "42 " and "42x" give nothing. A number too large for 64 bits
// comes back as an error, not as a cut value.
std::optional<int64_t> ServerInteger(std::string_view text, int64_t lo, int64_t hi) {
    int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || at != end || value < lo || value > hi)
        return std::nullopt;
    return value;
}

// from_chars also reads "inf" and "nan", which a server can send for a double; isfinite turns
// those into nothing.
std::optional<double> ServerNumber(std::string_view text) {
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || at != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<int64_t> TPgResult::Integer(int row, int column, int64_t lo, int64_t hi) const {
    // The ranges are tested before IsNull, so a missing row or column ends here and libpq is not
    // asked for a field it does not have.
    if (row < 0 || row >= Rows() || column < 0 || column >= Columns() || IsNull(row, column))
        return std::nullopt;
    return ServerInteger(Text(row, column), lo, hi);
}

int64_t TPgResult::Affected() const {
    if (!m_result)
        return 0;
    // The count comes as text and is empty for a command that has none, which ends as 0.
    const char* text = PQcmdTuples(m_result.get());
    return text != nullptr ? ServerInteger(text, 0).value_or(0) : 0;
}

// Trailing newlines and spaces go first, so they do not turn into trailing blanks; inner newlines
// become spaces: "a\nb\n" gives "a b".
std::string OneLine(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    for (char& c : text) {
        if (c == '\n')
            c = ' ';
    }
    return text;
}

TPgConnection::~TPgConnection() {
    Close();
}

std::string StateInMessage(std::string_view message) {
    // "<severity>:  <5 characters>: "
    for (size_t at = message.find(":  "); at != std::string_view::npos; at = message.find(":  ", at + 1)) {
        // In "FATAL:  57P03: the" the mark is found at 5, and the seven characters from 8 are
        // "57P03: ". Near the end of the text substr gives fewer than seven, which the size test
        // refuses. A mark followed by anything else only moves the search on.
        const std::string_view code = message.substr(at + 3, 7);
        if (code.size() == 7 && code[5] == ':' && code[6] == ' ' &&
            std::all_of(code.begin(), code.begin() + 5,
                        [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'); }))
            return std::string(code.substr(0, 5));
    }
    return {};
}

// connectTimeout is written only when the string names a connect_timeout, so the caller puts its
// default there beforehand. An empty value counts as not given.
bool ValidConninfo(const std::string& conninfo, std::string& error, int& connectTimeout) {
    char* message = nullptr;
    PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &message);
    if (options == nullptr) {
        error = message != nullptr ? message : "invalid connection string";
        // The text was libpq's allocation and has been copied into error by now.
        PQfreemem(message);
        return false;
    }
    // The numbers libpq itself only checks once it connects, and then says no more than any
    // unreachable server would.
    static constexpr const char* Numbers[] = {
        "port", "connect_timeout", "keepalives", "keepalives_idle", "keepalives_interval", "keepalives_count"};
    bool ok = true;
    for (PQconninfoOption* o = options; ok && o->keyword != nullptr; ++o) {
        if (o->val == nullptr || *o->val == '\0')
            continue;
        if (std::none_of(std::begin(Numbers), std::end(Numbers),
                         [&](const char* k) { return std::strcmp(k, o->keyword) == 0; }))
            continue;
        // Ports may be a list, one per host.
        std::string_view rest(o->val);
        while (ok) {
            const size_t comma = rest.find(',');
            const std::string_view one = rest.substr(0, comma);
            // At most nine digits, so the value fits an int. "5432,5433" passes as two entries; a
            // sign or a space is refused.
            ok = !one.empty() && one.size() <= 9 &&
                 std::all_of(one.begin(), one.end(), [](char c) { return c >= '0' && c <= '9'; });
            if (ok && std::strcmp(o->keyword, "connect_timeout") == 0)
                connectTimeout = static_cast<int>(ServerInteger(one).value_or(0));
            if (!ok)
                error = std::string("invalid value \"") + o->val + "\" for " + o->keyword;
            if (comma == std::string_view::npos)
                break;
            rest.remove_prefix(comma + 1);
        }
    }
    // Freed only here, after error has copied the value and keyword it quotes out of the options.
    PQconninfoFree(options);
    return ok;
}

// Returns false so that a caller can record a failure and leave in one statement. The message is
// taken as a string, so libpq's own buffer may go away afterwards.
bool TPgConnection::fail(TPgProblem problem, std::string message, std::string state) {
    m_problem = problem;
    m_message = OneLine(std::move(message));
    m_state = std::move(state);
    return false;
}

namespace {

// The steady clock: a change of the system's time neither shortens nor stretches a deadline.
int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

// Leaves m_conn null, which is how callers further up tell an interruption from other failures.
bool TPgConnection::abandon() {
    // Dropped, not closed politely: a server that stopped answering must not hold the caller.
    Close();
    return fail(TPgProblem::Lost, "interrupted");
}

// deadlineMs is on nowMs's clock, and 0 means no limit. A passed deadline returns false with the
// connection still held and no failure recorded, so the caller must word it; an interruption has
// already closed the connection.
bool TPgConnection::waitSocket(bool forWrite, int64_t deadlineMs) {
    for (;;) {
        if (interrupted())
            return abandon();
        int64_t slice = 100;
        if (deadlineMs > 0) {
            const int64_t left = deadlineMs - nowMs();
            if (left <= 0)
                return false;
            // With 30 ms left the wait is 30 ms, not 100, so the deadline is not overrun by a
            // whole slice.
            slice = std::min(slice, left);
        }
        std::string error;
        const int n = WaitSocket(PQsocket(m_conn), forWrite, static_cast<int>(slice), error);
        if (n > 0)
            return true;
        if (n < 0)
            return fail(TPgProblem::Lost, error);
    }
}

bool TPgConnection::Connect(const std::string& conninfo, const TConnectionPolicy& policy) {
    // An earlier connection and its cancel handle go first, so Connect can be called again on the
    // same object.
    Close();
    m_state.clear();
    std::string error;
    int timeout = policy.connectTimeoutSeconds;
    if (!ValidConninfo(conninfo, error, timeout))
        return fail(TPgProblem::Settings, error);
    const TConnectionPlan plan = PlanConnection(conninfo, policy);
    if (!plan.ok)
        return fail(TPgProblem::Settings, plan.error);
    // Keywords given before the connection string are defaults it can override; keepalives
    // notice a network that went away while a statement waits. The plan's come after it and
    // hold over it.
    const std::string timeoutText = std::to_string(policy.connectTimeoutSeconds);
    // The two lists run in parallel, and the connection string stands as the value of dbname. They
    // hold bare pointers, so timeoutText, conninfo and plan must live until PQconnectStartParams
    // has returned.
    std::vector<const char*> keywords = {
        "connect_timeout",  "keepalives",       "keepalives_idle", "keepalives_interval",
        "keepalives_count", "application_name", "dbname"};
    std::vector<const char*> values = {timeoutText.c_str(), "1", "10", "5", "3", "tervix", conninfo.c_str()};
    for (const auto& [keyword, value] : plan.settings) {
        keywords.push_back(keyword.c_str());
        values.push_back(value.c_str());
    }
    keywords.push_back(nullptr);
    values.push_back(nullptr);
    // The last argument lets libpq expand dbname as a connection string. Without it the whole
    // string would be taken for a database name.
    m_conn = PQconnectStartParams(keywords.data(), values.data(), 1);
    if (m_conn == nullptr)
        return fail(TPgProblem::Unreachable, "out of memory");
    // The verbose form carries the server's SQLSTATE in the message of a refused connection.
    PQsetErrorVerbosity(m_conn, PQERRORS_VERBOSE);
    // libpq keeps connect_timeout only when it waits itself; here the wait is ours.
    const int64_t deadline = timeout > 0 ? nowMs() + std::max(timeout, 2) * 1000 : 0;
    // libpq's rule for a fresh attempt: wait until the socket can be written before the first
    // PQconnectPoll.
    PostgresPollingStatusType polling = PGRES_POLLING_WRITING;
    // A failure while TLS is set up is the server's certificate, or a server without TLS.
    bool duringTls = false;
    while (PQstatus(m_conn) != CONNECTION_BAD && polling != PGRES_POLLING_OK && polling != PGRES_POLLING_FAILED) {
        if (!waitSocket(polling == PGRES_POLLING_WRITING, deadline)) {
            if (m_conn == nullptr)
                return false; // interrupted
            Close();
            return fail(TPgProblem::Unreachable, "timeout expired");
        }
        // Read before the poll, because a failed poll leaves the status at CONNECTION_BAD and the
        // stage would be lost.
        duringTls = PQstatus(m_conn) == CONNECTION_SSL_STARTUP;
        polling = PQconnectPoll(m_conn);
    }
    if (PQstatus(m_conn) != CONNECTION_OK) {
        std::string message = PQerrorMessage(m_conn);
        // The verbose form also names the server's source line ("LOCATION:  InitPostgres,
        // postinit.c:948", the word in the server's language): no words for an operator.
        for (size_t at = message.find('\n'); at != std::string::npos && at + 1 < message.size();) {
            // Erasing starts at the newline before the line, so at then stands on the next newline
            // and the following line is looked at without a step. The first line is not examined,
            // since the search begins at the first newline.
            const size_t end = message.find('\n', at + 1);
            const std::string_view line = std::string_view(message).substr(at + 1, end - at - 1);
            const size_t c = line.rfind(".c:");
            if (c != std::string_view::npos && c + 3 < line.size() &&
                line.find_first_not_of("0123456789", c + 3) == std::string_view::npos)
                message.erase(at, end == std::string::npos ? std::string::npos : end - at);
            else
                at = end;
        }
        const std::string state = StateInMessage(message);
        // Asked, like the message, before PQfinish frees the connection that holds the answer.
        const bool needsPassword = PQconnectionNeedsPassword(m_conn) != 0;
        PQfinish(m_conn);
        m_conn = nullptr;
        // A SQLSTATE means that the server itself answered, so such a failure is sorted by its
        // state below, even if it came at the TLS stage.
        if (plan.network && duringTls && state.empty()) {
            std::string where;
            if (plan.lineCa)
                where = " (verified against the line's CA certificate " + policy.caFile + ")";
            else if (!policy.caFile.empty())
                where = " (the line's CA certificate belongs at " + policy.caFile + ")";
            return fail(TPgProblem::Unverified, OneLine(message) + where);
        }
        return fail(ConnectionProblem(state, needsPassword), message, state);
    }
    PQsetErrorVerbosity(m_conn, PQERRORS_DEFAULT);
    PQsetClientEncoding(m_conn, "UTF8");
    // Statements are sent without blocking, so that a full send buffer cannot hold the thread either.
    PQsetnonblocking(m_conn, 1);
    // The server's notices ("already exists, skipping") are no errors and would only clutter output.
    PQsetNoticeProcessor(
        m_conn, [](void*, const char*) {}, nullptr);
    auto canceller = std::make_shared<Canceller>();
    canceller->cancel = PQgetCancel(m_conn);
    {
        // Published only when complete, so a Cancel on another thread finds either no handle or a
        // usable one.
        std::lock_guard<std::mutex> guard(m_cancellerLock);
        m_canceller = std::move(canceller);
    }
    m_problem = TPgProblem::None;
    m_message.clear();
    return true;
}

void TPgConnection::Close() {
    std::shared_ptr<Canceller> canceller;
    {
        std::lock_guard<std::mutex> guard(m_cancellerLock);
        // Taken out of the member first: a Cancel that starts now finds nothing.
        canceller = std::move(m_canceller);
    }
    if (canceller) {
        // Waits for a Cancel already under way with this handle before it is freed.
        std::lock_guard<std::mutex> guard(canceller->lock);
        PQfreeCancel(canceller->cancel);
        canceller->cancel = nullptr;
    }
    if (m_conn != nullptr)
        PQfinish(m_conn);
    m_conn = nullptr;
}

bool TPgConnection::IsOpen() const {
    return m_conn != nullptr && PQstatus(m_conn) == CONNECTION_OK;
}

void TPgConnection::Cancel() {
    std::shared_ptr<Canceller> canceller;
    {
        // Held just for the copy; the network wait in PQcancel happens under the handle's own lock
        // instead.
        std::lock_guard<std::mutex> guard(m_cancellerLock);
        canceller = m_canceller;
    }
    if (!canceller)
        return;
    std::lock_guard<std::mutex> guard(canceller->lock);
    if (canceller->cancel != nullptr) {
        // The error text stays local: m_problem and m_message belong to the connection's own
        // thread and have no lock.
        char error[256];
        PQcancel(canceller->cancel, error, sizeof error);
    }
}

bool TPgConnection::RefuseAnswer(std::string_view what, std::string_view text) {
    // A forged answer can be long: a few bytes of it tell what it was.
    constexpr size_t Shown = 40;
    Close();
    return fail(TPgProblem::Answer, "the server's answer is not understood: " + std::string(what) + " '" +
                                        std::string(text.substr(0, Shown)) + (text.size() > Shown ? "...'" : "'"));
}

void TPgConnection::Rollback() {
    // Exec overwrites these, with None on success or with a new failure, and the caller still
    // needs the one that led here.
    const TPgProblem problem = m_problem;
    const std::string message = m_message;
    const std::string state = m_state;
    if (IsOpen())
        Exec("ROLLBACK");
    m_problem = problem;
    m_message = message;
    m_state = state;
}

// Takes over result on every path: it moves into out or is cleared. The error texts are copied
// before PQclear, since they live inside the result.
bool TPgConnection::checkResult(pg_result* result, TPgResult* out) {
    const ExecStatusType status = PQresultStatus(result);
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_COPY_IN) {
        if (out != nullptr)
            *out = TPgResult(result);
        else
            PQclear(result);
        m_problem = TPgProblem::None;
        return true;
    }
    const char* stateField = result != nullptr ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const std::string state = stateField != nullptr ? stateField : "";
    std::string message = result != nullptr ? PQresultErrorMessage(result) : PQerrorMessage(m_conn);
    if (message.empty())
        message = PQerrorMessage(m_conn);
    PQclear(result);
    // A dead connection outranks the SQLSTATE: the caller has to connect again, whatever the
    // statement's error was.
    if (PQstatus(m_conn) != CONNECTION_OK)
        return fail(TPgProblem::Lost, message, state);
    return fail(StatementProblem(state), message, state);
}

// PQflush gives 0 when all is sent and 1 when data remains. There is no deadline, so a stalled
// send ends by interruption or a socket error.
bool TPgConnection::flushOut() {
    for (;;) {
        const int left = PQflush(m_conn);
        if (left == 0)
            return true;
        if (left < 0)
            return fail(TPgProblem::Lost, PQerrorMessage(m_conn));
        if (!waitSocket(true, 0))
            return false;
        // The server may be sending too (notices, an error): reading keeps it from stalling.
        if (!PQconsumeInput(m_conn))
            return fail(TPgProblem::Lost, PQerrorMessage(m_conn));
    }
}

// Gathers the results of what was sent: the first failure, else the last result. With untilCopyIn
// it stops at the server's readiness for COPY data.
bool TPgConnection::collect(TPgResult* result, bool untilCopyIn) {
    if (!flushOut())
        return false;
    bool ok = true;
    for (;;) {
        // PQgetResult would block inside libpq while a result is incomplete, out of reach of the
        // interrupt flag; hence the wait here until it is no longer busy.
        while (PQisBusy(m_conn)) {
            if (!waitSocket(false, 0))
                return false;
            if (!PQconsumeInput(m_conn))
                return fail(TPgProblem::Lost, PQerrorMessage(m_conn));
        }
        PGresult* r = PQgetResult(m_conn);
        // The null result ends the statement. libpq refuses another send until it has been read,
        // so the loop goes on after a failure too.
        if (r == nullptr)
            return ok;
        const bool copyIn = PQresultStatus(r) == PGRES_COPY_IN;
        // Later results are not checked after a failure, which keeps the first message from being
        // overwritten. When several succeed, each replaces the one before it.
        if (ok)
            ok = checkResult(r, copyIn ? nullptr : result);
        else
            PQclear(r);
        // Leaves without the closing null result; CopyIn's second collect reads it once the data
        // is sent.
        if (copyIn && untilCopyIn)
            return ok;
    }
}

bool TPgConnection::Exec(std::string_view sql, TPgResult* result) {
    if (m_conn == nullptr)
        return fail(TPgProblem::Lost, "not connected");
    // libpq wants a terminated string, which a string_view need not be.
    const std::string text(sql);
    if (!PQsendQuery(m_conn, text.c_str()))
        return fail(PQstatus(m_conn) != CONNECTION_OK ? TPgProblem::Lost : TPgProblem::Statement,
                    PQerrorMessage(m_conn));
    return collect(result, false);
}

// Values go as terminated text with no types given, so the server infers them from the statement.
// A NULL cannot be passed this way, and a zero byte would end its value early.
bool TPgConnection::ExecParams(std::string_view sql, const std::vector<std::string>& params, TPgResult* result) {
    if (m_conn == nullptr)
        return fail(TPgProblem::Lost, "not connected");
    const std::string text(sql);
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const std::string& p : params)
        values.push_back(p.c_str());
    if (!PQsendQueryParams(m_conn, text.c_str(), static_cast<int>(values.size()), nullptr, values.data(), nullptr,
                           nullptr, 0))
        return fail(PQstatus(m_conn) != CONNECTION_OK ? TPgProblem::Lost : TPgProblem::Statement,
                    PQerrorMessage(m_conn));
    return collect(result, false);
}

// Three stages: send the statement and wait for the server's readiness, pass the data, then end
// the COPY and collect its outcome. Errors in the rows can show up only in that last collect.
bool TPgConnection::CopyIn(std::string_view copySql, std::string_view data) {
    if (m_conn == nullptr)
        return fail(TPgProblem::Lost, "not connected");
    const std::string text(copySql);
    if (!PQsendQuery(m_conn, text.c_str()))
        return fail(TPgProblem::Lost, PQerrorMessage(m_conn));
    if (!collect(nullptr, true))
        return false;
    // Sent in pieces so that the client never builds a second copy of a large load.
    constexpr size_t Piece = 1 << 20;
    bool sent = true;
    for (size_t at = 0; at < data.size() && sent;) {
        const size_t n = std::min(Piece, data.size() - at);
        // 1 means the piece was queued. 0 means the send buffer is full: after a flush the same
        // piece is offered again, as at has not moved.
        const int put = PQputCopyData(m_conn, data.data() + at, static_cast<int>(n));
        if (put == 1) {
            at += n;
            continue;
        }
        sent = put == 0 && flushOut();
        // An interruption during the flush has closed the connection and recorded its failure, so
        // there is no COPY left to end.
        if (m_conn == nullptr)
            return false;
    }
    // After a failed send the text given here makes the server fail the COPY, so a part of the
    // rows is not stored as if it were the whole. 0 again means a full buffer, to be flushed and
    // retried.
    for (int put; (put = PQputCopyEnd(m_conn, sent ? nullptr : "client failed to send")) != 1;) {
        if (put < 0 || !flushOut())
            return m_conn == nullptr ? false : fail(TPgProblem::Lost, PQerrorMessage(m_conn));
    }
    return collect(nullptr, false);
}
