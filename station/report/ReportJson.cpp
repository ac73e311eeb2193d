/*
 * Turns a finished report into one JSON string and holds the small helpers that label time buckets
 * and split error texts. ReportJson walks the report from top to bottom with one TJson writer, and
 * the stand, chart and numbers helpers append their parts to that same writer, so the order of
 * calls is the order of the output. Commas depend on one flag in the writer: keys and opening
 * brackets place their own, while a plain value in an array needs item() before it. Absent
 * optional values become null instead of being left out, so a reader finds the same top-level keys
 * whatever the report holds.
 */
#include "report/ReportJson.h"

#include "report/WallTime.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

// Append-only writer that does not check nesting: the caller must pair every open() with a close()
// and put a key before each value of an object. One flag serves all depths, because a closed
// container is itself a finished value of its parent, so after close() a comma is due at any
// level.
class TJson {
public:
    void text(std::string_view s) {
        m_out += '"';
        for (const char c : s) {
            // Where char is signed, the bytes of Cyrillic UTF-8 are negative and would pass the
            // test for control characters below. As unsigned they are 0x80 or more and are copied
            // unchanged.
            const auto u = static_cast<unsigned char>(c);
            if (c == '"' || c == '\\') {
                m_out += '\\';
                m_out += c;
            } else if (c == '<') {
                m_out += "\\u003c";
            } else if (u < 0x20) {
                char esc[8];
                std::snprintf(esc, sizeof esc, "\\u%04x", u);
                m_out += esc;
            } else {
                m_out += c;
            }
        }
        m_out += '"';
        m_fresh = false;
    }
    void number(int64_t v) {
        m_out += std::to_string(v);
        m_fresh = false;
    }
    // Never through printf: the station runs under the operator's locale, and "1510,98" is no
    // JSON number.
    void real(double v) {
        char t[32];
        // At most ten significant digits, so 1510.98 stays "1510.98" and the longest result fits
        // the buffer with room to spare. NaN and infinity convert without an error too, which is
        // why the finite check is needed before the text is used: JSON has no form for them.
        const auto written = std::to_chars(t, t + sizeof t, v, std::chars_format::general, 10);
        if (written.ec == std::errc{} && std::isfinite(v))
            m_out.append(t, written.ptr);
        else
            m_out += "null";
        m_fresh = false;
    }
    // A missing value and a non-finite one both end as null, so a reader cannot tell them apart.
    void optionalReal(const std::optional<double>& v) {
        if (v)
            real(*v);
        else
            raw("null");
    }
    void key(std::string_view k) {
        comma();
        text(k);
        m_out += ':';
        // Keeps a following open() from putting a comma between the colon and the bracket.
        m_fresh = true;
    }
    void open(char c) {
        comma();
        m_out += c;
        m_fresh = true;
    }
    void close(char c) {
        m_out += c;
        m_fresh = false;
    }
    // Before a value inside an array.
    void item() { comma(); }
    // Written without quotes or escaping, so the argument must already be valid JSON.
    void raw(std::string_view s) {
        m_out += s;
        m_fresh = false;
    }
    std::string take() { return std::move(m_out); }

private:
    // Writes the separator unless the position is just after an opening bracket or a key, then
    // marks that position as used. Calling it twice before one value would therefore give a stray
    // comma.
    void comma() {
        if (!m_fresh)
            m_out += ',';
        m_fresh = false;
    }
    std::string m_out;
    bool m_fresh = true;
};

void numbers(TJson& j, const std::vector<int64_t>& values) {
    j.open('[');
    for (const int64_t v : values) {
        j.item();
        j.number(v);
    }
    j.close(']');
}

void chart(TJson& j, const TControlChart& c) {
    j.open('{');
    j.key("count");
    j.number(c.count);
    j.key("mean");
    j.real(c.mean);
    j.key("movingRangeMean");
    j.real(c.movingRangeMean);
    j.key("upper");
    j.real(c.upper);
    j.key("lower");
    j.real(c.lower);
    j.key("pointsOutside");
    j.number(c.pointsOutside);
    j.key("runs");
    j.number(c.runs);
    j.key("expectedOutside");
    j.real(c.expectedOutside);
    j.key("expectedRuns");
    j.real(c.expectedRuns);
    j.key("cpk");
    j.optionalReal(c.cpk);
    j.key("shareOutsideSpec");
    j.optionalReal(c.shareOutsideSpec);
    // Each point: position in the series, wall-clock seconds, µA, marks (1 beyond the limits, 2 in a run).
    j.key("points");
    j.open('[');
    // No item() here: numbers() starts with open(), which writes the comma itself, and a second
    // call would produce "[,[". The marks add up as bits, so a point both beyond the limits and in
    // a run gets 1 + 2 = 3.
    for (const TChartPoint& p : c.points)
        numbers(j, {p.index, p.time, p.current, (p.outside ? 1 : 0) + (p.inRun ? 2 : 0)});
    j.close(']');
    j.close('}');
}

void stand(TJson& j, const TStandReport& s) {
    j.open('{');
    j.key("station");
    j.text(s.station);
    j.key("stand");
    j.number(s.stand);
    j.key("programmed");
    j.number(s.programmed);
    j.key("reprogrammed");
    j.number(s.reprogrammed);
    j.key("programmingErrors");
    j.number(s.programmingErrors);
    j.key("passedBoards");
    j.number(s.passedBoards);
    j.key("passedTests");
    j.number(s.passedTests);
    j.key("firstProgrammedBoards");
    j.number(s.firstProgrammedBoards);
    j.key("unserialledBoards");
    j.number(s.unserialledBoards);
    j.key("yieldBoards");
    j.number(s.yieldBoards);
    j.key("yield");
    j.optionalReal(s.yield);
    j.key("passedPerHour");
    j.optionalReal(s.passedPerHour);
    j.key("first");
    j.text(FormatWallTime(s.first));
    j.key("last");
    j.text(FormatWallTime(s.last));
    j.key("longestPauseSeconds");
    j.number(s.longestPause);
    j.key("pauseSeconds");
    j.number(s.pauseSeconds);
    j.key("workingSeconds");
    j.number(s.workingSeconds);
    j.key("passedPerWorkingHour");
    j.optionalReal(s.passedPerWorkingHour);
    j.key("idleBeforeSeconds");
    j.number(s.idleBefore);
    j.key("idleAfterSeconds");
    j.number(s.idleAfter);
    j.key("passedPerBucket");
    numbers(j, s.passedPerBucket);
    j.key("chart");
    chart(j, s.chart);
    j.key("histogram");
    // Only the start of the first bin and the common width are written; the page derives the rest.
    // With first 1500 and width 10, the bin at index 2 covers 1520 to 1529.
    j.open('{');
    j.key("first");
    j.number(s.histogram.first);
    j.key("width");
    j.number(s.histogram.width);
    j.key("counts");
    numbers(j, s.histogram.counts);
    j.close('}');
    j.close('}');
}

} // namespace

std::string BucketLabel(const TReport& report, size_t bucket) {
    const TWallTime t = report.query.period.from + static_cast<int64_t>(bucket) * report.bucketSeconds;
    const std::string full = FormatWallTime(t);
    // Cuts by fixed positions: from "16.12.2026 08:00:00" the first 5 characters give "16.12" and
    // the 6 from position 10 give " 08:00", its leading space included. A change to the layout of
    // FormatWallTime breaks both label forms.
    return report.bucketSeconds < 86400 ? full.substr(0, 5) + full.substr(10, 6) : full.substr(0, 10);
}

std::string ErrorCode(const std::string& result) {
    const std::string prefix = "Ошибка ";
    // rfind with position 0 tests only the start of the text, so the prefix elsewhere in it does
    // not count. Lengths are in bytes on both sides, which keeps the cut right for Cyrillic.
    return result.rfind(prefix, 0) == 0 ? result.substr(prefix.size()) : result;
}

std::string ErrorName(const TReportQuery& query, const std::string& result) {
    // The map is keyed by the bare code, "4", not by the whole result text.
    const auto it = query.errorNames.find(ErrorCode(result));
    return it == query.errorNames.end() ? std::string() : it->second;
}

std::string ReportJson(const TReport& report) {
    TJson j;
    j.open('{');
    j.key("title");
    j.text(report.query.period.title);
    j.key("from");
    j.text(FormatWallTime(report.query.period.from));
    j.key("to");
    j.text(FormatWallTime(report.query.period.to));
    j.key("source");
    j.text(report.source);
    j.key("stationFilter");
    j.text(report.query.station);
    j.key("standFilter");
    // null means no filter, which keeps it distinct from a stand numbered 0.
    if (report.query.stand)
        j.number(*report.query.stand);
    else
        j.raw("null");
    j.key("currentLimits");
    if (report.query.currentLimits)
        numbers(j, {report.query.currentLimits->first, report.query.currentLimits->second});
    else
        j.raw("null");
    j.key("pauseMinutes");
    j.number(report.query.pauseMinutes);
    j.key("records");
    j.number(report.records);
    j.key("bucketSeconds");
    j.number(report.bucketSeconds);
    j.key("bucketLabels");
    j.open('[');
    // The first stand sets the number of labels for all, so every stand must carry equally many
    // buckets: the page script reads each stand's counts by label index. Without stands the list
    // is empty.
    const size_t buckets = report.stands.empty() ? 0 : report.stands.front().passedPerBucket.size();
    for (size_t b = 0; b < buckets; ++b) {
        j.item();
        j.text(BucketLabel(report, b));
    }
    j.close(']');
    j.key("stands");
    j.open('[');
    for (const TStandReport& s : report.stands) {
        stand(j, s);
    }
    j.close(']');
    const TLineReport& line = report.line;
    j.key("line");
    j.open('{');
    j.key("programmed");
    j.number(line.programmed);
    j.key("reprogrammed");
    j.number(line.reprogrammed);
    j.key("programmingErrors");
    j.number(line.programmingErrors);
    j.key("passedTests");
    j.number(line.passedTests);
    j.key("programmedBoards");
    j.number(line.programmedBoards);
    j.key("unserialledBoards");
    j.number(line.unserialledBoards);
    j.key("passedBoards");
    j.number(line.passedBoards);
    j.key("yieldBoards");
    j.number(line.yieldBoards);
    j.key("yield");
    j.optionalReal(line.yield);
    j.key("passedPerHour");
    j.optionalReal(line.passedPerHour);
    j.close('}');
    // Taken from the report's own field, not from the length of the list written below.
    j.key("pauseCount");
    j.number(report.pauseCount);
    j.key("pauseSeconds");
    j.number(report.pauseSeconds);
    j.key("pauses");
    j.open('[');
    for (const TPause& p : report.pauses) {
        j.open('{');
        j.key("station");
        j.text(p.station);
        j.key("stand");
        j.number(p.stand);
        j.key("from");
        j.text(FormatWallTime(p.from));
        j.key("to");
        j.text(FormatWallTime(p.to));
        j.key("seconds");
        j.number(p.seconds);
        j.close('}');
    }
    j.close(']');
    // The total must be known before the loop that writes the shares, hence two passes. Counts of
    // 6, 3 and 1 give 0.6, 0.9 and 1.0. With no errors the second loop does not run, so nothing is
    // divided by zero.
    int64_t errorTotal = 0;
    for (const TErrorCount& e : report.errors)
        errorTotal += e.count;
    j.key("errors");
    j.open('[');
    int64_t running = 0;
    for (const TErrorCount& e : report.errors) {
        running += e.count;
        j.open('{');
        j.key("result");
        j.text(e.result);
        j.key("code");
        j.text(ErrorCode(e.result));
        j.key("name");
        j.text(ErrorName(report.query, e.result));
        j.key("count");
        j.number(e.count);
        j.key("cumulativeShare");
        j.real(static_cast<double>(running) / static_cast<double>(errorTotal));
        j.close('}');
    }
    j.close(']');
    j.key("repeatedTotal");
    j.number(report.repeatedTotal);
    j.key("repeated");
    j.open('[');
    for (const TRepeatedPass& p : report.repeated) {
        j.open('{');
        j.key("serial");
        j.text(p.serial);
        j.key("count");
        j.number(p.count);
        j.key("times");
        j.open('[');
        for (const TWallTime t : p.times) {
            // Needed because text() writes no comma of its own, unlike the objects around it,
            // which get theirs from open().
            j.item();
            j.text(FormatWallTime(t));
        }
        j.close(']');
        j.key("stands");
        j.open('[');
        for (const std::string& s : p.stands) {
            j.item();
            j.text(s);
        }
        j.close(']');
        j.close('}');
    }
    j.close(']');
    j.key("alarms");
    j.open('[');
    for (const TReportAlarm& a : report.alarms) {
        j.open('{');
        j.key("station");
        j.text(a.station);
        j.key("time");
        j.text(FormatWallTime(a.time));
        j.key("serial");
        j.text(a.serial);
        j.key("rule");
        j.text(a.rule);
        j.key("current");
        j.number(a.current);
        j.key("cause");
        j.text(a.cause);
        j.close('}');
    }
    j.close(']');
    j.close('}');
    // Moves the buffer out, so the writer must not be used after this.
    return j.take();
}
