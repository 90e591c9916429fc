// JobStore: runs of jobs, their claims and leases, notices and the SMS outbox (SQLite).
#include "JobStore.h"

#include "JobRows.h"
#include "RowReaders.h"
#include "RunSchedule.h"
#include "SqliteStore.h"

#include <sqlite3.h>

namespace rds {

namespace {

// Column order is the one ReadRun reads; a NULL retry_at comes back as '' and a NULL lease_until
// as 0, so readers see those values when none is set.
const char* kRunColumns =
    "id, job_no, run_no, run_key, planned_at, started_at, ended_at, status, attempts, COALESCE(retry_at, ''),"
    " COALESCE(lease_until, 0), runner, outputs, error";

RunRow readRun(Statement& st) { return ReadRun(st); }

// Column order is the one ReadNotice reads; lease_until is not among them, so a claimed notice's
// lease is not shown to callers.
const char* kNoticeColumns =
    "id, run_id, job_no, recipient, name, channel, address, status, attempts, next_at, last_error, sent_at";

NoticeRow readNotice(Statement& st) { return ReadNotice(st); }

// Yields nullopt when no run has that id; the caller must hold mu_ because the connection is
// shared.
std::optional<RunRow> runById(sqlite3* db, int64_t id) {
    Statement st(db, std::string("SELECT ") + kRunColumns + " FROM runs WHERE id=?1");
    st.bind(1, id);
    if (!st.step()) return std::nullopt;
    return readRun(st);
}

// Yields nullopt both for an unknown job and for a NULL next_run_at, which means no further run is
// planned. An empty text is returned as it is, and it sorts before any time text, so such a job is
// due at once.
std::optional<std::string> nextRunAtOf(sqlite3* db, const std::string& jobNo) {
    Statement st(db, "SELECT next_run_at FROM jobs WHERE job_no=?1");
    st.bind(1, jobNo);
    if (!st.step() || st.isNull(0)) return std::nullopt;
    return st.text(0);
}

} // namespace

void SqliteJobStore::migrate(int from) {
    // Store steps apply in order from the stored version, so a version 1 store gets both steps and
    // a version 2 store only the index drop. In the backfill, jobs of kind 'r' start at run number
    // 0 at their planned time; other open jobs get run number 1, with their planned time for
    // run_choice 2 and '' (due at once) otherwise.
    if (from < 2) {
        // Version 2: runs, their leases and notices. Jobs stored before wait for the runner as
        // they are: one-off jobs at their planned time (queued ones at once), periodic jobs from
        // run 1 of their record (planned at their first claim).
        Exec(db_,
             "ALTER TABLE jobs ADD COLUMN next_run_no INTEGER NOT NULL DEFAULT 0;"
             "ALTER TABLE jobs ADD COLUMN next_run_at TEXT;"
             "ALTER TABLE jobs ADD COLUMN missed_runs TEXT NOT NULL DEFAULT 'once';"
             "UPDATE jobs SET next_run_no=1, next_run_at=CASE WHEN run_choice=2 THEN planned_at ELSE '' END"
             " WHERE origin='Request' AND status IN ('queued','scheduled') AND job_kind<>'r';"
             "UPDATE jobs SET next_run_no=0, next_run_at=planned_at"
             " WHERE origin='Request' AND status IN ('queued','scheduled') AND job_kind='r';"
             "CREATE INDEX jobs_due ON jobs(next_run_at) WHERE next_run_at IS NOT NULL;"
             "CREATE TABLE runs("
             " id INTEGER PRIMARY KEY AUTOINCREMENT, job_no TEXT NOT NULL REFERENCES jobs(job_no),"
             " run_no INTEGER NOT NULL, run_key TEXT NOT NULL, planned_at TEXT NOT NULL,"
             " started_at TEXT NOT NULL DEFAULT '', ended_at TEXT NOT NULL DEFAULT '', status TEXT NOT NULL,"
             " attempts INTEGER NOT NULL DEFAULT 0, retry_at TEXT, lease_until INTEGER,"
             " runner TEXT NOT NULL DEFAULT '', outputs TEXT NOT NULL DEFAULT '', error TEXT NOT NULL DEFAULT '',"
             " UNIQUE(job_no, run_no));"
             "CREATE INDEX runs_open ON runs(status, retry_at);"
             "CREATE TABLE notices("
             " id INTEGER PRIMARY KEY AUTOINCREMENT, run_id INTEGER NOT NULL REFERENCES runs(id),"
             " job_no TEXT NOT NULL, recipient TEXT NOT NULL, name TEXT NOT NULL DEFAULT '', channel TEXT NOT NULL,"
             " address TEXT NOT NULL DEFAULT '', status TEXT NOT NULL DEFAULT 'pending',"
             " attempts INTEGER NOT NULL DEFAULT 0, next_at INTEGER NOT NULL DEFAULT 0, lease_until INTEGER,"
             " last_error TEXT NOT NULL DEFAULT '', sent_at TEXT NOT NULL DEFAULT '',"
             " UNIQUE(run_id, recipient, channel));"
             "CREATE INDEX notices_open ON notices(status, next_at);"
             "CREATE TABLE sms_outbox("
             " id INTEGER PRIMARY KEY AUTOINCREMENT, notice_id INTEGER NOT NULL REFERENCES notices(id),"
             " mobile TEXT NOT NULL, text TEXT NOT NULL, handed_at TEXT NOT NULL, result TEXT NOT NULL);");
    }
    if (from < 3) {
        // Version 3: no query reads jobs by status and planned time; the index cost every job a
        // write.
        Exec(db_, "DROP INDEX IF EXISTS jobs_by_status");
    }
}

// Updates the job's status column and appends a history row whose status_at and recorded_at are
// both `at`. It takes no lock and opens no transaction, so callers (claimLocked, FinishRun) must
// already hold mu_ and an open transaction.
void SqliteJobStore::setJobStatus(const std::string& jobNo, const std::string& status, const std::string& text,
                            const std::string& at) {
    Statement(db_, "UPDATE jobs SET status=?2 WHERE job_no=?1").bind(1, jobNo).bind(2, status).run();
    Statement(db_, "INSERT INTO job_status(job_no, status, status_text, status_at, recorded_at) VALUES(?1,?2,?3,?4,?4)")
        .bind(1, jobNo)
        .bind(2, status)
        .bind(3, text)
        .bind(4, at)
        .run();
}

// The lock and the transaction make claimLocked's select-then-update steps one unit, so two
// claimers never take the same run; the commit happens even when nothing was claimed, because
// settled jobs may have been moved on.
std::optional<ClaimedRun> SqliteJobStore::ClaimRun(const ClaimOptions& o) {
    std::lock_guard<std::mutex> lock(mu_);
    Transaction tx(db_);
    auto claimed = claimLocked(o);
    tx.commit();
    return claimed;
}

// Candidates are taken in a fixed order: a running run whose lease has lapsed (taken over), then a
// retry that is due, then the earliest due job. Example: nowUnix 1000 with leaseSeconds 60 gives
// lease_until 1060, so a claim at 1061 by any runner takes the run over.
std::optional<ClaimedRun> SqliteJobStore::claimLocked(const ClaimOptions& o) {
    const int64_t lease = o.nowUnix + o.leaseSeconds;
    // Marks the run as this runner's, counts one more attempt, restamps started_at and clears
    // retry_at, then rereads the row. The dereference holds because the id was just selected in
    // the same transaction.
    auto take = [&](int64_t id, bool takenOver) -> std::optional<ClaimedRun> {
        Statement(db_,
                  "UPDATE runs SET status='running', runner=?2, lease_until=?3, attempts=attempts+1, started_at=?4,"
                  " retry_at=NULL WHERE id=?1")
            .bind(1, id)
            .bind(2, o.runner)
            .bind(3, lease)
            .bind(4, o.nowText)
            .run();
        ClaimedRun c;
        c.run = *runById(db_, id);
        c.nextAt = nextRunAtOf(db_, c.run.jobNo);
        c.takenOver = takenOver;
        return c;
    };
    // A run whose runner stopped renewing its lease (it died): another attempt of the same run.
    {
        // The comparison is strict, so a lease ending exactly at nowUnix still belongs to its
        // runner.
        Statement st(db_, "SELECT id FROM runs WHERE status='running' AND lease_until < ?1 ORDER BY id LIMIT 1");
        st.bind(1, o.nowUnix);
        if (st.step()) {
            const int64_t id = st.integer(0);
            // The read is ended before take writes to the same table.
            st.reset();
            return take(id, true);
        }
    }
    {
        // retry_at and nowText are compared as text, so both must use one format that sorts in
        // time order; the oldest retry goes first, with ties broken by id.
        Statement st(db_, "SELECT id FROM runs WHERE status='retry' AND retry_at <= ?1 ORDER BY retry_at, id LIMIT 1");
        st.bind(1, o.nowText);
        if (st.step()) {
            const int64_t id = st.integer(0);
            st.reset();
            return take(id, false);
        }
    }
    // Due jobs. Jobs that have nothing to run now (missed runs skipped, a record that cannot be
    // planned) are moved on and the next one is looked at.
    for (int guard = 0; guard < 256; ++guard) {
        JobRow job;
        {
            // Only open jobs that came from a request are due; the earliest next_run_at wins, with
            // ties broken by job number.
            Statement st(db_, std::string("SELECT ") + kJobColumns + ", record" +
                                  " FROM jobs WHERE next_run_at IS NOT NULL AND next_run_at <= ?1"
                                  " AND origin='Request' AND status IN ('queued','scheduled')"
                                  " ORDER BY next_run_at, job_no LIMIT 1");
            st.bind(1, o.nowText);
            if (!st.step()) return std::nullopt;
            job = ReadJobRow(st, true);
        }
        // The last argument is true unless the job's missed_runs policy is kMissedSkip.
        const DueStep step = PlanDueRun(job, job.nextRunNo, o.nowText, job.missedRuns != kMissedSkip);
        // Stores the next planned slot; when there is none, it stores fallbackNo with a NULL time,
        // which takes the job out of the due query and the jobs_due index.
        auto setNext = [&](const std::optional<PlannedSlot>& next, int fallbackNo) {
            Statement st(db_, "UPDATE jobs SET next_run_no=?2, next_run_at=?3 WHERE job_no=?1");
            st.bind(1, job.jobNo).bind(2, int64_t(next ? next->number : fallbackNo));
            if (next)
                st.bind(3, next->at);
            else
                st.bindNull(3);
            st.run();
        };
        // A false result means the job was dealt with through the two callbacks, with no run to
        // start, so the loop looks at the next due job.
        if (!SettleDueStep(job, step, setNext, [&](const std::string& status, const std::string& text) {
                setJobStatus(job.jobNo, status, text, o.nowText);
            }))
            continue;
        // UNIQUE(job_no, run_no) turns a second insert of the same planned run into a no-op. A new
        // run starts directly as running, with attempts 1 and this runner's lease.
        Statement ins(db_,
                      "INSERT OR IGNORE INTO runs(job_no, run_no, run_key, planned_at, started_at, status, attempts,"
                      " lease_until, runner) VALUES(?1,?2,?3,?4,?5,'running',1,?6,?7)");
        ins.bind(1, job.jobNo).bind(2, int64_t(step.run->number)).bind(3, RunKey(job.jobNo, step.run->number));
        ins.bind(4, step.run->at.empty() ? job.createdAt : step.run->at).bind(5, o.nowText).bind(6, lease).bind(7, o.runner);
        ins.run();
        // The change count must be read here, before setNext's UPDATE replaces it.
        const bool inserted = sqlite3_changes(db_) > 0;
        // The job is moved on even when the run already existed, so it does not come back as due.
        // Example: run 3 with no next slot leaves next_run_no 4 and next_run_at NULL.
        setNext(step.next, step.run->number + 1);
        if (!inserted) continue; // that planned run was done before: never twice
        const int64_t id = sqlite3_last_insert_rowid(db_);
        std::string text = "run " + RunKey(job.jobNo, step.run->number);
        // Example: step.missed 2 gives "(the latest of 3 due planned runs)".
        if (step.missed > 0) text += " (the latest of " + std::to_string(step.missed + 1) + " due planned runs)";
        setJobStatus(job.jobNo, kRunRunning, text, o.nowText);
        ClaimedRun c;
        c.run = *runById(db_, id);
        c.nextAt = step.next ? std::optional<std::string>(step.next->at) : std::nullopt;
        return c;
    }
    return std::nullopt;
}

// Only the runner that holds a running run can extend its lease. A false result means the run was
// taken over, was finished, or is unknown, and the caller no longer owns it.
bool SqliteJobStore::RenewLease(int64_t runId, const std::string& runner, int64_t until) {
    std::lock_guard<std::mutex> lock(mu_);
    Statement(db_, "UPDATE runs SET lease_until=?3 WHERE id=?1 AND runner=?2 AND status='running'")
        .bind(1, runId)
        .bind(2, runner)
        .bind(3, until)
        .run();
    return sqlite3_changes(db_) > 0;
}

// Refuses, without changing anything, a run that is missing, no longer running, or held by another
// runner (for example taken over after the lease ran out).
bool SqliteJobStore::FinishRun(int64_t runId, const std::string& runner, const RunOutcome& out) {
    std::lock_guard<std::mutex> lock(mu_);
    Transaction tx(db_);
    const auto run = runById(db_, runId);
    if (!run || run->status != kRunRunning || run->runner != runner) return false;
    const std::string now = NowText();
    // Any outcome kind other than Done or Retry is recorded as failed.
    const char* status = out.kind == RunOutcome::Done ? kRunDone : out.kind == RunOutcome::Retry ? kRunRetry : kRunFailed;
    {
        Statement st(db_,
                     "UPDATE runs SET status=?2, ended_at=?3, outputs=?4, error=?5, retry_at=?6, lease_until=NULL"
                     " WHERE id=?1");
        st.bind(1, runId).bind(2, status).bind(3, now).bind(4, out.outputs).bind(5, out.error);
        if (out.kind == RunOutcome::Retry)
            st.bind(6, out.retryAt);
        else
            st.bindNull(6);
        st.run();
    }
    // A retry only appends a 'running' history row and leaves the job's status column and notices
    // alone. The attempt number is the count after the claim, so the second try reads "attempt 2
    // failed".
    if (out.kind == RunOutcome::Retry) {
        Statement(db_,
                  "INSERT INTO job_status(job_no, status, status_text, status_at, recorded_at) VALUES(?1,'running',?2,?3,?3)")
            .bind(1, run->jobNo)
            .bind(2, "run " + run->runKey + ", attempt " + std::to_string(run->attempts) + " failed (" + out.error +
                         "); next attempt at " + out.retryAt)
            .bind(3, now)
            .run();
    } else {
        // A final outcome sets the job's status. When next_run_at is still set, a 'scheduled' row
        // follows, so the latest status of a periodic job with runs left is scheduled.
        std::string text = "run " + run->runKey;
        if (!out.error.empty()) text += ": " + out.error;
        setJobStatus(run->jobNo, status, text, now);
        // A periodic job with runs left waits for the next one.
        const auto next = nextRunAtOf(db_, run->jobNo);
        if (next) setJobStatus(run->jobNo, "scheduled", "next run at " + *next, now);
        // UNIQUE(run_id, recipient, channel) keeps one notice per recipient and channel, even if
        // out.notices repeats one; next_at 0 makes each notice claimable at once.
        Statement ins(db_,
                      "INSERT OR IGNORE INTO notices(run_id, job_no, recipient, name, channel, address, next_at)"
                      " VALUES(?1,?2,?3,?4,?5,?6,0)");
        for (const NoticeRow& n : out.notices) {
            // The statement is reset before each row's parameters are bound again.
            ins.reset();
            ins.bind(1, runId).bind(2, run->jobNo).bind(3, n.recipient).bind(4, n.name).bind(5, n.channel).bind(6, n.address);
            ins.run();
        }
    }
    tx.commit();
    return true;
}

std::optional<RunRow> SqliteJobStore::FindRun(int64_t runId) {
    std::lock_guard<std::mutex> lock(mu_);
    return runById(db_, runId);
}

std::vector<RunRow> SqliteJobStore::ListRuns(const std::string& jobNo) {
    std::lock_guard<std::mutex> lock(mu_);
    Statement st(db_, std::string("SELECT ") + kRunColumns + " FROM runs WHERE job_no=?1 ORDER BY run_no");
    st.bind(1, jobNo);
    std::vector<RunRow> out;
    while (st.step()) out.push_back(readRun(st));
    return out;
}

// last is the run with the highest id, meaning the most recently created one. nextNo and next are
// set only while next_run_at is not NULL; otherwise they keep their defaults.
JobRunSummary SqliteJobStore::RunSummary(const std::string& jobNo) {
    std::lock_guard<std::mutex> lock(mu_);
    JobRunSummary s;
    {
        Statement st(db_, std::string("SELECT ") + kRunColumns + " FROM runs WHERE job_no=?1 ORDER BY id DESC LIMIT 1");
        st.bind(1, jobNo);
        if (st.step()) s.last = readRun(st);
    }
    Statement st(db_, "SELECT next_run_no, next_run_at FROM jobs WHERE job_no=?1");
    st.bind(1, jobNo);
    if (st.step() && !st.isNull(1)) {
        s.nextNo = static_cast<int>(st.integer(0));
        s.next = st.text(1);
    }
    return s;
}

// Other policies are rejected before the lock is taken; false is also returned when no job has
// that number.
bool SqliteJobStore::SetMissedRuns(const std::string& jobNo, const std::string& policy) {
    if (policy != kMissedOnce && policy != kMissedSkip) return false;
    std::lock_guard<std::mutex> lock(mu_);
    Statement(db_, "UPDATE jobs SET missed_runs=?2 WHERE job_no=?1").bind(1, jobNo).bind(2, policy).run();
    return sqlite3_changes(db_) > 0;
}

// Picks the earliest due pending notice that has no lease, or whose lease has run out, then leases
// it and counts the attempt. A sender that never calls FinishNotice thus lets another claimer
// retry once the lease ends.
std::optional<NoticeRow> SqliteJobStore::ClaimNotice(const std::string&, int64_t nowUnix, int leaseSeconds) {
    std::lock_guard<std::mutex> lock(mu_);
    Transaction tx(db_);
    int64_t id = 0;
    {
        Statement st(db_,
                     "SELECT id FROM notices WHERE status='pending' AND next_at <= ?1"
                     " AND (lease_until IS NULL OR lease_until < ?1) ORDER BY next_at, id LIMIT 1");
        st.bind(1, nowUnix);
        if (!st.step()) return std::nullopt;
        id = st.integer(0);
    }
    Statement(db_, "UPDATE notices SET lease_until=?2, attempts=attempts+1 WHERE id=?1")
        .bind(1, id)
        .bind(2, nowUnix + leaseSeconds)
        .run();
    Statement st(db_, std::string("SELECT ") + kNoticeColumns + " FROM notices WHERE id=?1");
    st.bind(1, id);
    st.step();
    NoticeRow n = readNotice(st);
    // The read is ended before the commit.
    st.reset();
    tx.commit();
    return n;
}

// There are three endings. A sent notice is stamped. A positive retryAt keeps it pending with
// next_at moved and its lease freed, so ClaimNotice picks it again from then on. Otherwise it is
// marked failed for good.
void SqliteJobStore::FinishNotice(int64_t id, bool sent, const std::string& error, int64_t retryAt) {
    std::lock_guard<std::mutex> lock(mu_);
    if (sent) {
        Statement(db_, "UPDATE notices SET status='sent', sent_at=?2, lease_until=NULL, last_error='' WHERE id=?1")
            .bind(1, id)
            .bind(2, NowText())
            .run();
    } else if (retryAt > 0) {
        Statement(db_, "UPDATE notices SET next_at=?2, lease_until=NULL, last_error=?3 WHERE id=?1")
            .bind(1, id)
            .bind(2, retryAt)
            .bind(3, error)
            .run();
    } else {
        Statement(db_, "UPDATE notices SET status='failed', lease_until=NULL, last_error=?2 WHERE id=?1")
            .bind(1, id)
            .bind(2, error)
            .run();
    }
}

std::vector<NoticeRow> SqliteJobStore::ListNotices(const std::string& jobNo) {
    std::lock_guard<std::mutex> lock(mu_);
    Statement st(db_, std::string("SELECT ") + kNoticeColumns + " FROM notices WHERE job_no=?1 ORDER BY id");
    st.bind(1, jobNo);
    std::vector<NoticeRow> out;
    while (st.step()) out.push_back(readNotice(st));
    return out;
}

// Records each SMS hand-off with the time it was made and the result the caller reports.
void SqliteJobStore::AddOutboxSms(int64_t noticeId, const std::string& mobile, const std::string& text,
                            const std::string& result) {
    std::lock_guard<std::mutex> lock(mu_);
    Statement(db_, "INSERT INTO sms_outbox(notice_id, mobile, text, handed_at, result) VALUES(?1,?2,?3,?4,?5)")
        .bind(1, noticeId)
        .bind(2, mobile)
        .bind(3, text)
        .bind(4, NowText())
        .bind(5, result)
        .run();
}

} // namespace rds
