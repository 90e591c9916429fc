#pragma once
// The schedule of a periodic report job, without widgets: what the periodic page holds, the
// cycle record and period record built from it, the first run date, and the exit rules of the
// page's number fields.
#include "platform/Variant.h"

#include <string>
#include <string_view>

namespace kt {

enum class CycleKind { Daily = 0, Weekly = 1, Monthly = 2, Hourly = 3 };
enum class CycleRange { NoEnd = 0, AfterRuns = 1, EndDate = 2 };

// The periodic page as plain data. Texts are the edits' texts as the user left them.
struct PeriodInput {
    CycleKind kind = CycleKind::Daily;
    std::string dayText = "1";        // meDay: every N days
    std::string weekText = "1";       // meWeek: every N weeks
    int weekday = 0;                  // cboDayofWeek: 0 Sunday .. 6 Saturday
    bool monthlyByWeekday = false;    // rdomonth_2 (else rdomonth_1)
    std::string monthM1Text = "1";    // meMonth_M1: every M months ...
    std::string monthDayText = "1";   // meMonth_D: ... on day D
    std::string monthM2Text = "1";    // meMonth_M2: every M months ...
    int occurrence = 0;               // cbo1Month_M2: 0..3 the 1st..4th, 4 the last ...
    int monthWeekday = 0;             // cbo2Month_M2: ... weekday 0 Sunday .. 6 Saturday
    std::string everyHourText;        // edEveryHour: every X hours (a real number)
    int runHour = 0;                  // sePeriodHour
    int runMinute = 0;                // sePeriodMin
    CycleRange range = CycleRange::NoEnd;
    std::string runCountText = "1";   // meCycleRang_2
    std::string startDate8;           // meStartDate through ToStoredDate
    std::string endDate8;             // meEndDate through ToStoredDate
};

// Cycle record, bounds 0..1: [kind, detail]. Detail: daily the day text; weekly [week text,
// weekday]; monthly by day [0, M text, D text]; monthly by weekday [1, M text, occurrence,
// weekday]; hourly the hour text as a floating-point number. When the hour text is no number,
// element 1 stays empty and `complete` (when given) is false: the record stays as far as built.
Variant BuildCycleRecord(const PeriodInput& input, bool* complete = nullptr);

// Period record, bounds 0..3: ["Y", "hh:mm", cycle record, range] with range [start, 0],
// [start, 1, N text] or [start, 2, end].
Variant BuildPeriodRecord(const PeriodInput& input, const Variant& cycleRecord);
Variant BuildPeriodRecord(const PeriodInput& input);

// The first run date "YYYYMMDD" of a cycle record from the start date; "" for the hourly kind
// and whenever the record or the start cannot be read. Beyond the unreadable cases we refuse
// (""), rather than compute a date before the start or loop: a count N or M below 1, a
// weekday outside 0..6, an occurrence outside 0..4, a day D outside 1..31.
std::string FirstRunDate(std::string_view start8, const Variant& cycleRecord);

// Day of the week, 1 = Sunday .. 7 = Saturday, of a day count since 1899-12-30.
int DayOfWeek(double date);
// The same for a "YYYYMMDD" text; 0 when it is no date.
int DayOfWeek8(std::string_view date8);

// ---- Required fields of the periodic page -------------------------------------------------

// The part of the required-field list each choice sets.
std::string CycleRequiredFields(CycleKind kind, bool monthlyByWeekday); // "meDay,meStartDate" ...
std::string RangeRequiredFields(CycleRange range);                    // "", "meCycleRang_2", "meEndDate"
std::string TimeRequiredFields(bool atGivenTime);                     // "edDate" or ""

// Leaving meEndDate with the end-date range chosen: true when the end lies before the start
// (both "YYYYMMDD", compared as dates). An end or start that is no date is not "before".
bool EndDateBeforeStart(std::string_view start8, std::string_view end8);
// The message then shown: "E;100082;" + the range caption + ";" + the start caption.
std::string EndDateMessage(std::string_view endCaption, std::string_view startCaption);

// ---- Exit rules of the page's fields --------------------------------------------------------
// Each returns the text the field must show after the user leaves it.

// meDay, meWeek, meMonth_M1, meMonth_M2, meCycleRang_2: not a non-zero whole number -> "1".
std::string CountFieldExit(std::string_view text);
// meMonth_D: not a non-zero whole number -> "1"; 32 or more -> "31".
std::string MonthDayFieldExit(std::string_view text);
// sePeriodHour, sePeriodMin: not a non-zero whole number -> "0".
std::string HourMinuteFieldExit(std::string_view text);
#ifndef KT_STANDALONE
// edEveryHour: a value that StrToFloatDefault (default 0) reads as 0 -> "1".
std::string EveryHourFieldExit(std::string_view text);
// edEveryHour key filter: digits and backspace always; "." only when the text is not empty and
// holds no "." yet.
bool EveryHourKeyAllowed(std::string_view currentText, char key);
#endif

} // namespace kt
