// Journals of any bytes made into the shift report and its page: the numbers agree with one
// another, the page is one whole UTF-8 document with its own three scripts only, and its data
// holds no "<" that could end the script element it sits in.
//
// The input's first line sets the query: "FROM TO [LO-HI] [STAND] [PAUSE]" (FROM and TO as the
// command line takes them, "2026-12-15" or "2026-12-15T08:00"); a period that does not read, or is
// longer than 400 days, is the day of FROM or 15.12.2026. The rest are the journals, one after the
// other, each ended by a line holding only a form feed.
#include "fuzz/FuzzSupport.h"
#include "report/JournalReport.h"
#include "report/ReportHtml.h"
#include "report/ReportJson.h"
#include "report/ReportSettings.h"
#include "report/WallTime.h"

#include <charconv>
#include <numeric>
#include <string>
#include <vector>

namespace {

std::vector<std::string_view> wordsOf(std::string_view line) {
    std::vector<std::string_view> words;
    for (size_t at = 0; at < line.size();) {
        const size_t space = line.find(' ', at);
        const size_t end = space == std::string_view::npos ? line.size() : space;
        if (end > at)
            words.push_back(line.substr(at, end - at));
        at = end + 1;
    }
    return words;
}

std::optional<int> smallNumber(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0 || value > 100000)
        return std::nullopt;
    return value;
}

TReportQuery queryOf(std::string_view line) {
    const auto words = wordsOf(line);
    TReportQuery q;
    q.period.from = WallTimeOf(2026, 12, 15);
    q.period.to = q.period.from + 86400;
    const auto from = words.size() > 0 ? ParseTypedTime(words[0]) : std::nullopt;
    const auto to = words.size() > 1 ? ParseTypedTime(words[1]) : std::nullopt;
    if (from) {
        q.period.from = from->time;
        q.period.to = from->time + 86400;
    }
    if (from && to) {
        // A date alone as the end takes that whole day, as on the command line.
        const TWallTime end = to->hasClock ? to->time : to->time + 86400;
        if (end > from->time && end - from->time <= 400LL * 86400)
            q.period.to = end;
    }
    q.period.title = "fuzz";
    if (words.size() > 2)
        q.currentLimits = ParseCurrentLimits(words[2]);
    if (words.size() > 3)
        if (const auto stand = smallNumber(words[3]))
            q.stand = *stand;
    if (words.size() > 4)
        if (const auto pause = smallNumber(words[4]))
            q.pauseMinutes = *pause;
    return q;
}

bool validUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (n == 0 || i + n > text.size())
            return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        i += n;
    }
    return true;
}

size_t countOf(std::string_view text, std::string_view what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes = AsText(data, size);
    const size_t firstEnd = bytes.find('\n');
    const TReportQuery query = queryOf(bytes.substr(0, firstEnd));
    std::vector<TReportJournal> journals;
    std::string_view rest = firstEnd == std::string_view::npos ? std::string_view() : bytes.substr(firstEnd + 1);
    while (!rest.empty() && journals.size() < 4) {
        const size_t end = rest.find("\n\f\n");
        const std::string_view one = rest.substr(0, end == std::string_view::npos ? rest.size() : end + 1);
        journals.push_back({"st-" + std::to_string(journals.size()), {}, std::string(one)});
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 3);
    }

    const TJournalReportResult result = ReportFromJournals(query, journals);
    Require(result.ok, "journals in memory always give a report");
    const TReport& report = result.report;
    const size_t buckets =
        static_cast<size_t>((query.period.to - query.period.from + report.bucketSeconds - 1) / report.bucketSeconds);
    int64_t kinds = 0;
    for (const TStandReport& s : report.stands) {
        Require(!query.stand || s.stand == *query.stand, "only the stand asked for");
        Require(s.passedBoards <= s.passedTests, "no more boards passed than tests passed");
        Require(s.first <= s.last && s.first >= query.period.from && s.last < query.period.to,
                "first and last record lie in the period");
        Require(s.longestPause <= s.last - s.first, "no pause longer than the stand's day");
        Require(s.passedPerBucket.size() == buckets, "a count for every bucket");
        Require(std::accumulate(s.passedPerBucket.begin(), s.passedPerBucket.end(), int64_t{0}) == s.passedTests,
                "the buckets hold every passed test");
        Require(s.chart.count <= s.passedTests, "no more chart points than passed tests");
        Require(s.chart.points.size() <= ChartPointLimit, "a chart keeps at most a screen of points");
        Require(s.histogram.counts.size() <= static_cast<size_t>(HistogramBins), "the histogram has its bins");
        Require(std::accumulate(s.histogram.counts.begin(), s.histogram.counts.end(), int64_t{0}) == s.chart.count,
                "the histogram holds every point of the chart");
        kinds += s.programmed + s.reprogrammed + s.programmingErrors + s.passedTests;
    }
    Require(kinds == report.records, "every record counted is of one kind");
    Require(report.repeated.size() <= RepeatedListLimit && static_cast<int64_t>(report.pauses.size()) <= report.records,
            "the lists are bounded");

    const std::string json = ReportJson(report);
    Require(json.find('<') == std::string::npos, "the data holds no \"<\"");
    Require(validUtf8(json), "the data is UTF-8");

    // A small stand-in for the chart library keeps each run short; its own bytes are not the point.
    static const std::string library = [] {
        const std::string path = ScratchPath("chart.min.js");
        WriteWholeFile(path, "window.Chart=function(){};");
        return path;
    }();
    const THtmlResult page = ReportHtml(report, std::vector<std::string>{library});
    Require(page.ok, "the page is made");
    Require(page.html.starts_with("<!DOCTYPE html>\n") && page.html.ends_with("</html>\n"), "the page is whole");
    Require(countOf(page.html, "<script") == 3 && countOf(page.html, "</script") == 3,
            "the page has its own scripts only");
    Require(countOf(page.html, "</html>") == 1, "the page ends once");
    Require(validUtf8(page.html), "the page is UTF-8");
    return 0;
}
