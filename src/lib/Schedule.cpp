/*
 * Turns the periodic page's plain data into cycle and period records and computes a cycle's first
 * run date from its start date, which ReadPeriodPlan takes as run 1. The weekly and monthly
 * helpers work on DayOfWeek's and EncodeDate's day counts and move the start by whole weeks or
 * months. The rest serves the page itself: which fields each choice requires, whether the end lies
 * before the start, and what text each number field keeps when left.
 */
#include "Schedule.h"

#include "LibStrs.h"
#include "LogicText.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

namespace kt {

using logic::ParseInteger;

namespace {

// A whole number held as a number or as a text; nullopt otherwise.
std::optional<int> wholeNumber(const Variant& v) {
    const Variant value = v.deref();
    if (value.isText()) return ParseInteger(value.toString());
    if (value.isNumeric() && value.type() != VarType::Bool) {
        const double d = value.toDouble();
        if (std::floor(d) == d && std::fabs(d) < 2147483647.0) return static_cast<int>(d);
    }
    return std::nullopt;
}

// The index is absolute, not counted from the lower bound; nullopt for a non-list, an index
// outside its bounds, or a value that is no whole number.
std::optional<int> element(const Variant& array, int index) {
    if (!array.isArray() || array.dimCount() != 1 || index < array.lowBound() || index > array.highBound())
        return std::nullopt;
    return wholeNumber(array.at(index));
}

// "%.2d" pads with zeros to two digits: 8 and 5 give "08:05", the five-character form
// ReadPeriodPlan expects.
std::string twoDigits(const char* pattern, int a, int b) {
    char buf[32];
    std::snprintf(buf, sizeof buf, pattern, a, b);
    return buf;
}

double firstOfMonth(double date) {
    int y = 0, m = 0, d = 0;
    // 0 when the date cannot be decoded.
    if (!DecodeDate(date, y, m, d)) return 0;
    return EncodeDate(y, m, 1);
}

double lastOfMonth(double date) {
    int y = 0, m = 0, d = 0;
    if (!DecodeDate(date, y, m, d)) return 0;
    return EncodeDate(y, m, DaysInMonth(y, m));
}

// Start moved by whole months (day kept, stepped back until it exists); 0 on failure.
double addMonths(std::string_view start8, int months) {
    return Date8ToDateTime(AddToDate8(Variant(start8), "M", months));
}

std::string weekly(double s, const Variant& detail) {
    const auto n = element(detail, detail.isArray() ? detail.lowBound() : 0);
    const auto w = element(detail, detail.isArray() ? detail.lowBound() + 1 : 1);
    if (!n || !w || *n < 1 || *w < 0 || *w > 6) return {};
    // b and c are both on DayOfWeek's 1..7 scale.
    const int b = DayOfWeek(s);
    const int c = *w + 1;
    // Moves N weeks when the wanted weekday comes earlier in the week than the start's, else N -
    // 1. A Wednesday start (b = 4) with every week on Monday (c = 2) gives d = 1 and s + 7 - 2,
    // the next Monday. With Friday (c = 6) it gives d = 0 and s + 2, and on Wednesday itself the
    // start.
    const int d = c < b ? *n : *n - 1;
    const double t = s + 7.0 * d;
    // t keeps the start's weekday, so adding c - DayOfWeek(t) lands on the wanted day of that
    // week.
    return DateToDate8(t + (c - DayOfWeek(t)));
}

std::string monthlyByDay(std::string_view start8, double s, int months, int day) {
    if (months < 1 || day < 1 || day > 31) return {};
    int sy = 0, sm = 0, sd = 0;
    if (!DecodeDate(s, sy, sm, sd)) return {};
    // The start's month counts as the first of the M months when day D is not yet past. A start on
    // the 20th with M = 1 and D = 25 gives the 25th of the same month, while D = 10 gives the 10th
    // of the next.
    const int m = day >= sd ? months - 1 : months;
    // Only the year and month of this date are used; its day is replaced by D.
    const double t = addMonths(start8, m);
    int y = 0, mo = 0, d = 0;
    if (t == 0 || !DecodeDate(t, y, mo, d)) return {};
    char buf[32];
    // Zero-padded; a day the month lacks, such as 20240231, fails IsValidDate8 and becomes the
    // month's last day, 20240229.
    std::snprintf(buf, sizeof buf, "%.4d%.2d%.2d", y, mo, day);
    if (IsValidDate8(buf)) return buf;
    return DateToDate8(EncodeDate(y, mo, DaysInMonth(y, mo)));
}

// Tries the month M - 1 months on, then M months on, and keeps the first date not before the
// start. With a start on the 20th and M = 1, the first Monday of the start's month lies before it,
// so the next month's first Monday is taken.
std::string monthlyByWeekday(std::string_view start8, int months, int occurrence, int weekday) {
    if (months < 1 || occurrence < 0 || occurrence > 4 || weekday < 0 || weekday > 6) return {};
    // With M >= 1 the second pass lands in a later month than the start, so it always ends.
    for (int m = months - 1; m <= months; ++m) {
        const double t = addMonths(start8, m);
        if (t == 0) return {};
        double result = 0;
        // The same weekday arithmetic as nthWeekdayOf uses for later monthly runs.
        if (occurrence == 4) {
            const double l = lastOfMonth(t);
            const int e = DayOfWeek(l) - (weekday + 1);
            result = e >= 0 ? l - e : l - e - 7;
        } else {
            const double f = firstOfMonth(t);
            const int c = (weekday + 1) - DayOfWeek(f);
            result = f + c + 7.0 * (c < 0 ? occurrence + 1 : occurrence);
        }
        const std::string r = DateToDate8(result);
        if (r.empty()) return {};
        // "YYYYMMDD" texts compare as dates.
        if (r >= start8 || m == months) return r;
    }
    return {};
}

} // namespace

int DayOfWeek(double date) {
    // The time of day is dropped first. Day 0 (1899-12-30) gives 7, Saturday, and day 1 gives 1;
    // the added 7 keeps negative day counts in range, so day -1 gives 6.
    const long long d = static_cast<long long>(std::floor(date));
    return static_cast<int>(((d - 1) % 7 + 7) % 7) + 1;
}

int DayOfWeek8(std::string_view date8) {
    const double d = Date8ToDateTime(date8);
    // Date8ToDateTime's 0 is taken as no date.
    return d == 0 ? 0 : DayOfWeek(d);
}

Variant BuildCycleRecord(const PeriodInput& in, bool* complete) {
    // The texts go into the record as entered and unchecked; ReadPeriodPlan applies the limits
    // when the record is read.
    Variant record = Variant::Array(0, 1);
    record.at(0) = Variant(static_cast<int>(in.kind));
    bool ok = true;
    switch (in.kind) {
    case CycleKind::Daily: record.at(1) = Variant(in.dayText); break;
    case CycleKind::Weekly: record.at(1) = Variant::ArrayOf({Variant(in.weekText), Variant(in.weekday)}); break;
    case CycleKind::Monthly:
        if (in.monthlyByWeekday)
            record.at(1) = Variant::ArrayOf(
                {Variant(1), Variant(in.monthM2Text), Variant(in.occurrence), Variant(in.monthWeekday)});
        else
            record.at(1) = Variant::ArrayOf({Variant(0), Variant(in.monthM1Text), Variant(in.monthDayText)});
        break;
    case CycleKind::Hourly: {
#ifdef KT_STANDALONE
        ok = false; // there is no hourly cycle
#else
        // NaN as the default tells unreadable text apart from a real 0, which is stored and left
        // for ReadPeriodPlan to refuse.
        const double hours = StrToFloatDefault(logic::TrimView(in.everyHourText),
                                               std::numeric_limits<double>::quiet_NaN());
        if (std::isnan(hours))
            ok = false;
        else
            record.at(1) = Variant(hours);
#endif
        break;
    }
    }
    // The record is returned even when incomplete.
    if (complete) *complete = ok;
    return record;
}

Variant BuildPeriodRecord(const PeriodInput& in, const Variant& cycleRecord) {
    Variant range;
    switch (in.range) {
    // Range codes 0, 1 and 2 match the CycleRange values ReadPeriodPlan reads back.
    case CycleRange::NoEnd: range = Variant::ArrayOf({Variant(in.startDate8), Variant(0)}); break;
    case CycleRange::AfterRuns:
        range = Variant::ArrayOf({Variant(in.startDate8), Variant(1), Variant(in.runCountText)});
        break;
    case CycleRange::EndDate:
        range = Variant::ArrayOf({Variant(in.startDate8), Variant(2), Variant(in.endDate8)});
        break;
    }
    Variant record = Variant::Array(0, 3);
    record.at(0) = Variant("Y");
    record.at(1) = Variant(twoDigits("%.2d:%.2d", in.runHour, in.runMinute));
    record.at(2) = cycleRecord;
    record.at(3) = range;
    return record;
}

// The cycle record's completeness is not checked here.
Variant BuildPeriodRecord(const PeriodInput& in) { return BuildPeriodRecord(in, BuildCycleRecord(in)); }

std::string FirstRunDate(std::string_view start8, const Variant& cycleIn) {
    try {
        const Variant cycle = cycleIn.deref();
        // The bounds must cover indices 0 and 1, which are read by absolute index.
        if (!cycle.isArray() || cycle.dimCount() != 1 || cycle.lowBound() > 0 || cycle.highBound() < 1) return {};
        const double s = Date8ToDateTime(start8);
        // A start that Date8ToDateTime reads as 0, or that is no valid date, gives "".
        if (s == 0 || !IsValidDate8(start8)) return {};
        const auto kind = wholeNumber(cycle.at(0));
        if (!kind) return {};
        const Variant detail = cycle.at(1).deref();
        switch (*kind) {
        case 0: {
            const auto n = wholeNumber(detail);
            if (!n || *n < 1) return {};
            // Once N is at least 1, the daily first run is the start itself, passed through
            // AddToDate8 with 0 days.
            return AddToDate8(Variant(start8), "D", 0);
        }
        case 1: return weekly(s, detail);
        case 2: {
            if (!detail.isArray() || detail.dimCount() != 1) return {};
            // The monthly detail is read from its lower bound, so its sub-kind 0 or 1 comes first.
            const int lo = detail.lowBound();
            const auto sub = element(detail, lo);
            if (!sub) return {};
            if (*sub == 0) {
                const auto m = element(detail, lo + 1), d = element(detail, lo + 2);
                if (!m || !d) return {};
                return monthlyByDay(start8, s, *m, *d);
            }
            if (*sub == 1) {
                const auto m = element(detail, lo + 1), n = element(detail, lo + 2), w = element(detail, lo + 3);
                if (!m || !n || !w) return {};
                return monthlyByWeekday(start8, *m, *n, *w);
            }
            return {};
        }
        default: return {}; // hourly (3) has no first run date; other kinds are unknown
        }
    } catch (const std::exception&) {
        return {};
    }
}

std::string CycleRequiredFields(CycleKind kind, bool monthlyByWeekday) {
    switch (kind) {
    // Each of the four kinds requires meStartDate alongside its own count fields.
    case CycleKind::Daily: return "meDay,meStartDate";
    case CycleKind::Weekly: return "meWeek,meStartDate";
    case CycleKind::Monthly: return monthlyByWeekday ? "meMonth_M2,meStartDate" : "meMonth_M1,meMonth_D,meStartDate";
    case CycleKind::Hourly: return "edEveryHour,meStartDate";
    }
    return {};
}

std::string RangeRequiredFields(CycleRange range) {
    switch (range) {
    case CycleRange::NoEnd: return {};
    case CycleRange::AfterRuns: return "meCycleRang_2";
    case CycleRange::EndDate: return "meEndDate";
    }
    return {};
}

std::string TimeRequiredFields(bool atGivenTime) { return atGivenTime ? "edDate" : ""; }

bool EndDateBeforeStart(std::string_view start8, std::string_view end8) {
    const double s = Date8ToDateTime(start8), e = Date8ToDateTime(end8);
    // A 0 from either conversion counts as no date, so the answer is then false.
    return s != 0 && e != 0 && e < s;
}

std::string EndDateMessage(std::string_view endCaption, std::string_view startCaption) {
    return "E;100082;" + std::string(endCaption) + ";" + std::string(startCaption);
}

namespace {
bool isNonZeroWhole(std::string_view text) {
    // "0" and texts ParseInteger cannot read both fail.
    const auto v = ParseInteger(text);
    return v && *v != 0;
}
} // namespace

std::string CountFieldExit(std::string_view text) { return isNonZeroWhole(text) ? std::string(text) : "1"; }

std::string MonthDayFieldExit(std::string_view text) {
    if (!isNonZeroWhole(text)) return "1";
    // "45" becomes "31"; any other text is returned unchanged, not reformatted.
    return *ParseInteger(text) >= 32 ? "31" : std::string(text);
}

std::string HourMinuteFieldExit(std::string_view text) { return isNonZeroWhole(text) ? std::string(text) : "0"; }

#ifndef KT_STANDALONE
std::string EveryHourFieldExit(std::string_view text) {
    // The text is read untrimmed; "0.0" and unreadable text both become "1".
    return StrToFloatDefault(text, 0) == 0 ? "1" : std::string(text);
}

bool EveryHourKeyAllowed(std::string_view currentText, char key) {
    if ((key >= '0' && key <= '9') || key == '\b') return true;
    return key == '.' && !currentText.empty() && currentText.find('.') == std::string_view::npos;
}
#endif

} // namespace kt
