#pragma once

#include "link/StandMemory.h"
#include "link/StandProtocol.h"

#include <array>
#include <cstdint>
#include <deque>
#include <random>

// Realistic board cycles, one status answer per poll: idle, programming (0, then 99 with
// evProgrammed, first or repeat, or a failure code with evProgramError), test mode 100 through
// stages 0 to 10 with the test bits filling in, evTestPassed with the next serial number of the
// EPROM range (current serial advanced, remaining count lowered), then idle again.
class BoardCycle {
public:
    explicit BoardCycle(uint32_t seed);

    [[nodiscard]] TStandStatus Next(std::array<uint8_t, EpromSize>& eprom);
    // A drifting process: each board planned from now on tests stepUa higher than the one before
    // (a probe wearing, a supply going off); 0 is the usual spread again.
    void SetClimb(uint32_t stepUa) { m_climbUa = stepUa; }

private:
    void planBoard(const std::array<uint8_t, EpromSize>& eprom);
    TStandStatus finishTest(std::array<uint8_t, EpromSize>& eprom, TStandStatus status);

    std::mt19937 m_random;
    std::deque<TStandStatus> m_plan;
    TSerialNumber m_lastSerial;
    uint32_t m_board = 0;
    uint32_t m_climbUa = 0;
    uint16_t m_lastTestUa = 0; // 0: no board tested yet
};
