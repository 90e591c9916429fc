#pragma once
// Storage of the application server: jobs and their status history, condition schemes, user
// rights, runs and notices. Two kinds behind one interface: SQLite (SqliteStore.h) and PostgreSQL
// (PgStore.h). A call that changes data returns only after its transaction is durable.
#include "RunStore.h"
#include "ServerExport.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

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
    std::string lastRun;   // start of the latest run, else the last report of a run ("" when none)
    std::string nextRun;   // the next planned run ("" when none is planned)
};

// Raised when the job number sequence of a day is used up (999999 jobs).
class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where a store lives: a SQLite file (the embedded default) or, for a shared deployment, a
// PostgreSQL database named by a connection URI ("postgresql://...", "postgres://...") or by libpq
// key=value words ("host=... dbname=..."). Every other text is a file path.
RDS_API bool IsPostgresTarget(const std::string& target);
// The target as logs and messages may show it: a connection text without its password.
RDS_API std::string ShownTarget(const std::string& target);

// The server's store. One object per target and process, shared by every server object of the
// process; other processes (daemons, runners) meet it through the database's own locking.
class RDS_API JobStore : public RunStore {
public:
    // The store of `target` for this process (opened on first use). With `create` the file and its
    // folder (SQLite) or the tables (PostgreSQL) are created and the schema brought up to date;
    // without it a missing file or schema raises StoreError.
    static std::shared_ptr<JobStore> Open(const std::string& target, bool create = true);
    ~JobStore() override;
    JobStore(const JobStore&) = delete;
    JobStore& operator=(const JobStore&) = delete;

    // The file or the connection text the store was opened with.
    const std::string& path() const { return path_; }
    // Raises StoreError when the database cannot be written (a read-only file or folder).
    virtual void CheckWritable() = 0;

    // Assigns the next job number (never used before in this database, gapless per day), stamps
    // createdAt and commits. Returns the job number once the commit is durable. Concurrent calls
    // of the process share commits.
    std::string InsertJob(JobRow& row);
    virtual std::vector<JobRow> ListJobs(bool withRecord = false) = 0;
    // The jobs of one user, newest first.
    virtual std::vector<JobRow> ListUserJobs(const std::string& userId) = 0;
    // Appends a status row and sets the job's status; false when the job does not exist.
    virtual bool AddStatus(const std::string& jobNo, const std::string& status, const std::string& text,
                           const std::string& at) = 0;
    virtual std::vector<StatusRow> StatusHistory(const std::string& jobNo) = 0;
    // The user's jobs, newest first, at most `limit`; `program` empty = every program (compared
    // without regard to case).
    virtual std::vector<UserJobRow> UserJobs(const std::string& userId, const std::string& program, int limit) = 0;

    // false when the scheme exists and `replace` is false (nothing changed then).
    virtual bool SaveScheme(const SchemeRow& row, bool replace) = 0;
    // Raises StoreError when the rows hold more than maxBytes of text (before they are read).
    virtual std::vector<SchemeRow> LoadSchemes(const std::string& userId, const std::string& program,
                                               size_t maxBytes = SIZE_MAX) = 0;
    virtual std::optional<SchemeRow> FindScheme(const std::string& userId, const std::string& program,
                                                const std::string& name) = 0;
    virtual bool DeleteScheme(const std::string& userId, const std::string& program, const std::string& name) = 0;
    enum class Rename { Done, NotFound, NameTaken };
    virtual Rename RenameScheme(const std::string& userId, const std::string& program, const std::string& oldName,
                                const std::string& newName) = 0;

    virtual std::optional<RightsRow> FindRights(const std::string& dbName, const std::string& userId,
                                                const std::string& program) = 0;
    virtual void PutRights(const RightsRow& row) = 0;

protected:
    struct Pending {
        JobRow* row;
        bool done = false;
        std::exception_ptr error;
    };
    static constexpr size_t kMaxBatch = 256;

    explicit JobStore(std::string path) : path_(std::move(path)) {}
    // Stores the jobs of one batch in one durable commit: sets each row's jobNo and createdAt, or
    // the error of a job that could not be stored (the others are stored all the same).
    virtual void commitBatch(const std::vector<Pending*>& batch) = 0;
    // Runs `storeAll` on the whole batch; when that fails, on each job alone, so one bad job costs
    // only its own answer (each job keeps the error it met).
    static void StoreAllOrEach(const std::vector<Pending*>& batch,
                               const std::function<void(const std::vector<Pending*>&)>& storeAll);
    // How long a batch's first job may wait for the others of the last batch to come back (0: not
    // at all). Worth it where a commit costs far more than a client's round trip.
    virtual std::chrono::microseconds gatherWait() const { return std::chrono::microseconds(0); }

private:
    std::string path_;
    std::mutex queueMu_; // jobs waiting for a commit
    std::condition_variable queueCv_;
    std::condition_variable arrivedCv_; // a job was queued
    std::deque<Pending*> queue_;
    bool committing_ = false;
    size_t lastBatch_ = 0;
};

// "YYYYMMDD" + the sequence in six digits; StoreError once a day's 999999 numbers are used.
RDS_API std::string JobNumber(const std::string& day, int64_t seq);

// Local time texts.
RDS_API std::string NowText();                  // "YYYY-MM-DD hh:mm:ss"
RDS_API std::string DateTimeText(double days);  // automation date -> "YYYY-MM-DD hh:mm:ss"
RDS_API bool IsDate8(const std::string& s);     // "YYYYMMDD", 17530101..99991231, a real day

} // namespace rds
