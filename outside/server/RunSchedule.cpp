/*
 * Decides when stored jobs run by reading the period record out of a job's packed record and
 * asking the RunPlan schedule for numbered runs and their times. One-off jobs never touch the
 * plan: they have a single run 1. PlanDueRun turns a due run number and the current time into a
 * DueStep. SettleDueStep then maps that step onto the caller's two callbacks, one for the next run
 * and one for the job status. Plan errors travel back as text, not as exceptions.
 */
#include "RunSchedule.h"

#include "JobStore.h"

#include "lib/RunPlan.h"
#include "platform/VariantPack.h"

#include <algorithm>
#include <cstdio>

namespace rds {

namespace {

bool periodic(const JobRow& job) { return job.jobKind == "r"; }

// The packed record must be a one-dimensional array that reaches index 3, where the period record
// sits. Unpacking failures come back as error text with nullopt, the same way as a missing record.
std::optional<kt::PeriodPlan> planOf(const JobRow& job, std::string& error) {
    try {
        const kt::Variant record = kt::UnpackVariant(job.record);
        if (!record.isArray() || record.dimCount() != 1 || record.highBound() < 3) {
            error = "the job record has no period record";
            return std::nullopt;
        }
        return kt::ReadPeriodPlan(record.at(3), &error);
    } catch (const std::exception& e) {
        error = std::string("the job record cannot be read: ") + e.what();
        return std::nullopt;
    }
}

PlannedSlot slotOf(const kt::PlannedRun& r) { return {r.number, kt::SecondsText(r.at)}; }

} // namespace

// For example, job "ABCDEFGHIJ" and run 7 give "ABCDEFGH0007". A job number shorter than eight
// characters is used whole, and %04d lets run numbers above 9999 take more digits.
std::string RunKey(const std::string& jobNo, int runNo) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d", runNo);
    return jobNo.substr(0, 8) + buf;
}

std::optional<PlannedSlot> FirstPlannedRun(const JobRow& job) {
    if (!periodic(job)) return PlannedSlot{1, job.runChoice == 2 ? job.plannedAt : std::string()};
    std::string error;
    const auto plan = planOf(job, error);
    if (!plan) return std::nullopt;
    const auto first = kt::PlannedRunAt(*plan, 1);
    if (!first) return std::nullopt;
    return slotOf(*first);
}

DueStep PlanDueRun(const JobRow& job, int dueNo, const std::string& now, bool catchUpOnce) {
    DueStep step;
    if (!periodic(job)) {
        // Unlike FirstPlannedRun, a one-off job that starts at once gets its creation time here
        // instead of the empty time.
        step.run = PlannedSlot{1, job.runChoice == 2 ? job.plannedAt : job.createdAt};
        return step;
    }
    std::string error;
    const auto plan = planOf(job, error);
    if (!plan) {
        step.error = error;
        return step;
    }
    const auto nowSec = kt::TextSeconds(now);
    if (!nowSec) {
        step.error = "the time \"" + now + "\" cannot be read";
        return step;
    }
    // Trace: the due run is 5, and run 8 is the last one whose time has passed. With catchUpOnce,
    // run 8 is done, missed is 3 and next is run 9. Without it nothing runs, missed is 4 and next
    // is still run 9. If the plan has no run 5, the step stays empty and SettleDueStep marks the
    // job done.
    const auto due = kt::PlannedRunAt(*plan, dueNo < 1 ? 1 : dueNo);
    if (!due) return step; // nothing left to run
    const auto latest = kt::LastRunUpTo(*plan, *nowSec);
    kt::PlannedRun run = *due;
    if (latest && latest->number > due->number) {
        step.missed = latest->number - due->number;
        if (catchUpOnce) {
            run = *latest;
        } else {
            ++step.missed; // the latest due run is passed over too
            if (const auto next = kt::PlannedRunAt(*plan, latest->number + 1)) step.next = slotOf(*next);
            return step;
        }
    }
    step.run = slotOf(run);
    if (const auto next = kt::PlannedRunAt(*plan, run.number + 1)) step.next = slotOf(*next);
    return step;
}

std::optional<std::vector<kt::RunWithDates>> NextRunsOfStoredJob(const JobRow& job, int count, std::string& error) {
    if (!periodic(job)) {
        error = "job " + job.jobNo + " is not periodic";
        return std::nullopt;
    }
    if (!job.nextRunAt) return std::vector<kt::RunWithDates>();
    // If nextRunAt cannot be read, the list simply starts from now.
    int64_t from = kt::NowSeconds();
    // A run already due (not yet taken) is still to come.
    if (const auto next = kt::TextSeconds(*job.nextRunAt)) from = std::min(from, *next);
    try {
        return kt::NextRunsOfJob(kt::UnpackVariant(job.record), from, count, &error);
    } catch (const std::exception& e) {
        error = std::string("the job record cannot be read: ") + e.what();
        return std::nullopt;
    }
}

bool SettleDueStep(const JobRow& job, const DueStep& step,
                   const std::function<void(const std::optional<PlannedSlot>&, int)>& setNext,
                   const std::function<void(const std::string&, const std::string&)>& setStatus) {
    // A job that cannot be planned keeps its current run number through the fallback argument and
    // fails. Missed runs are noted only when nothing runs now; when a catch-up run is taken, the
    // count is not written here.
    if (!step.error.empty()) {
        setNext(std::nullopt, job.nextRunNo);
        setStatus(kRunFailed, step.error);
        return false;
    }
    if (step.missed > 0 && !step.run)
        setStatus(job.status, std::to_string(step.missed) + " planned run(s) missed while the server was down, not run");
    if (!step.run) {
        setNext(step.next, job.nextRunNo);
        if (!step.next) setStatus(kRunDone, "no planned run left");
        return false;
    }
    return true;
}

} // namespace rds
