#pragma once

#include "store/JournalFollower.h"
#include "store/PgConnection.h"
#include "store/StoreRecord.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

struct TSenderOptions {
    std::string connection; // libpq connection string
    std::string station;    // the station's name in the database
    std::string host;
    std::string journalPath;  // the journal followed
    std::string progressPath; // where the acknowledged offset is kept
    std::string caFile;       // the line's CA certificate (LineCaFileName beside Tervix.ini)
    std::string alarmsPath;   // the station's Tervix.alarms; empty: no alarms are sent
    std::string timeZone;     // the station clock's zone (IANA name); empty: this process's
    uint32_t batchLines = 5000;
    uint32_t batchBytes = 1 << 20;
    std::chrono::milliseconds poll{250};
    // Waits after a failure: the first, doubled each time up to the last.
    std::chrono::milliseconds retryFirst{1000};
    std::chrono::milliseconds retryMax{15000};
};

// What the sender last knew, for a status bar.
struct TSenderStatus {
    uint64_t backlog = 0; // journal lines not yet stored
    bool connected = false;
    TPgProblem problem = TPgProblem::None; // why it waits, when it does
    std::string message;                   // the server's or the library's own words for it
    std::string state;                     // the server's SQLSTATE for it, when it gave one
    bool rowsRefused = false;              // connected, but the server did not take the rows
    bool journalUnreadable = false;        // the journal is no regular file (a link, a FIFO)
    uint64_t setAside = 0;                 // journal lines that are no record, skipped
    uint64_t stored = 0;                   // lines stored by this sender since it started
    uint32_t failures = 0;                 // failed attempts in a row
    uint64_t alarmsWaiting = 0;            // alarms of the file not yet known to be stored
    uint64_t alarmsStored = 0;             // alarms of the file the store holds, as of the last send
    std::string alarmsProblem;             // why they wait (no table yet, refused), in the server's words
};

// Sends the journal's lines to the database on a thread of its own, in batches, from where the
// last acknowledged batch ended. The journal stays the source of truth: the sender only reads it,
// and whatever the database or the network does, the station's own thread never waits on it.
class TRecordSender {
public:
    explicit TRecordSender(TSenderOptions options);
    ~TRecordSender();
    TRecordSender(const TRecordSender&) = delete;
    TRecordSender& operator=(const TRecordSender&) = delete;

    void Start();
    // Stops the thread within a fraction of a second whatever the network does: a connection
    // attempt or a statement in progress is abandoned (the server rolls the statement back).
    void Stop();
    [[nodiscard]] bool Running() const { return m_thread.joinable(); }

    [[nodiscard]] TSenderStatus Status() const;
    // Looks at the journal now rather than at the next poll.
    void Wake();

private:
    void run();
    void sendLoop();
    bool connect();
    bool sendOne(bool& sentSomething);
    bool sendAlarms();
    void setProblem(TPgProblem problem, const std::string& message, const std::string& state = {},
                    bool rowsRefused = false);
    [[nodiscard]] bool stopping() const { return m_stopping.load(); }
    void waitFor(std::chrono::milliseconds delay);
    void waitWatching(std::chrono::milliseconds delay);
    void publish();

    const TSenderOptions m_options;
    TPgConnection m_db;
    TJournalFollower m_follower;
    std::string m_stationId;
    std::unique_ptr<TLocalZone> m_zone;
    int m_schemaVersion = 0;
    // The alarms file as last stored whole: its size, and the alarms it held.
    std::optional<uint64_t> m_alarmsStoredSize;
    uint64_t m_alarmsStored = 0;
    std::chrono::steady_clock::time_point m_alarmsRetryAt{};

    std::atomic<bool> m_stopping{false};
    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_stop = false;
    bool m_woken = false;
    TSenderStatus m_status;
    std::thread m_thread;
};
