// Cycle and period records, first run dates and the exit rules of the periodic page.
#include "lib/Schedule.h"

#include "lib/LibStrs.h"

#include <gtest/gtest.h>

using kt::CycleKind;
using kt::Variant;

namespace {

// Builds a weekly cycle record: kind 1, then the week interval as text (the form the page stores
// it in) and the weekday as an int, where 0 is Sunday and 6 is Saturday.
Variant weekly(int n, int weekday) {
    return Variant::ArrayOf({Variant(1), Variant::ArrayOf({Variant(std::to_string(n)), Variant(weekday)})});
}
// Builds a monthly-by-day cycle record: kind 2, then sub-kind 0 with the month interval and the
// day of the month, both as text.
Variant monthlyDay(int m, int d) {
    return Variant::ArrayOf(
        {Variant(2), Variant::ArrayOf({Variant(0), Variant(std::to_string(m)), Variant(std::to_string(d))})});
}
// Builds a monthly-by-weekday cycle record: kind 2, then sub-kind 1 with the month interval as
// text and the occurrence and weekday as ints; the cases below use occurrence 0 to 3 for first to
// fourth and 4 for the last.
Variant monthlyWeekday(int m, int occurrence, int weekday) {
    return Variant::ArrayOf({Variant(2), Variant::ArrayOf({Variant(1), Variant(std::to_string(m)),
                                                            Variant(occurrence), Variant(weekday)})});
}

// One expectation: start date and expected first run as YYYYMMDD text, with an empty expected text
// meaning the record cannot be scheduled.
struct RunCase {
    const char* start;
    Variant cycle;
    const char* expected;
};

// Checks each case's first run and, for every non-empty result, that it is not earlier than the
// start.
void expectRuns(const std::vector<RunCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " " + c.cycle.debugString());
        EXPECT_EQ(kt::FirstRunDate(c.start, c.cycle), c.expected);
        const std::string r = c.expected;
        // Plain string comparison orders dates correctly here because both texts are eight digits,
        // year first.
        if (!r.empty()) {
            EXPECT_GE(r, std::string(c.start)) << "a first run before the start";
        }
    }
}

} // namespace

// DayOfWeek8 numbers the days from Sunday as 1 to Saturday as 7, unlike the cycle records, which
// number them from Sunday as 0.
TEST(ScheduleDayOfWeek, SundayIsOne) {
    EXPECT_EQ(kt::DayOfWeek8("20240114"), 1); // Sunday
    EXPECT_EQ(kt::DayOfWeek8("20240117"), 4); // Wednesday
    EXPECT_EQ(kt::DayOfWeek8("20240120"), 7); // Saturday
    EXPECT_EQ(kt::DayOfWeek8("17530101"), 2); // Monday
    // The serial day count starts at 0 on the date in the comment, so 0 falls on a Saturday and
    // gives 7.
    EXPECT_EQ(kt::DayOfWeek(0), 7);           // 1899-12-30, a Saturday
    // A date text that is not eight characters long gives 0 rather than a weekday.
    EXPECT_EQ(kt::DayOfWeek8("2024011"), 0);
}

// The results fit one rule: take the first matching weekday on or after the start, then add (n-1)
// weeks. For weekly(2, 1) from Wednesday the 17th, the first Monday is the 22nd, and one more week
// gives the 29th. Weeks run Sunday to Saturday, so weekly(1, 0) lands on Sunday the 21st.
TEST(ScheduleFirstRun, Weekly) {
    // 2024-01-17 is a Wednesday; 2024-12-30 a Monday.
    expectRuns({
        {"20240117", weekly(1, 1), "20240122"}, // Monday: the following week
        {"20240117", weekly(1, 5), "20240119"}, // Friday: the same week
        {"20240117", weekly(1, 3), "20240117"}, // Wednesday: the start itself
        {"20240117", weekly(1, 0), "20240121"},
        {"20240117", weekly(1, 2), "20240123"},
        {"20240117", weekly(1, 4), "20240118"},
        {"20240117", weekly(1, 6), "20240120"},
        {"20240117", weekly(2, 5), "20240126"}, // Friday of the week after the start's week
        {"20240117", weekly(2, 3), "20240124"},
        {"20240117", weekly(2, 1), "20240129"},
        {"20241230", weekly(1, 0), "20250105"}, // across the year end
        {"20241230", weekly(1, 5), "20250103"},
        {"20240226", weekly(1, 4), "20240229"}, // leap day
        {"20230227", weekly(1, 3), "20230301"},
    });
}

// With m=1 the result is the first day d on or after the start. A larger m adds (m-1) months to
// that. For monthlyDay(3, 5) from the 20th of November, the 5th has passed, the first match is 5
// December, and two more months give 5 February. A day the month lacks is cut back to the month's
// last day.
TEST(ScheduleFirstRun, MonthlyByDay) {
    expectRuns({
        {"20240215", monthlyDay(1, 31), "20240229"}, // leap February: last day taken
        {"20230215", monthlyDay(1, 31), "20230228"},
        {"21000210", monthlyDay(1, 29), "21000228"}, // 2100 is no leap year
        {"20000210", monthlyDay(1, 30), "20000229"}, // 2000 is one
        {"20240115", monthlyDay(1, 10), "20240210"},
        {"20240115", monthlyDay(1, 15), "20240115"},
        {"20240115", monthlyDay(1, 20), "20240120"},
        {"20241215", monthlyDay(1, 10), "20250110"}, // year end
        {"20241120", monthlyDay(3, 5), "20250205"},
        {"20241120", monthlyDay(2, 20), "20241220"},
        {"20240131", monthlyDay(1, 30), "20240229"}, // the 30th does not exist in February
        {"20240430", monthlyDay(1, 31), "20240430"},
        {"20240101", monthlyDay(12, 1), "20241201"},
    });
}

// The occurrence counts weekdays from the month's 1st. The case after "second Tuesday" is a worked
// example: 1 February 2024 is a Thursday, so the first Monday is the 5th and the second is the
// 12th.
TEST(ScheduleFirstRun, MonthlyByWeekday) {
    expectRuns({
        // Last Friday, start after January's last Friday (the 26th): February's last Friday.
        {"20240129", monthlyWeekday(1, 4, 5), "20240223"},
        {"20240126", monthlyWeekday(1, 4, 5), "20240126"},
        {"20240101", monthlyWeekday(1, 0, 1), "20240101"}, // first Monday is the 1st
        {"20240101", monthlyWeekday(1, 0, 0), "20240107"},
        {"20240102", monthlyWeekday(1, 0, 1), "20240205"},
        {"20240101", monthlyWeekday(1, 1, 2), "20240109"}, // second Tuesday
        {"20240101", monthlyWeekday(1, 3, 6), "20240127"}, // fourth Saturday
        {"20240201", monthlyWeekday(1, 1, 1), "20240212"}, // weekday before the 1st's weekday
        {"20240201", monthlyWeekday(1, 4, 6), "20240224"},
        {"20240201", monthlyWeekday(1, 4, 4), "20240229"}, // last Thursday on the leap day
        {"20241230", monthlyWeekday(1, 4, 0), "20250126"}, // December's last Sunday has passed
        {"20240115", monthlyWeekday(2, 0, 1), "20240205"},
        {"20241215", monthlyWeekday(3, 2, 3), "20250219"},
    });
}

// The index w is the cycle weekday (0 Sunday); January 2024 ends on Wednesday the 31st, so Sunday
// to Wednesday fall in the last four days and Thursday to Saturday in the week before.
TEST(ScheduleFirstRun, LastOfEveryWeekday) {
    const char* expected[] = {"20240128", "20240129", "20240130", "20240131", "20240125", "20240126", "20240127"};
    for (int w = 0; w < 7; ++w) {
        SCOPED_TRACE(w);
        EXPECT_EQ(kt::FirstRunDate("20240101", monthlyWeekday(1, 4, w)), expected[w]);
    }
}

// A daily record whose count text is readable runs on the start date itself.
TEST(ScheduleFirstRun, DailyHourlyAndUnreadable) {
    const Variant daily = Variant::ArrayOf({Variant(0), Variant("3")});
    EXPECT_EQ(kt::FirstRunDate("20240229", daily), "20240229");
    // An hourly record (kind 3) gets no first run date, even with a readable hour count.
    EXPECT_EQ(kt::FirstRunDate("20240229", Variant::ArrayOf({Variant(3), Variant(1.5)})), "");
    // Each entry breaks one rule: an impossible or empty start date, a day count that is
    // unreadable or zero, a weekly payload that is not an array, a week interval below 1, a
    // weekday outside 0 to 6, a day outside 1 to 31, a month interval of 0, an occurrence above 4,
    // an unknown monthly sub-kind or kind, or a record that is not an array.
    const std::vector<std::pair<const char*, Variant>> bad = {
        {"20240230", daily},                                                          // no date
        {"", daily},
        {"20240101", Variant::ArrayOf({Variant(0), Variant("x")})},                   // day count
        {"20240101", Variant::ArrayOf({Variant(0), Variant("0")})},
        {"20240101", Variant::ArrayOf({Variant(1), Variant("1")})},                   // no array
        {"20240101", weekly(0, 1)},
        {"20240101", weekly(1, 7)},
        {"20240101", weekly(-1, 1)},
        {"20240101", monthlyDay(1, 0)},
        {"20240101", monthlyDay(0, 5)},
        {"20240101", monthlyDay(1, 32)},
        {"20240101", monthlyWeekday(0, 4, 5)},                                        // would never end
        {"20240101", monthlyWeekday(1, 5, 5)},
        {"20240101", Variant::ArrayOf({Variant(2), Variant::ArrayOf({Variant(2), Variant("1")})})},
        {"20240101", Variant::ArrayOf({Variant(9), Variant("1")})},
        {"20240101", Variant("1")},
        {"99991231", weekly(1, 0)}, // beyond the last date
    };
    for (const auto& [start, cycle] : bad) {
        SCOPED_TRACE(std::string(start) + " " + cycle.debugString());
        EXPECT_EQ(kt::FirstRunDate(start, cycle), "");
    }
}

TEST(ScheduleRecords, CycleRecordPerKind) {
    kt::PeriodInput in;
    in.dayText = "3";
    in.weekText = "2";
    in.weekday = 5;
    in.monthM1Text = "4";
    in.monthDayText = "31";
    in.monthM2Text = "6";
    in.occurrence = 4;
    in.monthWeekday = 1;
    in.everyHourText = "1.5";

    // The optional out flag reports whether every field the kind needs could be read.
    bool complete = false;
    in.kind = CycleKind::Daily;
    Variant r = kt::BuildCycleRecord(in, &complete);
    EXPECT_TRUE(complete);
    EXPECT_EQ(r.lowBound(), 0);
    EXPECT_EQ(r.highBound(), 1);
    // The kind is stored as a 32-bit integer, while the counts stay as the typed text.
    EXPECT_EQ(r.at(0).type(), kt::VarType::Int32);
    EXPECT_EQ(r.debugString(), Variant::ArrayOf({Variant(0), Variant("3")}).debugString());

    in.kind = CycleKind::Weekly;
    EXPECT_EQ(kt::BuildCycleRecord(in).debugString(),
              Variant::ArrayOf({Variant(1), Variant::ArrayOf({Variant("2"), Variant(5)})}).debugString());

    in.kind = CycleKind::Monthly;
    EXPECT_EQ(kt::BuildCycleRecord(in).debugString(),
              Variant::ArrayOf({Variant(2), Variant::ArrayOf({Variant(0), Variant("4"), Variant("31")})})
                  .debugString());
    // monthlyByWeekday switches the monthly record to sub-kind 1, which reads monthM2Text,
    // occurrence and monthWeekday in place of monthM1Text and monthDayText.
    in.monthlyByWeekday = true;
    EXPECT_EQ(kt::BuildCycleRecord(in).debugString(),
              Variant::ArrayOf(
                  {Variant(2), Variant::ArrayOf({Variant(1), Variant("6"), Variant(4), Variant(1)})})
                  .debugString());

    in.kind = CycleKind::Hourly;
    r = kt::BuildCycleRecord(in, &complete);
    EXPECT_TRUE(complete);
    // Unlike the other kinds, the hourly interval is parsed into a double.
    EXPECT_EQ(r.at(1).type(), kt::VarType::Double);
    EXPECT_DOUBLE_EQ(r.at(1).toDouble(), 1.5);

    in.everyHourText = "1.5x"; // stays as far as built
    r = kt::BuildCycleRecord(in, &complete);
    EXPECT_FALSE(complete);
    // The failed parse leaves the kind (3) in slot 0 and slot 1 empty, with complete set to false.
    EXPECT_EQ(r.at(0).toInt(), 3);
    EXPECT_TRUE(r.at(1).isEmpty());
}

// A period record has four slots: a "Y" marker, the run time as HH:MM, the cycle record, and a
// range array that starts with the start date and the range kind.
TEST(ScheduleRecords, PeriodRecordAndRanges) {
    kt::PeriodInput in;
    in.runHour = 8;
    in.runMinute = 5;
    in.startDate8 = "20240117";
    in.endDate8 = "20241231";
    in.runCountText = "12";
    const Variant cycle = kt::BuildCycleRecord(in);

    Variant p = kt::BuildPeriodRecord(in, cycle);
    ASSERT_EQ(p.lowBound(), 0);
    ASSERT_EQ(p.highBound(), 3);
    EXPECT_EQ(p.at(0).toString(), "Y");
    // Hour and minute are each padded to two digits: 8 and 5 give "08:05".
    EXPECT_EQ(p.at(1).toString(), "08:05");
    EXPECT_EQ(p.at(2).debugString(), cycle.debugString());
    // With the default range (no end), the range array holds only the start date and kind 0.
    EXPECT_EQ(p.at(3).debugString(), Variant::ArrayOf({Variant("20240117"), Variant(0)}).debugString());

    in.range = kt::CycleRange::AfterRuns;
    // The one-argument overload builds the cycle record itself; AfterRuns (kind 1) adds the run
    // count text and EndDate (kind 2) adds the end date.
    EXPECT_EQ(kt::BuildPeriodRecord(in).at(3).debugString(),
              Variant::ArrayOf({Variant("20240117"), Variant(1), Variant("12")}).debugString());
    in.range = kt::CycleRange::EndDate;
    in.runHour = 23;
    in.runMinute = 59;
    p = kt::BuildPeriodRecord(in);
    EXPECT_EQ(p.at(1).toString(), "23:59");
    EXPECT_EQ(p.at(3).debugString(),
              Variant::ArrayOf({Variant("20240117"), Variant(2), Variant("20241231")}).debugString());
}

TEST(ScheduleExitRules, NumberFields) {
    struct Case {
        const char* text;
        const char* count;
        const char* monthDay;
        const char* hourMinute;
    };
    // Each row gives the typed text, then what each field leaves behind on exit. Empty, zero,
    // non-numeric, fractional and over-large texts fall back to "1" for counts and month days and
    // to "0" for hours and minutes. Month days above 31 are cut to "31". Any other text, negative
    // numbers included, is kept as typed.
    const Case cases[] = {
        {"", "1", "1", "0"},     {"0", "1", "1", "0"},      {"abc", "1", "1", "0"}, {"1.5", "1", "1", "0"},
        {"7", "7", "7", "7"},    {"31", "31", "31", "31"},  {"32", "32", "31", "32"}, {"999", "999", "31", "999"},
        {"-2", "-2", "-2", "-2"}, {"99999999999", "1", "1", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(kt::CountFieldExit(c.text), c.count);
        EXPECT_EQ(kt::MonthDayFieldExit(c.text), c.monthDay);
        EXPECT_EQ(kt::HourMinuteFieldExit(c.text), c.hourMinute);
    }
}

TEST(ScheduleExitRules, EveryHour) {
    // Only an empty or zero hour interval is replaced, by "1"; any other text stays exactly as
    // typed.
    EXPECT_EQ(kt::EveryHourFieldExit(""), "1");
    EXPECT_EQ(kt::EveryHourFieldExit("0"), "1");
    EXPECT_EQ(kt::EveryHourFieldExit("0.0"), "1");
    EXPECT_EQ(kt::EveryHourFieldExit("1."), "1."); // reads as 1, kept as typed
    EXPECT_EQ(kt::EveryHourFieldExit("0.25"), "0.25");

    // Digits and backspace are always accepted; one decimal point is accepted only after at least
    // one character; signs and exponents are refused.
    EXPECT_TRUE(kt::EveryHourKeyAllowed("", '5'));
    EXPECT_TRUE(kt::EveryHourKeyAllowed("12", '\b'));
    EXPECT_FALSE(kt::EveryHourKeyAllowed("", '.'));
    EXPECT_TRUE(kt::EveryHourKeyAllowed("1", '.'));
    EXPECT_FALSE(kt::EveryHourKeyAllowed("1.5", '.'));
    EXPECT_FALSE(kt::EveryHourKeyAllowed("1", '-'));
    EXPECT_FALSE(kt::EveryHourKeyAllowed("1", 'e'));
}

TEST(ScheduleRequired, PartsAndEndDate) {
    // Required field names are joined with commas, and the start date field always comes last;
    // monthly-by-weekday needs only its own month field.
    EXPECT_EQ(kt::CycleRequiredFields(CycleKind::Daily, false), "meDay,meStartDate");
    EXPECT_EQ(kt::CycleRequiredFields(CycleKind::Weekly, false), "meWeek,meStartDate");
    EXPECT_EQ(kt::CycleRequiredFields(CycleKind::Monthly, false), "meMonth_M1,meMonth_D,meStartDate");
    EXPECT_EQ(kt::CycleRequiredFields(CycleKind::Monthly, true), "meMonth_M2,meStartDate");
    EXPECT_EQ(kt::CycleRequiredFields(CycleKind::Hourly, false), "edEveryHour,meStartDate");
    EXPECT_EQ(kt::RangeRequiredFields(kt::CycleRange::NoEnd), "");
    EXPECT_EQ(kt::RangeRequiredFields(kt::CycleRange::AfterRuns), "meCycleRang_2");
    EXPECT_EQ(kt::RangeRequiredFields(kt::CycleRange::EndDate), "meEndDate");
    EXPECT_EQ(kt::TimeRequiredFields(true), "edDate");
    EXPECT_EQ(kt::TimeRequiredFields(false), "");

    // Only an end date strictly earlier than the start counts; an equal date or an empty end does
    // not.
    EXPECT_TRUE(kt::EndDateBeforeStart("20240117", "20240116"));
    EXPECT_FALSE(kt::EndDateBeforeStart("20240117", "20240117"));
    EXPECT_FALSE(kt::EndDateBeforeStart("20240117", "20250101"));
    EXPECT_FALSE(kt::EndDateBeforeStart("20240117", ""));
    // The message joins a fixed tag and code with the end-date label and the start-date label,
    // separated by semicolons.
    EXPECT_EQ(kt::EndDateMessage("退出日期", "开始日期"), "E;100082;退出日期;开始日期");
}
