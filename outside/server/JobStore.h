#pragma once
// SQLite storage of the application server: jobs and their status history, condition schemes and
// user rights. One connection per database file and process, shared by every server object of the
// process and serialised by a mutex; other processes meet it through SQLite's own locking.
// The journal is WAL with synchronous=FULL: a call returns only after its transaction is durable.
#include "RunStore.h"
#include "ServerExport.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct sqlite3;

namespace rds {

struct JobRow {
    std::string jobNo;
    std::string origin;    // "Request" or "Request1"
    std::string program;
    std::string userId;
    std::string company;
    std::string dbName;
    std::string jobKind;
    int runChoice = 0;
    std::string plannedAt; // "YYYY-MM-DD hh:mm:ss"
    std::string createdAt; // "YYYY-MM-DD hh:mm:ss", set by InsertJob
    std::string status;
    std::string computer;
    std::string record;    // the whole job record, VariantPack encoding
    // The next planned run: its number (0: not planned yet) and time ("" = at once, in job
    // number order); no time when the job has no run left.
    int nextRunNo = 0;
    std::optional<std::string> nextRunAt;
    std::string missedRuns = "once"; // kMissedOnce or kMissedSkip
};

struct StatusRow {
    std::string status;
    std::string statusText;
    std::string statusAt;
    std::string recordedAt;
};

struct SchemeRow {
    std::string userId;
    std::string program;
    std::string name;
    std::string items;     // SCONDITION
    std::string condition; // VCONDITION
    std::string createDate;// "YYYYMMDD"
};

struct RightsRow {
    std::string dbName;
    std::string userId;
    std::string program;
    std::string power;     // comma-separated rights fields
    std::string info2;
    std::string info3;
    std::string limits;
    std::vector<std::string> limitList;
};

// One line of a user's job list (JobList.cpp).
struct UserJobRow {
    std::string jobNo;
    std::string program;
    std::string status;
    std::string plannedAt; // "YYYY-MM-DD hh:mm:ss"
    std::string lastRun;   // the last report of a run ("" when none was reported)
};

// Raised when the job number sequence of a day is used up (999999 jobs).
class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class RDS_API JobStore : public RunStore {
public:
    // The store of `path` for this process (opened on first use). With `create` the file and its
    // folder are created and the schema is laid out; without it a missing file raises StoreError.
    static std::shared_ptr<JobStore> Open(const std::string& path, bool create = true);
    ~JobStore() override;
    JobStore(const JobStore&) = delete;
    JobStore& operator=(const JobStore&) = delete;

    const std::string& path() const { return path_; }
    // Raises StoreError when the database cannot be written (a read-only file or folder).
    void CheckWritable();

    // Assigns the next job number (never used before in this database), stamps createdAt and
    // commits. Returns the job number once the commit is durable. Concurrent calls share commits.
    std::string InsertJob(JobRow& row);
    std::vector<JobRow> ListJobs(bool withRecord = false);
    // The jobs of one user, newest first.
    std::vector<JobRow> ListUserJobs(const std::string& userId);
    std::optional<JobRow> FindJob(const std::string& jobNo) override;
    // Appends a status row and sets the job's status; false when the job does not exist.
    bool AddStatus(const std::string& jobNo, const std::string& status, const std::string& text,
                   const std::string& at);
    std::vector<StatusRow> StatusHistory(const std::string& jobNo);
    // The user's jobs, newest first, at most `limit`; `program` empty = every program (compared
    // without regard to case).
    std::vector<UserJobRow> UserJobs(const std::string& userId, const std::string& program, int limit);

    // false when the scheme exists and `replace` is false (nothing changed then).
    bool SaveScheme(const SchemeRow& row, bool replace);
    // Raises StoreError when the rows hold more than maxBytes of text (before they are read).
    std::vector<SchemeRow> LoadSchemes(const std::string& userId, const std::string& program,
                                       size_t maxBytes = SIZE_MAX);
    std::optional<SchemeRow> FindScheme(const std::string& userId, const std::string& program,
                                        const std::string& name);
    bool DeleteScheme(const std::string& userId, const std::string& program, const std::string& name);
    enum class Rename { Done, NotFound, NameTaken };
    Rename RenameScheme(const std::string& userId, const std::string& program, const std::string& oldName,
                        const std::string& newName);

    std::optional<RightsRow> FindRights(const std::string& dbName, const std::string& userId,
                                        const std::string& program);
    void PutRights(const RightsRow& row);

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
    struct Pending {
        JobRow* row;
        bool done = false;
        std::exception_ptr error;
    };
    static constexpr size_t kMaxBatch = 256;

    JobStore(std::string path, sqlite3* db);
    void createSchema();
    void migrate(int from); // JobStoreRuns.cpp
    std::optional<ClaimedRun> claimLocked(const ClaimOptions& o);
    void setJobStatus(const std::string& jobNo, const std::string& status, const std::string& text,
                      const std::string& at);
    void commitBatch(const std::vector<Pending*>& batch);

    std::string path_;
    sqlite3* db_;
    std::mutex mu_; // the connection

    std::mutex queueMu_; // jobs waiting for a commit
    std::condition_variable queueCv_;
    std::deque<Pending*> queue_;
    bool committing_ = false;
};

// Local time texts.
RDS_API std::string NowText();                  // "YYYY-MM-DD hh:mm:ss"
RDS_API std::string DateTimeText(double days);  // automation date -> "YYYY-MM-DD hh:mm:ss"
RDS_API bool IsDate8(const std::string& s);     // "YYYYMMDD", 17530101..99991231, a real day

} // namespace rds
