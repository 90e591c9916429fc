#pragma once
// What the runner needs of the server store: claiming due runs atomically, leases, outcomes,
// notices and their delivery. SQLite implements it now (JobStore); a shared PostgreSQL store
// implements the same calls (a claim is one transaction with SELECT ... FOR UPDATE SKIP LOCKED).
//
// Times: planned, start and end times are local "YYYY-MM-DD hh:mm:ss" texts (as the job's
// planned run); leases and notice retry times are Unix seconds, since they only order the
// runners among themselves.
#include "ServerExport.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace rds {

struct JobRow;

// Run status values (the "status" column of runs).
inline constexpr const char* kRunRunning = "running";
inline constexpr const char* kRunRetry = "retry";   // failed, waits for its next attempt
inline constexpr const char* kRunDone = "done";
inline constexpr const char* kRunFailed = "failed";

struct RunRow {
    int64_t id = 0;
    std::string jobNo;
    int runNo = 0;
    std::string runKey;    // first eight characters of the job number + run counter (4 digits)
    std::string plannedAt;
    std::string startedAt; // of the last attempt
    std::string endedAt;
    std::string status;
    int attempts = 0;
    std::string retryAt;   // status "retry": when the next attempt may start
    int64_t leaseUntil = 0;
    std::string runner;
    std::string outputs;   // the module's run result: "PDF=...", "HTML=...", ... one a line
    std::string error;
};

// What a missed-run policy does when more than one planned run of a periodic job is due at
// once (the server was down or behind): run the latest of them once, or none of them.
inline constexpr const char* kMissedOnce = "once";
inline constexpr const char* kMissedSkip = "skip";

struct ClaimOptions {
    std::string runner;        // who claims ("host:pid:slot"), kept with the run
    int64_t nowUnix = 0;       // for leases
    std::string nowText;       // local time, for planned times
    int leaseSeconds = 60;
    int maxAttempts = 3;       // a run is tried this often before it fails (1 + retries)
};

// A claimed run with its job (record included). `takenOver`: the run's previous runner lost its
// lease (it died); this is a new attempt of the same run.
struct ClaimedRun {
    RunRow run;
    std::optional<std::string> nextAt; // the job's next planned run after this one, if any
    bool takenOver = false;
};

struct NoticeRow {
    int64_t id = 0;
    int64_t runId = 0;
    std::string jobNo;
    std::string recipient;  // ID
    std::string name;
    std::string channel;    // "message", "mail", "sms"
    std::string address;    // mail address or mobile number ("" for messages)
    std::string status;     // "pending", "sent", "failed"
    int attempts = 0;
    int64_t nextAt = 0;
    std::string lastError;
    std::string sentAt;
};

struct RunOutcome {
    enum Kind { Done, Retry, Failed } kind = Failed;
    std::string outputs;
    std::string error;
    std::string retryAt;            // Retry
    std::vector<NoticeRow> notices; // Done and Failed: whom to tell (inserted with the outcome)
};

struct JobRunSummary {
    std::optional<RunRow> last;      // the latest run that started
    std::optional<std::string> next; // the next planned run
    int nextNo = 0;
};

class RDS_API RunStore {
public:
    virtual ~RunStore() = default;

    // The job (its record included) and a run by id; nullopt when unknown.
    virtual std::optional<JobRow> FindJob(const std::string& jobNo) = 0;
    virtual std::optional<RunRow> FindRun(int64_t runId) = 0;

    // Takes one run to do, in one write transaction, so that no run is taken twice: a run whose
    // runner's lease ran out, else a failed run whose retry time came, else the due job that
    // waits longest (queued jobs first, in job number order). A job with a run under way or
    // waiting for a retry is not taken. A periodic job moves to its next planned run in the same
    // transaction (missed runs by the job's policy). nullopt when nothing is due.
    virtual std::optional<ClaimedRun> ClaimRun(const ClaimOptions& options) = 0;
    // Extends the lease of a run this runner still holds; false when it lost it.
    virtual bool RenewLease(int64_t runId, const std::string& runner, int64_t until) = 0;
    // Records the outcome of an attempt of a run this runner holds (false when it lost the run:
    // then nothing is recorded), updates the job's status and stores the notices.
    virtual bool FinishRun(int64_t runId, const std::string& runner, const RunOutcome& outcome) = 0;

    virtual std::vector<RunRow> ListRuns(const std::string& jobNo) = 0;
    virtual JobRunSummary RunSummary(const std::string& jobNo) = 0;
    // "once" or "skip"; false for an unknown job or policy.
    virtual bool SetMissedRuns(const std::string& jobNo, const std::string& policy) = 0;

    // Takes a notice due for (another) delivery attempt; nullopt when none is.
    virtual std::optional<NoticeRow> ClaimNotice(const std::string& runner, int64_t nowUnix, int leaseSeconds) = 0;
    // sent: "sent"; otherwise the error is recorded and the notice waits until retryAt, or is
    // "failed" for good when retryAt is 0.
    virtual void FinishNotice(int64_t noticeId, bool sent, const std::string& error, int64_t retryAt) = 0;
    virtual std::vector<NoticeRow> ListNotices(const std::string& jobNo) = 0;
    // An SMS handed to the configured command, kept in the outbox.
    virtual void AddOutboxSms(int64_t noticeId, const std::string& mobile, const std::string& text,
                              const std::string& result) = 0;
};

} // namespace rds
