#include "report/StoreReport.h"

#include "journal/JournalRecord.h"
#include "report/ControlChart.h"
#include "report/ReportBuilder.h"
#include "report/ShiftTime.h"
#include "report/WallTime.h"
#include "store/PgConnection.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace {

// The period's records are read once into a temporary table of the transaction, each with its
// kind (1 programmed, 2 reprogrammed, 3 programming error, 4 passed test), the time as seconds of
// the stations' wall clock and the station's id (names are joined on the few rows that need them);
// every table of the report is then made from it. The result is kept for errors only (their
// Pareto) and the serial for first programmings and passed tests only (boards and yield).
//
// The rows are sorted once, here, by station, stand and time, and each keeps the time of the
// stand's previous record (prev) and the seconds of shift time since it (gap), the hours between
// shifts left out. The table is written in that order, so that the control chart's read in
// the same order finds its rows already sorted.
//
// Parameters: $1 from, $2 to (timestamps), $3 stand ("" for all), $4 station ("" for all);
// $5 to $9 the action and result texts. The period is found through the (stand, time) index, one
// stand at a time, the stands themselves by a skip over that index: a day of a year's store reads
// that day only. The wall clock has whole seconds, so date_part's double is exact (extract's
// numeric costs more for nothing).
constexpr const char* PeriodRowsHead = R"sql(
CREATE TEMPORARY TABLE report_rows ON COMMIT DROP AS
WITH RECURSIVE stand_numbers AS (
    (SELECT stand_number AS n FROM records WHERE stand_number IS NOT NULL ORDER BY stand_number LIMIT 1)
    UNION ALL
    SELECT (SELECT stand_number FROM records WHERE stand_number > p.n ORDER BY stand_number LIMIT 1)
    FROM stand_numbers p WHERE p.n IS NOT NULL
), period AS (
    SELECT station_id, stand_number, local_time, serial, current_ua, action, result FROM records
    WHERE stand_number = ANY (ARRAY(SELECT n FROM stand_numbers WHERE n IS NOT NULL))
      AND local_time >= $1::timestamp AND local_time < $2::timestamp
    UNION ALL
    SELECT station_id, stand_number, local_time, serial, current_ua, action, result FROM records
    WHERE stand_number IS NULL AND local_time >= $1::timestamp AND local_time < $2::timestamp
), sel AS (
    SELECT r.station_id AS station, coalesce(r.stand_number, -1) AS stand,
           date_part('epoch', r.local_time)::bigint AS e, r.serial, r.current_ua AS cur, r.result,
           CASE WHEN r.action = $7 AND r.result = $8 THEN 4
                WHEN r.action = $5 AND r.result = $8 THEN 1
                WHEN r.action = $6 AND r.result = $8 THEN 2
                WHEN r.action = $5 AND starts_with(r.result, $9) THEN 3 END AS k
    FROM period r
    WHERE ($3 = '' OR r.stand_number = nullif($3, '')::integer)
      AND ($4 = '' OR r.station_id IN (SELECT id FROM stations WHERE name = $4))
      AND r.action IN ($5, $6, $7)
), kept AS (
    SELECT station, stand, e, CASE WHEN k IN (1, 4) THEN serial END AS serial, cur,
           CASE WHEN k = 3 THEN result END AS result, k, )sql";
constexpr const char* PeriodRowsTail = R"sql( AS se
    FROM sel WHERE k IS NOT NULL
)
SELECT station, stand, e, serial, cur, result, k, lag(e) OVER w AS prev, se - lag(se) OVER w AS gap
FROM kept
WINDOW w AS (PARTITION BY station, stand ORDER BY e, cur, serial COLLATE "C")
)sql";

// ShiftSecondsTo of the column e, as SQL: integers of the report's own making only.
std::string shiftSecondsSql(const TShiftDay& day) {
    if (day.wholeDay())
        return "e";
    const std::string inDay = "((e % 86400 + 86400) % 86400)";
    std::string sql = "((e - " + inDay + ") / 86400 * " + std::to_string(day.perDay);
    for (const auto& [start, end] : day.spans)
        sql +=
            " + least(greatest(" + inDay + " - " + std::to_string(start) + ", 0), " + std::to_string(end - start) + ")";
    return sql + ")";
}

std::string timestampText(TWallTime t) {
    return IsoDate(t) + FormatWallTime(t).substr(10);
}

class TStoreReader {
public:
    explicit TStoreReader(TPgConnection& db, const TReportPeriod& period) : m_db(db), m_period(period) {}

    // A field of the server's answer as a number within lo..hi, NULL as 0. Anything else makes the
    // whole answer refused (once, the first such field), and the report is not made.
    int64_t number(const TPgResult& r, int row, int column, int64_t lo = INT64_MIN, int64_t hi = INT64_MAX) {
        if (r.IsNull(row, column))
            return 0;
        if (const auto n = r.Integer(row, column, lo, hi))
            return *n;
        refuse(r.Text(row, column));
        return 0;
    }
    int64_t count(const TPgResult& r, int row, int column) { return number(r, row, column, 0); }
    // A time of the stations' clocks: the server was asked for the period's only.
    int64_t time(const TPgResult& r, int row, int column) {
        return number(r, row, column, m_period.from, m_period.to - 1);
    }
    int current(const TPgResult& r, int row, int column) {
        return static_cast<int>(number(r, row, column, INT32_MIN, INT32_MAX));
    }
    int stand(const TPgResult& r, int row, int column) { return current(r, row, column); }
    int64_t timeText(std::string_view text) {
        const auto n = ServerInteger(text, m_period.from, m_period.to - 1);
        if (!n)
            refuse(text);
        return n.value_or(0);
    }
    void refuse(std::string_view text) {
        if (m_refused)
            return;
        m_refused = true;
        m_db.RefuseAnswer("report field", text);
    }
    // True while every field read so far was a number in its range.
    [[nodiscard]] bool understood() const { return !m_refused; }

    bool readPeriod(const TReportQuery& q) {
        const std::vector<std::string> params = {timestampText(q.period.from),
                                                 timestampText(q.period.to),
                                                 q.stand ? std::to_string(*q.stand) : std::string(),
                                                 q.station,
                                                 JournalActionProgrammingUtf8,
                                                 JournalActionReprogrammingUtf8,
                                                 JournalActionTestingUtf8,
                                                 std::string(JournalResultOk),
                                                 JournalResultErrorPrefixUtf8};
        // The planner needs the table's size and spread to choose hashing over sorting.
        const std::string sql = PeriodRowsHead + shiftSecondsSql(ShiftDayOf(q.shifts)) + PeriodRowsTail;
        return m_db.ExecParams(sql, params) && m_db.Exec("ANALYZE pg_temp.report_rows");
    }

    bool run(const std::string& sql, TPgResult& r, const std::vector<std::string>& params = {}) {
        return m_db.ExecParams(sql, params, &r);
    }

private:
    TPgConnection& m_db;
    const TReportPeriod& m_period;
    bool m_refused = false;
};

// A stand is its station's id (as the temporary table holds it) and its number.
using TStandKey = std::pair<int64_t, int>;

bool readStands(TStoreReader& reader, const TReportQuery& q, int64_t buckets, TReport& report,
                std::map<TStandKey, size_t>& index) {
    TPgResult r;
    // The boards are counted apart: count(DISTINCT) in the same aggregate would sort the period.
    // A first programming without a serial ($2) is a board of its own, matched to no test.
    if (!reader.run("WITH a AS (SELECT station, stand, count(*) AS n, count(*) FILTER (WHERE k = 1) AS k1, "
                    "count(*) FILTER (WHERE k = 1 AND serial = $2) AS k1u, "
                    "count(*) FILTER (WHERE k = 2) AS k2, count(*) FILTER (WHERE k = 3) AS k3, "
                    "count(*) FILTER (WHERE k = 4) AS k4, min(e) AS first, max(e) AS last, max(gap) AS pause, "
                    "coalesce(sum(gap) FILTER (WHERE gap > $1::bigint), 0) AS paused "
                    "FROM pg_temp.report_rows GROUP BY station, stand), "
                    "passed AS (SELECT DISTINCT station, stand, serial FROM pg_temp.report_rows WHERE k = 4), "
                    "first_programmed AS (SELECT DISTINCT station, stand, serial FROM pg_temp.report_rows "
                    "WHERE k = 1 AND serial <> $2), "
                    "b AS (SELECT station, stand, count(*) AS boards FROM passed GROUP BY station, stand), "
                    "f AS (SELECT station, stand, count(*) AS boards FROM first_programmed GROUP BY station, stand), "
                    "y AS (SELECT station, stand, count(*) AS boards FROM (SELECT * FROM first_programmed "
                    "INTERSECT SELECT * FROM passed) both_ GROUP BY station, stand) "
                    "SELECT a.station, s.name, a.stand, n, k1, k2, k3, coalesce(b.boards, 0), k4, first, last, pause, "
                    "paused, coalesce(f.boards, 0), coalesce(y.boards, 0), k1u "
                    "FROM a JOIN stations s ON s.id = a.station "
                    "LEFT JOIN b ON b.station = a.station AND b.stand = a.stand "
                    "LEFT JOIN f ON f.station = a.station AND f.stand = a.stand "
                    "LEFT JOIN y ON y.station = a.station AND y.stand = a.stand "
                    "ORDER BY s.name COLLATE \"C\", a.stand",
                    r, {std::to_string(q.pauseMinutes * 60LL), std::string(NoSerial)}))
        return false;
    report.standsFound = r.Rows();
    if (!ReportFits(report.query.period, report.standsFound)) {
        report.tooLarge = true;
        return true;
    }
    for (int i = 0; i < r.Rows(); ++i) {
        TStandReport s;
        s.station = r.Text(i, 1);
        s.stand = reader.stand(r, i, 2);
        report.records += reader.count(r, i, 3);
        s.programmed = reader.count(r, i, 4);
        s.reprogrammed = reader.count(r, i, 5);
        s.programmingErrors = reader.count(r, i, 6);
        s.passedBoards = reader.count(r, i, 7);
        s.passedTests = reader.count(r, i, 8);
        s.first = reader.time(r, i, 9);
        s.last = reader.time(r, i, 10);
        s.longestPause = reader.count(r, i, 11);
        s.pauseSeconds = reader.count(r, i, 12);
        const int64_t serialled = reader.count(r, i, 13);
        s.unserialledBoards = reader.number(r, i, 15, 0, INT64_MAX - serialled);
        s.firstProgrammedBoards = serialled + s.unserialledBoards;
        s.yieldBoards = reader.count(r, i, 14);
        FinishStand(s, q.period, ShiftDayOf(q.shifts));
        AddToLine(report.line, s);
        s.passedPerBucket.assign(static_cast<size_t>(buckets), 0);
        index[{reader.number(r, i, 0), s.stand}] = report.stands.size();
        report.stands.push_back(std::move(s));
    }
    return reader.understood();
}

// The boards of the line, each counted once whichever stands saw it.
bool readLine(TStoreReader& reader, const TReportQuery& q, TReport& report) {
    TPgResult r;
    // The boards without a serial the stands have counted already: one each, whichever stand.
    if (!reader.run("WITH p AS (SELECT DISTINCT serial FROM pg_temp.report_rows WHERE k = 1 AND serial <> $1), "
                    "t AS (SELECT DISTINCT serial FROM pg_temp.report_rows WHERE k = 4) "
                    "SELECT (SELECT count(*) FROM p), (SELECT count(*) FROM t), "
                    "(SELECT count(*) FROM (SELECT serial FROM p INTERSECT SELECT serial FROM t) both_)",
                    r, {std::string(NoSerial)}))
        return false;
    if (r.Rows() == 1) {
        report.line.programmedBoards =
            reader.number(r, 0, 0, 0, INT64_MAX - report.line.unserialledBoards) + report.line.unserialledBoards;
        report.line.passedBoards = reader.count(r, 0, 1);
        report.line.yieldBoards = reader.count(r, 0, 2);
    }
    FinishLine(report.line, q.period);
    return reader.understood();
}

bool readPauses(TStoreReader& reader, const TReportQuery& q, TReport& report) {
    TPgResult r;
    // Counted and added up over all of them before the list is cut to its longest.
    if (!reader.run("SELECT s.name, stand, prev, e, gap, count(*) OVER (), sum(gap) OVER () "
                    "FROM pg_temp.report_rows r JOIN stations s ON s.id = r.station "
                    "WHERE gap > $1::bigint ORDER BY gap DESC, s.name COLLATE \"C\", stand, e LIMIT $2::bigint",
                    r, {std::to_string(q.pauseMinutes * 60LL), std::to_string(PauseListLimit)}))
        return false;
    for (int i = 0; i < r.Rows(); ++i) {
        report.pauses.push_back(
            {r.Text(i, 0), reader.stand(r, i, 1), reader.time(r, i, 2), reader.time(r, i, 3), reader.count(r, i, 4)});
        report.pauseCount = reader.count(r, i, 5);
        report.pauseSeconds = reader.count(r, i, 6);
    }
    SortPauses(report.pauses);
    return reader.understood();
}

bool readBuckets(TStoreReader& reader, const TReportQuery& q, TReport& report,
                 const std::map<TStandKey, size_t>& index) {
    TPgResult r;
    if (!reader.run(
            "SELECT station, stand, (e - $1::bigint) / $2::bigint, count(*) FROM pg_temp.report_rows WHERE k = 4 "
            "GROUP BY 1, 2, 3",
            r, {std::to_string(q.period.from), std::to_string(report.bucketSeconds)}))
        return false;
    for (int i = 0; i < r.Rows(); ++i) {
        const auto it = index.find({reader.number(r, i, 0), reader.stand(r, i, 1)});
        const int64_t bucket = reader.number(r, i, 2);
        const int64_t passed = reader.count(r, i, 3);
        if (it == index.end())
            continue;
        std::vector<int64_t>& b = report.stands[it->second].passedPerBucket;
        if (bucket >= 0 && bucket < static_cast<int64_t>(b.size()))
            b[static_cast<size_t>(bucket)] = passed;
    }
    return reader.understood();
}

bool readErrors(TStoreReader& reader, TReport& report) {
    TPgResult r;
    if (!reader.run("SELECT result, count(*) FROM pg_temp.report_rows WHERE k = 3 GROUP BY result", r))
        return false;
    for (int i = 0; i < r.Rows(); ++i)
        report.errors.push_back({r.Text(i, 0), reader.count(r, i, 1)});
    SortErrors(report.errors);
    return reader.understood();
}

// Times and places of each repeated board come as "seconds<US>station/stand<RS>...".
bool readRepeated(TStoreReader& reader, TReport& report) {
    TPgResult r;
    if (!reader.run(
            // The repeated serials are found by hashing, the listed ones chosen (and all counted) before
            // their passes are gathered: only the listed serials' rows are sorted.
            // An identical line written twice (one serial, one second) is one pass.
            "WITH rep AS (SELECT serial, count(*) OVER () AS total FROM pg_temp.report_rows WHERE k = 4 "
            "GROUP BY serial HAVING count(DISTINCT e) > 1 ORDER BY serial COLLATE \"C\" LIMIT $1::bigint), "
            "p AS (SELECT DISTINCT r.serial, r.e, s.name || '/' || r.stand::text AS place, rep.total "
            "FROM pg_temp.report_rows r JOIN rep ON rep.serial = r.serial JOIN stations s ON s.id = r.station "
            "WHERE k = 4) "
            "SELECT serial, count(DISTINCT e), "
            "string_agg(e::text || chr(31) || place, chr(30) ORDER BY e, place COLLATE \"C\"), total "
            "FROM p GROUP BY serial, total ORDER BY serial COLLATE \"C\"",
            r, {std::to_string(RepeatedListLimit)}))
        return false;
    for (int i = 0; i < r.Rows(); ++i) {
        TRepeatedPass p{r.Text(i, 0), reader.count(r, i, 1), {}, {}};
        report.repeatedTotal = reader.count(r, i, 3);
        const std::string list = r.Text(i, 2);
        for (size_t at = 0; at <= list.size();) {
            size_t end = list.find('\x1e', at);
            if (end == std::string::npos)
                end = list.size();
            const std::string one = list.substr(at, end - at);
            const size_t us = one.find('\x1f');
            if (us != std::string::npos) {
                const TWallTime time = reader.timeText(std::string_view(one).substr(0, us));
                if (p.times.empty() || p.times.back() != time)
                    p.times.push_back(time);
                const std::string where = one.substr(us + 1);
                if (std::find(p.stands.begin(), p.stands.end(), where) == p.stands.end())
                    p.stands.push_back(where);
            }
            at = end + 1;
        }
        report.repeated.push_back(std::move(p));
    }
    SortRepeated(report.repeated);
    return reader.understood();
}

bool readCharts(TStoreReader& reader, const TReportQuery& q, TReport& report,
                const std::map<TStandKey, size_t>& index) {
    TPgResult r;
    if (!reader.run("SELECT station, stand, e, cur FROM pg_temp.report_rows WHERE k = 4 AND cur IS NOT NULL "
                    "ORDER BY station, stand, e, cur, serial COLLATE \"C\"",
                    r))
        return false;
    for (int begin = 0; begin < r.Rows();) {
        const std::string station = r.Text(begin, 0);
        const std::string stand = r.Text(begin, 1);
        std::vector<TMeasurement> series;
        int end = begin;
        for (; end < r.Rows() && r.Text(end, 1) == stand && r.Text(end, 0) == station; ++end)
            series.emplace_back(reader.time(r, end, 2), reader.current(r, end, 3));
        const auto it = index.find({reader.number(r, begin, 0), reader.stand(r, begin, 1)});
        if (!reader.understood())
            return false;
        if (it != index.end()) {
            TStandReport& s = report.stands[it->second];
            s.chart = ComputeControlChart(series, q.currentLimits);
            s.histogram = ComputeHistogram(series);
        }
        begin = end;
    }
    return reader.understood();
}

// The period's alarms of the stations asked for, whatever their stand, in the order the report
// from the stations' files gives them. A store whose schema predates the alarms table has none.
bool readAlarms(TStoreReader& reader, TPgConnection& db, const TReportQuery& q, TReport& report) {
    TPgResult r;
    if (!db.Exec("SELECT to_regclass('alarms') IS NOT NULL", &r))
        return false;
    report.alarmsStored = r.Text(0, 0) == "t";
    if (!report.alarmsStored)
        return true;
    if (!reader.run("SELECT s.name, date_part('epoch', a.local_time)::bigint, a.serial, a.rule, a.current_ua, a.cause "
                    "FROM alarms a JOIN stations s ON s.id = a.station_id "
                    "WHERE a.local_time >= $1::timestamp AND a.local_time < $2::timestamp AND ($3 = '' OR s.name = $3) "
                    "ORDER BY a.local_time, s.name COLLATE \"C\", a.position",
                    r, {timestampText(q.period.from), timestampText(q.period.to), q.station}))
        return false;
    for (int i = 0; i < r.Rows(); ++i)
        report.alarms.push_back(
            {r.Text(i, 0), reader.time(r, i, 1), r.Text(i, 2), r.Text(i, 3), reader.current(r, i, 4), r.Text(i, 5)});
    return reader.understood();
}

} // namespace

bool ReportFromStore(TPgConnection& db, const TReportQuery& query, TReport& report) {
    report = TReport{};
    report.query = query;
    report.source = "база данных линии";
    report.bucketSeconds = BucketSecondsFor(query.period);
    const int64_t buckets = BucketsOf(query.period);
    if (buckets > ReportBucketLimit) {
        report.tooLarge = true;
        return true;
    }
    // One snapshot for the whole report. The transaction writes nothing but its own temporary table
    // (hence not READ ONLY, which forbids creating one). A year's sort of about a million rows
    // needs some 150 MB to stay in memory, where spilling to disk made it slower; the setting
    // is a ceiling, and a day takes a few megabytes.
    if (!db.Exec("BEGIN ISOLATION LEVEL REPEATABLE READ"))
        return false;
    TStoreReader reader(db, report.query.period);
    std::map<TStandKey, size_t> index;
    const bool ok = db.Exec("SET LOCAL work_mem = '192MB'") && reader.readPeriod(query) &&
                    readStands(reader, query, buckets, report, index) &&
                    (report.tooLarge || (readLine(reader, query, report) && readPauses(reader, query, report) &&
                                         readBuckets(reader, query, report, index) && readErrors(reader, report) &&
                                         readRepeated(reader, report) && readCharts(reader, query, report, index) &&
                                         readAlarms(reader, db, query, report)));
    // After a failure the transaction is left for the caller's Close, so that the connection keeps
    // the failing statement's own message.
    if (!ok)
        return false;
    db.Exec("COMMIT");
    return true;
}
