#pragma once

#include "JournalFollower.h"
#include "PgConnection.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

struct TSenderOptions {
    std::string connection; // libpq connection string
    std::string station;    // the station's name in the database
    std::string host;
    std::string journalPath;  // the journal followed
    std::string progressPath; // where the acknowledged offset is kept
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
    uint64_t stored = 0;                   // lines stored by this sender since it started
    uint32_t failures = 0;                 // failed attempts in a row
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
    // Stops the thread; a statement in progress is cancelled. A connection attempt in progress is
    // waited for, up to its time-out.
    void Stop();
    [[nodiscard]] bool Running() const { return m_thread.joinable(); }

    [[nodiscard]] TSenderStatus Status() const;
    // Looks at the journal now rather than at the next poll.
    void Wake();

private:
    void run();
    bool connect();
    bool sendOne(bool& sentSomething);
    void setProblem(TPgProblem problem, const std::string& message);
    void waitFor(std::chrono::milliseconds delay);
    void waitWatching(std::chrono::milliseconds delay);
    void publish();

    const TSenderOptions m_options;
    TPgConnection m_db;
    TJournalFollower m_follower;
    std::string m_stationId;

    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_stop = false;
    bool m_woken = false;
    TSenderStatus m_status;
    std::thread m_thread;
};
