#include "RecordSender.h"

#include "RecordStore.h"
#include "StoreRecord.h"
#include "StoreSchema.h"

#include <algorithm>

TRecordSender::TRecordSender(TSenderOptions options)
    : m_options(std::move(options)), m_follower(m_options.journalPath, m_options.progressPath) {}

TRecordSender::~TRecordSender() {
    Stop();
}

void TRecordSender::Start() {
    if (m_thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_stop = false;
    }
    m_thread = std::thread([this] { run(); });
}

void TRecordSender::Stop() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_stop = true;
    }
    m_wake.notify_all();
    m_db.Cancel();
    if (m_thread.joinable())
        m_thread.join();
}

TSenderStatus TRecordSender::Status() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_status;
}

void TRecordSender::Wake() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_woken = true;
    }
    m_wake.notify_all();
}

void TRecordSender::waitFor(std::chrono::milliseconds delay) {
    std::unique_lock<std::mutex> guard(m_lock);
    m_wake.wait_for(guard, delay, [this] { return m_stop || m_woken; });
    m_woken = false;
}

void TRecordSender::waitWatching(std::chrono::milliseconds delay) {
    // The backlog keeps growing while the database is away; the operator sees it grow.
    const auto until = std::chrono::steady_clock::now() + delay;
    for (;;) {
        if (m_follower.Look())
            publish();
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return;
        waitFor(std::min(left, m_options.poll));
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_stop)
            return;
    }
}

void TRecordSender::setProblem(TPgProblem problem, const std::string& message) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_status.problem = problem;
    m_status.message = message;
    m_status.connected = problem == TPgProblem::None && m_db.IsOpen();
    if (problem != TPgProblem::None)
        ++m_status.failures;
    else
        m_status.failures = 0;
}

void TRecordSender::publish() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_status.backlog = m_follower.Backlog();
}

bool TRecordSender::connect() {
    if (!m_db.Connect(m_options.connection)) {
        setProblem(m_db.Problem(), m_db.Message());
        return false;
    }
    // The station reads the schema, it never makes or changes it: that is db-init's work.
    const int version = SchemaVersion(m_db);
    if (version != StoreSchemaVersion) {
        const std::string message = version < 0
                                        ? m_db.Message()
                                        : "schema version " + std::to_string(version) + ", this program needs " +
                                              std::to_string(StoreSchemaVersion) + " (tervixctl db-init)";
        setProblem(version < 0 ? m_db.Problem() : TPgProblem::Schema, message);
        m_db.Close();
        return false;
    }
    TRecordStore store(m_db);
    if (!store.UseStation(m_options.station, m_options.host)) {
        setProblem(m_db.Problem(), m_db.Message());
        m_db.Close();
        return false;
    }
    m_stationId = store.StationId();
    setProblem(TPgProblem::None, {});
    return true;
}

bool TRecordSender::sendOne(bool& sentSomething) {
    sentSomething = false;
    if (!m_follower.Look()) {
        publish();
        return true;
    }
    publish();
    const TJournalBatch batch = m_follower.Next(m_options.batchLines, m_options.batchBytes);
    if (batch.lines == 0)
        return true;
    std::string rows;
    rows.reserve(batch.bytes.size() * 2);
    TLocalZone zone;
    std::optional<uint32_t> stand;
    for (size_t at = 0; at < batch.bytes.size();) {
        const size_t end = batch.bytes.find('\n', at);
        const size_t next = end == std::string::npos ? batch.bytes.size() : end + 1;
        const std::string_view line = std::string_view(batch.bytes).substr(at, next - at);
        AppendRecordRow(rows, line, TLineSource{batch.journal, static_cast<int64_t>(batch.start + at)}, zone);
        if (const auto s = RecordStandNumber(line))
            stand = s;
        at = next;
    }
    TRecordStore store(m_db);
    store.SetStationId(m_stationId);
    int64_t inserted = 0;
    if (!store.InsertAny(rows, stand, inserted)) {
        setProblem(m_db.Problem(), m_db.Message());
        m_db.Close();
        return false;
    }
    // Stored: only now does the progress move on. A crash before this line sends the batch
    // again, and the database keeps one copy.
    m_follower.Acknowledge(batch);
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_status.stored += batch.lines;
        m_status.backlog = m_follower.Backlog();
    }
    sentSomething = true;
    return true;
}

void TRecordSender::run() {
    auto retry = m_options.retryFirst;
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (m_stop)
                return;
        }
        bool sent = false;
        if ((!m_db.IsOpen() && !connect()) || !sendOne(sent)) {
            waitWatching(retry);
            retry = std::min(retry * 2, m_options.retryMax);
            continue;
        }
        retry = m_options.retryFirst;
        if (!sent)
            waitFor(m_options.poll);
    }
}
