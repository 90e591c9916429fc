// Date rule texts, their evaluation and their application to the option values of a job.
#include "lib/DateRules.h"

#include <gtest/gtest.h>

using kt::DateRuleHalf;
using kt::Variant;

namespace {

// Field separator inside a stored rule text. join() puts it between fields, and the tests append
// option indexes after it with the same byte.
const std::string S(1, '\x03');
// First element of the three-element array that holds a begin and end date. range() builds such
// values for both input and expected option values.
const std::string kRange(1, '\x04');

// Builds a rule text from its fields in order, with S between neighbours and none at either end,
// so join({"a","b"}) gives "a", S, "b".
std::string join(std::initializer_list<const char*> fields) {
    std::string r;
    bool first = true;
    for (const char* f : fields) {
        if (!first) r += S;
        r += f;
        first = false;
    }
    return r;
}

// Parameter order is count, unit, mode, days, which is the order of the four numbers in a rule
// text. The aggregate stores the active flag first. EvalDateRule below takes days before mode.
DateRuleHalf half(int count, int unit, int mode, int days, bool active = true) {
    return {active, count, unit, mode, days};
}

Variant range(const char* b, const char* e) { return Variant::ArrayOf({Variant(kRange), Variant(b), Variant(e)}); }

// Option values indexed 1 to 3: a single date, a date range and a value no rule names. Rules
// carrying index 1 or 2 point at the first two.
Variant values3() {
    Variant v = Variant::Array(1, 3);
    v.at(1) = Variant("20240101");
    v.at(2) = range("20240101", "20240131");
    v.at(3) = Variant("keep");
    return v;
}

// Produces the list shape ApplyDateRules reads: element 0 holds the count, elements 1..n the
// texts.
Variant rules(std::vector<std::string> texts) { return kt::BuildDateRuleList(texts); }

} // namespace

TEST(DateRuleText, NewRulesAreInactiveAndZero) {
    // A range text is "0", the control name, then a Y/N active flag and four numbers for each
    // half, then "D". A single text starts with "1" and has one half.
    EXPECT_EQ(kt::NewRangeRule("sp03"), join({"0", "sp03", "N", "0", "0", "0", "0", "N", "0", "0", "0", "0", "D"}));
    EXPECT_EQ(kt::NewSingleRule("edDate1"), join({"1", "edDate1", "N", "0", "0", "0", "0", "D"}));
    // An active half with count -1, unit 1, mode 2, days -30 is written as Y, -1, 1, 2, -30.
    EXPECT_EQ(kt::SingleRuleText("ed01", half(-1, 1, 2, -30)), join({"1", "ed01", "Y", "-1", "1", "2", "-30", "D"}));
}

TEST(DateRuleText, ParseAndStore) {
    // Two indexes are appended after a range text whose begin half is active and whose end half is
    // not.
    const std::string stored = kt::RangeRuleText("sp03", half(1, 1, 0, -2), half(0, 0, 2, 0, false)) + S + "7" + S + "7";
    std::string error;
    auto r = kt::ParseDateRule(stored, &error);
    ASSERT_TRUE(r) << error;
    EXPECT_TRUE(r->range);
    EXPECT_EQ(r->control, "sp03");
    EXPECT_EQ(r->begin, half(1, 1, 0, -2));
    EXPECT_EQ(r->end, half(0, 0, 2, 0, false));
    EXPECT_EQ(r->optionIndex, 7); // the first index only

    // Storing the editor keeps the name and "D", drops the appended indexes.
    const std::string edited = kt::StoreEditedRule(stored, half(2, 0, 1, 0), half(-1, 1, 2, 0));
    EXPECT_EQ(edited, join({"0", "sp03", "Y", "2", "0", "1", "0", "Y", "-1", "1", "2", "0", "D"}));
    const std::string single = kt::SingleRuleText("ed01", {}) + S + "3";
    // For a single rule only the first half is stored; the second half passed in is dropped.
    EXPECT_EQ(kt::StoreEditedRule(single, half(5, 1, 0, 1), half(9, 9, 9, 9)),
              join({"1", "ed01", "Y", "5", "1", "0", "1", "D"}));

    // "x" sits in the count, the fourth field, and the error message names that position.
    EXPECT_FALSE(kt::ParseDateRule(join({"1", "ed01", "Y", "x", "1", "0", "0", "D", "1"}), &error));
    EXPECT_NE(error.find("field 4"), std::string::npos);
    // An appended index that is not a number fails the parse, and so does a kind field other than
    // 0 or 1.
    EXPECT_FALSE(kt::ParseDateRule(join({"1", "ed01", "Y", "1", "1", "0", "0", "D", "a"})));
    EXPECT_FALSE(kt::ParseDateRule(join({"2", "ed01", "Y", "1", "1", "0", "0", "D", "1"})));
    // A freshly made rule has no appended index, so optionIndex stays empty rather than holding 0.
    auto noIndex = kt::ParseDateRule(kt::NewSingleRule("ed01"));
    ASSERT_TRUE(noIndex);
    EXPECT_FALSE(noIndex->optionIndex);
}

TEST(DateRuleText, AttachOptionIndexesDoesNotPileUp) {
    // Info entries 1..4 each pair a caption with a control name. sp03 appears at 2 and 4, so its
    // rule should receive both indexes.
    Variant info = Variant::Array(1, 4);
    info.at(1) = Variant::ArrayOf({Variant("日期"), Variant("ed01")});
    info.at(2) = Variant::ArrayOf({Variant("区间"), Variant("sp03")});
    info.at(3) = Variant::ArrayOf({Variant("其他"), Variant("cbo01")});
    info.at(4) = Variant::ArrayOf({Variant("区间二"), Variant("sp03")});
    // The first text already carries a stale index 9, and the third names a control absent from
    // info.
    const std::vector<std::string> stored = {kt::NewSingleRule("ed01") + S + "9", kt::NewRangeRule("sp03"),
                                             kt::NewSingleRule("gone")};
    // Old indexes are replaced, not added to: ed01 goes from 9 to 1, sp03 gets 2 then 4, and
    // "gone" is left without one.
    const auto once = kt::AttachOptionIndexes(stored, info);
    ASSERT_EQ(once.size(), 3u);
    EXPECT_EQ(once[0], kt::NewSingleRule("ed01") + S + "1");
    EXPECT_EQ(once[1], kt::NewRangeRule("sp03") + S + "2" + S + "4");
    EXPECT_EQ(once[2], kt::NewSingleRule("gone"));
    // Running it on its own output changes nothing.
    EXPECT_EQ(kt::AttachOptionIndexes(once, info), once);

    const Variant list = kt::BuildDateRuleList(once);
    // Bounds 0..3 for three texts: the count at 0, the texts at 1..3.
    EXPECT_EQ(list.lowBound(), 0);
    EXPECT_EQ(list.highBound(), 3);
    EXPECT_EQ(list.at(0).toInt(), 3);
    EXPECT_EQ(list.at(2).toString(), once[1]);
}

TEST(DateRuleEval, Cases) {
    struct Case {
        const char* base;
        int count, unit, days, mode;
        const char* expected;
    };
    // Rows follow EvalDateRule's order: base, count, unit, days, mode. Unit 0 steps weeks and unit
    // 1 months. Mode 1 takes the week's Sunday or the month's first day, and mode 2 the Saturday
    // or the last day. Example: 20241231 plus one week is 20250107, whose Saturday is 20250111.
    // 20240331 minus 13 months would be a 31 February, which is clamped to 20230228. A base that
    // is not a real date gives an empty string.
    const Case cases[] = {
        {"20240115", -1, 1, 0, 2, "20231231"}, // months -1, last day
        {"20240115", 0, 0, 0, 1, "20240114"},  // week's Sunday
        {"20240115", 0, 0, 0, 2, "20240120"},  // week's Saturday
        {"20240131", 1, 1, 0, 0, "20240229"},  // leap February, day stepped back
        {"20240115", 0, 1, 0, 0, "20240115"},
        {"20240115", 0, 0, 0, 0, "20240115"},
        {"20240115", 0, 1, -1, 0, "20240114"},
        {"20240115", 0, 0, -1, 0, "20240114"},
        {"20240115", 1, 1, 0, 1, "20240201"},
        {"20240115", 1, 0, 2, 0, "20240124"},
        {"20240331", -13, 1, 0, 0, "20230228"},
        {"20241231", 1, 0, 0, 2, "20250111"},
        {"20240101", -1, 0, 0, 1, "20231224"},
        {"20240228", 0, 1, 1, 0, "20240229"},
        {"20240115", 12, 1, 0, 2, "20250131"},
        {"20240115", 0, 2, 0, 0, ""}, // unit outside
        {"20240115", 0, 1, 0, 3, ""}, // mode outside
        {"", 0, 1, 0, 0, ""},
        {"20240230", 0, 1, 0, 0, ""},
    };
    // SCOPED_TRACE labels each failure with the row's inputs, since all rows share one loop.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.base) + " N=" + std::to_string(c.count) + " u=" + std::to_string(c.unit) +
                     " D=" + std::to_string(c.days) + " m=" + std::to_string(c.mode));
        EXPECT_EQ(kt::EvalDateRule(c.base, c.count, c.unit, c.days, c.mode), c.expected);
    }
    // WeekEdgeDate moves by whole weeks and then takes the Sunday (mode 1) or Saturday (mode 2) of
    // that week. 20240117 is a Wednesday; one week on is the 24th, whose Sunday is the 21st. Mode
    // 0 gives an empty string.
    EXPECT_EQ(kt::WeekEdgeDate("20240117", 1, 1), "20240121");
    EXPECT_EQ(kt::WeekEdgeDate("20240117", -2, 2), "20240106");
    EXPECT_EQ(kt::WeekEdgeDate("20240117", 0, 0), "");
}

TEST(DateRuleApply, ActiveHalvesMoveInactiveStay) {
    // An active single half with only days -1, attached to option 1, so the run date 20240315
    // becomes 20240314.
    const std::string single = kt::SingleRuleText("ed01", half(0, 0, 0, -1)) + S + "1";
    // The begin half uses unit 1 with mode 1, so it takes the first day of the run date's month.
    // The end half is inactive.
    const std::string rangeRule = kt::RangeRuleText("sp03", half(0, 1, 1, 0), half(0, 0, 0, 0, false)) + S + "2";
    const Variant input = values3();
    auto res = kt::ApplyDateRules(input, rules({single, rangeRule}), "20240315");
    ASSERT_TRUE(res.ok) << res.error;
    EXPECT_EQ(res.values.at(1).toString(), "20240314");
    // Only the begin date moves; the inactive end keeps the entered 20240131.
    EXPECT_EQ(res.values.at(2).debugString(), range("20240301", "20240131").debugString());
    EXPECT_EQ(res.values.at(3).toString(), "keep");
    // ApplyDateRules returns new values in res.values and leaves its argument as it was.
    EXPECT_EQ(input.debugString(), values3().debugString()) << "the input is not changed";

    // All-zero active halves give the run date itself.
    const std::string zeros = kt::RangeRuleText("sp03", half(0, 1, 0, 0), half(0, 0, 0, 0)) + S + "2";
    res = kt::ApplyDateRules(values3(), rules({zeros}), "20240315");
    ASSERT_TRUE(res.ok) << res.error;
    EXPECT_EQ(res.values.at(2).debugString(), range("20240315", "20240315").debugString());

    // Inactive rules leave every value as entered, even an option in list use.
    Variant listValue = values3();
    // Option 2 becomes a one-element array whose first element is not the range marker. An
    // inactive rule must neither change it nor report it.
    listValue.at(2) = Variant::ArrayOf({Variant(std::string(1, '\x05'))});
    res = kt::ApplyDateRules(listValue, rules({kt::NewRangeRule("sp03") + S + "2"}), "20240315");
    ASSERT_TRUE(res.ok) << res.error;
    EXPECT_EQ(res.values.debugString(), listValue.debugString());
}

TEST(DateRuleApply, FailuresAreReportedNotSentEmpty) {
    const std::string good = kt::SingleRuleText("ed01", half(1, 1, 0, 0)) + S + "1";
    // Each row pairs rule texts with a phrase the error must contain. The causes are a missing
    // index, a non-integer count, an index past the three values, and a range rule on a single
    // date. The rest are a single rule on a range, and unit 5, which EvalDateRule cannot compute.
    const std::vector<std::pair<std::vector<std::string>, const char*>> cases = {
        {{kt::SingleRuleText("ed01", half(1, 1, 0, 0))}, "no option index"},
        {{kt::NewSingleRule("ed01")}, "no option index"}, // even when inactive
        {{join({"1", "ed01", "Y", "1.5", "1", "0", "0", "D", "1"})}, "no whole number"},
        {{good, kt::SingleRuleText("ed01", half(1, 1, 0, 0)) + S + "9"}, "does not exist"},
        {{kt::RangeRuleText("ed01", half(1, 1, 0, 0), {}) + S + "1"}, "no date range"},
        {{kt::SingleRuleText("sp03", half(1, 1, 0, 0)) + S + "2"}, "no single date"},
        {{kt::SingleRuleText("ed01", half(1, 5, 0, 0)) + S + "1"}, "cannot be computed"},
    };
    for (const auto& [texts, why] : cases) {
        SCOPED_TRACE(why);
        auto res = kt::ApplyDateRules(values3(), rules(texts), "20240315");
        EXPECT_FALSE(res.ok);
        EXPECT_NE(res.error.find(why), std::string::npos) << res.error;
    }
    // An empty run date fails even though the rule itself is valid.
    auto res = kt::ApplyDateRules(values3(), rules({good}), "");
    EXPECT_FALSE(res.ok);
    EXPECT_NE(res.error.find("no run date"), std::string::npos);

    // A list whose count claims two texts but holds nothing after index 0 is refused. An empty
    // list passes with nothing to apply.
    Variant shortList = Variant::Array(0, 0);
    shortList.at(0) = Variant(2);
    EXPECT_FALSE(kt::ApplyDateRules(values3(), shortList, "20240315").ok);
    EXPECT_TRUE(kt::ApplyDateRules(values3(), rules({}), "20240315").ok);
}

TEST(DateRuleApply, HourlyJobsCarryTheRulesUnapplied) {
    const std::string good = kt::SingleRuleText("ed01", half(1, 1, 0, 0)) + S + "1";
    // For hourly jobs (third argument true) the values come back unchanged and no run date is
    // needed. The rules are still parsed, so a rule without an index still fails.
    auto res = kt::JobDateValues(values3(), rules({good}), true, "");
    ASSERT_TRUE(res.ok) << res.error;
    EXPECT_EQ(res.values.debugString(), values3().debugString());
    EXPECT_FALSE(kt::JobDateValues(values3(), rules({kt::SingleRuleText("ed01", half(1, 1, 0, 0))}), true, "").ok);

    // Daily path: 20240131 plus one month with mode 0 lands on 20240229.
    res = kt::JobDateValues(values3(), rules({good}), false, "20240131");
    ASSERT_TRUE(res.ok) << res.error;
    EXPECT_EQ(res.values.at(1).toString(), "20240229");
    EXPECT_FALSE(kt::JobDateValues(values3(), rules({good}), false, "").ok);
}

// Counts beyond the editor's limits are refused when a rule is read, and a move that no date can
// take gives no date instead of overflowing (a week count of 400000000 once did).
TEST(DateRuleText, CountsOutsideTheEditorsLimitsAreRefused) {
    const struct {
        std::vector<std::string> fields;
        const char* error;
    } cases[] = {
        {{"1", "ed", "Y", "400000000", "0", "0", "0", "D"}, "field 4 \"400000000\" is not in -99..99"},
        {{"1", "ed", "Y", "-100", "1", "0", "0", "D"}, "not in -99..99"},
        {{"1", "ed", "Y", "1", "0", "0", "1000", "D"}, "field 7 \"1000\" is not in -999..999"},
        {{"0", "sp", "Y", "0", "0", "0", "0", "Y", "0", "0", "0", "-2147483648", "D"}, "not in -999..999"},
    };
    for (const auto& c : cases) {
        std::string error;
        std::string rule;
        for (const std::string& f : c.fields) rule += (rule.empty() ? "" : "\x03") + f;
        EXPECT_FALSE(kt::ParseDateRule(rule, &error).has_value()) << rule;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    // The limits themselves are accepted.
    EXPECT_TRUE(kt::ParseDateRule(join({"1", "ed", "Y", "-99", "1", "2", "-999", "D"})).has_value());
    // EvalDateRule takes plain ints, so it can be called beyond the parse limits. A move that no
    // date can reach returns an empty string.
    EXPECT_EQ(kt::EvalDateRule("20240305", 400000000, 0, 0, 0), "");
    EXPECT_EQ(kt::EvalDateRule("20240305", -400000000, 0, 999, 1), "");
    EXPECT_EQ(kt::WeekEdgeDate("20240305", 2147483647, 2), "");
    EXPECT_EQ(kt::EvalDateRule("20240305", 2147483647, 1, 0, 0), "");
    // The largest week and day values within the limits: 99 weeks is 693 days, plus 999, so 1692
    // days after 20240305.
    EXPECT_EQ(kt::EvalDateRule("20240305", 99, 0, 999, 0), "20281022");
}
