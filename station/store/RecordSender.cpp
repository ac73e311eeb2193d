#include "store/RecordSender.h"

#include "store/AlarmLine.h"
#include "store/JournalSource.h"
#include "store/RecordStore.h"
#include "store/StoreRecord.h"
#include "store/StoreSchema.h"

#include <algorithm>

namespace {

// The server had the rows and said no; a broken connection or an answer no server gives is
// something else.
bool refusedByServer(TPgProblem problem) {
    return problem != TPgProblem::Lost && problem != TPgProblem::Answer;
}

} // namespace

TRecordSender::TRecordSender(TSenderOptions options)
    : m_options(std::move(options)), m_follower(m_options.journalPath, m_options.progressPath) {
    m_db.SetInterrupt(&m_stopping);
}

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
    m_stopping = false;
    m_thread = std::thread([this] { run(); });
}

void TRecordSender::Stop() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_stop = true;
    }
    // No cancel request from here: it would open a connection of its own, without a time limit.
    // Every wait of the sender's thread looks at this flag a few times a second instead.
    m_stopping = true;
    m_wake.notify_all();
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
        m_follower.Look();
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

void TRecordSender::setProblem(TPgProblem problem, const std::string& message, const std::string& state,
                               bool rowsRefused) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_status.problem = problem;
    m_status.message = message;
    m_status.state = state;
    m_status.rowsRefused = problem != TPgProblem::None && rowsRefused;
    m_status.connected = problem == TPgProblem::None && m_db.IsOpen();
    if (problem != TPgProblem::None)
        ++m_status.failures;
    else
        m_status.failures = 0;
}

void TRecordSender::publish() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_status.backlog = m_follower.Backlog();
    m_status.journalUnreadable = m_follower.Failure() == TJournalSource::Failure::NotRegular;
}

bool TRecordSender::connect() {
    TConnectionPolicy policy;
    policy.caFile = m_options.caFile;
    if (!m_db.Connect(m_options.connection, policy)) {
        setProblem(m_db.Problem(), m_db.Message(), m_db.State());
        return false;
    }
    // The station reads the schema, it never makes or changes it: that is db-init's work. A newer
    // schema is fine as long as the columns this program writes are there.
    const int version = SchemaVersion(m_db);
    if (version < StoreSchemaOldestWritable || version > StoreSchemaVersion) {
        std::string message;
        if (version < 0)
            message = m_db.Message();
        else if (version < StoreSchemaOldestWritable)
            message = "schema version " + std::to_string(version) + ", this program needs " +
                      std::to_string(StoreSchemaVersion) + " (tervixctl db-init)";
        else if (!m_db.Exec(std::string("SELECT station_id, ") + RecordRowColumns + " FROM records LIMIT 0"))
            message = "schema version " + std::to_string(version) + " is newer than this program's " +
                      std::to_string(StoreSchemaVersion) + " and lacks its columns: update the station (" +
                      m_db.Message() + ")";
        if (!message.empty()) {
            setProblem(version < 0 ? m_db.Problem() : TPgProblem::Schema, message, m_db.State());
            m_db.Close();
            return false;
        }
    }
    TRecordStore store(m_db);
    if (!store.UseStation(m_options.station, m_options.host)) {
        // Connected, but not let to write: that is the rows refused, whatever the reason.
        setProblem(m_db.Problem(), m_db.Message(), m_db.State(), refusedByServer(m_db.Problem()));
        m_db.Close();
        return false;
    }
    m_stationId = store.StationId();
    m_schemaVersion = version;
    m_alarmsRetryAt = {};
    // A server back from a failure may be an older copy: the alarms file is sent whole again.
    m_alarmsStoredSize.reset();
    if (!m_options.timeZone.empty() && !ServerKnowsZone(m_db, m_options.timeZone)) {
        setProblem(TPgProblem::Settings, "unknown time zone " + m_options.timeZone + ": " + m_db.Message(),
                   m_db.State());
        m_db.Close();
        return false;
    }
    m_zone = m_options.timeZone.empty() ? std::make_unique<TLocalZone>()
                                        : std::make_unique<TLocalZone>(ServerZoneOffsets(m_db, m_options.timeZone));
    // A refusal of the rows stays on show until rows are taken again.
    bool refused = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        refused = m_status.rowsRefused;
        m_status.connected = true;
    }
    if (!refused)
        setProblem(TPgProblem::None, {});
    return true;
}

bool TRecordSender::sendOne(bool& sentSomething) {
    sentSomething = false;
    const TJournalBatch batch = m_follower.Next(m_options.batchLines, m_options.batchBytes);
    m_follower.Look();
    publish();
    if (batch.Empty())
        return true;
    if (!batch.lines.empty()) {
        std::string rows;
        rows.reserve(batch.bytes.size() * 2);
        std::optional<uint32_t> stand;
        for (const TJournalBatch::Line& line : batch.lines) {
            const std::string_view text = batch.Text(line);
            AppendRecordRow(rows, text, TLineSource{batch.journal, static_cast<int64_t>(line.offset)}, line.occurrence,
                            *m_zone);
            if (const auto s = RecordStandNumber(text))
                stand = s;
        }
        if (m_zone->Failed()) {
            setProblem(m_db.Problem(), "time zone: " + m_db.Message(), m_db.State());
            m_db.Close();
            m_zone.reset();
            return false;
        }
        TRecordStore store(m_db);
        store.SetStationId(m_stationId);
        int64_t inserted = 0;
        if (!store.InsertAny(rows, stand, inserted)) {
            // The server's reason is kept and shown: a rollback that went well is no success.
            setProblem(m_db.Problem(), m_db.Message(), m_db.State(), refusedByServer(m_db.Problem()));
            m_db.Close();
            return false;
        }
    }
    // Stored: only now does the progress move on. A crash before this line sends the batch
    // again, and the database keeps one copy.
    m_follower.Acknowledge(batch);
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_status.stored += batch.lines.size();
        m_status.setAside += batch.setAside;
        m_status.backlog = m_follower.Backlog();
        if (m_status.rowsRefused) {
            m_status.rowsRefused = false;
            m_status.problem = TPgProblem::None;
            m_status.message.clear();
            m_status.state.clear();
            m_status.failures = 0;
        }
    }
    sentSomething = true;
    return true;
}

// A station raises a few alarms a shift: whenever its file is not what was last stored, the whole
// file is read and sent, and the table keeps each alarm once. A problem with the alarms holds up no
// record: it is said, and tried again after the longest wait.
bool TRecordSender::sendAlarms() {
    if (m_options.alarmsPath.empty())
        return true;
    TJournalSource file;
    if (!file.Open(m_options.alarmsPath)) {
        if (file.Why() == TJournalSource::Failure::Missing) {
            std::lock_guard<std::mutex> guard(m_lock);
            m_status.alarmsWaiting = 0;
        }
        return true;
    }
    if ((m_alarmsStoredSize && *m_alarmsStoredSize == file.Size()) ||
        std::chrono::steady_clock::now() < m_alarmsRetryAt)
        return true;
    std::string bytes;
    if (!file.ReadAt(0, static_cast<size_t>(file.Size()), bytes))
        return true;
    const TAlarmRows rows = AlarmRows(bytes, *m_zone);
    if (m_zone->Failed()) {
        setProblem(m_db.Problem(), "time zone: " + m_db.Message(), m_db.State());
        m_db.Close();
        m_zone.reset();
        return false;
    }
    const auto waiting = [&](std::string problem) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_status.alarmsWaiting = rows.alarms - std::min(rows.alarms, m_alarmsStored);
        m_status.alarmsStored = m_alarmsStored;
        m_status.alarmsProblem = std::move(problem);
    };
    // db-init may have run since the connection was made.
    if (m_schemaVersion < StoreSchemaAlarms)
        m_schemaVersion = std::max(m_schemaVersion, SchemaVersion(m_db));
    if (m_schemaVersion < StoreSchemaAlarms) {
        // One small query a second finds db-init's table soon after it is made.
        waiting("schema version " + std::to_string(m_schemaVersion) + " has no alarms table (tervixctl db-init)");
        m_alarmsRetryAt = std::chrono::steady_clock::now() + m_options.retryFirst;
        return true;
    }
    TRecordStore store(m_db);
    store.SetStationId(m_stationId);
    int64_t inserted = 0;
    if (!store.InsertAlarms(rows.rows, inserted)) {
        if (m_db.Problem() == TPgProblem::Lost || !m_db.IsOpen()) {
            waiting(m_db.Message());
            setProblem(m_db.Problem(), m_db.Message(), m_db.State());
            m_db.Close();
            return false;
        }
        waiting(m_db.Message());
        m_alarmsRetryAt = std::chrono::steady_clock::now() + m_options.retryMax;
        return true;
    }
    m_alarmsStoredSize = bytes.size();
    m_alarmsStored = rows.alarms;
    waiting({});
    return true;
}

void TRecordSender::run() {
    // Whatever goes wrong on this thread stays on it: an exception let out of a thread ends the
    // whole station. It is said in the status, the connection dropped, and sending goes on later.
    for (;;) {
        try {
            sendLoop();
            return;
        } catch (const std::exception& e) {
            m_db.Close();
            setProblem(TPgProblem::Lost, std::string("internal failure: ") + e.what());
        }
        waitFor(m_options.retryMax);
        if (stopping())
            return;
    }
}

void TRecordSender::sendLoop() {
    auto retry = m_options.retryFirst;
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (m_stop)
                return;
        }
        bool sent = false;
        if ((!m_db.IsOpen() && !connect()) || !sendOne(sent) || !sendAlarms()) {
            if (Status().problem == TPgProblem::Settings) {
                // A wrong connection string stays wrong: said once, not tried again.
                std::unique_lock<std::mutex> guard(m_lock);
                m_wake.wait(guard, [this] { return m_stop; });
                return;
            }
            waitWatching(retry);
            retry = std::min(retry * 2, m_options.retryMax);
            continue;
        }
        retry = m_options.retryFirst;
        if (!sent)
            waitFor(m_options.poll);
    }
}
