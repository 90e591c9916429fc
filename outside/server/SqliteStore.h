#pragma once
// The SQLite store: one connection per database file and process, serialised by a mutex; other
// processes meet it through SQLite's own locking (15 s busy time-out). The journal is WAL with
// synchronous=FULL. Statements are prepared once per connection and reused.
#include "JobStore.h"
#include "Sqlite.h"

#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>

struct sqlite3;

namespace rds {

class SqliteJobStore final : public JobStore {
public:
    static std::shared_ptr<JobStore> Create(const std::string& path, bool create);
    ~SqliteJobStore() override;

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

    // --- runs (JobStoreRuns.cpp) ---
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
    SqliteJobStore(std::string path, sqlite3* db);
    void commitBatch(const std::vector<Pending*>& batch) override;
    void createSchema();
    void migrate(int from); // JobStoreRuns.cpp
    std::optional<ClaimedRun> claimLocked(const ClaimOptions& o);
    void setJobStatus(const std::string& jobNo, const std::string& status, const std::string& text,
                      const std::string& at);
    // The statement of `sql` prepared on first use, reset and unbound, ready to bind; kept for the
    // connection's life (the texts are the literals of this store, so their address is the key).
    Statement& prepared(const char* sql);

    sqlite3* db_;
    std::mutex mu_; // the connection
    std::unordered_map<const char*, std::unique_ptr<Statement>> prepared_;
};

} // namespace rds
