#pragma once
// What the sender's tests share: a sender quick enough for a test to see each step, and a wait
// for what it does on its own thread.

#include "store/RecordSender.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

// Waits (up to a minute: the machine may be busy) until the condition holds.
inline bool eventually(const std::function<bool()>& condition) {
    using namespace std::chrono_literals;
    for (auto until = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < until;) {
        if (condition())
            return true;
        std::this_thread::sleep_for(20ms);
    }
    return condition();
}

// A sender of the journal in folder: small batches, quick polls and retries.
inline TSenderOptions testSenderOptions(const std::string& conninfo, const std::filesystem::path& folder,
                                        const std::string& station = "st-1") {
    using namespace std::chrono_literals;
    TSenderOptions o;
    o.connection = conninfo;
    o.station = station;
    o.host = "pc-1";
    o.journalPath = (folder / "Tervix.log").string();
    o.progressPath = (folder / "Tervix.sent").string();
    o.batchLines = 40;
    o.poll = 20ms;
    o.retryFirst = 100ms;
    o.retryMax = 400ms;
    return o;
}
