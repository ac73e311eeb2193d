/*
 * Repeats a stand exchange, times each call on a steady clock and prints the spread in
 * milliseconds. The exchanges are passed as callables that return success; a single failure
 * discards the samples and gives all-zero figures. The flash write sends the block left by the
 * flash read before it, to the same address, so the read must stay first.
 */
#pragma once

// Timing of stand exchanges for the link benchmarks: figures printed, never judged.

#include "link/StandExchange.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <vector>

struct Figures {
    double median = 0;
    double p90 = 0;
    double best = 0;
};

template <class F> Figures measure(int rounds, F&& exchange) {
    using Clock = std::chrono::steady_clock;
    std::vector<double> ms;
    ms.reserve(static_cast<std::size_t>(rounds));
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        if (!exchange()) {
            std::fprintf(stderr, "exchange %d failed\n", i);
            return {};
        }
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    // Indexes into the sorted times: 200 rounds take elements 100, 180 and 0. At least one round
    // is required.
    return {ms[ms.size() / 2], ms[ms.size() * 9 / 10], ms.front()};
}

inline void print(const char* what, const Figures& f) {
    std::printf("%-34s median %.4f ms   p90 %.4f ms   best %.4f ms\n", what, f.median, f.p90, f.best);
}

// The three exchanges of the station's traffic, as fast as the stand answers.
inline void PrintUnpacedExchanges(COM& port, int rounds) {
    TStandStatus status;
    std::array<uint8_t, 32> block{};
    print("cmdStatus (2 + 13 bytes), no pacing", measure(rounds, [&] { return QueryStatus(port, status); }));
    print("cmdFlashRead (4 + 33), no pacing", measure(rounds, [&] { return ReadFlash(port, 0x8000, block); }));
    print("cmdFlashWrite (36 + 33), no pacing", measure(rounds, [&] { return WriteFlash(port, 0x8000, block); }));
}
