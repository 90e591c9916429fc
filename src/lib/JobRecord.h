#pragma once
// The job record a condition form hands to the application server, without widgets: its
// shape, the checks BuildJob makes on the three arrays, the environment settings of the base
// form, the planned run time, the print-date option and the periodic extension.
//
//   [0] EnvSettings  1..E   [1] OptionInfo 1..N ([caption, control name] each)
//   [2] OptionValues 1..N   [3] PeriodRecord, [4] DateRuleList (periodic jobs only)
#include "platform/Variant.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kt {

// A problem BuildJob reports with ShowFormattedMessage(type, number, args).
struct JobProblem {
    std::string type;   // "I" or "W"
    std::string number; // "000003" (no settings / options), "000002" (size), "000003" (unset)
    std::vector<Variant> args;
};

// E = 0, or N = 0 for a form that requires options: type "I", number "000003".
std::optional<JobProblem> CheckJobCounts(int envCount, int optionCount, bool optionsRequired = true);

// One of the three arrays: its upper bound must equal `count` (else "W" "000002" with caption,
// count, upper bound; a value that is no 1-D array reports upper bound -1), and every element
// from 1 to `count` must be set, neither empty nor null (else "W" "000003" with caption,
// count, first unset index).
std::optional<JobProblem> CheckJobArray(const Variant& array, int count, std::string_view caption);

// The identity the base form writes into settings 1..9.
struct JobIdentity {
    std::string programCode; // written upper case
    std::string companyId, userId, dbName;
    std::string jobKind = "R"; // "R" one-off, "r" periodic
};
// EnvSettings 1..E (E >= 9) with 1..9 filled: code, E, N, company, user, database, `now` as a
// date value, code + "S.Class1", job kind. Slots above 9 stay empty for the descendants.
Variant BaseEnvSettings(const JobIdentity& identity, int envCount, int optionCount, double now);

std::string ServerClassNameFor(std::string_view programCode); // upper case + "S.Class1"

// Setting 11 of a job at a given time: the date plus the time from the three edits (whole
// numbers 0..23, 0..59, 0..59, blanks allowed). nullopt when the date is 0 or a part does not
// convert ("E;000005;" for the form).
std::optional<double> PlannedRunDateTime(double date, std::string_view hour, std::string_view minute,
                                         std::string_view second);

// The print-date option value: ToStoredDate of the trimmed text; "" when that text is empty or
// begins or ends with the separator (an unfilled date).
std::string PrintDateOptionValue(std::string_view text, int type, std::string_view sep);

// [env, info, values] with bounds 0..2.
Variant AssembleJobRecord(const Variant& env, const Variant& info, const Variant& values);

// Why a periodic job cannot be built, for the form to word in the interface language.
enum class PeriodicJobFailure {
    None,
    NoOptionValues, // the one-off record has no option values
    NoRunDate,      // no first run date to move the dates to
    RulesFailed,    // a date rule cannot be read or applied (error names the rule)
};

struct PeriodicJobResult {
    bool ok = false;
    Variant record;    // bounds 0..4 on success
    PeriodicJobFailure failure = PeriodicJobFailure::None;
    std::string error; // why the job must not be sent (internal detail, English)
    std::vector<std::string> rules; // the rules as sent (option indexes attached)
};

// A one-off record (0..2) made periodic: the rules get their option indexes, the values get the
// rules applied for the first run date (hourly cycles: checked and carried unapplied, see
// DateRules.h), and the record gains the period record at 3 and the rule list at 4. Fails with
// a description instead of sending empty values.
PeriodicJobResult MakePeriodicJob(const Variant& oneOffRecord, const Variant& periodRecord,
                                  const std::vector<std::string>& storedRules, bool hourly,
                                  std::string_view firstRunDate8);

} // namespace kt
