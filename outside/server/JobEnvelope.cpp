/*
 * Validates the nested variant record a report form submits for a job. It raises an EnvelopeError
 * at the first shape, count or value that does not fit, and otherwise returns a JobSummary of the
 * parts kept in columns. CheckJobRecord walks the record from the top: environment settings, then
 * option captions and values. Only for job kind "r" does it go on to the period record
 * (checkPeriod, checkCycle, checkRange) and the date rules (checkRules, checkHalf). Each helper
 * such as wholeIn, textIn, date8In or dateTimeOf converts one value or faults with a message that
 * names its place and describes it through shapeOf.
 */
#include "JobEnvelope.h"

#include "JobStore.h"

#include "platform/CodePage.h"

#include <cmath>
#include <vector>

namespace rds {

using kt::VarType;
using kt::Variant;

namespace {

// Integer variant kinds that wholeOf and the hourly cycle check read directly as numbers.
bool isIntegerKind(VarType t) {
    switch (t) {
    case VarType::Int8: case VarType::UInt8: case VarType::Int16: case VarType::UInt16:
    case VarType::Int32: case VarType::UInt32: case VarType::Int64:
        return true;
    default:
        return false;
    }
}

// Short description of a value for fault messages: arrays by their dimension count or bounds,
// texts and objects by kind only, other scalars through debugString.
std::string shapeOf(const Variant& v) {
    switch (v.type()) {
    case VarType::Empty: return "empty";
    case VarType::Null: return "null";
    case VarType::Array: {
        if (v.dimCount() != 1) return "an array of " + std::to_string(v.dimCount()) + " dimensions";
        return "an array with bounds " + std::to_string(v.lowBound()) + ".." + std::to_string(v.highBound());
    }
    case VarType::WideString: case VarType::ByteString: return "a text";
    case VarType::Object: return "an object";
    default: return "the value " + v.debugString();
    }
}

// Every check ends here on failure, so CheckJobRecord reports only the first fault it meets,
// prefixed with "job record: ".
[[noreturn]] void fault(const std::string& what) { throw EnvelopeError("job record: " + what); }

// Demands exactly one dimension and exactly these bounds; with low 0 and high 3 it refuses an
// array 0..4 just as it refuses one 1..3.
void expectArray(const Variant& v, int32_t low, int32_t high, const std::string& what) {
    if (!v.isArray() || v.dimCount() != 1 || v.lowBound() != low || v.highBound() != high)
        fault(what + " must be an array with bounds " + std::to_string(low) + ".." + std::to_string(high) + ", not " +
              shapeOf(v));
}

// Strips spaces, tabs, CR and LF at both ends; an all-blank text yields an empty string.
std::string trimmed(std::string s) {
    const auto a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return std::string();
    const auto b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

// Whole number from an integer, an integral double or a decimal text.
bool wholeOf(const Variant& v, long long& out) {
    const VarType t = v.type();
    if (isIntegerKind(t)) {
        out = v.toInt64();
        return true;
    }
    if (t == VarType::Double) {
        const double d = v.toDouble();
        // A double counts only when it is finite, has no fraction and is at most 1e15 in size, so
        // 3.0 gives 3 while 2.5, NaN or 1e16 are refused before the cast.
        if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 1e15) return false;
        out = static_cast<long long>(d);
        return true;
    }
    // Texts are trimmed first, so " 42 " reads as 42; every other variant kind is refused.
    if (v.isText()) return ParseWholeNumber(trimmed(TextOf(v)), out);
    return false;
}

// Bounds are inclusive; lo equal to hi demands one exact value, which is how the setting count and
// the rule count are matched against array bounds.
long long wholeIn(const Variant& v, long long lo, long long hi, const std::string& what) {
    long long n = 0;
    if (!wholeOf(v, n)) fault(what + " must be a whole number, not " + shapeOf(v));
    if (n < lo || n > hi)
        fault(what + " must lie in " + std::to_string(lo) + ".." + std::to_string(hi) + ", not " + std::to_string(n));
    return n;
}

// Only text variants pass, so a number here faults rather than being converted; byte strings are
// decoded in code page cp.
std::string textIn(const Variant& v, const std::string& what, int cp) {
    if (!v.isText()) fault(what + " must be a text, not " + shapeOf(v));
    return TextOf(v, cp);
}

// toDate may throw for a value it cannot convert; that throw is turned into the same fault as an
// empty DateTimeText result.
std::string dateTimeOf(const Variant& v, const std::string& what) {
    double d = 0;
    try {
        d = v.toDate();
    } catch (const std::exception&) {
        fault(what + " must be a date and time, not " + shapeOf(v));
    }
    std::string s = DateTimeText(d);
    // Empty and null are refused even when toDate accepted them, so an unset setting never yields
    // a date text.
    if (s.empty() || v.isEmptyOrNull()) fault(what + " must be a date and time, not " + shapeOf(v));
    return s;
}

// IsDate8 decides the format; the text is returned unchanged so checkRange can compare start and
// end as text.
std::string date8In(const Variant& v, const std::string& what, int cp) {
    const std::string s = textIn(v, what, cp);
    if (!IsDate8(s)) fault(what + " must be a date \"YYYYMMDD\", not \"" + s + "\"");
    return s;
}

// Always returns at least one field: an empty text gives one empty field, and with separator ';'
// the text "a;;b" gives "a", "" and "b", so callers may read f[0] without a size check.
std::vector<std::string> splitFields(const std::string& s, char sep) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        const size_t p = s.find(sep, start);
        out.push_back(s.substr(start, p == std::string::npos ? std::string::npos : p - start));
        if (p == std::string::npos) return out;
        start = p + 1;
    }
}

// Cycle element 1 takes a different shape for each kind read from element 0. Kind 0 is a day count
// 1..999 and kind 1 a pair [weeks, weekday]. Kind 2 is a monthly array whose element 0 picks by
// day (three elements) or by weekday (four elements), and kind 3 is an hour count.
void checkCycle(const Variant& cycle, int cp) {
    expectArray(cycle, 0, 1, "the cycle record (period element 2)");
    const long long kind = wholeIn(cycle.at(0), 0, 3, "the cycle kind");
    const Variant& d = cycle.at(1);
    switch (kind) {
    case 0:
        wholeIn(d, 1, 999, "the day interval of a daily cycle");
        break;
    case 1:
        expectArray(d, 0, 1, "the weekly cycle");
        wholeIn(d.at(0), 1, 99, "the week interval");
        wholeIn(d.at(1), 0, 6, "the weekday of a weekly cycle");
        break;
    case 2: {
        // The bounds are checked loosely first so that the style can be read from element 0; the
        // exact length is then demanded according to that style.
        if (!d.isArray() || d.dimCount() != 1 || d.lowBound() != 0)
            fault("the monthly cycle must be an array from 0, not " + shapeOf(d));
        const long long style = wholeIn(d.at(0), 0, 1, "the monthly cycle style");
        if (style == 0) {
            expectArray(d, 0, 2, "the monthly cycle by day");
            wholeIn(d.at(1), 1, 99, "the month interval");
            wholeIn(d.at(2), 1, 31, "the day of the month");
        } else {
            expectArray(d, 0, 3, "the monthly cycle by weekday");
            wholeIn(d.at(1), 1, 99, "the month interval");
            wholeIn(d.at(2), 0, 4, "the weekday occurrence");
            wholeIn(d.at(3), 0, 6, "the weekday of a monthly cycle");
        }
        break;
    }
    default: {
        // Hourly intervals may be fractional: any finite integer or double above 0 and up to
        // 999999 passes, 0.5 included, while texts are refused.
        double hours = 0;
        if (d.type() == VarType::Double || isIntegerKind(d.type()))
            hours = d.toDouble();
        else
            fault("the hour interval of an hourly cycle must be a number, not " + shapeOf(d));
        if (!std::isfinite(hours) || hours <= 0 || hours > 999999)
            fault("the hour interval of an hourly cycle must be above 0, not " + d.debugString());
        break;
    }
    }
    (void)cp;
}

// Element 1 decides the length. End kind 0 allows only start and kind, kind 1 adds a run count
// 1..999, and kind 2 adds an end date not before the start.
void checkRange(const Variant& range, int cp) {
    // Requiring a high bound of at least 1 first makes elements 0 and 1 readable before the exact
    // shape is known.
    if (!range.isArray() || range.dimCount() != 1 || range.lowBound() != 0 || range.highBound() < 1)
        fault("the cycle range (period element 3) must be an array from 0, not " + shapeOf(range));
    const std::string start = date8In(range.at(0), "the start date of the cycle range", cp);
    const long long end = wholeIn(range.at(1), 0, 2, "the end kind of the cycle range");
    if (end == 0) {
        expectArray(range, 0, 1, "a cycle range without end");
    } else if (end == 1) {
        expectArray(range, 0, 2, "a cycle range ending after N runs");
        wholeIn(range.at(2), 1, 999, "the number of runs");
    } else {
        expectArray(range, 0, 2, "a cycle range ending at a date");
        const std::string last = date8In(range.at(2), "the end date of the cycle range", cp);
        // Dates are compared as text, which for the YYYYMMDD form is date order; an end on the
        // start day itself passes.
        if (last < start) fault("the end date " + last + " of the cycle range lies before its start " + start);
    }
}

// The period has exactly four elements, the marker "Y", the run time, the cycle and the range,
// checked in that order.
void checkPeriod(const Variant& period, int cp) {
    expectArray(period, 0, 3, "the period record (element 3)");
    if (textIn(period.at(0), "period element 0", cp) != "Y") fault("period element 0 must be \"Y\"");
    const std::string t = textIn(period.at(1), "the run time (period element 1)", cp);
    long long hh = -1, mm = -1;
    // The run time must be five characters with a colon at index 2, hours 0..23 and minutes 0..59;
    // "07:30" passes, while "7:30" fails on length.
    if (t.size() != 5 || t[2] != ':' || !ParseWholeNumber(t.substr(0, 2), hh) || !ParseWholeNumber(t.substr(3, 2), mm) ||
        hh < 0 || hh > 23 || mm < 0 || mm > 59)
        fault("the run time (period element 1) must be \"hh:mm\", not \"" + t + "\"");
    checkCycle(period.at(2), cp);
    checkRange(period.at(3), cp);
}

// Checks five consecutive fields from first: active Y/N, unit count -99..99, unit 0 or 1, mode 0,
// 1 or 2, and day count -999..999. The caller must already have checked that f holds all five.
void checkHalf(const std::vector<std::string>& f, size_t first, const std::string& what) {
    if (f[first] != "Y" && f[first] != "N") fault(what + ": the active field must be \"Y\" or \"N\", not \"" + f[first] + "\"");
    long long n = 0;
    if (!ParseWholeNumber(f[first + 1], n) || n < -99 || n > 99) fault(what + ": the unit count \"" + f[first + 1] + "\" is not in -99..99");
    if (f[first + 2] != "0" && f[first + 2] != "1") fault(what + ": the unit must be \"0\" or \"1\", not \"" + f[first + 2] + "\"");
    if (f[first + 3] != "0" && f[first + 3] != "1" && f[first + 3] != "2")
        fault(what + ": the mode must be \"0\", \"1\" or \"2\", not \"" + f[first + 3] + "\"");
    if (!ParseWholeNumber(f[first + 4], n) || n < -999 || n > 999) fault(what + ": the day count \"" + f[first + 4] + "\" is not in -999..999");
}

// The rule list runs 0..R with element 0 equal to R, and each of elements 1..R is a text split on
// byte 3 into fields.
void checkRules(const Variant& rules, const Variant& info, int optionCount, int cp) {
    if (!rules.isArray() || rules.dimCount() != 1 || rules.lowBound() != 0)
        fault("the date rule list (element 4) must be an array from 0, not " + shapeOf(rules));
    const int32_t r = rules.highBound();
    wholeIn(rules.at(0), r, r, "the rule count (rule list element 0)");
    for (int32_t i = 1; i <= r; ++i) {
        const std::string what = "date rule " + std::to_string(i);
        // Kind "1" is a single date: kind, control name, one half at fields 2..6, "D" at 7 and the
        // option index at 8. Kind "0" is a range with halves at 2..6 and 7..11, "D" at 12 and the
        // index at 13. Fields past these are ignored.
        const std::vector<std::string> f = splitFields(textIn(rules.at(i), what, cp), '\x03');
        size_t indexField;
        if (f[0] == "1") {
            if (f.size() < 9) fault(what + " (single date) has " + std::to_string(f.size()) + " fields, needs 9");
            checkHalf(f, 2, what);
            if (f[7] != "D") fault(what + ": field 8 must be \"D\"");
            indexField = 8;
        } else if (f[0] == "0") {
            if (f.size() < 14) fault(what + " (date range) has " + std::to_string(f.size()) + " fields, needs 14");
            checkHalf(f, 2, what + " begin");
            checkHalf(f, 7, what + " end");
            if (f[12] != "D") fault(what + ": field 13 must be \"D\"");
            indexField = 13;
        } else {
            fault(what + " has the unknown kind \"" + f[0] + "\"");
        }
        if (f[1].empty()) fault(what + " names no control");
        long long j = 0;
        // The index must name an option 1..optionCount, so with no options every rule faults here.
        if (!ParseWholeNumber(f[indexField], j) || j < 1 || j > optionCount)
            fault(what + ": the option index \"" + f[indexField] + "\" is not an option of the record");
        // info is the rebuilt names array, whose entries hold the control name at index 1; the
        // rule's control field must match it exactly, case included.
        const std::string control = TextOf(info.at(static_cast<int32_t>(j)).at(1), cp);
        if (control != f[1])
            fault(what + " is for control \"" + f[1] + "\" but option " + std::to_string(j) + " is \"" + control + "\"");
    }
}

// Option values are always set: no empty or null value and no array without elements. (An
// empty text is what the form sends for a field left unfilled, the print date for one.) A
// two-dimensional array with one empty dimension would let the other span 2^31 indexes that
// every reader of the record then walks; arrays inside are checked the same way.
void checkOptionValue(const Variant& v, const std::string& what, int cp) {
    if (v.isEmptyOrNull()) fault(what + " is not set");
    if (!v.isArray()) return;
    // An empty array is refused whatever its dimension count, and the fault lists all its bounds,
    // for example "1..0 x 0..5".
    if (v.elementCount() == 0) {
        std::string bounds;
        for (int d = 1; d <= v.dimCount(); ++d)
            bounds += (d > 1 ? " x " : "") + std::to_string(v.lowBound(d)) + ".." + std::to_string(v.highBound(d));
        fault(what + " is an array without elements (" + bounds + ")");
    }
    // Only nested arrays are walked; an empty or null scalar inside an array is not refused.
    for (const Variant& item : v.elements())
        if (item.isArray()) checkOptionValue(item, what + " (an element)", cp);
}

} // namespace

// Accepts one optional sign followed by at least one ASCII digit, and the limit of 18 characters
// keeps the result inside long long. "+7" gives 7, while "-" and "1.0" give false, and out is left
// untouched on false.
bool ParseWholeNumber(const std::string& s, long long& out) {
    if (s.empty() || s.size() > 18) return false;
    size_t i = 0;
    bool neg = false;
    if (s[0] == '-' || s[0] == '+') {
        neg = s[0] == '-';
        i = 1;
    }
    if (i == s.size()) return false;
    long long v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
    }
    out = neg ? -v : v;
    return true;
}

// Only byte strings go through the code page; every other kind uses the variant's own toString.
std::string TextOf(const Variant& v, int codePage) {
    if (v.type() == VarType::ByteString) return kt::DecodeCP(v.bytes(), codePage);
    return v.toString();
}

// Element 0 holds settings 1..E, element 1 the N option captions and element 2 the N values;
// periodic jobs add element 3, the period, and element 4, the date rules.
JobSummary CheckJobRecord(const Variant& record, int cp) {
    if (!record.isArray() || record.dimCount() != 1 || record.lowBound() != 0 ||
        (record.highBound() != 2 && record.highBound() != 4))
        fault("the envelope must be an array with bounds 0..2 or 0..4, not " + shapeOf(record));

    JobSummary s;
    const Variant& env = record.at(0);
    if (!env.isArray() || env.dimCount() != 1 || env.lowBound() != 1 || env.highBound() < 9)
        fault("the environment settings (element 0) must be an array 1..E with E at least 9, not " + shapeOf(env));
    s.settingCount = env.highBound();
    const int e = s.settingCount;
    // Setting 2 must repeat E itself, and setting 3 is N, within 0..2^20, which fixes the bounds
    // of elements 1 and 2.
    wholeIn(env.at(2), e, e, "environment setting 2 (setting count)");
    s.optionCount = static_cast<int>(wholeIn(env.at(3), 0, 1 << 20, "environment setting 3 (option count)"));
    const int n = s.optionCount;

    // The program code is stored trimmed; the user must be non-blank but is stored as sent, and
    // setting 8 is not checked.
    s.program = trimmed(textIn(env.at(1), "environment setting 1 (program code)", cp));
    if (s.program.empty()) fault("environment setting 1 (program code) is empty");
    s.company = textIn(env.at(4), "environment setting 4 (company)", cp);
    s.userId = textIn(env.at(5), "environment setting 5 (user)", cp);
    if (trimmed(s.userId).empty()) fault("environment setting 5 (user) is empty");
    s.dbName = textIn(env.at(6), "environment setting 6 (database)", cp);
    s.builtAt = dateTimeOf(env.at(7), "environment setting 7 (built at)");
    s.jobKind = textIn(env.at(9), "environment setting 9 (job kind)", cp);
    if (s.jobKind.empty()) fault("environment setting 9 (job kind) is empty");
    s.periodic = s.jobKind == "r";
    // Settings 10 and 11 are optional; when they are absent, runChoice stays 0 and plannedAt falls
    // back to builtAt below.
    if (e >= 10) s.runChoice = static_cast<int>(wholeIn(env.at(10), 0, 2, "environment setting 10 (run-time choice)"));
    if (e >= 11) s.plannedAt = dateTimeOf(env.at(11), "environment setting 11 (planned run)");

    const Variant& info = record.at(1);
    const Variant& values = record.at(2);
    // With N of 0, both elements must be empty arrays with bounds 1..0.
    expectArray(info, 1, n, "the option captions (element 1)");
    expectArray(values, 1, n, "the option values (element 2)");
    for (int j = 1; j <= n; ++j) {
        const Variant& entry = info.at(j);
        const std::string what = "option caption " + std::to_string(j);
        // A caption entry may be any one-dimensional pair whatever its low bound, and both of its
        // members must be texts.
        if (!entry.isArray() || entry.dimCount() != 1 || entry.elementCount() != 2)
            fault(what + " must be a two-element array [caption, control name], not " + shapeOf(entry));
        textIn(entry.at(entry.lowBound()), what, cp);
        textIn(entry.at(entry.lowBound() + 1), what + " (control name)", cp);
        checkOptionValue(values.at(j), "option value " + std::to_string(j), cp);
    }
    // Keep the control name where the rule check can read it at index 1 whatever the bounds were.
    Variant names = Variant::Array(1, n);
    // Built only after every entry passed the pair check above, so entry.lowBound() + 1 always
    // exists.
    for (int j = 1; j <= n; ++j) {
        const Variant& entry = info.at(j);
        names.at(j) = Variant::ArrayOf({entry.at(entry.lowBound()), entry.at(entry.lowBound() + 1)});
    }

    // Kind "r" and the 0..4 shape must agree in both directions.
    if (s.periodic && record.highBound() != 4)
        fault("a periodic job (kind \"r\") needs the period record and the date rules (bounds 0..4)");
    if (!s.periodic && record.highBound() == 4)
        fault("elements 3 and 4 belong to periodic jobs, but the job kind is \"" + s.jobKind + "\"");
    // Period and rules are checked before the run choice, so a malformed period is reported first.
    if (s.periodic) {
        checkPeriod(record.at(3), cp);
        checkRules(record.at(4), names, n, cp);
        // Without setting 10 the job would be stored as queued and run once.
        if (e < 10 || s.runChoice != 2) fault("a periodic job must run at a given time (setting 10 = 2)");
    }
    // builtAt is never empty here, since dateTimeOf faults otherwise, so plannedAt always ends up
    // set.
    if (s.plannedAt.empty()) s.plannedAt = s.builtAt;
    return s;
}

} // namespace rds
