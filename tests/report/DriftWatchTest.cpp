// The station's drift alarm on a passed board's current: each rule fires once, when it becomes
// true, and a stable process raises nothing; the alarms file reads back for the report.
#include "report/DriftWatch.h"
#include "report/DriftAlarms.h"
#include "report/WallTime.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The alarms each board raised, as (board index, rule).
std::vector<std::pair<size_t, TDriftRule>> alarmsOf(const std::vector<int>& currents,
                                                    std::optional<std::pair<int, int>> spec = std::nullopt) {
    TDriftWatch watch(spec);
    std::vector<std::pair<size_t, TDriftRule>> out;
    for (size_t i = 0; i < currents.size(); ++i)
        for (const TDriftAlarm& a :
             watch.Add(WallTimeOf(2026, 12, 15, 8) + static_cast<int64_t>(i), "18-00001", currents[i]))
            out.emplace_back(i, a.rule);
    return out;
}

// Twelve boards around 1500 that no rule minds: up, down, never far.
const std::vector<int> Stable = {1500, 1504, 1498, 1503, 1497, 1502, 1499, 1505, 1496, 1501, 1500, 1503};

std::vector<int> stableThen(std::vector<int> more) {
    std::vector<int> all = Stable;
    all.insert(all.end(), more.begin(), more.end());
    return all;
}

} // namespace

TEST(DriftWatch, EachRuleFiresOnceWhenItBecomesTrue) {
    using R = TDriftRule;
    const size_t n = Stable.size();
    const struct {
        const char* what;
        std::vector<int> currents;
        std::optional<std::pair<int, int>> spec;
        std::vector<std::pair<size_t, TDriftRule>> alarms;
    } cases[] = {
        {"stable", Stable, std::make_pair(1450, 1550), {}},
        {"beyond the specified limit",
         stableThen({1551}),
         std::make_pair(1450, 1550),
         {{n, R::BeyondSpec}, {n, R::BeyondControl}}},
        {"on the specified limit", {1550, 1550, 1550}, std::make_pair(1450, 1550), {}},
        {"beyond the control limit only", stableThen({1530}), std::make_pair(1400, 1600), {{n, R::BeyondControl}}},
        // Eight just above the centre (about 1500.5), none of them far, no six rising in a row: the
        // last stable board (1503) is the first of them, the ninth fires nothing more.
        {"eight above",
         stableThen({1502, 1503, 1502, 1504, 1502, 1503, 1502, 1504, 1503}),
         std::nullopt,
         {{n + 6, R::RunAbove}}},
        {"eight below",
         stableThen({1499, 1498, 1499, 1497, 1499, 1498, 1499, 1497}),
         std::nullopt,
         {{n + 7, R::RunBelow}}},
        // Six rising in a row: the sixth point fires, the seventh does not again.
        {"rising", stableThen({1490, 1492, 1494, 1496, 1498, 1500, 1502}), std::nullopt, {{n + 5, R::Rising}}},
        {"falling", stableThen({1510, 1508, 1506, 1504, 1502, 1500}), std::nullopt, {{n + 5, R::Falling}}},
        // Fewer boards than the limits need: only the specified limits judge.
        {"too few for control limits", {1500, 1500, 1700}, std::make_pair(1450, 1550), {{2, R::BeyondSpec}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(alarmsOf(c.currents, c.spec), c.alarms) << c.what;
}

TEST(DriftWatch, KeepsTheLastFiftyBoardsAndTheirLimits) {
    TDriftWatch watch(std::make_pair(1450, 1550));
    EXPECT_FALSE(watch.Limits());
    for (int i = 0; i < 60; ++i)
        (void)watch.Add(WallTimeOf(2026, 12, 15, 8) + i, "18-00001", 1500 + (i % 2) * 10);
    ASSERT_EQ(watch.Recent().size(), TDriftWatch::Window);
    EXPECT_EQ(watch.Recent().front(), 1500);
    EXPECT_EQ(watch.Recent().back(), 1510);
    const auto limits = watch.Limits();
    ASSERT_TRUE(limits);
    EXPECT_DOUBLE_EQ(limits->centre, 1505.0);
    EXPECT_DOUBLE_EQ(limits->upper, 1505.0 + 2.66 * 10.0);
}

TEST(DriftAlarms, TheFileReadsBackForThePeriod) {
    // "8 плат подряд выше среднего", "замена щупа" in Windows-1251.
    const std::string rule =
        "8 \xEF\xEB\xE0\xF2 \xEF\xEE\xE4\xF0\xFF\xE4 \xE2\xFB\xF8\xE5 \xF1\xF0\xE5\xE4\xED\xE5\xE3\xEE";
    const std::string cause = "\xE7\xE0\xEC\xE5\xED\xE0 \xF9\xF3\xEF\xE0";
    const std::string bytes = "15.12.2026;09:00:00;18-00007;" + rule + ";1532;" + cause + ";\r\n" +
                              "14.12.2026;23:00:00;18-00001;" + rule + ";1500;x;\r\n" + // another day
                              "15.12.2026;08:30:00;18-00005;" + rule + ";1528;;\r\n" +  // no cause
                              "15.12.2026;25:00:00;18-00002;" + rule + ";1500;x;\r\n" + // no time
                              "15.12.2026;08:40:00;18-00003;" + rule + ";1x;x;\r\n" +   // no value
                              "15.12.2026;08:50:00;18-00004";                           // cut
    const TReportPeriod day{WallTimeOf(2026, 12, 15), WallTimeOf(2026, 12, 16), "15.12.2026"};
    const std::vector<TReportAlarm> alarms = ParseDriftAlarms(bytes, "north", day);
    ASSERT_EQ(alarms.size(), 2u);
    EXPECT_EQ(alarms[0].serial, "18-00005");
    EXPECT_EQ(alarms[0].cause, "");
    EXPECT_EQ(alarms[1].station, "north");
    EXPECT_EQ(alarms[1].time, WallTimeOf(2026, 12, 15, 9));
    EXPECT_EQ(alarms[1].rule, "8 плат подряд выше среднего");
    EXPECT_EQ(alarms[1].current, 1532);
    EXPECT_EQ(alarms[1].cause, "замена щупа");
}
