/*
 * Builds, parses and evaluates date rule texts, and applies a rule list to a job's option values.
 * ruleText and appendHalf write rule texts. RuleField reads them back field by field, and
 * ParseDateRule and readHalf turn them into DateRule values. EvalDateRule, WeekEdgeDate and
 * RuleHalfDate compute one date from a run date. applyRules joins these: it checks the list shape,
 * each rule and its option slot, then writes dates into a copy of the values. A rule reaches
 * applyRules with an option index only after AttachOptionIndexes has appended one, and a rule
 * without an index fails.
 */
#include "DateRules.h"

#include "LibStrs.h"
#include "LogicText.h"
#include "Schedule.h"

#include <cstdint>

namespace kt {

using logic::ParseInteger;

namespace {

// Field separator of a rule text. RuleField splits on it, so no field written by appendHalf or
// ruleText may contain it, the control name included.
const std::string kSep(1, '\x03');
// First element of a date range option value. applyRules rejects a range rule whose option value
// does not start with it.
const std::string kRangeMark(1, '\x04');

// Appends the five fields of one half, each preceded by the separator: active as Y or N, then
// count, unit, mode and days as decimal numbers.
void appendHalf(std::string& r, const DateRuleHalf& h) {
    r += kSep + (h.active ? "Y" : "N");
    r += kSep + std::to_string(h.count);
    r += kSep + std::to_string(h.unit);
    r += kSep + std::to_string(h.mode);
    r += kSep + std::to_string(h.days);
}

// Builds a rule text without option index: kind 0 for a range or 1 for a single date, the control
// name, one or two halves, then the mark. A single rule gives 8 fields and a range 13, which are
// the positions ParseDateRule and RuleWithoutIndex expect.
std::string ruleText(bool range, std::string_view control, const DateRuleHalf& b, const DateRuleHalf& e,
                     std::string_view mark) {
    std::string r = range ? "0" : "1";
    r += kSep + std::string(control);
    appendHalf(r, b);
    if (range) appendHalf(r, e);
    r += kSep + std::string(mark);
    return r;
}

// Reads the half that starts at field `first` (3 for begin, 8 for a range's end): the active flag
// there, then four numbers in the order of `targets`. Any active text other than Y, a missing
// field included, reads as inactive.
bool readHalf(std::string_view rule, int first, DateRuleHalf& h, std::string* error) {
    h.active = RuleField(rule, first) == "Y";
    int* targets[] = {&h.count, &h.unit, &h.mode, &h.days};
    // The editor's limits on the counts; a rule written by other hands must not move a date
    // further. (A unit or mode the rules do not know is found when the rule is evaluated.)
    static constexpr int kLimits[4][2] = {{-99, 99}, {INT32_MIN, INT32_MAX}, {INT32_MIN, INT32_MAX}, {-999, 999}};
    // Each number must parse and fall inside its row of kLimits. The first failure names its field
    // number, for example field 4 for begin's count, and leaves h partly filled.
    for (int k = 0; k < 4; ++k) {
        const std::string f = RuleField(rule, first + 1 + k);
        const auto v = ParseInteger(f);
        if (!v) {
            if (error) *error = "field " + std::to_string(first + 1 + k) + " \"" + f + "\" is no whole number";
            return false;
        }
        if (*v < kLimits[k][0] || *v > kLimits[k][1]) {
            if (error)
                *error = "field " + std::to_string(first + 1 + k) + " \"" + f + "\" is not in " +
                         std::to_string(kLimits[k][0]) + ".." + std::to_string(kLimits[k][1]);
            return false;
        }
        *targets[k] = *v;
    }
    return true;
}

std::string halfDate(std::string_view run8, const DateRuleHalf& h) { return RuleHalfDate(run8, h); }

// Label for error messages: the rule's position in the list, plus its control name in brackets
// when the rule was parsed and has one.
std::string ruleName(int i, const DateRule* rule) {
    std::string s = "date rule " + std::to_string(i);
    if (rule && !rule->control.empty()) s += " (" + rule->control + ")";
    return s;
}

// Shared by ApplyDateRules and JobDateValues. With apply false, every rule is still parsed and
// matched to its option, but no date is computed and the values come back unchanged. On a failure,
// res.values keeps whatever earlier rules wrote before the failing one, and ok is false.
DateRulesResult applyRules(const Variant& valuesIn, const Variant& ruleListIn, std::string_view run8, bool apply) {
    DateRulesResult res;
    res.values = valuesIn.deref();
    // Every early return goes through fail, so a result with ok false always carries a reason.
    auto fail = [&](std::string why) {
        res.ok = false;
        res.error = std::move(why);
        return res;
    };
    try {
        const Variant list = ruleListIn.deref();
        // Element 0 holds the rule count R, and R must not exceed the high bound. A list 0..3 may
        // name up to 3 rules; elements beyond R are ignored.
        if (!list.isArray() || list.dimCount() != 1 || list.lowBound() != 0)
            return fail("the date rule list is not an array from 0");
        const auto count = ParseInteger(list.at(0).toString());
        if (!count || *count < 0 || *count > list.highBound())
            return fail("the date rule list does not hold the rule count it names");
        // The run date is checked only when dates are applied. An hourly job passes an empty one
        // with apply false.
        if (apply && (run8.size() != 8 || Date8ToDateTime(run8) == 0))
            return fail("no run date to apply the date rules to");
        Variant& values = res.values;
        // Values that are no one-dimensional array are tolerated until a rule needs a slot, so an
        // empty rule list succeeds with any values.
        const bool valuesOk = values.isArray() && values.dimCount() == 1;
        for (int i = 1; i <= *count; ++i) {
            std::string why;
            const auto rule = ParseDateRule(list.at(i).toString(), &why);
            if (!rule) return fail(ruleName(i, nullptr) + ": " + why);
            if (!rule->optionIndex) return fail(ruleName(i, &*rule) + ": no option index");
            const int j = *rule->optionIndex;
            if (!valuesOk || j < values.lowBound() || j > values.highBound())
                return fail(ruleName(i, &*rule) + ": option " + std::to_string(j) + " does not exist");
            Variant& value = values.at(j);
            // The option slot is checked before activity, so an inactive rule with a bad index
            // still fails; only its value shape goes unchecked.
            const bool anyActive = rule->begin.active || (rule->range && rule->end.active);
            if (!anyActive) continue;
            if (rule->range) {
                // Works on a dereferenced copy and writes it back into the slot only when
                // applying. Begin goes to element 1 and end to element 2; an inactive half leaves
                // its element as it was.
                Variant v = value.deref();
                if (!v.isArray() || v.dimCount() != 1 || v.lowBound() != 0 || v.highBound() < 2 ||
                    v.at(v.lowBound()).toString() != kRangeMark)
                    return fail(ruleName(i, &*rule) + ": option " + std::to_string(j) + " is no date range");
                if (apply) {
                    const DateRuleHalf* halves[] = {&rule->begin, &rule->end};
                    for (int k = 0; k < 2; ++k) {
                        if (!halves[k]->active) continue;
                        const std::string d = halfDate(run8, *halves[k]);
                        if (d.empty()) return fail(ruleName(i, &*rule) + ": the date cannot be computed");
                        v.at(k + 1) = Variant(d);
                    }
                    value = v;
                }
            } else {
                // A single rule only needs a value that is not an array; its text is not checked
                // to be a date.
                if (value.deref().isArray())
                    return fail(ruleName(i, &*rule) + ": option " + std::to_string(j) + " is no single date");
                if (apply) {
                    const std::string d = halfDate(run8, rule->begin);
                    if (d.empty()) return fail(ruleName(i, &*rule) + ": the date cannot be computed");
                    value = Variant(d);
                }
            }
        }
        res.ok = true;
        return res;
    } catch (const std::exception& e) {
        // Any std::exception thrown while reading the list or values becomes an ordinary failure
        // carrying its message.
        return fail(std::string("date rules unreadable: ") + e.what());
    }
}

} // namespace

std::string SingleRuleText(std::string_view control, const DateRuleHalf& half) {
    return ruleText(false, control, half, {}, "D");
}

std::string RangeRuleText(std::string_view control, const DateRuleHalf& begin, const DateRuleHalf& end) {
    return ruleText(true, control, begin, end, "D");
}

std::string NewSingleRule(std::string_view control) { return SingleRuleText(control, {}); }
std::string NewRangeRule(std::string_view control) { return RangeRuleText(control, {}, {}); }

std::string RuleField(std::string_view rule, int n) { return ExtractField(rule, kSep, n); }

// Field 1 selects the layout. A range reads halves at 3 and 8 and the mark at 13; a single rule
// reads one half at 3 and the mark at 8. The option index is the field after the mark, so further
// indexes appended by AttachOptionIndexes are ignored.
std::optional<DateRule> ParseDateRule(std::string_view text, std::string* error) {
    DateRule r;
    const std::string kind = RuleField(text, 1);
    if (kind == "0")
        r.range = true;
    else if (kind != "1") {
        if (error) *error = "unknown rule kind \"" + kind + "\"";
        return std::nullopt;
    }
    r.control = RuleField(text, 2);
    if (!readHalf(text, 3, r.begin, error)) return std::nullopt;
    if (r.range && !readHalf(text, 8, r.end, error)) return std::nullopt;
    const int markField = r.range ? 13 : 8;
    r.dateMark = RuleField(text, markField);
    const std::string index = RuleField(text, markField + 1);
    if (!index.empty()) {
        const auto j = ParseInteger(index);
        if (!j) {
            if (error) *error = "option index \"" + index + "\" is no whole number";
            return std::nullopt;
        }
        r.optionIndex = *j;
    }
    return r;
}

// The mark position follows the stored kind: 13 for a range, 8 otherwise. A single rule ignores
// `end`, and any stored kind other than 0 is rewritten as kind 1.
std::string StoreEditedRule(std::string_view stored, const DateRuleHalf& begin, const DateRuleHalf& end) {
    const bool range = RuleField(stored, 1) == "0";
    return ruleText(range, RuleField(stored, 2), begin, end, RuleField(stored, range ? 13 : 8));
}

// Skips `keep` separators; the text before the last one skipped is fields 1..keep. With fewer
// separators the rule has no index and comes back whole. For a single rule with an index, 8
// separators are found and the slice ends just before the one that opens the index.
std::string RuleWithoutIndex(std::string_view rule) {
    const int keep = RuleField(rule, 1) == "0" ? 13 : 8;
    std::string r;
    size_t pos = 0;
    for (int n = 0; n < keep; ++n) {
        const size_t at = rule.find(kSep, pos);
        if (at == std::string_view::npos) return std::string(rule);
        pos = at + 1;
    }
    return std::string(rule.substr(0, pos - 1));
}

// A rule whose control name matches several option slots gets one index per slot, in slot order.
// Entries that are not arrays of at least two elements are skipped, and a rule with no match
// carries no index.
std::vector<std::string> AttachOptionIndexes(const std::vector<std::string>& rules, const Variant& infoIn) {
    const Variant info = infoIn.deref();
    std::vector<std::string> out;
    out.reserve(rules.size());
    for (const auto& stored : rules) {
        std::string rule = RuleWithoutIndex(stored);
        const std::string name = RuleField(rule, 2);
        if (info.isArray() && info.dimCount() == 1) {
            for (int j = info.lowBound(); j <= info.highBound(); ++j) {
                const Variant entry = info.at(j).deref();
                if (!entry.isArray() || entry.dimCount() != 1 || entry.highBound() < entry.lowBound() + 1) continue;
                if (entry.at(entry.lowBound() + 1).toString() == name) rule += kSep + std::to_string(j);
            }
        }
        out.push_back(std::move(rule));
    }
    return out;
}

// The list has R+1 elements: element 0 holds R as an integer and elements 1..R hold the rules in
// order, the shape applyRules checks.
Variant BuildDateRuleList(const std::vector<std::string>& rules) {
    Variant list = Variant::Array(0, static_cast<int32_t>(rules.size()));
    list.at(0) = Variant(static_cast<int>(rules.size()));
    for (size_t i = 0; i < rules.size(); ++i) list.at(static_cast<int32_t>(i + 1)) = Variant(rules[i]);
    return list;
}

// Further than any two dates apart (1753..9999): such a move lands on no date.
constexpr int64_t kMaxDayMove = 4'000'000;

// Moves B by count weeks, then to the week's edge by the gap between its day of week and 1 (mode
// 1) or 7 (mode 2). A day numbered 4 goes back 3 days for mode 1 and ahead 3 for mode 2. Oversized
// counts return empty before any date arithmetic.
std::string WeekEdgeDate(std::string_view base8, int count, int mode) {
    const double b = Date8ToDateTime(base8);
    if (b == 0 || (mode != 1 && mode != 2)) return {};
    if (7 * int64_t{count} > kMaxDayMove || 7 * int64_t{count} < -kMaxDayMove) return {};
    const double t = b + 7.0 * count;
    return DateToDate8(t + ((mode == 1 ? 1 : 7) - DayOfWeek(t)));
}

// Unit 1 adds count months first. Mode 0 then adds days to that month date, while modes 1 and 2
// ignore days. Unit 0 with mode 0 folds weeks and days into one move; for example, count 2 and
// days -3 give 11 days. Any other unit gives an empty result.
std::string EvalDateRule(std::string_view base8, int count, int unit, int days, int mode) {
    if (Date8ToDateTime(base8) == 0 || mode < 0 || mode > 2) return {};
    if (unit == 1) {
        const std::string t8 = AddToDate8(Variant(base8), "M", count);
        const double t = Date8ToDateTime(t8);
        if (t == 0) return {};
        int y = 0, m = 0, d = 0;
        DecodeDate(t, y, m, d);
        switch (mode) {
        case 0: return AddToDate8(Variant(t8), "D", days);
        case 1: return DateToDate8(EncodeDate(y, m, 1));
        default: return DateToDate8(EncodeDate(y, m, DaysInMonth(y, m)));
        }
    }
    if (unit == 0) {
        if (mode == 0) {
            const int64_t move = 7 * int64_t{count} + days;
            if (move > kMaxDayMove || move < -kMaxDayMove) return {};
            return AddToDate8(Variant(base8), "D", static_cast<int>(move));
        }
        return WeekEdgeDate(base8, count, mode);
    }
    return {};
}

std::string RuleHalfDate(std::string_view run8, const DateRuleHalf& h) {
    // The all-zero shortcut returns the run date as given, whatever the unit.
    if (h.count == 0 && h.mode == 0 && h.days == 0) return std::string(run8);
    return EvalDateRule(run8, h.count, h.unit, h.days, h.mode);
}

DateRulesResult ApplyDateRules(const Variant& values, const Variant& ruleList, std::string_view runDate8) {
    return applyRules(values, ruleList, runDate8, true);
}

DateRulesResult JobDateValues(const Variant& values, const Variant& ruleList, bool hourly,
                              std::string_view firstRunDate8) {
    // Hourly cycles pass no run date and apply false, so the rules are checked and the values kept
    // as entered.
    if (hourly) return applyRules(values, ruleList, {}, false);
    return applyRules(values, ruleList, firstRunDate8, true);
}

} // namespace kt
