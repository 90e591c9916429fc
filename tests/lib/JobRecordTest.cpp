// The job record's checks, base settings, run time, print date and periodic extension.
#include "lib/JobRecord.h"

#include "lib/DateRules.h"
#include "lib/LibStrs.h"

#include <gtest/gtest.h>

using kt::Variant;

namespace {
const std::string S(1, '\x03');

// Builds a 1-based array of n text values "v1" to "vn", so every slot counts as set.
Variant filled(int n) {
    Variant v = Variant::Array(1, n);
    for (int i = 1; i <= n; ++i) v.at(i) = Variant("v" + std::to_string(i));
    return v;
}
} // namespace

TEST(JobRecordChecks, CountsAndArrays) {
    // A falsy result means no problem was found; with 14 and 9 both counts pass.
    EXPECT_FALSE(kt::CheckJobCounts(14, 9));
    auto p = kt::CheckJobCounts(0, 9);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->type + ";" + p->number, "I;000003");
    // The same zero count is reported by default but passes when the third argument is false.
    EXPECT_TRUE(kt::CheckJobCounts(14, 0));
    EXPECT_FALSE(kt::CheckJobCounts(14, 0, false));

    // An array holding exactly the expected count of entries passes.
    EXPECT_FALSE(kt::CheckJobArray(filled(3), 3, "选择条件文字"));
    p = kt::CheckJobArray(filled(4), 3, "选择条件文字");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->number, "000002");
    // Arguments are the caption, the expected count and the count found: 4 entries against 3
    // expected.
    EXPECT_EQ(Variant::ArrayOf(p->args).debugString(),
              Variant::ArrayOf({Variant("选择条件文字"), Variant(3), Variant(4)}).debugString());
    p = kt::CheckJobArray(Variant("x"), 3, "c");
    ASSERT_TRUE(p);
    // A value that is not an array reports -1 as the count found.
    EXPECT_EQ(p->args[2].toInt(), -1);

    Variant holes = filled(3);
    // A Null slot makes the array's length right but one entry unset.
    holes.at(2) = Variant::Null();
    p = kt::CheckJobArray(holes, 3, "选择条件信息");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->type + ";" + p->number, "W;000003");
    // The third argument is the 1-based position of the first unset slot, here 2.
    EXPECT_EQ(p->args[2].toInt(), 2);
    holes.at(2) = Variant("");
    EXPECT_FALSE(kt::CheckJobArray(holes, 3, "c")) << "an empty text is a set value";
    // Slot 2 now holds an empty text, which counts as set, so the default Variant at slot 3 is the
    // first unset one.
    holes.at(3) = Variant();
    EXPECT_EQ(kt::CheckJobArray(holes, 3, "c")->args[2].toInt(), 3);
}

TEST(JobRecordSettings, BaseEnvironmentAndRunTime) {
    // Half a day past midnight, so the stored date keeps its time part.
    const double now = kt::EncodeDate(2024, 1, 15) + 0.5;
    const Variant env = kt::BaseEnvSettings({"wclr31", "C1", "796", "DB1", "r"}, 14, 9, now);
    ASSERT_EQ(env.lowBound(), 1);
    ASSERT_EQ(env.highBound(), 14);
    EXPECT_EQ(env.at(1).toString(), "WCLR31");
    EXPECT_EQ(env.at(2).toInt(), 14);
    EXPECT_EQ(env.at(3).toInt(), 9);
    EXPECT_EQ(env.at(4).toString(), "C1");
    EXPECT_EQ(env.at(5).toString(), "796");
    EXPECT_EQ(env.at(6).toString(), "DB1");
    EXPECT_EQ(env.at(7).type(), kt::VarType::Date);
    EXPECT_EQ(env.at(7).toDouble(), now);
    // Slot 8 is built from the upper-cased first input with "S.Class1" appended.
    EXPECT_EQ(env.at(8).toString(), "WCLR31S.Class1");
    EXPECT_EQ(env.at(9).toString(), "r");
    // Slots 10 to 14 exist because of the 14 passed in but stay empty.
    EXPECT_TRUE(env.at(10).isEmpty());

    const double day = kt::EncodeDate(2024, 1, 15);
    auto t = kt::PlannedRunDateTime(day, "08", "30", "0");
    ASSERT_TRUE(t);
    // 8:30 is 30600 seconds, or 30600 / 86400 ≈ 0.3542 of a day, added to the date.
    EXPECT_DOUBLE_EQ(*t, day + (8 * 3600 + 30 * 60) / 86400.0);
    EXPECT_TRUE(kt::PlannedRunDateTime(day + 0.9, " 23", "59 ", "59")); // the date part alone counts
    // A zero date is refused even with a valid time.
    EXPECT_FALSE(kt::PlannedRunDateTime(0, "8", "0", "0"));
    // Hours run 0 to 23, so 24 is refused; empty or non-numeric parts are refused likewise.
    EXPECT_FALSE(kt::PlannedRunDateTime(day, "24", "0", "0"));
    EXPECT_FALSE(kt::PlannedRunDateTime(day, "8", "", "0"));
    EXPECT_FALSE(kt::PlannedRunDateTime(day, "8", "0", "6x"));
}

TEST(JobRecordSettings, PrintDate) {
    EXPECT_EQ(kt::PrintDateOptionValue("2024/01/31", 1, "/"), "20240131");
    // Under option 4 the year 113 comes out as 2024, and surrounding spaces are trimmed first.
    EXPECT_EQ(kt::PrintDateOptionValue(" 113/01/31 ", 4, "/"), "20240131");
    EXPECT_EQ(kt::PrintDateOptionValue("", 1, "/"), "");
    // A blank mask, or a date missing its day or year, yields an empty value rather than a partial
    // one.
    EXPECT_EQ(kt::PrintDateOptionValue("    /  /  ", 1, "/"), "");
    EXPECT_EQ(kt::PrintDateOptionValue("2024/01/", 1, "/"), "");
    EXPECT_EQ(kt::PrintDateOptionValue("/01/31", 1, "/"), "");
}

TEST(JobRecordPeriodic, ExtendsAppliesAndRefuses) {
    // Each info entry pairs a caption with the field name it belongs to.
    Variant info = Variant::Array(1, 2);
    info.at(1) = Variant::ArrayOf({Variant("日期"), Variant("sp03")});
    info.at(2) = Variant::ArrayOf({Variant("制表日期"), Variant("edPrintDate")});
    Variant values = Variant::Array(1, 2);
    // A range value: a leading marker byte followed by the begin and end dates.
    values.at(1) = Variant::ArrayOf({Variant(std::string(1, '\x04')), Variant("20240101"), Variant("20240131")});
    values.at(2) = Variant("20240115");
    const Variant oneOff = kt::AssembleJobRecord(filled(14), info, values);
    ASSERT_EQ(oneOff.highBound(), 2);
    const Variant period = Variant::ArrayOf({Variant("Y"), Variant("08:30"), Variant(), Variant()});

    // Begin: first day of the run month; end: the run date.
    const std::string rule = kt::RangeRuleText("sp03", {true, 0, 1, 1, 0}, {true, 0, 0, 0, 0});
    // Run date 20240320: the rule puts the begin at 20240301 and the end at the run date itself.
    auto res = kt::MakePeriodicJob(oneOff, period, {rule + S + "5"}, false, "20240320");
    ASSERT_TRUE(res.ok) << res.error;
    // The extended record runs 0 to 4: slot 2 keeps the option values, slot 3 the period and slot
    // 4 the rules.
    ASSERT_EQ(res.record.lowBound(), 0);
    ASSERT_EQ(res.record.highBound(), 4);
    EXPECT_EQ(res.record.at(2).at(1).at(1).toString(), "20240301");
    EXPECT_EQ(res.record.at(2).at(1).at(2).toString(), "20240320");
    // edPrintDate has no rule, so it keeps its one-off value.
    EXPECT_EQ(res.record.at(2).at(2).toString(), "20240115");
    EXPECT_EQ(res.record.at(3).debugString(), period.debugString());
    // Slot 4 starts with the rule count, then holds each rule in order.
    EXPECT_EQ(res.record.at(4).at(0).toInt(), 1);
    EXPECT_EQ(res.record.at(4).at(1).toString(), rule + S + "1"); // the stale index 5 is replaced
    EXPECT_EQ(res.rules, std::vector<std::string>{rule + S + "1"});

    // With the fourth argument true, an empty run date is accepted and no value is recomputed.
    auto hourly = kt::MakePeriodicJob(oneOff, period, {rule}, true, "");
    ASSERT_TRUE(hourly.ok) << hourly.error;
    EXPECT_EQ(hourly.record.at(2).debugString(), values.debugString());

    // Missing run date, or a rule whose field is no option: refused with a reason and its kind
    // (the form words the kind in the interface language).
    using F = kt::PeriodicJobFailure;
    // One refusal case: its inputs, the failure kind expected and text the error must contain.
    struct Refusal {
        Variant record;
        std::vector<std::string> rules;
        const char* runDate;
        F failure;
        const char* detail;
    };
    const Refusal refusals[] = {
        {oneOff, {rule}, "", F::NoRunDate, ""},
        {oneOff, {rule}, "20310229", F::NoRunDate, ""}, // not on the calendar
        {oneOff, {kt::NewSingleRule("edGone")}, "20240320", F::RulesFailed, "edGone"},
        {Variant("x"), {}, "20240320", F::NoOptionValues, ""},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.runDate);
        const auto refused = kt::MakePeriodicJob(r.record, period, r.rules, false, r.runDate);
        EXPECT_FALSE(refused.ok);
        EXPECT_EQ(refused.failure, r.failure);
        EXPECT_FALSE(refused.error.empty());
        // An empty detail always matches at position 0, so this check only constrains the rule
        // case.
        EXPECT_NE(refused.error.find(r.detail), std::string::npos) << refused.error;
    }
    // A successful result carries no failure kind.
    EXPECT_EQ(res.failure, F::None);
}
