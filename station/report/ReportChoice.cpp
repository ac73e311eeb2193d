/*
 * Turns the options of a report request into one period, one source and one file name, or into a
 * refusal that says what stopped it. ChooseReport hands an empty choice and stem to choosePeriod,
 * which fills both or replaces the choice with a refusal, and then adds the source and the file.
 * Callers must look at the refusal first, since the other fields mean something only when it is
 * None.
 */
#include "report/ReportChoice.h"

#include "report/WallTime.h"

namespace {

// Starts from a fresh choice, so assigning the result also drops whatever was filled in before.
TReportChoice refused(TReportRefusal refusal, std::string text = {}) {
    TReportChoice choice;
    choice.refusal = refusal;
    choice.text = std::move(text);
    return choice;
}

// The period and the file name it gives; false with choice's refusal set when the options do not read.
bool choosePeriod(const TReportOptions& o, const std::vector<TShift>& shifts, TWallTime now, TReportChoice& choice,
                  std::string& stem) {
    if (!o.from.empty() || !o.to.empty()) {
        if (o.from.empty() || o.to.empty() || !o.day.empty() || o.shift) {
            choice = refused(TReportRefusal::FromToAlone);
            return false;
        }
        const auto from = ParseTypedTime(o.from);
        const auto to = ParseTypedTime(o.to);
        if (!from || !to) {
            // When both times fail to read, the text holds --from.
            choice = refused(TReportRefusal::BadTime, from ? o.to : o.from);
            return false;
        }
        // A --to without a time takes that whole day.
        TReportPeriod p{from->time, to->time + (to->hasClock ? 0 : 86400), {}};
        // Tested after --to has been widened, so the same day given twice without times passes as
        // 24 hours.
        if (p.to <= p.from) {
            choice = refused(TReportRefusal::ToBeforeFrom);
            return false;
        }
        p.title = FormatWallMinute(p.from) + " – " + FormatWallMinute(p.to);
        // The end is exclusive: a --to of the 16th without a time ends at midnight of the 17th,
        // and the second less names the file after the 16th.
        stem = "report-" + IsoDate(p.from) + "_" + IsoDate(p.to - 1);
        choice.period = std::move(p);
        return true;
    }
    // Floored, not truncated: a moment before 1970 still belongs to its own day.
    TWallTime day = now - (now % 86400 + 86400) % 86400;
    if (!o.day.empty()) {
        const auto typed = ParseTypedTime(o.day);
        if (!typed || typed->hasClock) {
            choice = refused(TReportRefusal::BadDay, o.day);
            return false;
        }
        day = typed->time;
    }
    std::optional<int> shift = o.shift;
    // The running shift counts only when neither a shift nor a day was asked for; its own day then
    // replaces today's.
    if (!shift && o.day.empty() && o.runningShift) {
        if (const auto running = ShiftAt(now, shifts)) {
            day = running->day;
            shift = running->number;
        }
    }
    if (shift) {
        if (static_cast<size_t>(*shift) > shifts.size()) {
            choice = refused(TReportRefusal::NoSuchShift);
            return false;
        }
        stem = "report-" + IsoDate(day) + "-shift" + std::to_string(*shift);
        // Shift numbers start at 1 and the vector at 0, so shift 2 is shifts[1].
        choice.period = ShiftPeriod(day, *shift, shifts[static_cast<size_t>(*shift - 1)]);
        return true;
    }
    // Between shifts the day so far stands for one.
    stem = "report-" + IsoDate(day);
    choice.period = {day, day + 86400, FormatWallDate(day)};
    return true;
}

} // namespace

TReportChoice ChooseReport(const TReportOptions& o, const std::vector<TShift>& shifts, TWallTime now) {
    if (o.journalsGiven && !o.db.empty())
        return refused(TReportRefusal::BothSources);
    TReportChoice choice;
    std::string stem;
    if (!choosePeriod(o, shifts, now, choice, stem))
        return choice;
    if (o.journalsGiven) {
        choice.source = TReportSource::Journals;
    } else if (!o.db.empty() || !o.storeConnection.empty()) {
        // A --db wins over the station's own connection.
        choice.source = TReportSource::Store;
        choice.connectionGiven = !o.db.empty();
        choice.connection = choice.connectionGiven ? o.db : o.storeConnection;
    } else {
        return refused(TReportRefusal::NoSource);
    }
    choice.fileGiven = !o.out.empty();
    choice.file = choice.fileGiven ? o.out : stem + ".html";
    return choice;
}
