// Which report the station's button and tervixctl report's options ask for: source, period and
// file, chosen once for both.
#include "report/ReportChoice.h"
#include "report/WallTime.h"

#include <gtest/gtest.h>

namespace {

// A date without a clock gives its midnight. A text that cannot be read fails the test but still
// returns 0: a function with a result cannot use ASSERT_TRUE, and the empty optional must not be
// dereferenced.
TWallTime at(const char* text) {
    const auto typed = ParseTypedTime(text);
    EXPECT_TRUE(typed.has_value()) << text;
    return typed ? typed->time : 0;
}

TReportOptions button(std::string storeConnection = {}) {
    TReportOptions o;
    // Must be read before the next line moves the string away. Journals and a store are never both
    // set here, as that pair would be refused.
    o.journalsGiven = storeConnection.empty();
    o.storeConnection = std::move(storeConnection);
    o.runningShift = true;
    return o;
}

// Takes a plain function pointer, so the lambdas in the table must not capture anything.
// runningShift keeps its default, which is what separates a command from the button.
TReportOptions command(void (*set)(TReportOptions&)) {
    TReportOptions o;
    set(o);
    return o;
}

// One row of options with the choice expected from them. When refusal is not None the fields after
// it are not compared, so the refused rows leave the bounds null.
struct Case {
    const char* name;
    TReportOptions options;
    const char* now;
    TReportRefusal refusal;
    TReportSource source;
    const char* connection;
    bool connectionGiven;
    const char* from; // the period's bounds
    const char* to;
    const char* file;
    bool fileGiven;
};

} // namespace

TEST(ReportChoice, OptionsGiveSourcePeriodAndFile) {
    using R = TReportRefusal;
    using S = TReportSource;
    const Case cases[] = {
        {"button in the day shift", button(), "2026-12-16 10:00", R::None, S::Journals, "", false, "2026-12-16 08:00",
         "2026-12-16 20:00", "report-2026-12-16-shift1.html", false},
        {"button after midnight: the night shift of the day before", button(), "2026-12-17 03:00", R::None, S::Journals,
         "", false, "2026-12-16 20:00", "2026-12-17 08:00", "report-2026-12-16-shift2.html", false},
        {"button with the store set", button("host=db dbname=line"), "2026-12-16 21:00", R::None, S::Store,
         "host=db dbname=line", false, "2026-12-16 20:00", "2026-12-17 08:00", "report-2026-12-16-shift2.html", false},
        {"command without options: the whole of today, not the shift",
         command([](TReportOptions& o) { o.journalsGiven = true; }), "2026-12-16 10:00", R::None, S::Journals, "",
         false, "2026-12-16", "2026-12-17", "report-2026-12-16.html", false},
        {"store of the settings", command([](TReportOptions& o) { o.storeConnection = "service=line"; }),
         "2026-12-16 10:00", R::None, S::Store, "service=line", false, "2026-12-16", "2026-12-17",
         "report-2026-12-16.html", false},
        {"--db over the settings' store", command([](TReportOptions& o) {
             // Both connections are set on purpose: the one typed wins, and connectionGiven tells
             // it from the one in the settings.
             o.db = "host=other";
             o.storeConnection = "service=line";
         }),
         "2026-12-16 10:00", R::None, S::Store, "host=other", true, "2026-12-16", "2026-12-17",
         "report-2026-12-16.html", false},
        {"--day --shift 2 --out", command([](TReportOptions& o) {
             o.journalsGiven = true;
             o.day = "2026-12-01";
             // The second shift crosses midnight, so its period ends on 2 December although the
             // day asked for is the 1st.
             o.shift = 2;
             o.out = "night.html";
         }),
         "2026-12-16 10:00", R::None, S::Journals, "", false, "2026-12-01 20:00", "2026-12-02 08:00", "night.html",
         true},
        {"--shift alone is today's", command([](TReportOptions& o) {
             o.journalsGiven = true;
             // At 03:00 the night shift of the 15th is still running, yet a shift without a day
             // belongs to the calendar date of now: the 16th from 08:00, which is still ahead.
             o.shift = 1;
         }),
         "2026-12-16 03:00", R::None, S::Journals, "", false, "2026-12-16 08:00", "2026-12-16 20:00",
         "report-2026-12-16-shift1.html", false},
        {"--from --to whole days", command([](TReportOptions& o) {
             o.journalsGiven = true;
             o.from = "2026-12-01";
             // The end of a period is exclusive, while a day typed without a clock is meant whole.
             // So the bound moves to midnight of the 4th, and the file name keeps the 3rd.
             o.to = "2026-12-03";
         }),
         "2026-12-16 10:00", R::None, S::Journals, "", false, "2026-12-01", "2026-12-04",
         "report-2026-12-01_2026-12-03.html", false},
        {"--from --to to the minute", command([](TReportOptions& o) {
             o.journalsGiven = true;
             o.from = "2026-12-01 06:30";
             // With a clock the end is taken as typed, even at midnight. The last day with any
             // time in the period is then the 1st, so the file name says 2026-12-01 twice.
             o.to = "2026-12-02 00:00";
         }),
         "2026-12-16 10:00", R::None, S::Journals, "", false, "2026-12-01 06:30", "2026-12-02 00:00",
         "report-2026-12-01_2026-12-01.html", false},
        {"both sources before a bad period", command([](TReportOptions& o) {
             o.journalsGiven = true;
             o.db = "host=db";
             // The day is unreadable as well, which fixes the order of the checks: the clash of
             // sources is reported first.
             o.day = "yesterday";
         }),
         "2026-12-16 10:00", R::BothSources, S::Journals, "", false, nullptr, nullptr, "", false},
        {"a bad period before no source", command([](TReportOptions& o) { o.day = "yesterday"; }), "2026-12-16 10:00",
         R::BadDay, S::Journals, "", false, nullptr, nullptr, "", false},
        {"no source", command([](TReportOptions&) {}), "2026-12-16 10:00", R::NoSource, S::Journals, "", false, nullptr,
         nullptr, "", false},
        {"--from alone", command([](TReportOptions& o) {
             o.journalsGiven = true;
             o.from = "2026-12-01";
         }),
         "2026-12-16 10:00", R::FromToAlone, S::Journals, "", false, nullptr, nullptr, "", false},
        {"--from --to with --day", command([](TReportOptions& o) {
             o.journalsGiven = true;
             o.from = "2026-12-01";
             o.to = "2026-12-02";
             // A single day and a range cannot be combined, even when both can be read; the
             // refusal is the same as for half a range.
             o.day = "2026-12-01";
         }),
         "2026-12-16 10:00", R::FromToAlone, S::Journals, "", false, nullptr, nullptr, "", false},
        {"--to before --from", command([](TReportOptions& o) {
             o.journalsGiven = true;
             o.from = "2026-12-01 08:00";
             // One minute before the start, the smallest step that can be typed here.
             o.to = "2026-12-01 07:59";
         }),
         "2026-12-16 10:00", R::ToBeforeFrom, S::Journals, "", false, nullptr, nullptr, "", false},
        {"--day with a time", command([](TReportOptions& o) {
             o.journalsGiven = true;
             o.day = "2026-12-01 08:00";
         }),
         "2026-12-16 10:00", R::BadDay, S::Journals, "", false, nullptr, nullptr, "", false},
        {"a shift past the two set", command([](TReportOptions& o) {
             o.journalsGiven = true;
             o.shift = 3;
         }),
         "2026-12-16 10:00", R::NoSuchShift, S::Journals, "", false, nullptr, nullptr, "", false},
    };
    const std::vector<TShift> shifts = *ParseShifts(DefaultShifts);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TReportChoice choice = ChooseReport(c.options, shifts, at(c.now));
        EXPECT_EQ(choice.refusal, c.refusal);
        // Goes on before the bounds are read: they are null in the refused rows, and at() needs a
        // text.
        if (c.refusal != TReportRefusal::None)
            continue;
        EXPECT_EQ(choice.source, c.source);
        EXPECT_EQ(choice.connection, c.connection);
        EXPECT_EQ(choice.connectionGiven, c.connectionGiven);
        EXPECT_EQ(choice.period.from, at(c.from));
        EXPECT_EQ(choice.period.to, at(c.to));
        EXPECT_FALSE(choice.period.title.empty());
        EXPECT_EQ(choice.file, c.file);
        EXPECT_EQ(choice.fileGiven, c.fileGiven);
    }
}

TEST(ReportChoice, ABadTimeNamesTheTextRefused) {
    // One bad end in each pair: first the start, then the end, whose date is readable but has the
    // day first instead of the year.
    const std::pair<const char*, const char*> cases[] = {{"noon", "2026-12-02"}, {"2026-12-01", "31.12.2026"}};
    for (const auto& [from, to] : cases) {
        TReportOptions o;
        o.journalsGiven = true;
        o.from = from;
        o.to = to;
        const TReportChoice choice = ChooseReport(o, *ParseShifts(DefaultShifts), at("2026-12-16 10:00"));
        EXPECT_EQ(choice.refusal, TReportRefusal::BadTime);
        // Converted to std::string to compare the characters; two const char pointers would
        // compare addresses.
        EXPECT_EQ(choice.text, std::string(from) == "noon" ? from : to);
    }
}

TEST(ReportChoice, BetweenShiftsTheButtonTakesTheDaySoFar) {
    // At 19:30 this only shift has been over since 16:00, so there is no running shift to take.
    // The period falls back to the whole calendar day up to the next midnight, and neither title
    // nor file name mentions a shift.
    const std::vector<TShift> dayOnly = *ParseShifts("08:00-16:00");
    const TReportChoice choice = ChooseReport(button(), dayOnly, at("2026-12-16 19:30"));
    ASSERT_EQ(choice.refusal, TReportRefusal::None);
    EXPECT_EQ(choice.period.from, at("2026-12-16"));
    EXPECT_EQ(choice.period.to, at("2026-12-17"));
    EXPECT_EQ(choice.period.title, FormatWallDate(at("2026-12-16")));
    EXPECT_EQ(choice.file, "report-2026-12-16.html");
}
