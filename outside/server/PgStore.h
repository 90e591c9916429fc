#pragma once
// The PostgreSQL store of a shared deployment: several daemons and runners on one database. One
// connection per target and process, serialised by a mutex, its statements prepared once; other
// processes meet it through row locks (claims: SELECT ... FOR UPDATE SKIP LOCKED) and the per-day
// job counter row, which is updated in the transaction that inserts the jobs, so numbers stay
// unique and gapless whoever writes.
#include "JobStore.h"

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

struct pg_conn;

namespace rds {

class PgResult;
class PgParams;

class PgJobStore final : public JobStore {
public:
    static std::shared_ptr<JobStore> Create(const std::string& target, bool create);
    ~PgJobStore() override;

    void CheckWritable() override;
    std::vector<JobRow> ListJobs(bool withRecord) override;
    std::vector<JobRow> ListUserJobs(const std::string& userId) override;
    std::optional<JobRow> FindJob(const std::string& jobNo) override;
    bool AddStatus(const std::string& jobNo, const std::string& status, const std::string& text,
                   const std::string& at) override;
    std::vector<StatusRow> StatusHistory(const std::string& jobNo) override;
    std::vector<UserJobRow> UserJobs(const std::string& userId, const std::string& program, int limit) override;
    bool SaveScheme(const SchemeRow& row, bool replace) override;
    std::vector<SchemeRow> LoadSchemes(const std::string& userId, const std::string& program,
                                       size_t maxBytes) override;
    std::optional<SchemeRow> FindScheme(const std::string& userId, const std::string& program,
                                        const std::string& name) override;
    bool DeleteScheme(const std::string& userId, const std::string& program, const std::string& name) override;
    Rename RenameScheme(const std::string& userId, const std::string& program, const std::string& oldName,
                        const std::string& newName) override;
    std::optional<RightsRow> FindRights(const std::string& dbName, const std::string& userId,
                                        const std::string& program) override;
    void PutRights(const RightsRow& row) override;

    std::optional<ClaimedRun> ClaimRun(const ClaimOptions& options) override;
    bool RenewLease(int64_t runId, const std::string& runner, int64_t until) override;
    bool FinishRun(int64_t runId, const std::string& runner, const RunOutcome& outcome) override;
    std::vector<RunRow> ListRuns(const std::string& jobNo) override;
    JobRunSummary RunSummary(const std::string& jobNo) override;
    bool SetMissedRuns(const std::string& jobNo, const std::string& policy) override;
    std::optional<NoticeRow> ClaimNotice(const std::string& runner, int64_t nowUnix, int leaseSeconds) override;
    void FinishNotice(int64_t noticeId, bool sent, const std::string& error, int64_t retryAt) override;
    std::vector<NoticeRow> ListNotices(const std::string& jobNo) override;
    void AddOutboxSms(int64_t noticeId, const std::string& mobile, const std::string& text,
                      const std::string& result) override;
    std::optional<RunRow> FindRun(int64_t runId) override;

private:
    explicit PgJobStore(const std::string& target);
    void connect();
    void commitBatch(const std::vector<Pending*>& batch) override;
    std::chrono::microseconds gatherWait() const override;
    void migrate(bool create);
    // Runs `sql` (a literal of this store: prepared on the connection's first use of it).
    PgResult run(const char* sql, const PgParams& params);
    PgResult run(const char* sql);
    void exec(const char* sql); // plain statements (BEGIN, COMMIT, DDL)
    std::optional<ClaimedRun> claimLocked(const ClaimOptions& o);
    void setJobStatus(const std::string& jobNo, const std::string& status, const std::string& text,
                      const std::string& at);
    std::optional<RunRow> runById(int64_t id, bool lock);

    // The connection text without its password, for messages.
    std::string shown_;
    pg_conn* conn_ = nullptr;
    std::mutex mu_;
    std::unordered_map<const char*, std::string> prepared_; // literal -> statement name
    // The one-statement insert of a batch of n jobs, made once per n (the texts stay put: their
    // addresses key prepared_).
    std::unordered_map<size_t, std::string> batchSql_;
    bool stepwise_ = false; // RDS_PG_BATCH=stepwise: one statement per job, no gathering (benchmarks)
    const std::string& batchInsertSql(size_t n);
    friend class PgTransaction;
};

} // namespace rds
