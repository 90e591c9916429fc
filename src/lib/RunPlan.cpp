/*
 * Plans the runs of a periodic job in local seconds counted from day 0 of the automation date
 * scale. ReadPeriodPlan checks a period record against the form's limits and turns it into a
 * PeriodPlan, including run 1's date from FirstRunDate. PlannedRunAt then computes any run from
 * its number alone and keeps no state between calls. FirstRunFrom and LastRunUpTo find the run for
 * a moment by searching over run numbers with PlannedRunAt, and NextRunsOfJob walks on from that
 * run, applying the job's date rules to each run's date. The remaining functions convert between
 * these seconds, stored texts, the clock and automation dates.
 */
#include "RunPlan.h"

#include "LibStrs.h"
#include "LogicText.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <sys/time.h>

namespace kt {

using logic::ParseInteger;

namespace {

// Seconds in a day; every day count in this file is scaled by it, and every time of day is below
// it.
constexpr int64_t kDay = 86400;
// Moves further than any two dates are apart land on no date.
constexpr int64_t kMaxDays = 4'000'000;

// Reads an int from a whole number or from a text ParseInteger accepts; fractions, booleans and
// numbers of size 2147483647 or more give nullopt, so 3.0 gives 3 and 3.5 gives nothing.
std::optional<int> whole(const Variant& v) {
    const Variant x = v.deref();
    if (x.isText()) return ParseInteger(x.toString());
    if (x.isNumeric() && x.type() != VarType::Bool) {
        const double d = x.toDouble();
        if (std::floor(d) == d && std::fabs(d) < 2147483647.0) return static_cast<int>(d);
    }
    return std::nullopt;
}

// Only one-dimensional arrays are read as records here.
bool isList(const Variant& v) { return v.isArray() && v.dimCount() == 1; }

// Offsets count from the array's lower bound, so a record based at 0 or at 1 is read alike;
// nullptr past the last element or for a non-list.
const Variant* item(const Variant& list, int offset) {
    if (!isList(list) || offset > list.highBound() - list.lowBound()) return nullptr;
    return &list.at(list.lowBound() + offset);
}

// Days are rounded down even for negative moments, so -1 s lies on day -1. The date must not
// precede 1753-01-01 and, with an end date, must not follow the end; "YYYYMMDD" texts order as
// dates, so plain string comparison is enough.
std::optional<PlannedRun> makeRun(const PeriodPlan& p, int number, int64_t at) {
    const int64_t days = at >= 0 ? at / kDay : -((-at + kDay - 1) / kDay);
    const std::string date8 = DateToDate8(static_cast<double>(days));
    if (date8.empty() || date8 < "17530101") return std::nullopt;
    if (p.range == CycleRange::EndDate && date8 > p.end8) return std::nullopt;
    return PlannedRun{number, at, date8};
}

// Midnight of a "YYYYMMDD" date in these seconds.
int64_t dayStart(std::string_view date8) { return static_cast<int64_t>(Date8ToDateTime(date8)) * kDay; }

// Gives the date of a weekday in month m of year y. The weekday is 0 Sunday..6 Saturday, hence
// weekday + 1 against DayOfWeek's 1..7. Occurrence 0..3 picks the 1st..4th and 4 the last.
std::string nthWeekdayOf(int y, int m, int occurrence, int weekday) {
    // Steps back from the month's last day by e days, or by e + 7 when the wanted weekday comes
    // later in the week: a last day on Tuesday (3) with Friday (6) wanted gives e = -3 and l - 4,
    // a Friday.
    if (occurrence == 4) {
        const double l = EncodeDate(y, m, DaysInMonth(y, m));
        const int e = DayOfWeek(l) - (weekday + 1);
        return DateToDate8(e >= 0 ? l - e : l - e - 7);
    }
    // c is the offset from the 1st to that weekday within the 1st's week, and a negative c means
    // the first occurrence is a week later: the 1st on Wednesday (4) with Monday (2) wanted gives
    // c = -2 and the 1st + 5 for occurrence 0.
    const double f = EncodeDate(y, m, 1);
    const int c = (weekday + 1) - DayOfWeek(f);
    return DateToDate8(f + c + 7.0 * (c < 0 ? occurrence + 1 : occurrence));
}

// Smallest n in 1.. for which `past(n)` holds (the runs beyond the end count as past); 0 when
// none below 2^30.
template <class Pred>
int firstWhere(Pred past) {
    // Doubles hi until past(hi) holds, so past(hi / 2) is known false and the binary search only
    // covers hi / 2 + 1 .. hi; the result is right only when past is false up to some n and true
    // from there on.
    int hi = 1;
    while (!past(hi)) {
        // Stops at 2^30, before hi * 2 could overflow int.
        if (hi >= (1 << 30)) return 0;
        hi *= 2;
    }
    int lo = hi / 2 + 1;
    // hi == 1 means past(1) already held, so the answer is 1 and there is no lower half.
    if (hi == 1) lo = 1;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (past(mid))
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

} // namespace

// Each check names its failure in `error` and gives nullopt; exceptions from the Variant accessors
// are caught below and reported the same way.
std::optional<PeriodPlan> ReadPeriodPlan(const Variant& recordIn, std::string* error) {
    auto fail = [&](const std::string& why) -> std::optional<PeriodPlan> {
        if (error) *error = why;
        return std::nullopt;
    };
    try {
        const Variant record = recordIn.deref();
        // Element 0 is not read; elements 1..3 are the run time, the cycle record and the range.
        if (!isList(record) || record.elementCount() < 4) return fail("the period record is not an array of four");
        PeriodPlan p;
        const std::string time = item(record, 1)->deref().toString();
        // Only exactly "hh:mm" is read: "8:30" fails on its length, while "08:30" gives 8 and 30.
        const auto hh = time.size() == 5 && time[2] == ':' ? ParseInteger(time.substr(0, 2)) : std::nullopt;
        const auto mm = time.size() == 5 && time[2] == ':' ? ParseInteger(time.substr(3, 2)) : std::nullopt;
        if (!hh || !mm || *hh < 0 || *hh > 23 || *mm < 0 || *mm > 59)
            return fail("the run time \"" + time + "\" is no time hh:mm");
        p.hour = *hh;
        p.minute = *mm;

        const Variant cycle = item(record, 2)->deref();
        const Variant range = item(record, 3)->deref();
        if (!isList(cycle) || cycle.elementCount() < 2) return fail("the cycle record is not an array of two");
        // Kind numbers 0..3 are the CycleKind values in order, so the cast below stays in range.
        const auto kind = whole(*item(cycle, 0));
        if (!kind || *kind < 0 || *kind > 3) return fail("unknown cycle kind");
        p.kind = static_cast<CycleKind>(*kind);
        const Variant detail = item(cycle, 1)->deref();
        // Gives nullopt both for a detail that is no list and for an element past its end.
        auto detailAt = [&](int k) -> std::optional<int> {
            const Variant* v = item(detail, k);
            return v ? whole(*v) : std::nullopt;
        };
        switch (p.kind) {
        case CycleKind::Daily: {
            // The daily count is the detail itself, not a list.
            const auto n = whole(detail);
            if (!n || *n < 1 || *n > 999) return fail("the days between runs are not 1..999");
            p.every = *n;
            break;
        }
        case CycleKind::Weekly: {
            const auto n = detailAt(0), w = detailAt(1);
            if (!n || *n < 1 || *n > 99 || !w || *w < 0 || *w > 6) return fail("the weekly cycle is out of its limits");
            p.every = *n;
            p.weekday = *w;
            break;
        }
        case CycleKind::Monthly: {
            const auto how = detailAt(0), m = detailAt(1);
            if (!how || (*how != 0 && *how != 1) || !m || *m < 1 || *m > 99)
                return fail("the monthly cycle is out of its limits");
            p.every = *m;
            p.byWeekday = *how == 1;
            if (p.byWeekday) {
                const auto o = detailAt(2), w = detailAt(3);
                // Occurrence 4 stands for the last weekday of the month, as nthWeekdayOf reads it.
                if (!o || *o < 0 || *o > 4 || !w || *w < 0 || *w > 6) return fail("the monthly cycle is out of its limits");
                p.occurrence = *o;
                p.weekday = *w;
            } else {
                const auto d = detailAt(2);
                if (!d || *d < 1 || *d > 31) return fail("the day of the month is not 1..31");
                p.monthDay = *d;
            }
            break;
        }
        case CycleKind::Hourly: {
#ifdef KT_STANDALONE
            return fail("there is no hourly cycle");
#else
            // A text is trimmed and read as a real number, 0 when it is none, so unreadable text
            // fails the check below just as 0 does.
            double hours = 0;
            if (detail.isText())
                hours = StrToFloatDefault(logic::TrimView(detail.toString()), 0);
            else if (detail.isNumeric() && detail.type() != VarType::Bool)
                hours = detail.toDouble();
            if (!std::isfinite(hours) || hours <= 0 || hours > 999999) return fail("the hours between runs are not above 0");
            // Rounded to whole seconds and never below 1: 1.5 hours gives 5400, and 0.0001 hours
            // (0.36 s) rounds to 0 and is raised to 1.
            p.everySeconds = std::max<int64_t>(1, std::llround(hours * 3600.0));
            break;
#endif
        }
        }

        if (!isList(range) || range.elementCount() < 2) return fail("the cycle range is not an array");
        p.start8 = item(range, 0)->deref().toString();
        if (!IsValidDate8(p.start8)) return fail("the start date \"" + p.start8 + "\" is no date");
        // Range numbers 0..2 are NoEnd, AfterRuns and EndDate, as BuildPeriodRecord writes them.
        const auto rk = whole(*item(range, 1));
        if (!rk || *rk < 0 || *rk > 2) return fail("unknown cycle range");
        p.range = static_cast<CycleRange>(*rk);
        if (p.range != CycleRange::NoEnd) {
            const Variant* third = item(range, 2);
            if (!third) return fail("the cycle range has no end");
            if (p.range == CycleRange::AfterRuns) {
                const auto n = whole(*third);
                if (!n || *n < 1 || *n > 999) return fail("the number of runs is not 1..999");
                p.runs = *n;
            } else {
                p.end8 = third->deref().toString();
                // The end may equal the start; both are valid "YYYYMMDD" texts, so string
                // comparison orders them as dates.
                if (!IsValidDate8(p.end8) || p.end8 < p.start8) return fail("the end date is no date after the start");
            }
        }
        // FirstRunDate gives no date for the hourly kind, so hourly runs count from the start
        // date. The other kinds take FirstRunDate's date, which is "" for any limit it refuses.
        p.first8 = p.kind == CycleKind::Hourly ? p.start8 : FirstRunDate(p.start8, cycle);
        if (p.first8.empty()) return fail("the record has no first run date");
        return p;
    } catch (const std::exception& e) {
        return fail(std::string("the period record cannot be read: ") + e.what());
    }
}

// Computes run `number` directly from run 1 without stepping through earlier runs, which is what
// lets FirstRunFrom and LastRunUpTo probe any number.
std::optional<PlannedRun> PlannedRunAt(const PeriodPlan& p, int number) {
    if (number < 1) return std::nullopt;
    if (p.range == CycleRange::AfterRuns && number > p.runs) return std::nullopt;
    const int64_t k = number - 1;
    // Seconds of the run time within its day: 08:30 gives 30600.
    const int64_t clock = p.hour * 3600 + p.minute * 60;
    const int64_t first = dayStart(p.first8);
    switch (p.kind) {
    case CycleKind::Daily:
    case CycleKind::Weekly: {
        const int64_t step = p.kind == CycleKind::Daily ? p.every : 7 * int64_t{p.every};
        // Refused before k * step * kDay is formed. Below the limit, a run every 2 days at 08:30
        // puts run 3 at first + 4 * 86400 + 30600.
        if (k * step > kMaxDays) return std::nullopt;
        return makeRun(p, number, first + k * step * kDay + clock);
    }
    case CycleKind::Monthly: {
        int y = 0, m = 0, d = 0;
        if (!DecodeDate(Date8ToDateTime(p.first8), y, m, d)) return std::nullopt;
        // Months are counted from year 0 so that one division gives the target month. With a first
        // run on 2024-01-31 every month, run 2 gives total = 2024 * 12 + 1, i.e. 2024-02, on day
        // min(31, 29) = 29. Run 3 is 2024-03-31, because monthDay is clamped each time, not the
        // previous run's day.
        const int64_t total = int64_t{y} * 12 + (m - 1) + k * p.every;
        // Beyond year 9999 no date can be formed.
        if (total / 12 > 9999) return std::nullopt;
        const int ty = static_cast<int>(total / 12), tm = static_cast<int>(total % 12) + 1;
        // Run 1 is the first run date itself (it may lie in the start's month or later).
        const std::string date8 =
            k == 0 ? p.first8
                   : (p.byWeekday ? nthWeekdayOf(ty, tm, p.occurrence, p.weekday)
                                  : DateToDate8(EncodeDate(ty, tm, std::min(p.monthDay, DaysInMonth(ty, tm)))));
        if (date8.empty()) return std::nullopt;
        return makeRun(p, number, dayStart(date8) + clock);
    }
    case CycleKind::Hourly: {
        // Refuses numbers whose offset would exceed kMaxDays days.
        if (p.everySeconds > 0 && k > (kMaxDays * kDay) / p.everySeconds) return std::nullopt;
        // Counted from the start date rather than first8: every 1.5 hours from 08:00, run 3 is at
        // 11:00 on the start date.
        return makeRun(p, number, dayStart(p.start8) + clock + k * p.everySeconds);
    }
    }
    // Reached only for a kind outside the four cases.
    return std::nullopt;
}

// The predicate is false while a run exists before `from` and true past the record's end. When no
// run is left, the search lands on a number past the end and the second PlannedRunAt gives
// nullopt.
std::optional<PlannedRun> FirstRunFrom(const PeriodPlan& p, int64_t from) {
    const int n = firstWhere([&](int i) {
        const auto r = PlannedRunAt(p, i);
        return !r || r->at >= from;
    });
    return n > 0 ? PlannedRunAt(p, n) : std::nullopt;
}

// The smallest number whose run is after upTo or absent is one past the last run at or before
// upTo. n == 1 means even run 1 is later, and 0 means none was found below 2^30.
std::optional<PlannedRun> LastRunUpTo(const PeriodPlan& p, int64_t upTo) {
    const int n = firstWhere([&](int i) {
        const auto r = PlannedRunAt(p, i);
        return !r || r->at > upTo;
    });
    return n > 1 ? PlannedRunAt(p, n - 1) : std::nullopt;
}

// Splits the moment into a day count rounded down and the seconds of that day (0..86399), so the
// time part is never negative. 2 * 86400 + 3661 prints day 2 at 01:01:01, and the result is ""
// when DecodeDate cannot read the day.
std::string SecondsText(int64_t at) {
    const int64_t days = at >= 0 ? at / kDay : -((-at + kDay - 1) / kDay);
    const int64_t secs = at - days * kDay;
    int y = 0, m = 0, d = 0;
    if (!DecodeDate(static_cast<double>(days), y, m, d)) return std::string();
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", y, m, d, int(secs / 3600), int(secs / 60 % 60),
                  int(secs % 60));
    return buf;
}

std::optional<int64_t> TextSeconds(std::string_view t) {
    // The text must be exactly 19 characters after trimming, with "-", " " and ":" in their
    // places. Month and day are not range-checked here but left to EncodeDate, whose 0 marks no
    // date.
    t = logic::TrimView(t);
    if (t.size() != 19 || t[4] != '-' || t[7] != '-' || t[10] != ' ' || t[13] != ':' || t[16] != ':')
        return std::nullopt;
    const auto y = ParseInteger(t.substr(0, 4)), mo = ParseInteger(t.substr(5, 2)), d = ParseInteger(t.substr(8, 2));
    const auto h = ParseInteger(t.substr(11, 2)), mi = ParseInteger(t.substr(14, 2)), s = ParseInteger(t.substr(17, 2));
    if (!y || !mo || !d || !h || !mi || !s || *h > 23 || *mi > 59 || *s > 59 || *h < 0 || *mi < 0 || *s < 0)
        return std::nullopt;
    const double day = EncodeDate(*y, *mo, *d);
    // Day 0 is 1899-12-30 itself; any other 0 is no date.
    if (day == 0 && !(*y == 1899 && *mo == 12 && *d == 30)) return std::nullopt;
    return static_cast<int64_t>(day) * kDay + *h * 3600 + *mi * 60 + *s;
}

// Reads the wall clock, drops the microseconds and re-encodes the local date and time into the
// same seconds TextSeconds gives, so "now" compares directly with stored texts and planned runs.
int64_t NowSeconds() {
    timeval tv;
    gettimeofday(&tv, nullptr);
    std::tm tm;
    const time_t t = tv.tv_sec;
    localtime_r(&t, &tm);
    const double day = EncodeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    return static_cast<int64_t>(day) * kDay + tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
}

int64_t DateSeconds(double date) {
    // NaN or infinite dates give 0.
    if (!std::isfinite(date)) return 0;
    // Before 1899-12-30 the day part counts towards zero and the time stays a positive fraction.
    const double whole = std::trunc(date);
    // The day's fraction is rounded to whole seconds: 2.5 gives 2 * 86400 + 43200.
    const int64_t secs = std::llround(std::fabs(date - whole) * kDay);
    return static_cast<int64_t>(whole) * kDay + (date < 0 && secs > 0 ? -kDay + secs : secs);
}

std::optional<RuleRunDates> RuleDatesForRun(std::string_view text, std::string_view run8, std::string* error) {
    // Parse failures keep the error ParseDateRule wrote.
    const auto rule = ParseDateRule(text, error);
    if (!rule) return std::nullopt;
    RuleRunDates r;
    r.control = rule->control;
    r.range = rule->range;
    // An inactive half leaves `out` nullopt, so its date stays as entered; an active half whose
    // date comes back "" fails the whole rule.
    auto resolve = [&](const DateRuleHalf& h, std::optional<std::string>& out) {
        if (!h.active) return true;
        out = RuleHalfDate(run8, h);
        if (out->empty()) {
            if (error) *error = "the date of " + rule->control + " cannot be computed from " + std::string(run8);
            return false;
        }
        return true;
    };
    if (!resolve(rule->begin, r.begin)) return std::nullopt;
    // The end half is resolved only for a range rule.
    if (rule->range && !resolve(rule->end, r.end)) return std::nullopt;
    return r;
}

std::optional<std::vector<RunWithDates>> NextRunsOfJob(const Variant& recordIn, int64_t from, int count,
                                                       std::string* error) {
    // Any failure leaves its reason in `error` and gives nullopt, while a record with no runs left
    // gives an empty list.
    auto fail = [&](const std::string& why) -> std::optional<std::vector<RunWithDates>> {
        if (error) *error = why;
        return std::nullopt;
    };
    const Variant record = recordIn.deref();
    // The bounds must be exactly 0..4, since the elements are read by absolute index below.
    if (!isList(record) || record.lowBound() != 0 || record.highBound() != 4)
        return fail("the job is not periodic (its record has no period record)");
    const auto plan = ReadPeriodPlan(record.at(3), error);
    if (!plan) return std::nullopt;
    const Variant info = record.at(1).deref();
    const Variant values = record.at(2).deref();
    const Variant rules = record.at(4).deref();
    std::vector<RunWithDates> out;
    const auto first = FirstRunFrom(*plan, from);
    // No run at or after `from` gives an empty list, not a failure.
    if (!first) return out;
    // Runs are taken by consecutive numbers from the first found, stopping early at the record's
    // end; a count of 0 or less gives an empty list.
    for (int k = 0; k < count; ++k) {
        const auto run = PlannedRunAt(*plan, first->number + k);
        if (!run) break;
        // Each run gets its own result from its own date, and the stored values are passed in as
        // they are.
        const DateRulesResult applied = ApplyDateRules(values, rules, run->date8);
        if (!applied.ok) return fail(applied.error);
        RunWithDates r;
        r.run = *run;
        try {
            // Element 0 of the rule list holds the rule count; anything that is no whole number
            // gives 0 and so no conditions.
            const int n = ParseInteger(rules.at(0).toString()).value_or(0);
            for (int i = 1; i <= n; ++i) {
                const auto rule = ParseDateRule(rules.at(i).toString());
                // Rules that cannot be parsed or name no option are left out of the conditions.
                if (!rule || !rule->optionIndex) continue;
                RunWithDates::Condition c;
                c.option = *rule->optionIndex;
                c.control = rule->control;
                c.range = rule->range;
                // The caption is read only when the option index lies within the caption list's
                // bounds; otherwise it stays "".
                if (isList(info) && c.option >= info.lowBound() && c.option <= info.highBound()) {
                    const Variant e = info.at(c.option).deref();
                    if (const Variant* cap = item(e, 0)) c.caption = cap->deref().toString();
                }
                const Variant v = applied.values.at(c.option).deref();
                // A range value holds begin and end at its second and third elements, and a single
                // date is the value itself as text.
                if (c.range) {
                    c.begin8 = v.at(v.lowBound() + 1).toString();
                    c.end8 = v.at(v.lowBound() + 2).toString();
                } else {
                    c.begin8 = v.toString();
                }
                r.conditions.push_back(std::move(c));
            }
        } catch (const std::exception& e) {
            // An exception while reading the rules or the applied values stops the whole plan, not
            // just this run.
            return fail(std::string("the date conditions cannot be read: ") + e.what());
        }
        out.push_back(std::move(r));
    }
    return out;
}

} // namespace kt
