#pragma once
// When a stored job runs: its first planned run when it is stored, and, when a planned run is
// due, which run to do now and which one follows. The dates come from the forms' own schedule
// code (src/lib RunPlan), so the server runs a job exactly when the form said it would.
#include "ServerExport.h"

#include "lib/RunPlan.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace rds {

struct JobRow;

struct PlannedSlot {
    int number = 0;
    std::string at; // "YYYY-MM-DD hh:mm:ss"
};

// The first run of a job being stored: run 1 of a periodic record; a one-off job's run 1 at its
// planned time (run-time choice 2) or at once (0, 1: the empty time, which sorts before every
// date, so queued jobs go first in job-number order). nullopt when a periodic record has no run.
RDS_API std::optional<PlannedSlot> FirstPlannedRun(const JobRow& job);

struct DueStep {
    std::optional<PlannedSlot> run;  // the run to do now (none: the missed runs are skipped)
    std::optional<PlannedSlot> next; // the one after it
    int missed = 0;                  // planned runs passed over
    std::string error;               // the record cannot be planned (the job fails)
};

// A job whose next planned run (`dueNo`, 0 = not planned yet) is due at `now`: with more than
// one planned run due, `catchUpOnce` runs only the latest of them, otherwise none (the job keeps
// its cycle from the next one to come).
RDS_API DueStep PlanDueRun(const JobRow& job, int dueNo, const std::string& now, bool catchUpOnce);

// What a claim records of a due step, whichever store holds the job: a job that cannot be planned
// fails, skipped runs are noted, a job with nothing to run now moves to its next planned run (or
// is done). True when the step has a run to start (the caller records that run).
RDS_API bool SettleDueStep(const JobRow& job, const DueStep& step,
                           const std::function<void(const std::optional<PlannedSlot>& next, int fallbackNo)>& setNext,
                           const std::function<void(const std::string& status, const std::string& text)>& setStatus);

// The next `count` runs of a stored periodic job from its next planned run (or from now, when
// that lies ahead), with their date conditions: what GetNextRuns and reportdesk-jobs --next show.
// An empty list for a job without runs left; nullopt with `error` for a one-off job or a record
// that cannot be planned.
RDS_API std::optional<std::vector<kt::RunWithDates>> NextRunsOfStoredJob(const JobRow& job, int count,
                                                                          std::string& error);

// The job's run key of run n: the first eight characters of the job number + n in four digits.
RDS_API std::string RunKey(const std::string& jobNo, int runNo);

} // namespace rds
