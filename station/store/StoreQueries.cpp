/*
 * Reads the records table for two reports: the history of one serial number and one day's totals
 * per stand. Both run a parameterised query and clear the caller's rows only after it succeeds, so
 * a failed query leaves them as they were. Stand numbers, counts and currents are checked before
 * their text is taken over; a refused value ends the call with the rows read before it still in
 * the vector.
 */
#include "store/StoreQueries.h"

#include "journal/JournalRecord.h"

namespace {

// The action and result texts the station writes into its journal, in UTF-8 as the database
// holds them.
constexpr const char* ActionProgramming = JournalActionProgrammingUtf8;
constexpr const char* ActionReprogramming = JournalActionReprogrammingUtf8;
constexpr const char* ActionTesting = JournalActionTestingUtf8;
constexpr const char* ResultOk = "OK";
constexpr const char* ResultErrorPrefix = JournalResultErrorPrefixUtf8;

} // namespace

bool TraceSerial(TPgConnection& db, const std::string& serial, std::vector<TTraceRow>& rows) {
    TPgResult r;
    // Equal instants are ordered by station, then by place in the journal, so lines written within
    // one second keep their file order. A NULL recorded_at sorts last in PostgreSQL. The inner
    // join drops records whose station_id has no stations row.
    if (!db.ExecParams("SELECT to_char(r.local_time, 'DD.MM.YYYY HH24:MI:SS'), s.name, r.stand_number, r.serial, "
                       "r.action, r.current_ua, r.result FROM records r JOIN stations s ON s.id = r.station_id "
                       "WHERE r.serial = $1 ORDER BY r.recorded_at, s.name, r.journal, r.line_offset",
                       {serial}, &r))
        return false;
    rows.clear();
    for (int i = 0; i < r.Rows(); ++i) {
        // The numbers are the table's integers or NULL; anything else is no answer of PostgreSQL.
        for (const int column : {2, 5}) {
            if (!r.IsNull(i, column) && !r.Integer(i, column))
                return db.RefuseAnswer(column == 2 ? "stand number" : "current", r.Text(i, column));
        }
        rows.push_back(
            {r.Text(i, 0), r.Text(i, 1), r.Text(i, 2), r.Text(i, 3), r.Text(i, 4), r.Text(i, 5), r.Text(i, 6)});
    }
    return true;
}

bool SummarizeDay(TPgConnection& db, const std::string& day, std::optional<int> stand,
                  std::vector<TStandSummary>& rows) {
    // Shared by four filters, so the board count and the three currents come from the same rows.
    // The $ numbers follow the parameter list below; reordering that list means renumbering here
    // too.
    const std::string passed = "action = $3 AND result = $4";
    // The day is half open: 2024-03-05 takes 00:00:00 of that date up to, not including, 00:00:00
    // of the next. An empty $2 means no stand filter, and nullif keeps the cast from meeting an
    // empty string. A board that passes twice counts once as tested, but both its currents enter
    // the median.
    const std::string sql = "SELECT stand_number, "
                            "count(*) FILTER (WHERE action IN ($5, $6) AND result = $4), "
                            "count(*) FILTER (WHERE action = $5 AND starts_with(result, $7)), "
                            "count(DISTINCT serial) FILTER (WHERE " +
                            passed +
                            "), "
                            "percentile_cont(0.5) WITHIN GROUP (ORDER BY current_ua) FILTER (WHERE " +
                            passed +
                            "), "
                            "min(current_ua) FILTER (WHERE " +
                            passed + "), max(current_ua) FILTER (WHERE " + passed +
                            ") "
                            "FROM records WHERE local_time >= $1::date AND local_time < $1::date + 1 "
                            "AND ($2 = '' OR stand_number = nullif($2, '')::integer) "
                            "GROUP BY stand_number ORDER BY stand_number";
    TPgResult r;
    if (!db.ExecParams(sql,
                       {day, stand ? std::to_string(*stand) : std::string(), ActionTesting, ResultOk, ActionProgramming,
                        ActionReprogramming, ResultErrorPrefix},
                       &r))
        return false;
    rows.clear();
    for (int i = 0; i < r.Rows(); ++i) {
        TStandSummary s;
        // Without a stand filter, records lacking a stand number form one group with a NULL here,
        // sorted last.
        if (!r.IsNull(i, 0) && !r.Integer(i, 0))
            return db.RefuseAnswer("stand number", r.Text(i, 0));
        s.stand = r.Text(i, 0);
        int64_t* const counts[] = {&s.programmed, &s.programmingErrors, &s.tested};
        for (int c = 0; c < 3; ++c) {
            const auto n = r.Integer(i, c + 1, 0);
            if (!n)
                return db.RefuseAnswer("count", r.Text(i, c + 1));
            *counts[c] = *n;
        }
        // Median, lowest and highest current: NULL without passed tests, else numbers.
        std::string* const currents[] = {&s.currentMedian, &s.currentMin, &s.currentMax};
        for (int c = 0; c < 3; ++c) {
            const int column = c + 4;
            if (r.IsNull(i, column))
                continue;
            // percentile_cont interpolates, so currents 10 and 13 give 11.5: the median may be a
            // fraction, while minimum and maximum stay integers.
            const bool number = c == 0 ? ServerNumber(r.Text(i, column)).has_value() : r.Integer(i, column).has_value();
            if (!number)
                return db.RefuseAnswer("current", r.Text(i, column));
            *currents[c] = r.Text(i, column);
        }
        rows.push_back(std::move(s));
    }
    return true;
}
