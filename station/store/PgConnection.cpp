#include "PgConnection.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cstring>
#include <mutex>

// The cancel handle lives apart from the connection so that another thread can use it while the
// connection's own thread waits in a statement.
struct TPgConnection::Canceller {
    std::mutex lock;
    PGcancel* cancel = nullptr;
};

void TPgResult::Free::operator()(pg_result* r) const {
    PQclear(r);
}

TPgResult::TPgResult(pg_result* result) : m_result(result) {}

int TPgResult::Rows() const {
    return m_result ? PQntuples(m_result.get()) : 0;
}

int TPgResult::Columns() const {
    return m_result ? PQnfields(m_result.get()) : 0;
}

bool TPgResult::IsNull(int row, int column) const {
    return !m_result || PQgetisnull(m_result.get(), row, column) != 0;
}

std::string TPgResult::Text(int row, int column) const {
    if (IsNull(row, column))
        return {};
    return {PQgetvalue(m_result.get(), row, column), static_cast<size_t>(PQgetlength(m_result.get(), row, column))};
}

int64_t TPgResult::Affected() const {
    if (!m_result)
        return 0;
    const char* text = PQcmdTuples(m_result.get());
    return text != nullptr && *text != '\0' ? std::stoll(text) : 0;
}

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

bool TPgConnection::fail(TPgProblem problem, std::string message) {
    m_problem = problem;
    m_message = OneLine(std::move(message));
    return false;
}

bool TPgConnection::Connect(const std::string& conninfo, int connectTimeoutSeconds) {
    Close();
    // Keywords given before the connection string are defaults it can override; keepalives
    // notice a network that went away while a statement waits.
    const std::string timeout = std::to_string(connectTimeoutSeconds);
    const char* keywords[] = {"connect_timeout",  "keepalives",       "keepalives_idle", "keepalives_interval",
                              "keepalives_count", "application_name", "dbname",          nullptr};
    const char* values[] = {timeout.c_str(), "1", "10", "5", "3", "tervix", conninfo.c_str(), nullptr};
    m_conn = PQconnectdbParams(keywords, values, 1);
    if (m_conn == nullptr)
        return fail(TPgProblem::Unreachable, "out of memory");
    if (PQstatus(m_conn) != CONNECTION_OK) {
        const std::string message = PQerrorMessage(m_conn);
        // The server answered and refused (password, role, database), or nothing answered at all.
        const bool answered = PQconnectionNeedsPassword(m_conn) != 0 || message.find("FATAL") != std::string::npos ||
                              message.find("authentication") != std::string::npos ||
                              message.find("password") != std::string::npos;
        PQfinish(m_conn);
        m_conn = nullptr;
        return fail(answered ? TPgProblem::Refused : TPgProblem::Unreachable, message);
    }
    PQsetClientEncoding(m_conn, "UTF8");
    // The server's notices ("already exists, skipping") are no errors and would only clutter output.
    PQsetNoticeProcessor(
        m_conn, [](void*, const char*) {}, nullptr);
    auto canceller = std::make_shared<Canceller>();
    canceller->cancel = PQgetCancel(m_conn);
    {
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
        canceller = std::move(m_canceller);
    }
    if (canceller) {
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
        std::lock_guard<std::mutex> guard(m_cancellerLock);
        canceller = m_canceller;
    }
    if (!canceller)
        return;
    std::lock_guard<std::mutex> guard(canceller->lock);
    if (canceller->cancel != nullptr) {
        char error[256];
        PQcancel(canceller->cancel, error, sizeof error);
    }
}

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
    const char* state = result != nullptr ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    std::string message = result != nullptr ? PQresultErrorMessage(result) : PQerrorMessage(m_conn);
    if (message.empty())
        message = PQerrorMessage(m_conn);
    PQclear(result);
    if (PQstatus(m_conn) != CONNECTION_OK)
        return fail(TPgProblem::Lost, message);
    // 42P01: a table that does not exist; 42703: a column that does not.
    if (state != nullptr && (std::strcmp(state, "42P01") == 0 || std::strcmp(state, "42703") == 0))
        return fail(TPgProblem::Schema, message);
    if (state != nullptr && std::strcmp(state, "23505") == 0)
        return fail(TPgProblem::Duplicate, message);
    // Class 28 and 42501: the server no longer lets this user in or do this.
    if (state != nullptr && (std::strncmp(state, "28", 2) == 0 || std::strcmp(state, "42501") == 0))
        return fail(TPgProblem::Refused, message);
    return fail(TPgProblem::Statement, message);
}

bool TPgConnection::Exec(std::string_view sql, TPgResult* result) {
    if (m_conn == nullptr)
        return fail(TPgProblem::Lost, "not connected");
    const std::string text(sql);
    return checkResult(PQexec(m_conn, text.c_str()), result);
}

bool TPgConnection::ExecParams(std::string_view sql, const std::vector<std::string>& params, TPgResult* result) {
    if (m_conn == nullptr)
        return fail(TPgProblem::Lost, "not connected");
    const std::string text(sql);
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const std::string& p : params)
        values.push_back(p.c_str());
    return checkResult(PQexecParams(m_conn, text.c_str(), static_cast<int>(values.size()), nullptr, values.data(),
                                    nullptr, nullptr, 0),
                       result);
}

bool TPgConnection::CopyIn(std::string_view copySql, std::string_view data) {
    if (!Exec(copySql))
        return false;
    // Sent in pieces so that the client never builds a second copy of a large load.
    constexpr size_t Piece = 1 << 20;
    bool sent = true;
    for (size_t at = 0; at < data.size() && sent; at += Piece) {
        const size_t n = std::min(Piece, data.size() - at);
        sent = PQputCopyData(m_conn, data.data() + at, static_cast<int>(n)) == 1;
    }
    if (PQputCopyEnd(m_conn, sent ? nullptr : "client failed to send") != 1)
        return fail(TPgProblem::Lost, PQerrorMessage(m_conn));
    bool ok = true;
    for (PGresult* r; (r = PQgetResult(m_conn)) != nullptr;) {
        if (ok)
            ok = checkResult(r, nullptr);
        else
            PQclear(r);
    }
    return ok;
}
