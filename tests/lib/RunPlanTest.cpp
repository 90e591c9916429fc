// The runs of period records: every cycle kind, short months, n-th and last weekdays, the ends,
// the search for the run due at a moment, and the date conditions each run reports.
#include "lib/RunPlan.h"

#include "lib/Schedule.h"

#include <gtest/gtest.h>

using kt::Variant;

namespace {

// End kind 0. In these cases it never stops the runs, and only the start date is given.
Variant range(const char* start) { return Variant::ArrayOf({Variant(start), Variant(0)}); }
// End kind 1 stops after n runs. The count is passed as text, which ReadPeriodPlan accepts.
Variant afterRuns(const char* start, int n) {
    return Variant::ArrayOf({Variant(start), Variant(1), Variant(std::to_string(n))});
}
// End kind 2 takes a Date8 end date after the start. An end before the start is refused.
Variant untilDate(const char* start, const char* end) {
    return Variant::ArrayOf({Variant(start), Variant(2), Variant(end)});
}
// A period record is the flag "Y", the run time, the cycle and the range, in that order. The time
// must be two-digit "HH:MM" below 24:00, so "8:30" and "24:00" are refused.
Variant period(const char* time, Variant cycle, Variant rng) {
    return Variant::ArrayOf({Variant("Y"), Variant(time), cycle, rng});
}
// Cycle kind 0: every n days, with n as text. Zero is refused.
Variant daily(int n) { return Variant::ArrayOf({Variant(0), Variant(std::to_string(n))}); }
// Cycle kind 1: every n weeks on weekday w. The cases show 1 as Monday and 0 as Sunday; 7 is
// refused.
Variant weekly(int n, int w) {
    return Variant::ArrayOf({Variant(1), Variant::ArrayOf({Variant(std::to_string(n)), Variant(w)})});
}
// Cycle kind 2, sub-kind 0: every m months on day d. Day 32 is refused, and a day past a month's
// end runs on its last day.
Variant monthlyDay(int m, int d) {
    return Variant::ArrayOf(
        {Variant(2), Variant::ArrayOf({Variant(0), Variant(std::to_string(m)), Variant(std::to_string(d))})});
}
// Cycle kind 2, sub-kind 1: occ counts from 0, so the second Tuesday passes 1, and 4 means the
// last occurrence; 5 is refused.
Variant monthlyWeekday(int m, int occ, int w) {
    return Variant::ArrayOf(
        {Variant(2), Variant::ArrayOf({Variant(1), Variant(std::to_string(m)), Variant(occ), Variant(w)})});
}
// Cycle kind 3: an hour interval given as a number or text. Fractions are allowed and 0 is
// refused.
Variant hourly(double h) { return Variant::ArrayOf({Variant(3), Variant(h)}); }

// A refused record fails the current test with ReadPeriodPlan's error text. The default plan
// returned then lets the caller go on and report its own mismatches.
kt::PeriodPlan plan(const Variant& record) {
    std::string error;
    const auto p = kt::ReadPeriodPlan(record, &error);
    EXPECT_TRUE(p) << error;
    return p.value_or(kt::PeriodPlan{});
}

// Asks for runs 1, 2, … by number and stops at the first one missing, so a plan that ends early
// yields fewer times than requested. Each run must carry the number it was asked for.
std::vector<std::string> runTimes(const kt::PeriodPlan& p, int count) {
    std::vector<std::string> out;
    for (int n = 1; n <= count; ++n) {
        const auto r = kt::PlannedRunAt(p, n);
        if (!r) break;
        EXPECT_EQ(r->number, n);
        out.push_back(kt::SecondsText(r->at));
    }
    return out;
}

// value() throws on text that does not parse, failing the test instead of reading an empty
// optional.
int64_t at(const char* text) { return kt::TextSeconds(text).value(); }

} // namespace

TEST(RunPlan, RunsOfEveryCycleKind) {
    struct Case {
        const char* name;
        Variant record;
        std::vector<std::string> runs;
    };
    // Traces: 1 January 2024 is a Monday, so the second Tuesday is the 9th. From 27 February, that
    // month's last Friday, the 23rd, is past, so the first run is 29 March. With every 2 months
    // from 1 January, January's fourth Sunday, the 28th, is still ahead, so the first run falls
    // one month on, on 25 February.
    const std::vector<Case> cases = {
        {"every 2 days", period("08:30", daily(2), range("20240130")),
         {"2024-01-30 08:30:00", "2024-02-01 08:30:00", "2024-02-03 08:30:00"}},
        // 2024-01-17 is a Wednesday: Mondays every second week from the week after.
        {"every 2 weeks on Monday", period("06:00", weekly(2, 1), range("20240117")),
         {"2024-01-29 06:00:00", "2024-02-12 06:00:00", "2024-02-26 06:00:00"}},
        // Day 31: the last day of the months without one, the 31st again where it exists.
        {"day 31 monthly", period("23:59", monthlyDay(1, 31), range("20240115")),
         {"2024-01-31 23:59:00", "2024-02-29 23:59:00", "2024-03-31 23:59:00", "2024-04-30 23:59:00",
          "2024-05-31 23:59:00"}},
        {"day 30 monthly through a February", period("00:00", monthlyDay(1, 30), range("20230110")),
         {"2023-01-30 00:00:00", "2023-02-28 00:00:00", "2023-03-30 00:00:00", "2023-04-30 00:00:00"}},
        // Every M months: the first run falls M - 1 months on when its day is still ahead.
        {"day 30 every 3 months", period("00:00", monthlyDay(3, 30), range("20231110")),
         {"2024-01-30 00:00:00", "2024-04-30 00:00:00", "2024-07-30 00:00:00"}},
        {"second Tuesday", period("07:15", monthlyWeekday(1, 1, 2), range("20240101")),
         {"2024-01-09 07:15:00", "2024-02-13 07:15:00", "2024-03-12 07:15:00"}},
        {"last Friday", period("18:00", monthlyWeekday(1, 4, 5), range("20240227")),
         {"2024-03-29 18:00:00", "2024-04-26 18:00:00", "2024-05-31 18:00:00"}},
        {"fourth Sunday every 2 months", period("09:00", monthlyWeekday(2, 3, 0), range("20240101")),
         {"2024-02-25 09:00:00", "2024-04-28 09:00:00", "2024-06-23 09:00:00"}},
        // Hourly: from the start's run time, every 1.5 hours, across midnight.
        {"every 1.5 hours", period("22:00", hourly(1.5), range("20240229")),
         {"2024-02-29 22:00:00", "2024-02-29 23:30:00", "2024-03-01 01:00:00", "2024-03-01 02:30:00"}},
        {"hourly as a text", period("00:10", Variant::ArrayOf({Variant(3), Variant("2")}), range("20240101")),
         {"2024-01-01 00:10:00", "2024-01-01 02:10:00"}},
    };
    // Only as many runs as a row lists are asked for, so a plan yielding extra runs passes. A plan
    // yielding fewer shows up as a shorter vector.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(runTimes(plan(c.record), static_cast<int>(c.runs.size())), c.runs);
    }
}

TEST(RunPlan, RecordsEndAfterRunsOrAtTheirEndDate) {
    // Ten runs are asked for, but PlannedRunAt has nothing for run 4, so only three come back.
    EXPECT_EQ(runTimes(plan(period("08:00", daily(1), afterRuns("20240101", 3))), 10),
              (std::vector<std::string>{"2024-01-01 08:00:00", "2024-01-02 08:00:00", "2024-01-03 08:00:00"}));
    // The end date is the last day on which a run may fall.
    EXPECT_EQ(runTimes(plan(period("08:00", weekly(1, 3), untilDate("20240101", "20240117"))), 10),
              (std::vector<std::string>{"2024-01-03 08:00:00", "2024-01-10 08:00:00", "2024-01-17 08:00:00"}));
    // The end date's whole day counts: 23:00 on 2 January still runs, twelve hours after 11:00.
    EXPECT_EQ(runTimes(plan(period("23:00", hourly(12), untilDate("20240101", "20240102"))), 10),
              (std::vector<std::string>{"2024-01-01 23:00:00", "2024-01-02 11:00:00", "2024-01-02 23:00:00"}));
}

TEST(RunPlan, FindsTheRunDueAtAMoment) {
    const auto p = plan(period("08:30", daily(1), range("20240101")));
    // The first run from a moment: the same day's run before 08:30, the next day's after.
    EXPECT_EQ(kt::FirstRunFrom(p, at("2024-03-05 08:00:00"))->number, 65);
    EXPECT_EQ(kt::SecondsText(kt::FirstRunFrom(p, at("2024-03-05 08:30:00"))->at), "2024-03-05 08:30:00");
    EXPECT_EQ(kt::SecondsText(kt::FirstRunFrom(p, at("2024-03-05 08:30:01"))->at), "2024-03-06 08:30:00");
    EXPECT_EQ(kt::SecondsText(kt::LastRunUpTo(p, at("2024-03-05 08:30:01"))->at), "2024-03-05 08:30:00");
    // There is no run at or before a moment preceding the first run. A moment long before the
    // start gives run 1 as the next.
    EXPECT_FALSE(kt::LastRunUpTo(p, at("2024-01-01 08:29:59")));
    EXPECT_EQ(kt::FirstRunFrom(p, at("1990-01-01 00:00:00"))->number, 1);

    const auto ended = plan(period("08:30", daily(1), afterRuns("20240101", 5)));
    // Run 5 is on 5 January at 08:30, so nothing follows it. Yet LastRunUpTo from any later moment
    // still finds run 5.
    EXPECT_FALSE(kt::FirstRunFrom(ended, at("2024-01-05 08:30:01")));
    EXPECT_EQ(kt::LastRunUpTo(ended, at("2030-01-01 00:00:00"))->number, 5);
    // Far in the future: found without walking every run.
    const auto hours = plan(period("00:00", hourly(0.25), range("20000101")));
    // Quarter-hour steps over a century are about 100 × 365.25 × 96, roughly 3.5 million runs.
    // 23:59:59 falls between two of them, so the answer is the next quarter-hour, midnight of
    // 2100.
    const auto far = kt::FirstRunFrom(hours, at("2099-12-31 23:59:59"));
    ASSERT_TRUE(far);
    EXPECT_EQ(kt::SecondsText(far->at), "2100-01-01 00:00:00");
}

TEST(RunPlan, RefusesRecordsItCannotPlan) {
    const std::vector<Variant> bad = {
        Variant("Y"),
        period("8:30", daily(1), range("20240101")),
        period("24:00", daily(1), range("20240101")),
        period("08:30", daily(0), range("20240101")),
        period("08:30", weekly(1, 7), range("20240101")),
        period("08:30", monthlyDay(1, 32), range("20240101")),
        period("08:30", monthlyWeekday(1, 5, 1), range("20240101")),
        period("08:30", hourly(0), range("20240101")),
        period("08:30", daily(1), range("20240230")),
        period("08:30", daily(1), untilDate("20240105", "20240101")),
        period("08:30", Variant::ArrayOf({Variant(4), Variant(1)}), range("20240101")),
    };
    // Each record must be refused with a non-empty error: a bare flag, a badly written time, zero
    // intervals, weekday 7, day 32, occurrence 5, 30 February, an end before the start and cycle
    // kind 4.
    for (const Variant& r : bad) {
        std::string error;
        EXPECT_FALSE(kt::ReadPeriodPlan(r, &error)) << r.debugString();
        EXPECT_FALSE(error.empty());
    }
}

TEST(RunPlan, TimeTexts) {
    EXPECT_EQ(kt::SecondsText(at("2024-02-29 23:59:59")), "2024-02-29 23:59:59");
    // Seconds count from midnight of 30 December 1899, the same epoch as EncodeDate. Both date and
    // time are required, and an impossible date or hour 24 gives no value.
    EXPECT_EQ(at("1899-12-30 00:00:01"), 1);
    for (const char* bad : {"2024-02-30 00:00:00", "2024-01-01", "2024-01-01 24:00:00", "x"})
        EXPECT_FALSE(kt::TextSeconds(bad)) << bad;
}

TEST(RunPlan, EachRunReportsTheDatesOfItsOwnPeriod) {
    // A weekly job, Mondays 06:30: the range begins on the first of the run's month and ends the
    // day before the run; a single date is the run date's last day of the previous month.
    const std::string sep(1, '\x03');
    // Rule fields are joined by \x03. Each rule names an info code, sp03 or ed05, which is how the
    // two conditions get the captions of the second and third info entries. The first entry, ed01,
    // gets no condition.
    const std::string rangeRule = "0" + sep + "sp03" + sep + "Y" + sep + "0" + sep + "1" + sep + "1" + sep + "0" + sep +
                                  "Y" + sep + "0" + sep + "0" + sep + "0" + sep + "-1" + sep + "D" + sep + "2";
    const std::string singleRule =
        "1" + sep + "ed05" + sep + "Y" + sep + "-1" + sep + "1" + sep + "2" + sep + "0" + sep + "D" + sep + "3";
    // Bounds 1 to 14 with elements left at their defaults.
    const Variant env = Variant::Array(1, 14);
    const Variant info = Variant::ArrayOf({Variant::ArrayOf({Variant("工厂"), Variant("ed01")}),
                                           Variant::ArrayOf({Variant("日期"), Variant("sp03")}),
                                           Variant::ArrayOf({Variant("截止"), Variant("ed05")})});
    // Info and values are rebuilt with lower bound 1, so that info entry i lines up with value i.
    Variant infoFrom1 = Variant::Array(1, 3), values = Variant::Array(1, 3);
    for (int i = 1; i <= 3; ++i) infoFrom1.at(i) = info.at(i - 1);
    values.at(1) = Variant("01");
    // The entered dates lie in 2029 and 2030, yet every reported condition falls in 2031. So the
    // reported dates come from the rules applied to each run's date.
    values.at(2) = Variant::ArrayOf({Variant("\x04"), Variant("20300101"), Variant("20300105")});
    values.at(3) = Variant("20291231");
    // The rules element is a count, 2, followed by that many rule texts.
    const Variant record = Variant::ArrayOf({env, infoFrom1, values, period("06:30", weekly(1, 1), range("20310106")),
                                             Variant::ArrayOf({Variant(2), Variant(rangeRule), Variant(singleRule)})});
    std::string error;
    // 20 January 2031 is a Monday whose 06:30 run is already past at 07:00, so the first of the
    // three runs is 27 January.
    const auto runs = kt::NextRunsOfJob(record, at("2031-01-20 07:00:00"), 3, &error);
    ASSERT_TRUE(runs) << error;
    ASSERT_EQ(runs->size(), 3u);
    // Both February runs begin their range on 1 February and end it the day before the run. Their
    // single date stays 31 January, the last day of the month before.
    const char* expected[3][4] = {{"2031-01-27 06:30:00", "20310101", "20310126", "20301231"},
                                  {"2031-02-03 06:30:00", "20310201", "20310202", "20310131"},
                                  {"2031-02-10 06:30:00", "20310201", "20310209", "20310131"}};
    for (int i = 0; i < 3; ++i) {
        const auto& r = (*runs)[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(kt::SecondsText(r.run.at), expected[i][0]);
        ASSERT_EQ(r.conditions.size(), 2u);
        EXPECT_EQ(r.conditions[0].caption, "日期");
        EXPECT_TRUE(r.conditions[0].range);
        EXPECT_EQ(r.conditions[0].begin8, expected[i][1]);
        EXPECT_EQ(r.conditions[0].end8, expected[i][2]);
        EXPECT_EQ(r.conditions[1].begin8, expected[i][3]);
    }
    // The rule alone, as the form's preview reads it: an inactive half keeps the entered date.
    const std::string endOnly = "0" + sep + "sp03" + sep + "N" + sep + "0" + sep + "0" + sep + "0" + sep + "0" + sep +
                                "Y" + sep + "0" + sep + "0" + sep + "0" + sep + "-1" + sep + "D";
    // With the begin half inactive, no begin date is produced. The end for a run on 1 March 2024
    // is the day before, 29 February of that leap year.
    const auto d = kt::RuleDatesForRun(endOnly, "20240301");
    ASSERT_TRUE(d);
    EXPECT_FALSE(d->begin);
    EXPECT_EQ(d->end.value_or(""), "20240229");
}
