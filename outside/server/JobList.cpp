// GetJobList: the jobs of one user, for the job-queue manager's list.
#include "JobEnvelope.h"
#include "JobStore.h"
#include "ReportDesk.h"
#include "SqliteStore.h"

namespace rds {

using kt::AutoError;
using kt::Variant;

// Holds mu_ for the whole query. LAST_RUN is the started_at of the newest run row by id, unless
// that is empty; otherwise it is the latest time the job reached kStatusReported. An empty program
// matches every program, otherwise programs are compared case-insensitively. Rows come newest job
// number first, at most limit of them, and NULL columns become empty texts.
std::vector<UserJobRow> SqliteJobStore::UserJobs(const std::string& userId, const std::string& program, int limit) {
    std::lock_guard<std::mutex> lock(mu_);
    // Runs the runner recorded come first; a job run by its client reports only its status.
    Statement st(db_,
                 "SELECT j.job_no, j.program, j.status, j.planned_at,"
                 " COALESCE((SELECT NULLIF(r.started_at, '') FROM runs r WHERE r.job_no = j.job_no"
                 "           ORDER BY r.id DESC LIMIT 1),"
                 "          (SELECT MAX(s.status_at) FROM job_status s WHERE s.job_no = j.job_no AND s.status = ?4)),"
                 " j.next_run_at"
                 " FROM jobs j WHERE j.user_id = ?1 AND (?2 = '' OR j.program = ?2 COLLATE NOCASE)"
                 " ORDER BY j.job_no DESC LIMIT ?3");
    st.bind(1, userId).bind(2, program).bind(3, int64_t(limit)).bind(4, std::string_view(kStatusReported));
    std::vector<UserJobRow> out;
    while (st.step())
        out.push_back({st.text(0), st.text(1), st.text(2), st.text(3), st.isNull(4) ? "" : st.text(4),
                       st.isNull(5) ? "" : st.text(5)});
    return out;
}

// Takes either a user text or an array whose first element is the user and whose second, if
// present, is a program filter; only those two elements are checked and read. A blank user or a
// non-empty refusalFor answer is refused, and store failures surface as AutoError. The result is
// an array 0..rows whose element 0 is the column header row.
Variant ReportDesk::getJobList(const Variant& arg) {
    const Variant req = arg.deref();
    std::string user, program;
    if (req.isText()) {
        user = TextOf(req, codePage_);
    } else if (req.isArray() && req.dimCount() == 1 && req.elementCount() >= 1) {
        const std::vector<Variant> e = req.elements();
        for (size_t i = 0; i < e.size() && i < 2; ++i)
            if (!e[i].deref().isText() && !e[i].deref().isEmpty())
                throw AutoError("GetJobList: element " + std::to_string(i) + " of the request must be a text");
        user = TextOf(e[0].deref(), codePage_);
        if (e.size() > 1) program = TextOf(e[1].deref(), codePage_);
    } else {
        throw AutoError("GetJobList: the request must be a user or an array [user, program]");
    }
    if (user.find_first_not_of(" \t\r\n") == std::string::npos) throw AutoError("GetJobList: no user given");
    if (std::string no = refusalFor(user); !no.empty()) throw AutoError("GetJobList: " + no);
    std::vector<UserJobRow> rows;
    try {
        rows = store().UserJobs(user, program, kMaxJobListRows);
    } catch (const std::exception& ex) {
        throw AutoError(std::string("GetJobList: ") + ex.what());
    }
    Variant out = Variant::Array(0, static_cast<int32_t>(rows.size()));
    out.at(0) = Variant::ArrayOf({"JOB_NO", "PROGRAM", "STATUS", "PLANNED_RUN", "LAST_RUN", "NEXT_RUN"});
    for (size_t i = 0; i < rows.size(); ++i) {
        const UserJobRow& r = rows[i];
        out.at(static_cast<int32_t>(i + 1)) =
            Variant::ArrayOf({r.jobNo, r.program, r.status, r.plannedAt, r.lastRun, r.nextRun});
    }
    return out;
}

} // namespace rds
