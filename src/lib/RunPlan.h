#pragma once
// The runs of a periodic job, without widgets: when run n of a period record falls, which run is
// the first from a given moment, and what date conditions each run reports once the date rules
// are applied to its own date. The form's preview of the next runs and the server's runner use
// this one computation.
//
// Times are local wall-clock times counted in whole seconds from 1899-12-30 00:00 (the day count
// of automation dates times 86400), so "08:30 every day" stays 08:30 across clock changes.
//
// The runs of a record:
//   daily, weekly   run 1 on the first run date (FirstRunDate), then every N days / 7N days;
//   monthly by day  run 1 on the first run date, run n in the month (n-1)M months later on day D,
//                   or on that month's last day when it has no day D (the 31st is kept for the
//                   months that have one);
//   monthly by weekday  the same months, on the n-th (or last) weekday of each;
//   hourly          run 1 at the start date's run time ("hh:mm"), then every X hours (X real,
//                   rounded to whole seconds);
// all at the record's run time "hh:mm" (hourly: run 1 only). A record ending after N runs has
// runs 1..N; one ending at an end date has the runs whose date is not after it.
#include "lib/DateRules.h"
#include "lib/Schedule.h"
#include "platform/Variant.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kt {

// The period record ["Y", "hh:mm", cycle, range] read into numbers.
struct PeriodPlan {
    CycleKind kind = CycleKind::Daily;
    int every = 1;          // days, weeks or months between runs
    int64_t everySeconds = 0; // hourly: X hours in seconds
    int weekday = 0;        // weekly, monthly by weekday: 0 Sunday .. 6 Saturday
    bool byWeekday = false; // monthly
    int monthDay = 1;       // monthly by day
    int occurrence = 0;     // monthly by weekday: 0..3 the 1st..4th, 4 the last
    int hour = 0, minute = 0;
    CycleRange range = CycleRange::NoEnd;
    int runs = 0;           // AfterRuns
    std::string start8, end8;
    std::string first8;     // run 1's date
};

// nullopt with `error` for a record that is not a period record of the forms' limits.
std::optional<PeriodPlan> ReadPeriodPlan(const Variant& periodRecord, std::string* error = nullptr);

struct PlannedRun {
    int number = 0;      // 1 .. : its place in the job's runs (the run counter of its run key)
    int64_t at = 0;      // seconds since 1899-12-30 00:00, local time
    std::string date8;   // the run's date, "YYYYMMDD"
};

// Run `number` (from 1); nullopt beyond the record's end, past 9999-12-31, or for number < 1.
std::optional<PlannedRun> PlannedRunAt(const PeriodPlan& plan, int number);
// The first run at or after `from`; nullopt when the record has none left.
std::optional<PlannedRun> FirstRunFrom(const PeriodPlan& plan, int64_t from);
// The last run at or before `upTo`; nullopt when none is.
std::optional<PlannedRun> LastRunUpTo(const PeriodPlan& plan, int64_t upTo);

// Time texts of the store: "YYYY-MM-DD hh:mm:ss" <-> seconds. nullopt for a text that is none.
std::string SecondsText(int64_t at);
std::optional<int64_t> TextSeconds(std::string_view text);
int64_t NowSeconds(); // local time
int64_t DateSeconds(double automationDate);

// What a date rule makes of one run's date: the value of a single date, or the begin and end
// of a range. An inactive half keeps the date as entered (nullopt here).
struct RuleRunDates {
    std::string control;
    bool range = false;
    std::optional<std::string> begin, end; // "YYYYMMDD", or nullopt: as entered
};
// nullopt with `error` when the rule cannot be read or an active half gives no date.
std::optional<RuleRunDates> RuleDatesForRun(std::string_view rule, std::string_view run8, std::string* error = nullptr);

// One of the next runs of a job, with its date conditions resolved.
struct RunWithDates {
    PlannedRun run;
    struct Condition {
        int option = 0;       // option index j
        std::string control;  // the rule's control
        std::string caption;  // caption of option j ("" without captions)
        bool range = false;
        std::string begin8, end8; // the single date in begin8
    };
    std::vector<Condition> conditions;
};

// The next `count` runs from `from` of a periodic job record (bounds 0..4: settings, captions,
// values, period record, rule list), each with the option values its date rules give for its own
// date (ApplyDateRules on the stored values: what the runner hands the report). Fewer when the
// record ends; nullopt with `error` for a record that cannot be planned or whose rules fail.
std::optional<std::vector<RunWithDates>> NextRunsOfJob(const Variant& jobRecord, int64_t from, int count,
                                                       std::string* error = nullptr);

} // namespace kt
