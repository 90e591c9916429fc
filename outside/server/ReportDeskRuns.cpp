// ReportDesk: the runs of jobs as the callers see them (GetJobRuns, GetUserJobs, GetNextRuns).
#include "ReportDesk.h"

#include "JobEnvelope.h"
#include "JobStore.h"
#include "RunSchedule.h"

#include "lib/RunPlan.h"
#include "platform/VariantPack.h"


namespace rds {

using kt::AutoError;
using kt::Variant;

namespace {

// Builds the reply shape shared by GetJobRuns and GetUserJobs: bounds 0..n, column names at 0 and
// the rows at 1..n, so two rows give bounds 0..2.
Variant table(const std::vector<const char*>& names, const std::vector<Variant>& rows) {
    Variant out = Variant::Array(0, static_cast<int32_t>(rows.size()));
    std::vector<Variant> head;
    for (const char* n : names) head.emplace_back(n);
    out.at(0) = Variant::ArrayOf(head);
    for (size_t i = 0; i < rows.size(); ++i) out.at(static_cast<int32_t>(i + 1)) = rows[i];
    return out;
}

} // namespace

// A missing job and a job owned by another user throw the same no-job error, so a caller cannot
// tell the two apart. Runs come in the store's order, with nine columns each.
Variant ReportDesk::getJobRuns(const Variant& arg) {
    const Variant job = arg.deref();
    if (!job.isText()) throw AutoError("GetJobRuns: the job number must be a text");
    const std::string jobNo = TextOf(job, codePage_);
    std::vector<RunRow> runs;
    try {
        const auto row = store().FindJob(jobNo);
        // Another user's job is answered as no job at all.
        if (!row || !refusalFor(row->userId).empty()) throw AutoError("GetJobRuns: no job " + jobNo);
        runs = store().ListRuns(jobNo);
    } catch (const AutoError&) {
        throw;
    } catch (const std::exception& e) {
        throw AutoError(std::string("GetJobRuns: ") + e.what());
    }
    std::vector<Variant> rows;
    for (const RunRow& r : runs)
        rows.push_back(Variant::ArrayOf({Variant(r.runNo), Variant(r.runKey), Variant(r.plannedAt), Variant(r.startedAt),
                                         Variant(r.endedAt), Variant(r.status), Variant(r.attempts),
                                         Variant(r.outputs), Variant(r.error)}));
    return table({"RUN_NO", "RUN_KEY", "PLANNED_AT", "STARTED_AT", "ENDED_AT", "STATUS", "ATTEMPTS", "OUTPUTS", "ERROR"},
                 rows);
}

// A caller asking for another user is refused before the store is touched. Each listed job costs
// one RunSummary query for its last and next run.
Variant ReportDesk::getUserJobs(const Variant& arg) {
    const Variant u = arg.deref();
    if (!u.isText()) throw AutoError("GetUserJobs: the user must be a text");
    const std::string user = TextOf(u, codePage_);
    if (std::string no = refusalFor(user); !no.empty()) throw AutoError("GetUserJobs: " + no);
    std::vector<Variant> rows;
    try {
        for (const JobRow& j : store().ListUserJobs(user)) {
            const JobRunSummary s = store().RunSummary(j.jobNo);
            // LAST_RUN_AT is the end time, or the start time while the run has not ended.
            // NEXT_RUN_AT is empty when there is no next run and "now" when a next run has no
            // time. The last-run columns are empty when the job has no run.
            rows.push_back(Variant::ArrayOf(
                {Variant(j.jobNo), Variant(j.program), Variant(j.createdAt), Variant(j.jobKind), Variant(j.status),
                 Variant(s.last ? s.last->runKey : std::string()), Variant(s.last ? s.last->status : std::string()),
                 Variant(s.last ? (s.last->endedAt.empty() ? s.last->startedAt : s.last->endedAt) : std::string()),
                 Variant(s.next ? (s.next->empty() ? std::string("now") : *s.next) : std::string()),
                 Variant(s.last ? s.last->outputs : std::string()), Variant(s.last ? s.last->error : std::string())}));
        }
    } catch (const std::exception& e) {
        throw AutoError(std::string("GetUserJobs: ") + e.what());
    }
    return table({"JOB_NO", "PROGRAM", "CREATED_AT", "JOB_KIND", "STATUS", "LAST_RUN_KEY", "LAST_RUN_STATUS",
                  "LAST_RUN_AT", "NEXT_RUN_AT", "OUTPUTS", "ERROR"},
                 rows);
}

// Takes either a stored job number or an unstored job record and answers its next count planned
// runs.
Variant ReportDesk::getNextRuns(const Variant& jobArg, const Variant& countArg) {
    const Variant job = jobArg.deref();
    int count = 5;
    try {
        // An empty count means 5, and anything toInt rejects is reported as not a whole number.
        // Values outside 1..1000 are refused below.
        count = countArg.deref().isEmpty() ? 5 : countArg.deref().toInt();
    } catch (const std::exception&) {
        throw AutoError("GetNextRuns: the number of runs must be a whole number");
    }
    if (count < 1 || count > 1000) throw AutoError("GetNextRuns: the number of runs must be 1..1000");
    std::string jobNo;
    std::optional<std::vector<kt::RunWithDates>> runs;
    std::string error;
    if (job.isText()) {
        jobNo = TextOf(job, codePage_);
        std::optional<JobRow> row;
        try {
            row = store().FindJob(jobNo);
        } catch (const std::exception& e) {
            throw AutoError(std::string("GetNextRuns: ") + e.what());
        }
        // As in GetJobRuns, another user's job reads as no job.
        if (!row || !refusalFor(row->userId).empty()) throw AutoError("GetNextRuns: no job " + jobNo);
        // When NextRunsOfStoredJob returns no value it leaves the reason in error, which the throw
        // below reports.
        runs = NextRunsOfStoredJob(*row, count, error);
    } else {
        // A record not stored (a form's preview before OK): its checks first.
        try {
            // The record's checks run first, so a malformed preview fails with the same reason a
            // submission would.
            CheckJobRecord(job, codePage_);
        } catch (const std::exception& e) {
            throw AutoError(std::string("GetNextRuns: ") + e.what());
        }
        // A preview has no job number, so jobNo stays empty and every run key in the reply is
        // empty text.
        runs = kt::NextRunsOfJob(job, kt::NowSeconds(), count, &error);
    }
    if (!runs) throw AutoError("GetNextRuns: " + error);
    // Unlike the tables above, this reply has no header row: bounds are 0..n-1, and Array(0, -1)
    // means no runs. Each element is [number, planned time, run key, conditions]. Each condition
    // is [option, caption, control, begin, end], with end empty unless the condition is a range.
    Variant out = runs->empty() ? Variant::Array(0, -1) : Variant::Array(0, static_cast<int32_t>(runs->size()) - 1);
    for (size_t i = 0; i < runs->size(); ++i) {
        const kt::RunWithDates& r = (*runs)[i];
        std::vector<Variant> conds;
        for (const auto& c : r.conditions)
            conds.push_back(Variant::ArrayOf({Variant(c.option), Variant(c.caption), Variant(c.control),
                                              Variant(c.begin8), Variant(c.range ? c.end8 : std::string())}));
        out.at(static_cast<int32_t>(i)) = Variant::ArrayOf(
            {Variant(r.run.number), Variant(kt::SecondsText(r.run.at)),
             Variant(jobNo.empty() ? std::string() : RunKey(jobNo, r.run.number)),
             conds.empty() ? Variant::Array(0, -1) : Variant::ArrayOf(conds)});
    }
    return out;
}

} // namespace rds
