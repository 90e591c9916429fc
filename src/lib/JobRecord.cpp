/*
 * Builds and checks the job record that a condition form sends to the application server. The
 * count and array checks return a JobProblem for the form to show. Other functions fill the base
 * environment settings, turn a date and three time edits into one date-time number, normalise the
 * print-date option, and assemble the three-part record. MakePeriodicJob extends a one-off record
 * with rule-adjusted values, the period record and the rule list, and turns every failure, thrown
 * or not, into a PeriodicJobResult.
 */
#include "JobRecord.h"

#include "DateFormat.h"
#include "DateRules.h"
#include "LibStrs.h"
#include "LogicText.h"

namespace kt {

using logic::ParseInteger;
using logic::Trim;

std::optional<JobProblem> CheckJobCounts(int envCount, int optionCount, bool optionsRequired) {
    // An empty settings array and, where options are required, an empty option list share one
    // message number.
    if (envCount == 0 || (optionsRequired && optionCount == 0)) return JobProblem{"I", "000003", {}};
    return std::nullopt;
}

std::optional<JobProblem> CheckJobArray(const Variant& arrayIn, int count, std::string_view caption) {
    // Dereferencing lets a by-reference Variant be checked through the value it refers to.
    const Variant array = arrayIn.deref();
    const bool isArray = array.isArray() && array.dimCount() == 1;
    // -1 stands for "not a one-dimensional array", so the size message still has an upper bound to
    // show.
    const int high = isArray ? array.highBound() : -1;
    // The upper bound must equal count exactly. For example, count 5 with bounds 1..6 reports 6.
    if (high != count) return JobProblem{"W", "000002", {Variant(caption), Variant(count), Variant(high)}};
    for (int i = 1; i <= count; ++i) {
        // An index below the array's lower bound counts as unset: bounds 2..5 with count 5 report
        // index 1.
        if (i < array.lowBound() || array.at(i).deref().isEmptyOrNull())
            return JobProblem{"W", "000003", {Variant(caption), Variant(count), Variant(i)}};
    }
    return std::nullopt;
}

std::string ServerClassNameFor(std::string_view programCode) {
    return logic::UpperAscii(programCode) + "S.Class1";
}

Variant BaseEnvSettings(const JobIdentity& id, int envCount, int optionCount, double now) {
    // At least 9 slots are made so the fixed entries 1..9 always fit. envCount 12 gives slots
    // 1..12, with 10..12 left empty.
    Variant env = Variant::Array(1, envCount < 9 ? 9 : envCount);
    env.at(1) = Variant(logic::UpperAscii(id.programCode));
    env.at(2) = Variant(envCount);
    env.at(3) = Variant(optionCount);
    env.at(4) = Variant(id.companyId);
    env.at(5) = Variant(id.userId);
    env.at(6) = Variant(id.dbName);
    env.at(7) = Variant::FromDate(now);
    env.at(8) = Variant(ServerClassNameFor(id.programCode));
    env.at(9) = Variant(id.jobKind);
    return env;
}

std::optional<double> PlannedRunDateTime(double date, std::string_view hour, std::string_view minute,
                                         std::string_view second) {
    const auto h = ParseInteger(hour), m = ParseInteger(minute), s = ParseInteger(second);
    if (date == 0 || !h || !m || !s || *h < 0 || *h > 23 || *m < 0 || *m > 59 || *s < 0 || *s > 59)
        return std::nullopt;
    // Truncates toward zero to drop any time part already in the date while keeping its sign.
    const double day = date < 0 ? -static_cast<double>(static_cast<long long>(-date))
                                : static_cast<double>(static_cast<long long>(date));
    // 13:30:00 gives (46800 + 1800 + 0) / 86400 = 0.5625.
    const double fraction = (*h * 3600.0 + *m * 60.0 + *s) / 86400.0;
    // For a negative day the time is subtracted, so the fraction moves away from zero like the day
    // does: day -3 at 13:30 gives -3.5625.
    return day < 0 ? day - fraction : day + fraction;
}

std::string PrintDateOptionValue(std::string_view text, int type, std::string_view sep) {
    const std::string t = Trim(text);
    if (t.empty()) return {};
    // A text that starts or ends with the separator, such as "/05/01" with "/", counts as an
    // unfilled date and yields "".
    if (!sep.empty() && (t.compare(0, sep.size(), sep) == 0 ||
                         (t.size() >= sep.size() && t.compare(t.size() - sep.size(), sep.size(), sep) == 0)))
        return {};
    return ToStoredDate(t, type, sep);
}

Variant AssembleJobRecord(const Variant& env, const Variant& info, const Variant& values) {
    return Variant::ArrayOf({env, info, values});
}

PeriodicJobResult MakePeriodicJob(const Variant& oneOffIn, const Variant& periodRecord,
                                  const std::vector<std::string>& storedRules, bool hourly,
                                  std::string_view firstRunDate8) {
    PeriodicJobResult res;
    try {
        const Variant oneOff = oneOffIn.deref();
        // The one-off record must be 0-based and reach at least index 2 (env, info, values).
        // Anything else fails before any rule is touched.
        if (!oneOff.isArray() || oneOff.dimCount() != 1 || oneOff.lowBound() != 0 || oneOff.highBound() < 2) {
            res.failure = PeriodicJobFailure::NoOptionValues;
            res.error = "the job record has no option values";
            return res;
        }
        // The stored rules get their option indexes from the option info at slot 1 before the rule
        // list is built. The result keeps these rules so the caller can see what was sent.
        res.rules = AttachOptionIndexes(storedRules, oneOff.at(1));
        const Variant ruleList = BuildDateRuleList(res.rules);
        // Hourly cycles need no run date. Every other cycle needs an 8-character date that
        // IsValidDate8 accepts.
        if (!hourly && (firstRunDate8.size() != 8 || !IsValidDate8(firstRunDate8))) {
            res.failure = PeriodicJobFailure::NoRunDate;
            res.error = "no run date to apply the date rules to";
            return res;
        }
        const auto applied = JobDateValues(oneOff.at(2), ruleList, hourly, firstRunDate8);
        if (!applied.ok) {
            res.failure = PeriodicJobFailure::RulesFailed;
            res.error = applied.error;
            return res;
        }
        // The periodic record is 0..4: env and info are carried over, the values are replaced by
        // the rule-adjusted ones, and the period record and rule list are appended.
        Variant record = Variant::Array(0, 4);
        record.at(0) = oneOff.at(0);
        record.at(1) = oneOff.at(1);
        record.at(2) = applied.values;
        record.at(3) = periodRecord;
        record.at(4) = ruleList;
        res.record = record;
        res.ok = true;
    } catch (const std::exception& e) {
        res.failure = PeriodicJobFailure::RulesFailed;
        res.error = std::string("the periodic job cannot be built: ") + e.what();
    }
    return res;
}

} // namespace kt
