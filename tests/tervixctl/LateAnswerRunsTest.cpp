// Answers carry no tag: the late answer to one run's request must never pass for the answer to the
// request of the run started right after it.

#include "link/Com.h"
#include "link/StandProtocol.h"
#include "tests/common/TervixctlProgram.h"
#include "tests/tervixctl/StandsimProgram.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

ProgramRun tervixctl(const std::vector<std::string>& words) {
    std::vector<std::string> args = {TervixctlProgram()};
    args.insert(args.end(), words.begin(), words.end());
    return runProgram(args);
}

TEST(TervixctlLateAnswer, TheNextRunNeverTakesTheEarlierRunsAnswer) {
    Standsim sim({});
    constexpr uint32_t timeoutMs = 200;
    // The whole time-out of a status answer: the constant and the 13 bytes at their per-byte time.
    const uint32_t answerMs = timeoutMs + StatusAnswerLength * ComByteMultiplier(StationBaudIndex);
    const std::vector<std::string> status = {"status", "--port", sim.path, "--timeout", std::to_string(timeoutMs)};
    int wrong = 0;
    int right = 0;
    int failed = 0;
    for (const double late : {1.2, 1.5, 2.0, 2.5, 3.0, 3.5, 4.0, 4.5, 5.0}) {
        const auto delayMs = static_cast<uint32_t>(late * answerMs);
        SCOPED_TRACE("answer " + std::to_string(delayMs) + " ms late");
        ASSERT_EQ(sim.Control("status state=100 serial=18-00111"), "ok");
        ASSERT_EQ(sim.Control("fault delay 1 " + std::to_string(delayMs)), "ok");
        const ProgramRun first = tervixctl(status);
        EXPECT_EQ(first.exitCode, 1) << first.out << first.err;

        // The stand now holds another serial; its answer for the first run is already on its way.
        ASSERT_EQ(sim.Control("status state=100 serial=18-00222"), "ok");
        const ProgramRun next = tervixctl(status);
        if (next.exitCode != 0) {
            ++failed;
        } else if (next.out.find("18-00222") != std::string::npos) {
            ++right;
        } else {
            ++wrong;
            ADD_FAILURE() << "the earlier run's answer was taken: " << next.out;
        }
    }
    std::printf("late answers 1.2x to 5x: %d right, %d failed, %d wrong\n", right, failed, wrong);
    EXPECT_EQ(wrong, 0);
    // Refusing every answer would also make no wrong success.
    EXPECT_GE(right, 5);
}

} // namespace
