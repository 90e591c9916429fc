#pragma once
// Dynamic date fields of periodic jobs: the date rule text, its evaluation from a run date, and
// its application to the option values of a job.
//
// A rule is one text of fields joined by #3:
//   single date field: "1", name, active, N, unit, mode, D, "D" [, option index]
//   range field:       "0", name, active, N, unit, mode, D, active, N, unit, mode, D, "D" [, index]
// active "Y"/"N"; N -99..99 units to move; unit "0" weeks, "1" months; mode "0" plus/minus,
// "1" first day, "2" last day; D -999..999 days added in mode "0". The option index is
// appended when a job is built; only the first appended index is read.
//
// Decisions taken here, so that nothing wrong is sent silently:
//  (a) A rule that cannot be applied (option index missing or no whole number, a number field
//      that is no whole number, an option value that is not the expected date or date range,
//      an active rule whose date cannot be computed) makes the application FAIL with a
//      description. The job must then not be sent (the form shows a message); it is never sent
//      with empty option values.
//  (b) An hourly cycle has no first run date. Its job carries the rules unapplied: the option
//      values keep the dates as entered, and the server applies the rules at each run from that
//      run's date (the rule list travels in the job exactly as for the other kinds). The rules
//      are still checked, so a broken rule fails the same way as under (a).
#include "platform/Variant.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kt {

struct DateRuleHalf {
    bool active = false;
    int count = 0; // N
    int unit = 0;  // 0 weeks, 1 months
    int mode = 0;  // 0 plus/minus, 1 first day, 2 last day
    int days = 0;  // D
    bool operator==(const DateRuleHalf&) const = default;
};

struct DateRule {
    bool range = false; // kind "0" (else kind "1")
    std::string control;
    DateRuleHalf begin; // the single field's only half
    DateRuleHalf end;   // range rules only
    std::string dateMark = "D";
    std::optional<int> optionIndex; // the first appended index
    bool operator==(const DateRule&) const = default;
};

// Rule texts without option index.
std::string SingleRuleText(std::string_view control, const DateRuleHalf& half);
std::string RangeRuleText(std::string_view control, const DateRuleHalf& begin, const DateRuleHalf& end);
// A new rule: inactive, every number 0.
std::string NewSingleRule(std::string_view control);
std::string NewRangeRule(std::string_view control);

// Field n (from 1) of a rule text; "" beyond its end.
std::string RuleField(std::string_view rule, int n);

// Parses a rule. nullopt (with `error`) for an unknown kind or a number field that is no whole
// number, or a count outside the editor's limits (units -99..99, days -999..999). A missing option index is no parse error (optionIndex stays empty); an option index
// that is present but no whole number is one.
std::optional<DateRule> ParseDateRule(std::string_view rule, std::string* error = nullptr);

// The editor's content written back into a stored rule: kind, control name and the "D" field are
// taken from the stored rule, the halves from the editor; an appended option index is dropped.
// A range rule uses both halves, a single rule `begin` alone.
std::string StoreEditedRule(std::string_view storedRule, const DateRuleHalf& begin, const DateRuleHalf& end);

// The rule without any appended option index (fields 1..8 of a single rule, 1..13 of a range).
std::string RuleWithoutIndex(std::string_view rule);

// The rules a job carries: each stored rule (stripped of earlier indexes, so repeated OKs do not
// pile them up) followed by #3 j for every option slot j whose control name (element 1 of its
// OptionInfo entry [caption, name]) equals the rule's control name.
std::vector<std::string> AttachOptionIndexes(const std::vector<std::string>& rules, const Variant& optionInfo);

// DateRuleList: bounds 0..R, element 0 = R, elements 1..R the rules.
Variant BuildDateRuleList(const std::vector<std::string>& rules);

// One half applied to base date B ("YYYYMMDD" in and out); "" when B is no date or unit/mode
// are outside their values.
//   months: T = B + N months (day stepped back until it exists); mode 0 T + D days, mode 1 the
//           first day of T's month, mode 2 its last day.
//   weeks:  mode 0 B + (7N + D) days; modes 1, 2 WeekEdgeDate(B, N, mode).
std::string EvalDateRule(std::string_view base8, int count, int unit, int days, int mode);
// T = B + 7N days; mode 1 the Sunday of T's week, mode 2 its Saturday; "" otherwise.
std::string WeekEdgeDate(std::string_view base8, int count, int mode);
// The date an active half gives for run date P: P itself when N, mode and D are all 0,
// otherwise EvalDateRule(P, N, unit, D, mode). "" when it cannot be computed.
std::string RuleHalfDate(std::string_view run8, const DateRuleHalf& half);

struct DateRulesResult {
    bool ok = false;
    Variant values;     // the option values with the rules applied (a copy; the input is kept)
    std::string error;  // what failed, naming the rule
};

// Applies the rule list (bounds 0..R, element 0 = R) to the option values (bounds 1..N) for the
// run date P: an active half becomes P when its N, mode and D are all 0, otherwise
// EvalDateRule(P, N, unit, D, mode); inactive halves keep their value. A single rule's value j
// is a date text; a range rule's value j is the range [#4, begin, end]. An empty run date fails.
DateRulesResult ApplyDateRules(const Variant& values, const Variant& ruleList, std::string_view runDate8);

// The values a periodic job sends, by decisions (a) and (b) above: hourly cycles check the rules
// and keep the values; other kinds need a first run date and apply the rules.
DateRulesResult JobDateValues(const Variant& values, const Variant& ruleList, bool hourly,
                              std::string_view firstRunDate8);

} // namespace kt
