// The PostgreSQL store: runs, their claims with leases, notices and the SMS outbox.
#include "PgRows.h"

#include "RunSchedule.h"

namespace rds {

// --- runs ------------------------------------------------------------------------------------

std::optional<RunRow> PgJobStore::runById(int64_t id, bool lock) {
    // With lock set, FOR UPDATE holds the row until the caller's transaction ends, so FinishRun
    // can check and then rewrite it while no other process changes it. FindRun passes false and
    // reads without a lock.
    PgResult r = lock ? run("SELECT " RUN_COLS " FROM runs WHERE id=$1 FOR UPDATE", PgParams().add(id))
                      : run("SELECT " RUN_COLS " FROM runs WHERE id=$1", PgParams().add(id));
    if (!r.rows()) return std::nullopt;
    return readRun(r, 0);
}

// One statement both sets the job's current status and appends the matching history row. The
// data-modifying CTE keeps the two from drifting apart, and the time $4 fills both status_at and
// recorded_at.
void PgJobStore::setJobStatus(const std::string& jobNo, const std::string& status, const std::string& text,
                              const std::string& at) {
    run("WITH u AS (UPDATE jobs SET status=$2 WHERE job_no=$1)"
        " INSERT INTO job_status(job_no, status, status_text, status_at, recorded_at) VALUES($1,$2,$3,$4,$4)",
        PgParams().add(jobNo).add(status).add(text).add(at));
}

// The mutex serialises this process's use of the connection. The transaction keeps every row lock
// taken in claimLocked until commit, so another process cannot claim the same run or job slot
// meanwhile.
std::optional<ClaimedRun> PgJobStore::ClaimRun(const ClaimOptions& o) {
    std::lock_guard<std::mutex> lock(mu_);
    PgTransaction tx(*this);
    auto claimed = claimLocked(o);
    tx.commit();
    return claimed;
}

// Rows another runner has locked are passed over (SKIP LOCKED): it is claiming them right now.
std::optional<ClaimedRun> PgJobStore::claimLocked(const ClaimOptions& o) {
    // The lease is an absolute Unix time, for example nowUnix 1000 plus leaseSeconds 60 gives
    // lease_until 1060.
    const int64_t lease = o.nowUnix + o.leaseSeconds;
    auto take = [&](int64_t id, bool takenOver) -> std::optional<ClaimedRun> {
        // A run that is taken over or retried starts afresh: attempts goes up by one, retry_at is
        // cleared, and the runner and lease become this claim's.
        PgResult r = run("UPDATE runs SET status='running', runner=$2, lease_until=$3, attempts=attempts+1,"
                         " started_at=$4, retry_at=NULL WHERE id=$1 RETURNING " RUN_COLS,
                         PgParams().add(id).add(o.runner).add(lease).add(o.nowText));
        ClaimedRun c;
        c.run = readRun(r, 0);
        PgResult n = run("SELECT next_run_at FROM jobs WHERE job_no=$1", PgParams().add(c.run.jobNo));
        if (n.rows() && !n.isNull(0, 0)) c.nextAt = n.text(0, 0);
        c.takenOver = takenOver;
        return c;
    };
    {
        // The claim order is: first runs whose lease has expired (their runner stopped renewing),
        // then retries that are due, and only then new planned runs from the jobs table.
        PgResult r = run("SELECT id FROM runs WHERE status='running' AND lease_until < $1 ORDER BY id LIMIT 1"
                         " FOR UPDATE SKIP LOCKED",
                         PgParams().add(o.nowUnix));
        if (r.rows()) return take(r.integer(0, 0), true);
    }
    {
        PgResult r = run("SELECT id FROM runs WHERE status='retry' AND retry_at <= $1 ORDER BY retry_at, id LIMIT 1"
                         " FOR UPDATE SKIP LOCKED",
                         PgParams().add(o.nowText));
        if (r.rows()) return take(r.integer(0, 0), false);
    }
    // Each pass either returns or moves the job's next slot forward, so the same job is seen again
    // only at a later slot. The guard bounds how many slots a single claim may settle.
    for (int guard = 0; guard < 256; ++guard) {
        // Only queued or scheduled Request jobs with a due next_run_at qualify. Earliest first,
        // and the job number breaks ties.
        PgResult r = run("SELECT job_no, origin, program, user_id, company, db_name, job_kind, run_choice,"
                         " planned_at, created_at, status, computer, next_run_no, next_run_at, missed_runs, record"
                         " FROM jobs WHERE next_run_at IS NOT NULL AND next_run_at <= $1"
                         " AND origin='Request' AND status IN ('queued','scheduled')"
                         " ORDER BY next_run_at, job_no LIMIT 1 FOR UPDATE SKIP LOCKED",
                         PgParams().add(o.nowText));
        if (!r.rows()) return std::nullopt;
        const JobRow job = readJob(r, 0, true);
        // The last argument is false only under the skip policy for missed runs.
        const DueStep step = PlanDueRun(job, job.nextRunNo, o.nowText, job.missedRuns != kMissedSkip);
        // With no next slot, next_run_at becomes NULL, which takes the job out of this query from
        // then on. next_run_no still records fallbackNo.
        auto setNext = [&](const std::optional<PlannedSlot>& next, int fallbackNo) {
            PgParams p;
            p.add(job.jobNo).add(next ? next->number : fallbackNo);
            if (next)
                p.add(next->at);
            else
                p.addNull();
            run("UPDATE jobs SET next_run_no=$2, next_run_at=$3 WHERE job_no=$1", p);
        };
        // When the due step settles without a run to start, the job's slot and status have already
        // been written here, so the loop goes on to the next due job.
        if (!SettleDueStep(job, step, setNext, [&](const std::string& status, const std::string& text) {
                setJobStatus(job.jobNo, status, text, o.nowText);
            }))
            continue;
        // RETURNING yields no row when (job_no, run_no) already exists, and that is the case
        // tested below. A slot without its own time takes the job's creation time as planned_at.
        PgResult ins = run("INSERT INTO runs(job_no, run_no, run_key, planned_at, started_at, status, attempts,"
                           " lease_until, runner) VALUES($1,$2,$3,$4,$5,'running',1,$6,$7)"
                           " ON CONFLICT (job_no, run_no) DO NOTHING RETURNING " RUN_COLS,
                           PgParams()
                               .add(job.jobNo)
                               .add(step.run->number)
                               .add(RunKey(job.jobNo, step.run->number))
                               .add(step.run->at.empty() ? job.createdAt : step.run->at)
                               .add(o.nowText)
                               .add(lease)
                               .add(o.runner));
        // The next slot is stored before the conflict check, so even a slot that already ran moves
        // the job forward.
        setNext(step.next, step.run->number + 1);
        if (!ins.rows()) continue; // that planned run was done before: never twice
        std::string text = "run " + RunKey(job.jobNo, step.run->number);
        // For example, step.missed 2 gives "(the latest of 3 due planned runs)".
        if (step.missed > 0) text += " (the latest of " + std::to_string(step.missed + 1) + " due planned runs)";
        setJobStatus(job.jobNo, kRunRunning, text, o.nowText);
        ClaimedRun c;
        c.run = readRun(ins, 0);
        c.nextAt = step.next ? std::optional<std::string>(step.next->at) : std::nullopt;
        return c;
    }
    return std::nullopt;
}

// The renewal succeeds only for the runner that still holds a running claim. After a takeover it
// returns false.
bool PgJobStore::RenewLease(int64_t runId, const std::string& runner, int64_t until) {
    std::lock_guard<std::mutex> lock(mu_);
    return run("UPDATE runs SET lease_until=$3 WHERE id=$1 AND runner=$2 AND status='running'",
               PgParams().add(runId).add(runner).add(until))
               .changed() > 0;
}

bool PgJobStore::FinishRun(int64_t runId, const std::string& runner, const RunOutcome& out) {
    std::lock_guard<std::mutex> lock(mu_);
    PgTransaction tx(*this);
    const auto r = runById(runId, true);
    // This rejects a runner whose run was taken over after its lease expired, and also a run that
    // has already finished.
    if (!r || r->status != kRunRunning || r->runner != runner) return false;
    const std::string now = NowText();
    const char* status = out.kind == RunOutcome::Done ? kRunDone : out.kind == RunOutcome::Retry ? kRunRetry : kRunFailed;
    {
        PgParams p;
        p.add(runId).add(status).add(now).add(out.outputs).add(out.error);
        if (out.kind == RunOutcome::Retry)
            p.add(out.retryAt);
        else
            p.addNull();
        run("UPDATE runs SET status=$2, ended_at=$3, outputs=$4, error=$5, retry_at=$6, lease_until=NULL WHERE id=$1", p);
    }
    // A retry keeps the job's own status. It only logs the failed attempt as a 'running' history
    // row and queues no notices until a final outcome.
    if (out.kind == RunOutcome::Retry) {
        run("INSERT INTO job_status(job_no, status, status_text, status_at, recorded_at) VALUES($1,'running',$2,$3,$3)",
            PgParams()
                .add(r->jobNo)
                .add("run " + r->runKey + ", attempt " + std::to_string(r->attempts) + " failed (" + out.error +
                     "); next attempt at " + out.retryAt)
                .add(now));
    } else {
        std::string text = "run " + r->runKey;
        if (!out.error.empty()) text += ": " + out.error;
        setJobStatus(r->jobNo, status, text, now);
        // A recurring job goes back to "scheduled" right after its result, so its current status
        // names the next run.
        PgResult n = run("SELECT next_run_at FROM jobs WHERE job_no=$1", PgParams().add(r->jobNo));
        if (n.rows() && !n.isNull(0, 0)) setJobStatus(r->jobNo, "scheduled", "next run at " + n.text(0, 0), now);
        // next_at 0 makes each notice due at once. ON CONFLICT DO NOTHING skips any row that a
        // unique constraint on notices already holds.
        for (const NoticeRow& x : out.notices)
            run("INSERT INTO notices(run_id, job_no, recipient, name, channel, address, next_at)"
                " VALUES($1,$2,$3,$4,$5,$6,0) ON CONFLICT DO NOTHING",
                PgParams().add(runId).add(r->jobNo).add(x.recipient).add(x.name).add(x.channel).add(x.address));
    }
    tx.commit();
    return true;
}

std::optional<RunRow> PgJobStore::FindRun(int64_t runId) {
    std::lock_guard<std::mutex> lock(mu_);
    return runById(runId, false);
}

std::vector<RunRow> PgJobStore::ListRuns(const std::string& jobNo) {
    std::lock_guard<std::mutex> lock(mu_);
    PgResult r = run("SELECT " RUN_COLS " FROM runs WHERE job_no=$1 ORDER BY run_no", PgParams().add(jobNo));
    std::vector<RunRow> out;
    for (int i = 0; i < r.rows(); ++i) out.push_back(readRun(r, i));
    return out;
}

JobRunSummary PgJobStore::RunSummary(const std::string& jobNo) {
    std::lock_guard<std::mutex> lock(mu_);
    JobRunSummary s;
    // The latest run is the one created last (highest id), not the highest run_no.
    PgResult last = run("SELECT " RUN_COLS " FROM runs WHERE job_no=$1 ORDER BY id DESC LIMIT 1", PgParams().add(jobNo));
    if (last.rows()) s.last = readRun(last, 0);
    PgResult r = run("SELECT next_run_no, next_run_at FROM jobs WHERE job_no=$1", PgParams().add(jobNo));
    // The next slot is reported only while next_run_at is set. Otherwise nextNo and next keep
    // their defaults.
    if (r.rows() && !r.isNull(0, 1)) {
        s.nextNo = static_cast<int>(r.integer(0, 0));
        s.next = r.text(0, 1);
    }
    return s;
}

bool PgJobStore::SetMissedRuns(const std::string& jobNo, const std::string& policy) {
    // Unknown policies are rejected before any database work. An unknown job also gives false,
    // since no row changes.
    if (policy != kMissedOnce && policy != kMissedSkip) return false;
    std::lock_guard<std::mutex> lock(mu_);
    return run("UPDATE jobs SET missed_runs=$2 WHERE job_no=$1", PgParams().add(jobNo).add(policy)).changed() > 0;
}

std::optional<NoticeRow> PgJobStore::ClaimNotice(const std::string&, int64_t nowUnix, int leaseSeconds) {
    std::lock_guard<std::mutex> lock(mu_);
    // Picking the row and leasing it happen in one statement, so the claim is atomic without an
    // explicit transaction. A notice whose lease has expired can be claimed again, and each claim
    // counts an attempt.
    PgResult r = run("UPDATE notices SET lease_until=$2, attempts=attempts+1 WHERE id = ("
                     "SELECT id FROM notices WHERE status='pending' AND next_at <= $1"
                     " AND (lease_until IS NULL OR lease_until < $1) ORDER BY next_at, id LIMIT 1"
                     " FOR UPDATE SKIP LOCKED) RETURNING " NOTICE_COLS,
                     PgParams().add(nowUnix).add(nowUnix + leaseSeconds));
    if (!r.rows()) return std::nullopt;
    return readNotice(r, 0);
}

void PgJobStore::FinishNotice(int64_t id, bool sent, const std::string& error, int64_t retryAt) {
    std::lock_guard<std::mutex> lock(mu_);
    // There are three outcomes. Sent is final. A failure with retryAt above 0 stays pending, due
    // again at retryAt. A failure with retryAt 0 or below is final.
    if (sent)
        run("UPDATE notices SET status='sent', sent_at=$2, lease_until=NULL, last_error='' WHERE id=$1",
            PgParams().add(id).add(NowText()));
    else if (retryAt > 0)
        run("UPDATE notices SET next_at=$2, lease_until=NULL, last_error=$3 WHERE id=$1",
            PgParams().add(id).add(retryAt).add(error));
    else
        run("UPDATE notices SET status='failed', lease_until=NULL, last_error=$2 WHERE id=$1",
            PgParams().add(id).add(error));
}

std::vector<NoticeRow> PgJobStore::ListNotices(const std::string& jobNo) {
    std::lock_guard<std::mutex> lock(mu_);
    // Notices are listed in creation order.
    PgResult r = run("SELECT " NOTICE_COLS " FROM notices WHERE job_no=$1 ORDER BY id", PgParams().add(jobNo));
    std::vector<NoticeRow> out;
    for (int i = 0; i < r.rows(); ++i) out.push_back(readNotice(r, i));
    return out;
}

void PgJobStore::AddOutboxSms(int64_t noticeId, const std::string& mobile, const std::string& text,
                              const std::string& result) {
    std::lock_guard<std::mutex> lock(mu_);
    // The row records when the message was handed on and what came back, next to the notice that
    // caused it.
    run("INSERT INTO sms_outbox(notice_id, mobile, text, handed_at, result) VALUES($1,$2,$3,$4,$5)",
        PgParams().add(noticeId).add(mobile).add(text).add(NowText()).add(result));
}

} // namespace rds
