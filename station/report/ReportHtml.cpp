/*
 * Writes a finished report as one self-contained HTML page. ReportHtml loads the Chart.js text,
 * hashes it with the page's own script and style for the content policy, lets TPage write the
 * visible sections, and then adds the report's figures as JSON with the two scripts behind them.
 * TPage appends to a single string, so the order of its calls is the order on the page. Its
 * canvases are written empty, and those of single stands carry the stand's index in their ids.
 * Cells take ready markup, so texts from the records are escaped before they get there.
 */
#include "report/ReportHtml.h"

#include "report/ChartJs.h"
#include "report/HtmlText.h"
#include "report/ReportBuilder.h"
#include "report/ReportJson.h"
#include "report/ReportPageAssets.h"
#include "report/ShiftTime.h"
#include "report/WallTime.h"
#include "settings/Func.h"

#include <cstdio>

namespace {

// A script's text may not close its own element early.
std::string scriptSafe(std::string text) {
    // The step of 3 is the length of the replacement, so the search goes on behind it. "</script>"
    // becomes "<\/script>"; inside a JavaScript string the added backslash changes nothing, as
    // "\/" reads as "/".
    for (size_t at = 0; (at = text.find("</", at)) != std::string::npos; at += 3)
        text.replace(at, 2, "<\\/");
    return text;
}

// The station is already escaped in the result, so callers put it into headings and aria-label
// attributes as it is and must not escape it again.
std::string standName(const TStandReport& s) {
    return HtmlEscape(s.station) + ", стенд " + std::to_string(s.stand);
}

// The text goes in unchanged: a caller with a text from the records must escape it first.
std::string cell(const std::string& text, bool isText = false) {
    return isText ? "<td class=\"text\">" + text + "</td>" : "<td>" + text + "</td>";
}

// Takes a number only, so there is nothing to escape.
std::string num(int64_t v) {
    return "<td>" + std::to_string(v) + "</td>";
}

// The share is a fraction: 0.953 is passed on as 95.3 with one decimal. A missing share goes to
// RuNumber as nullopt, so that it looks like the other unknown figures instead of like 0.
std::string percent(const std::optional<double>& share) {
    return cell(share ? RuNumber(*share * 100.0, 1) : RuNumber(std::nullopt, 1));
}

// Fewer points than this give a Cpk too uncertain to act on.
constexpr int64_t CpkFewPoints = 25;

// Keeps a reference to the report, which must outlive the object. Each section method closes the
// tags it opened, on its early returns too, so sections can be moved or left out without breaking
// the page.
class TPage {
public:
    explicit TPage(const TReport& r) : m_r(r) {}

    // Good for one call per object, because the text is moved out at the end. The stands' sections
    // follow their order in the report, and that position is the number in their ids.
    std::string body() {
        header();
        standsTable();
        hourly();
        pareto();
        for (size_t i = 0; i < m_r.stands.size(); ++i)
            standCurrent(i);
        repeated();
        alarms();
        return std::move(m_out);
    }

private:
    void header() {
        const TReportQuery& q = m_r.query;
        m_out += "<header><h1>Сводка: " + HtmlEscape(q.period.title) + "</h1>";
        m_out += "<p class=\"meta\">Период: с " + FormatWallMinute(q.period.from) + " до " +
                 FormatWallMinute(q.period.to) + "</p>";
        m_out += "<p class=\"meta\">Источник: " + HtmlEscape(m_r.source) + "; записей: " + std::to_string(m_r.records) +
                 "</p>";
        // Collected first so that the line appears only when the query narrows the report; station
        // and stand are joined by a comma when both are set.
        std::string filter;
        if (!q.station.empty())
            filter += "станция " + HtmlEscape(q.station);
        if (q.stand)
            filter += (filter.empty() ? "" : ", ") + std::string("стенд ") + std::to_string(*q.stand);
        if (!filter.empty())
            m_out += "<p class=\"meta\">Отбор: " + filter + "</p>";
        m_out += "<p class=\"meta\">Допуск тока: " +
                 (q.currentLimits
                      ? std::to_string(q.currentLimits->first) + "–" + std::to_string(q.currentLimits->second) + " мкА"
                      : std::string("не задан")) +
                 "</p>";
        // The time of writing the page, not of reading the records: the same report written twice
        // differs here.
        m_out += "<p class=\"meta\">Сформировано: " + FormatWallTime(WallNow()) + "</p></header>\n";
    }

    void standsTable() {
        m_out += "<section id=\"stands\"><h2>Стенды</h2>";
        // Without stands the section ends here, so the line's row of totals is not shown either.
        if (m_r.stands.empty()) {
            m_out += "<p class=\"note\">За этот период записей нет.</p></section>\n";
            return;
        }
        // The header, the stands' rows and the line's row each hold the same 15 columns in the
        // same order; a column added to one has to be added to all three.
        m_out += "<table id=\"table-stands\"><thead><tr><th class=\"text\">Станция</th><th>Стенд</th>"
                 "<th>Запрограммировано</th><th>Повторно запрограммировано</th><th>Ошибки программирования</th>"
                 "<th>Прошли тест, плат</th><th>Выход годных, %</th><th>Плат в час</th><th>Рабочее время</th>"
                 "<th>Плат в час работы</th><th class=\"text\">Первая запись</th>"
                 "<th class=\"text\">Последняя запись</th><th>Без записей до первой</th>"
                 "<th>Без записей после последней</th><th>Самая длинная пауза</th></tr></thead><tbody>";
        for (const TStandReport& s : m_r.stands) {
            m_out += "<tr>" + cell(HtmlEscape(s.station), true) + num(s.stand) + num(s.programmed) +
                     num(s.reprogrammed) + num(s.programmingErrors) + num(s.passedBoards) + percent(s.yield) +
                     cell(RuNumber(s.passedPerHour, 1)) + cell(FormatDuration(s.workingSeconds)) +
                     cell(RuNumber(s.passedPerWorkingHour, 1)) + cell(FormatWallTime(s.first), true) +
                     cell(FormatWallTime(s.last), true) + cell(FormatDuration(s.idleBefore)) +
                     cell(FormatDuration(s.idleAfter)) + cell(FormatDuration(s.longestPause)) + "</tr>";
        }
        const TLineReport& line = m_r.line;
        // This row is not the sum of those above. The stands show programming records, the line
        // shows distinct boards: a board first programmed on two stands adds 1 to each stand's row
        // but only 1 here. Figures that belong to a single stand, such as its working time, get a
        // dash.
        m_out += "</tbody><tfoot><tr class=\"line\">" + cell("Линия", true) + cell("—") + num(line.programmedBoards) +
                 num(line.reprogrammed) + num(line.programmingErrors) + num(line.passedBoards) + percent(line.yield) +
                 cell(RuNumber(line.passedPerHour, 1)) + cell("—") + cell("—") + cell("—", true) + cell("—", true) +
                 cell("—") + cell("—") + cell("—") + "</tr></tfoot></table>";
        // The two optional notes bring their own spacing and are empty when they do not apply, so
        // the text around them reads on without a gap or a double space.
        m_out += "<p class=\"note\" id=\"stands-definitions\">В строке «Линия» каждая плата считается один раз, "
                 "на скольких бы стендах её ни программировали и ни тестировали: запрограммировано — плат с "
                 "первым программированием, прошли тест — разных плат с удачным тестом. Выход годных — доля "
                 "плат, впервые запрограммированных за период, которые за период прошли тест. Стенд не "
                 "сообщает о неудачном тесте, поэтому это всё, что позволяют записи: плата без удачного теста "
                 "могла не пройти его, а могла ещё не дойти до него. " +
                 unserialledNote() +
                 "Плат в час — на часы всего периода; "
                 "рабочее время — от первой до последней записи стенда без пауз дольше " +
                 std::to_string(m_r.query.pauseMinutes) + " мин, плат в час работы — на это время." + shiftHoursNote() +
                 "</p>";
        m_out += "</section>\n";
    }

    // Said only where such records are, beside the yield they leave unknown or smaller.
    std::string unserialledNote() const {
        if (m_r.line.unserialledBoards == 0)
            return {};
        // Ends with a space because the definitions go on behind it.
        return "Записи программирования без серийного номера (" + std::string(NoSerial) +
               ") нельзя сопоставить с прошедшими тест платами: каждая из них — отдельная запрограммированная "
               "плата, выход годных считается только по платам с номером, а если номера нет ни у одной, он "
               "неизвестен («—»). ";
    }

    // The hours between the line's shifts count for nothing: said where they are left out.
    std::string shiftHoursNote() const {
        if (ShiftDayOf(m_r.query.shifts).wholeDay())
            return {};
        std::string shifts;
        for (const TShift& s : m_r.query.shifts) {
            char text[40];
            // Minutes after midnight become a clock time: 510 gives 510 / 60 = 8 and 510 % 60 =
            // 30, so 08:30. A shift past midnight simply shows an end smaller than its start, such
            // as 20:00–08:00.
            std::snprintf(text, sizeof text, "%02d:%02d–%02d:%02d", s.start / 60, s.start % 60, s.end / 60, s.end % 60);
            shifts += (shifts.empty() ? "" : ", ") + std::string(text);
        }
        // Starts with a space because both users append it to a finished sentence.
        return " Паузы, рабочее время и время без записей считаются только в часы смен (" + shifts +
               "): ночь и часы между сменами — не пауза.";
    }

    void hourly() {
        // The bucket width decides the wording, the labels and whether the small charts per stand
        // appear, so all of them follow the report and not the query's period.
        const bool days = m_r.bucketSeconds >= 86400;
        m_out += std::string("<section id=\"hourly\"><h2>Прошедшие платы по ") + (days ? "дням" : "часам") + "</h2>";
        m_out += "<div class=\"chart\"><canvas id=\"chart-hourly\" role=\"img\" aria-label=\"Прошедшие платы по " +
                 std::string(days ? "дням" : "часам") + "\"></canvas></div>";
        if (days && !m_r.stands.empty()) {
            // A bar per stand and day would be thousands of slivers: the line's days above, each
            // stand's in a small chart of its own on one scale.
            m_out += "<h3>По стендам</h3><div class=\"multiples\">";
            // The number in the id is the stand's index in the report, the same one its own
            // section uses.
            for (size_t i = 0; i < m_r.stands.size(); ++i)
                m_out += "<div class=\"chart tiny\"><canvas id=\"chart-daily-" + std::to_string(i) +
                         "\" role=\"img\" aria-label=\"Прошедшие платы по дням: " + standName(m_r.stands[i]) +
                         "\"></canvas></div>";
            m_out += "</div>";
        }
        m_out += "<details><summary>Числа графика</summary><table id=\"table-hourly\"><thead><tr><th class=\"text\">" +
                 std::string(days ? "День" : "Час") + "</th>";
        for (const TStandReport& s : m_r.stands)
            m_out += "<th>" + standName(s) + "</th>";
        m_out += "</tr></thead><tbody>";
        // The first stand sets the number of rows for all, so every stand must hold equally many
        // buckets; a shorter one would be read past its end below. The test for no stands keeps
        // front() off an empty vector.
        const size_t buckets = m_r.stands.empty() ? 0 : m_r.stands.front().passedPerBucket.size();
        for (size_t b = 0; b < buckets; ++b) {
            m_out += "<tr>" + cell(BucketLabel(m_r, b), true);
            for (const TStandReport& s : m_r.stands)
                m_out += num(s.passedPerBucket[b]);
            m_out += "</tr>";
        }
        m_out += "</tbody></table></details>";
        m_out += "<h3>Паузы дольше " + std::to_string(m_r.query.pauseMinutes) + " мин</h3>";
        // Count and sum cover all pauses, including those the table leaves out.
        if (m_r.pauseCount > 0)
            m_out += "<p class=\"note\" id=\"pause-total\">Пауз: " + std::to_string(m_r.pauseCount) + ", всего " +
                     FormatDuration(m_r.pauseSeconds) + ". Самые длинные — первыми." + shiftHoursNote() + "</p>";
        if (m_r.pauses.empty()) {
            m_out += "<p class=\"note\" id=\"no-pauses\">Пауз дольше " + std::to_string(m_r.query.pauseMinutes) +
                     " мин не было.</p>";
        } else {
            m_out += "<table id=\"table-pauses\"><thead><tr><th class=\"text\">Станция</th><th>Стенд</th>"
                     "<th class=\"text\">С</th><th class=\"text\">До</th><th>Длительность</th></tr></thead><tbody>";
            for (const TPause& p : m_r.pauses)
                m_out += "<tr>" + cell(HtmlEscape(p.station), true) + num(p.stand) +
                         cell(FormatWallTime(p.from), true) + cell(FormatWallTime(p.to), true) +
                         cell(FormatDuration(p.seconds)) + "</tr>";
            m_out += "</tbody></table>";
            // The list is capped at PauseListLimit while the count is not: with 1200 pauses and
            // 1000 listed, the note speaks of 200 more.
            if (m_r.pauseCount > static_cast<int64_t>(m_r.pauses.size()))
                m_out += "<p class=\"note\" id=\"pauses-cut\">Показаны " + std::to_string(m_r.pauses.size()) +
                         " самых длинных; ещё " +
                         std::to_string(m_r.pauseCount - static_cast<int64_t>(m_r.pauses.size())) + " не показаны.</p>";
        }
        m_out += "</section>\n";
    }

    void pareto() {
        m_out += "<section id=\"pareto\"><h2>Ошибки программирования (Парето)</h2>";
        if (m_r.errors.empty()) {
            m_out += "<p class=\"note\" id=\"no-errors\">Ошибок программирования не было.</p></section>\n";
            return;
        }
        m_out += "<div class=\"chart small\"><canvas id=\"chart-pareto\" role=\"img\" "
                 "aria-label=\"Ошибки программирования по кодам\"></canvas></div>";
        m_out += "<table id=\"table-pareto\"><thead><tr><th class=\"text\">Ошибка</th><th>Количество</th>"
                 "<th>Доля, %</th><th>Накопленная доля, %</th></tr></thead><tbody>";
        // The shares need the total before the first row is written, hence two passes. Counts of
        // 6, 3 and 1 give shares of 60, 30 and 10 % and running shares of 60, 90 and 100 %. The
        // running column reads as a Pareto curve only because the errors arrive most frequent
        // first.
        int64_t total = 0;
        for (const TErrorCount& e : m_r.errors)
            total += e.count;
        int64_t running = 0;
        for (const TErrorCount& e : m_r.errors) {
            running += e.count;
            // An error the query has no name for is shown by its result text alone. The joined
            // text is escaped once, as a whole.
            const std::string name = ErrorName(m_r.query, e.result);
            m_out += "<tr>" + cell(HtmlEscape(name.empty() ? e.result : e.result + " — " + name), true) + num(e.count) +
                     cell(RuNumber(100.0 * static_cast<double>(e.count) / static_cast<double>(total), 1)) +
                     cell(RuNumber(100.0 * static_cast<double>(running) / static_cast<double>(total), 1)) + "</tr>";
        }
        m_out += "</tbody></table></section>\n";
    }

    // Takes the stand's index rather than the stand, because every id in the section is built from
    // it.
    void standCurrent(size_t i) {
        const TStandReport& s = m_r.stands[i];
        const TControlChart& c = s.chart;
        const std::string n = std::to_string(i);
        m_out += "<section id=\"stand-" + n + "\"><h2>Ток прошедших плат: " + standName(s) + "</h2>";
        // A stand that passed no board has neither chart nor histogram, so this return covers both
        // halves of the section.
        if (c.count == 0) {
            m_out += "<p class=\"note\">Прошедших плат нет: нечего наносить на карту.</p></section>\n";
            return;
        }
        m_out += "<h3>Контрольная карта индивидуальных значений</h3>";
        m_out += "<div class=\"chart\"><canvas id=\"chart-control-" + n +
                 "\" role=\"img\" aria-label=\"Контрольная карта тока\"></canvas></div>";
        // A Cpk from fewer than CpkFewPoints boards is still shown, with a mark: 24 boards get it,
        // 25 do not. A missing Cpk fails the first half of the test and goes to RuNumber without
        // the mark. The share outside the limits has two decimals, which is why it does not go
        // through percent().
        m_out += "<table id=\"table-control-" + n +
                 "\"><thead><tr><th>Плат</th><th>Среднее, мкА</th><th>Средний скользящий размах, мкА</th>"
                 "<th>ВКГ, мкА</th><th>НКГ, мкА</th><th>Точек за границами</th><th>Серий из 8 по одну сторону</th>"
                 "<th>Cpk</th><th>Вне допуска, %</th></tr></thead><tbody><tr>" +
                 num(c.count) + cell(RuNumber(c.mean, 1)) + cell(RuNumber(c.movingRangeMean, 1)) +
                 cell(RuNumber(c.upper, 1)) + cell(RuNumber(c.lower, 1)) + num(c.pointsOutside) + num(c.runs) +
                 cell(c.cpk && c.count < CpkFewPoints ? RuNumber(c.cpk, 2) + " (мало данных)" : RuNumber(c.cpk, 2)) +
                 cell(c.shareOutsideSpec ? RuNumber(*c.shareOutsideSpec * 100.0, 2) : std::string("—")) +
                 "</tr></tbody></table>";
        m_out += "<p class=\"note\">ВКГ и НКГ — верхняя и нижняя контрольные границы: среднее ± 2,66 · средний "
                 "скользящий размах. Красным отмечены точки за границами, оранжевым — серии из 8 и более точек по "
                 "одну сторону от среднего. Cpk по менее чем " +
                 std::to_string(CpkFewPoints) + " точкам помечен «мало данных»: он ещё ненадёжен.";
        m_out += "</p><p class=\"note\" id=\"chance-" + n + "\">Точек на карте: " + std::to_string(c.count) +
                 ". У стабильного процесса при стольких точках случайно ожидается в среднем " +
                 RuNumber(c.expectedOutside, 2) + " точек за границами (0,27 % точек) и " +
                 RuNumber(c.expectedRuns, 2) +
                 " серий из 8 по одну сторону; о неслучайной причине говорит лишь заметно большее число отметок.";
        // The counts above come from the whole series, the chart only from the points kept, so a
        // reader has to be told when the two differ.
        if (c.points.size() < static_cast<size_t>(c.count))
            m_out += " На графике " + std::to_string(c.points.size()) + " точек из " + std::to_string(c.count) +
                     ": из каждого отрезка оставлены наименьшее и наибольшее значения.";
        m_out += "</p>";
        m_out += "<details><summary>Числа графика</summary><table id=\"table-points-" + n +
                 "\"><thead><tr><th>№</th><th class=\"text\">Время</th><th>Ток, мкА</th><th class=\"text\">Отметка"
                 "</th></tr></thead><tbody>";
        // Only the kept points are listed. Each has its number in the whole series, so the first
        // column may jump after thinning.
        for (const TChartPoint& p : c.points) {
            // A point can be both beyond the limits and in a run; it then carries both words, and
            // either one is enough to mark the row.
            std::string mark = p.outside ? "за границами" : "";
            if (p.inRun)
                mark += std::string(mark.empty() ? "" : ", ") + "серия";
            m_out += std::string(mark.empty() ? "<tr>" : "<tr class=\"marked\">") + num(p.index) +
                     cell(FormatWallTime(p.time), true) + num(p.current) + cell(mark, true) + "</tr>";
        }
        m_out += "</tbody></table></details>";

        m_out += "<h3>Распределение тока</h3><div class=\"chart small\"><canvas id=\"chart-histogram-" + n +
                 "\" role=\"img\" aria-label=\"Гистограмма тока\"></canvas></div>";
        m_out += "<details><summary>Числа графика</summary><table id=\"table-histogram-" + n +
                 "\"><thead><tr><th>От, мкА</th><th>До, мкА</th><th>Плат</th></tr></thead><tbody>";
        const THistogram& h = s.histogram;
        for (size_t k = 0; k < h.counts.size(); ++k) {
            // Currents are whole µA, so a bin is shown with both edges included: with first 100
            // and width 5, bin 2 runs from 110 to 114 and the next starts at 115.
            const int64_t lo = h.first + static_cast<int64_t>(k) * h.width;
            m_out += "<tr>" + num(lo) + num(lo + h.width - 1) + num(h.counts[k]) + "</tr>";
        }
        m_out += "</tbody></table></details></section>\n";
    }

    void repeated() {
        m_out += "<section id=\"repeated\"><h2>Платы, прошедшие тест больше одного раза</h2>";
        if (m_r.repeated.empty()) {
            m_out += "<p class=\"note\" id=\"no-repeated\">Таких плат нет.</p></section>\n";
            return;
        }
        m_out += "<table id=\"table-repeated\"><thead><tr><th class=\"text\">Серийный номер</th><th>Раз</th>"
                 "<th class=\"text\">Когда</th><th class=\"text\">Где (станция/стенд)</th></tr></thead><tbody>";
        for (const TRepeatedPass& p : m_r.repeated) {
            // Times and places are joined into one cell each, so a board takes one row however
            // often it passed.
            std::string times;
            for (const TWallTime t : p.times)
                times += (times.empty() ? "" : "; ") + FormatWallTime(t);
            std::string where;
            for (const std::string& w : p.stands)
                where += (where.empty() ? "" : "; ") + HtmlEscape(w);
            m_out += "<tr>" + cell(HtmlEscape(p.serial), true) + num(p.count) + cell(times, true) + cell(where, true) +
                     "</tr>";
        }
        m_out += "</tbody></table>";
        // The list holds at most RepeatedListLimit boards, while repeatedTotal counts all of them.
        if (m_r.repeatedTotal > static_cast<int64_t>(m_r.repeated.size()))
            m_out += "<p class=\"note\">Показаны " + std::to_string(m_r.repeated.size()) + " из " +
                     std::to_string(m_r.repeatedTotal) + ".</p>";
        m_out += "</section>\n";
    }

    void alarms() {
        m_out += "<section id=\"alarms\"><h2>Тревоги по току на станции</h2>";
        if (m_r.alarms.empty()) {
            m_out += "<p class=\"note\" id=\"no-alarms\">Тревог не было.</p></section>\n";
            return;
        }
        m_out += "<table id=\"table-alarms\"><thead><tr><th class=\"text\">Станция</th><th class=\"text\">Когда"
                 "</th><th class=\"text\">Серийный номер</th><th class=\"text\">Правило</th><th>Ток, мкА</th>"
                 "<th class=\"text\">Причина (со слов оператора)</th></tr></thead><tbody>";
        // The cause is the operator's own wording and may hold any character, so it is escaped
        // like the station, the serial and the rule.
        for (const TReportAlarm& a : m_r.alarms)
            m_out += "<tr>" + cell(HtmlEscape(a.station), true) + cell(FormatWallTime(a.time), true) +
                     cell(HtmlEscape(a.serial), true) + cell(HtmlEscape(a.rule), true) + num(a.current) +
                     cell(HtmlEscape(a.cause), true) + "</tr>";
        m_out += "</tbody></table></section>\n";
    }

    const TReport& m_r;
    std::string m_out;
};

} // namespace

// Looks for Chart.js by the paths that follow from the program's directory; the overload below
// takes the paths from its caller.
THtmlResult ReportHtml(const TReport& report) {
    return ReportHtml(report, ChartJsPaths(GetExeDir()));
}

THtmlResult ReportHtml(const TReport& report, const std::vector<std::string>& chartJsPaths) {
    THtmlResult result;
    std::string library;
    // Without the library there is no page: the result goes back before any HTML is written and
    // before ok is set.
    if (!ReadChartJs(chartJsPaths, library))
        return result;
    // Must come before the hashing. The policy's hash covers the exact text of the script element,
    // so a change made after it would leave the browser refusing to run the library.
    library = scriptSafe(std::move(library));
    // One copy serves both the hash and the page, which keeps the two identical; the same holds
    // for the style sheet.
    const std::string script = ReportChartScript;
    const std::string style = ReportStyleSheet;
    // Only the two scripts and the style sheet of this page may run; nothing may be fetched, sent or framed.
    const std::string policy = "default-src 'none'; script-src '" + CspHash(library) + "' '" + CspHash(script) +
                               "'; style-src '" + CspHash(style) +
                               "'; img-src 'none'; connect-src 'none'; font-src 'none'; base-uri 'none'; "
                               "form-action 'none'";
    std::string& h = result.html;
    // Room for the library and about a megabyte of page, to spare repeated copying while it grows;
    // a longer page still grows as needed.
    h.reserve(library.size() + 1'000'000);
    h += "<!DOCTYPE html>\n<html lang=\"ru\"><head><meta charset=\"utf-8\">\n";
    // Has to stand above the style sheet and the scripts, since a policy in a meta element governs
    // only what follows it.
    h += "<meta http-equiv=\"Content-Security-Policy\" content=\"" + policy + "\">\n";
    h += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    h += "<title>Сводка: " + HtmlEscape(report.query.period.title) + "</title>\n";
    h += "<style>" + style + "</style>\n</head>\n<body>\n";
    h += TPage(report).body();
    h += "<footer><p>Графики построены библиотекой Chart.js из пакета Debian libjs-chart.js, встроенной в эту "
         "страницу; страница ничего не загружает из сети.</p><details><summary>Лицензия Chart.js</summary><pre>" +
         HtmlEscape(ChartJsLicence) + "</pre></details></footer>\n";
    // A block of this type is data and is not run, so it needs no hash in the policy. It comes
    // before the scripts because an inline script sees only the elements already parsed above it.
    h += "<script type=\"application/json\" id=\"report-data\">" + ReportJson(report) + "</script>\n";
    // Inline scripts run in document order, so the library has to precede the script that draws
    // with it. Nothing may be added between the tags and the text, not even a line break: it would
    // count towards the hash.
    h += "<script>" + library + "</script>\n";
    h += "<script>" + script + "</script>\n</body></html>\n";
    // Set last, once the page is complete.
    result.ok = true;
    return result;
}
