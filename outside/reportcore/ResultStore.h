#pragma once
// Stored report results, by main-table name. Every run stores its result, so the viewer, the web
// site and the job-queue manager can show it again without running the report. The interface
// keeps the backend apart (SQLite now; a shared PostgreSQL store can come later).
#include "ReportDesign.h"
#include "ReportModel.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ktr {

struct ResultSummary {
    std::string mainTable, program, jobNo, runKey, userId, companyId, title, createdAt;
    int64_t rows = 0;
};

// Writes one result: rows as they are computed, then the header and totals. Nothing is visible
// to readers before commit; a writer dropped without commit leaves the store as it was (and a
// result stored earlier under the same name untouched).
class KTR_API ResultWriter {
public:
    virtual ~ResultWriter();
    virtual void addRow(const LoadRow& row) = 0;
    // Stores header, work-centre totals and grand total, replacing an earlier result of the same
    // main-table name. `result.rows` is ignored: the rows are the ones added.
    virtual void commit(const ReportResult& result) = 0;
};

class KTR_API ResultStore {
public:
    virtual ~ResultStore();
    virtual std::unique_ptr<ResultWriter> begin(const std::string& mainTable) = 0;
    // The stored result with its rows read from the store on demand; nullopt when there is none.
    virtual std::optional<ReportResult> load(const std::string& mainTable) = 0;
    // Newest first; `program` empty = all programs.
    virtual std::vector<ResultSummary> list(const std::string& program = {}) = 0;
    // The results of one run of a job (one per extension name), newest first; an empty run key
    // gives the results of every run of the job.
    virtual std::vector<ResultSummary> listRun(const std::string& jobNo, const std::string& runKey) = 0;
    virtual bool exists(const std::string& mainTable) = 0;
    virtual bool remove(const std::string& mainTable) = 0;
    virtual std::string location() const = 0;

    // The design a user keeps for a program (the job-queue manager's designer stores it; the
    // report module renders that user's later runs of the program with it). Program codes
    // compare without regard to case. loadDesign gives nullopt when the user keeps none, and
    // raises ReportError when the stored text is no design.
    virtual void saveDesign(const std::string& userId, const std::string& program, const ReportDesign& design) = 0;
    virtual std::optional<ReportDesign> loadDesign(const std::string& userId, const std::string& program) = 0;
    virtual bool removeDesign(const std::string& userId, const std::string& program) = 0;
};

// The SQLite store in `path` (created with its folder when missing). Raises ReportError.
KTR_API std::unique_ptr<ResultStore> OpenSqliteResultStore(const std::string& path);
// The configured store (ResultStorePath()).
KTR_API std::unique_ptr<ResultStore> OpenResultStore();

} // namespace ktr
