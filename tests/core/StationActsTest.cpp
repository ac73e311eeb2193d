// What the stand's events become, in the order the station acts on them.

#include "tests/core/StationActs.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace station_test;

// Each row is one stand answer and the complete list of acts it must give. The rows with several
// acts fix the order: in the three-event row the programming records come first, then the error
// record, then everything about the passed board.
TEST(StationActs, EachEventInTheStandsOrder) {
    const struct {
        const char* name;
        uint8_t state;
        uint8_t events;
        bool autoPrint;
        std::vector<TStationAct> acts;
    } cases[] = {
        {"no event", 255, 0, true, {}},
        {"first programming", 99, evProgrammed | evFirstProgramming, false, {record("Программирование", "OK")}},
        {"repeated programming", 99, evProgrammed, false, {record("Повтор програм.", "OK")}},
        {"the qualifier alone", 99, evFirstProgramming, true, {}},
        {"programming error carries the state", 5, evProgramError, false, {record("Программирование", "Ошибка 5")}},
        {"test passed",
         255,
         evTestPassed,
         false,
         {board(K::BoardPassed), record("Тестирование", "OK"), board(K::DriftSample)}},
        {"test passed, labels printed automatically",
         255,
         evTestPassed,
         true,
         {board(K::BoardPassed), record("Тестирование", "OK"), board(K::DriftSample), board(K::LabelRequest)}},
        {"three events in one answer",
         6,
         evProgrammed | evProgramError | evTestPassed,
         true,
         {record("Повтор програм.", "OK"), record("Программирование", "Ошибка 6"), board(K::BoardPassed),
          record("Тестирование", "OK"), board(K::DriftSample), board(K::LabelRequest)}},
    };
    // Each row starts from a fresh status, so no flag or state carries over from the row before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TStandStatus s;
        s.state = c.state;
        s.events = c.events;
        s.serialNumber = 123;
        // Year 18 and number 123 make the text 18-00123 that board() expects: the year first, the
        // number padded to five digits.
        s.serialYear = 18;
        s.currentUa = 1520;
        s.currentMa = 2; // the passed board's current is the microampere field whatever this holds
        // The vectors are compared whole, so a missing, extra or swapped act fails the row.
        EXPECT_EQ(StationActs(s, StatusEvents(s), c.autoPrint), c.acts);
    }
}

} // namespace
