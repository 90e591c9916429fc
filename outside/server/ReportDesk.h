#pragma once
// The application server object "ReportDeskS.dmReportDesk": jobs, condition schemes, user rights.
// Called late-bound (Invoke) by the report forms, in-process or through the daemon; operations,
// argument and reply shapes are described in docs/SERVER.md.
#include "ServerExport.h"

#include "platform/Automation.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace rds {

class JobStore;

inline constexpr const char* kReportDeskClass = "ReportDeskS.dmReportDesk";

// Job status values (the "status" column and the status history).
inline constexpr const char* kStatusQueued = "queued";         // Request, run choice 0 or 1
inline constexpr const char* kStatusScheduled = "scheduled";   // Request, run at a given time / periodic
inline constexpr const char* kStatusRegistered = "registered"; // Request1: run on the client
inline constexpr const char* kStatusReported = "reported";     // after UpdateStatus1
// While a run is under way: "running"; after the last run "done" or "failed" (RunStore.h).

class RDS_API ReportDesk : public kt::AutoObjectBase {
public:
    // The database named by the server configuration (DefaultDatabasePath), opened at first use.
    ReportDesk();
    explicit ReportDesk(std::string databasePath);
    ~ReportDesk() override;

    std::string className() const override { return kReportDeskClass; }
    const std::string& databasePath() const { return dbPath_; }

    // The user a connection speaks for (from its ticket): from then on this object serves only
    // that user's jobs, schemes and rights. Without a caller (in-process) every user is served.
    void SetCaller(std::string user, std::string company);
    // Where refused submissions are reported (the daemon's log); none by default.
    void SetLog(std::function<void(const std::string&)> log);

    // Longest scheme item list and condition text stored (bytes of UTF-8).
    static constexpr size_t kMaxSchemeTextBytes = 256 * 1024;
    // Largest LoadTable reply, counted in stored bytes before it is built.
    static constexpr size_t kMaxSchemeReplyBytes = 32u << 20;
    // Most jobs one GetJobList reply lists (the newest).
    static constexpr int kMaxJobListRows = 1000;

private:
    void registerOperations();
    JobStore& store();
    kt::Variant submit(const kt::Variant& record, const std::string& origin, const std::string& computer);
    void setError(std::string text);

    kt::Variant insertConTable(const kt::Variant& rec);
    kt::Variant loadTable(const kt::Variant& req);
    kt::Variant deleteConTable(const kt::Variant& req);
    kt::Variant changeConName(const kt::Variant& oldReq, const kt::Variant& newReq);
    kt::Variant getPower(const kt::Variant& req);
    kt::Variant updateStatus1(const kt::Variant& jobNo, const kt::Variant& text, const kt::Variant& at);
    // Runs of jobs (ReportDeskRuns.cpp).
    kt::Variant getJobRuns(const kt::Variant& jobNo);
    kt::Variant getUserJobs(const kt::Variant& user);
    kt::Variant getNextRuns(const kt::Variant& job, const kt::Variant& count);
    kt::Variant getJobList(const kt::Variant& req); // JobList.cpp

    std::string dbPath_;
    int codePage_;
    std::shared_ptr<JobStore> store_;
    std::mutex mu_;
    std::string lastError_;
    std::string callerUser_, callerCompany_;
    bool hasCaller_ = false;
    std::function<void(const std::string&)> log_;
    // Empty when the caller may act for `user`; else the refusal.
    std::string refusalFor(const std::string& user) const;
};

} // namespace rds

// Factory named in the registry store ([HKEY_CLASSES_ROOT\ReportDeskS.dmReportDesk] Factory=...).
// Returns a new object, or nullptr when it cannot be made.
extern "C" RDS_API kt::AutoObject* CreateReportDesk();
