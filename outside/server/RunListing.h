#pragma once
// Readable texts of a job's runs and of its next planned runs (reportdesk-jobs --runs, --next).
#include "RunStore.h"
#include "ServerExport.h"

#include "lib/RunPlan.h"

#include <string>
#include <vector>

namespace rds {

struct JobRow;

// One line per run: number, run key, planned, started, ended, status, attempts, then its outputs
// (or the reason it failed) indented below. The job's next planned run closes the list.
RDS_API std::string FormatRuns(const JobRow& job, const std::vector<RunRow>& runs, const JobRunSummary& summary);
// Each run's number, time and run key, then each date condition: caption (control): date or
// begin ~ end.
RDS_API std::string FormatNextRuns(const JobRow& job, const std::vector<kt::RunWithDates>& runs);

} // namespace rds
