/*
 * Stores jobs, runs, notices, schemes and user rights in PostgreSQL, behind the same JobStore
 * interface as the SQLite store. All SQL goes through exec and run, which reconnect once when no
 * transaction is open; run prepares each distinct statement text once per session. Every public
 * method takes mu_ first, so one thread at a time uses the connection. Create connects and
 * migrates before anything else runs. commitBatch numbers new jobs from a per-day counter, either
 * in one generated statement or, if that is refused, step by step in a transaction.
 */
#include "PgRows.h"

#include "RunSchedule.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <regex>

namespace rds {

namespace {

// Must equal the number of entries in kPgMigrations; entry v brings a store from version v to v +
// 1, as the static_assert below enforces.
constexpr int kPgSchemaVersion = 1;

// The schema by version; a store is brought from its version to the newest one step by step, in
// one transaction under an advisory lock, so daemons starting together migrate it once.
const char* const kPgMigrations[] = {
    // 1: jobs, status history, counter, schemes, rights, runs, notices, SMS outbox.
    "CREATE TABLE job_counter(day TEXT PRIMARY KEY, last_seq BIGINT NOT NULL);"
    "CREATE TABLE jobs("
    " job_no TEXT PRIMARY KEY, origin TEXT NOT NULL, program TEXT NOT NULL, user_id TEXT NOT NULL,"
    " company TEXT NOT NULL, db_name TEXT NOT NULL, job_kind TEXT NOT NULL, run_choice INTEGER NOT NULL,"
    " planned_at TEXT NOT NULL, created_at TEXT NOT NULL, status TEXT NOT NULL,"
    " computer TEXT NOT NULL DEFAULT '', record BYTEA NOT NULL, next_run_no INTEGER NOT NULL DEFAULT 0,"
    " next_run_at TEXT, missed_runs TEXT NOT NULL DEFAULT 'once');"
    "CREATE INDEX jobs_due ON jobs(next_run_at) WHERE next_run_at IS NOT NULL;"
    "CREATE TABLE job_status("
    " id BIGSERIAL PRIMARY KEY, job_no TEXT NOT NULL REFERENCES jobs(job_no),"
    " status TEXT NOT NULL, status_text TEXT NOT NULL, status_at TEXT NOT NULL, recorded_at TEXT NOT NULL);"
    "CREATE INDEX job_status_by_job ON job_status(job_no, id);"
    "CREATE TABLE schemes("
    " user_id TEXT NOT NULL, program TEXT NOT NULL, name TEXT NOT NULL,"
    " items TEXT NOT NULL, condition_text TEXT NOT NULL, create_date TEXT NOT NULL);"
    "CREATE UNIQUE INDEX schemes_key ON schemes(user_id, lower(program), name);"
    "CREATE TABLE user_rights("
    " db_name TEXT NOT NULL, user_id TEXT NOT NULL, program TEXT NOT NULL,"
    " power TEXT NOT NULL, info2 TEXT NOT NULL DEFAULT '', info3 TEXT NOT NULL DEFAULT '',"
    " limits TEXT NOT NULL DEFAULT '', limit_list TEXT);"
    "CREATE UNIQUE INDEX user_rights_key ON user_rights(lower(db_name), user_id, lower(program));"
    "CREATE TABLE runs("
    " id BIGSERIAL PRIMARY KEY, job_no TEXT NOT NULL REFERENCES jobs(job_no),"
    " run_no INTEGER NOT NULL, run_key TEXT NOT NULL, planned_at TEXT NOT NULL,"
    " started_at TEXT NOT NULL DEFAULT '', ended_at TEXT NOT NULL DEFAULT '', status TEXT NOT NULL,"
    " attempts INTEGER NOT NULL DEFAULT 0, retry_at TEXT, lease_until BIGINT,"
    " runner TEXT NOT NULL DEFAULT '', outputs TEXT NOT NULL DEFAULT '', error TEXT NOT NULL DEFAULT '',"
    " UNIQUE(job_no, run_no));"
    "CREATE INDEX runs_open ON runs(status, retry_at);"
    "CREATE TABLE notices("
    " id BIGSERIAL PRIMARY KEY, run_id BIGINT NOT NULL REFERENCES runs(id),"
    " job_no TEXT NOT NULL, recipient TEXT NOT NULL, name TEXT NOT NULL DEFAULT '', channel TEXT NOT NULL,"
    " address TEXT NOT NULL DEFAULT '', status TEXT NOT NULL DEFAULT 'pending',"
    " attempts INTEGER NOT NULL DEFAULT 0, next_at BIGINT NOT NULL DEFAULT 0, lease_until BIGINT,"
    " last_error TEXT NOT NULL DEFAULT '', sent_at TEXT NOT NULL DEFAULT '',"
    " UNIQUE(run_id, recipient, channel));"
    "CREATE INDEX notices_open ON notices(status, next_at);"
    "CREATE TABLE sms_outbox("
    " id BIGSERIAL PRIMARY KEY, notice_id BIGINT NOT NULL REFERENCES notices(id),"
    " mobile TEXT NOT NULL, text TEXT NOT NULL, handed_at TEXT NOT NULL, result TEXT NOT NULL);",
};
static_assert(sizeof kPgMigrations / sizeof *kPgMigrations == kPgSchemaVersion);

// Any number; the advisory lock that serialises migrations of one database.
constexpr const char* kMigrationLock = "SELECT pg_advisory_xact_lock(7231031)";

std::string withoutPassword(const std::string& t) {
    static const std::regex uri(R"(^(postgres(ql)?://[^:/@]*):[^@]*@)");
    static const std::regex word(R"((^|\s)password\s*=\s*('[^']*'|\S*))");
    return std::regex_replace(std::regex_replace(t, uri, "$1:***@"), word, "$1password=***");
}

// Joins the entries with the byte 0x03; an empty list gives "".
std::string joinLimits(const std::vector<std::string>& list) {
    std::string s;
    for (size_t i = 0; i < list.size(); ++i) (i ? s += '\x03' : s) += list[i];
    return s;
}

// Always yields at least one entry: "" gives one empty entry, and "a", 0x03, "b" gives {"a", "b"}.
std::vector<std::string> splitLimits(const std::string& s) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        const size_t p = s.find('\x03', start);
        out.push_back(s.substr(start, p == std::string::npos ? std::string::npos : p - start));
        if (p == std::string::npos) break;
        start = p + 1;
    }
    return out;
}

} // namespace

// --- connection ------------------------------------------------------------------------------

std::string ShownTarget(const std::string& target) {
    return IsPostgresTarget(target) ? withoutPassword(target) : target;
}

// RDS_PG_BATCH=stepwise selects the step-by-step insert path in commitBatch and makes gatherWait
// zero.
PgJobStore::PgJobStore(const std::string& target) : JobStore(target), shown_(withoutPassword(target)) {
    // The benchmarks measure the one-statement batch beside the step-by-step path in one run.
    const char* mode = std::getenv("RDS_PG_BATCH");
    stepwise_ = mode && std::strcmp(mode, "stepwise") == 0;
}

PgJobStore::~PgJobStore() { PQfinish(conn_); }

// The lock is held through connect and migrate because both use the connection. With create false,
// migrate throws when the database holds no job store.
std::shared_ptr<JobStore> PgJobStore::Create(const std::string& target, bool create) {
    std::shared_ptr<PgJobStore> store(new PgJobStore(target));
    std::lock_guard<std::mutex> lock(store->mu_);
    store->connect();
    store->migrate(create);
    return store;
}

void PgJobStore::connect() {
    // A healthy connection is kept, so calling connect again is cheap.
    if (conn_ && PQstatus(conn_) == CONNECTION_OK) return;
    PQfinish(conn_);
    prepared_.clear(); // prepared statements die with their session
    conn_ = PQconnectdb(path().c_str());
    if (PQstatus(conn_) != CONNECTION_OK) {
        std::string msg = PQerrorMessage(conn_);
        while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' ')) msg.pop_back();
        PQfinish(conn_);
        conn_ = nullptr;
        throw StoreError("cannot open database " + shown_ + ": " + msg);
    }
    // Texts are UTF-8 whatever the server's default; notices (e.g. "relation exists") stay quiet.
    PQsetClientEncoding(conn_, "UTF8");
    PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr);
}

namespace {
// Prefers the result's error message and falls back to the connection's; the result is freed
// before the throw.
[[noreturn]] void failWith(const std::string& shown, PGconn* c, PGresult* r) {
    std::string msg = r ? PQresultErrorMessage(r) : PQerrorMessage(c);
    PQclear(r);
    while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' ')) msg.pop_back();
    throw StoreError("database " + shown + ": " + msg);
}
bool ok(PGresult* r) {
    const ExecStatusType st = PQresultStatus(r);
    return st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK;
}
} // namespace

void PgJobStore::exec(const char* sql) {
    // Follows the same reconnect rule as run.
    if (!conn_ || (PQstatus(conn_) != CONNECTION_OK && PQtransactionStatus(conn_) != PQTRANS_INTRANS)) connect();
    PGresult* r = PQexec(conn_, sql);
    if (!ok(r)) failWith(shown_, conn_, r);
    PQclear(r);
}

PgResult PgJobStore::run(const char* sql) { return run(sql, PgParams()); }

PgResult PgJobStore::run(const char* sql, const PgParams& params) {
    // A connection lost between calls (server restarted) is opened again once; inside a
    // transaction the error goes up and the transaction is lost with it.
    if (!conn_ || (PQstatus(conn_) != CONNECTION_OK && PQtransactionStatus(conn_) != PQTRANS_INTRANS)) connect();
    // Statement names come from the cache size (rds1, rds2, ...) and start over with a new session
    // because connect clears the cache. No parameter types are given, so the server infers them.
    auto it = prepared_.find(sql);
    if (it == prepared_.end()) {
        const std::string name = "rds" + std::to_string(prepared_.size() + 1);
        PGresult* p = PQprepare(conn_, name.c_str(), sql, 0, nullptr);
        if (!ok(p)) failWith(shown_, conn_, p);
        PQclear(p);
        it = prepared_.emplace(sql, name).first;
    }
    std::vector<const char*> values;
    std::vector<int> lengths;
    params.fill(values, lengths);
    // The last argument asks for results in text form, which is why PgResult::bytes parses the hex
    // text of bytea.
    PGresult* r = PQexecPrepared(conn_, it->second.c_str(), params.count(), values.data(), lengths.data(),
                                 params.formats(), 0);
    if (!ok(r)) failWith(shown_, conn_, r);
    return PgResult(r);
}

// --- schema ----------------------------------------------------------------------------------

void PgJobStore::migrate(bool create) {
    // The whole migration runs in one transaction under the advisory lock. to_regclass is NULL
    // when rds_meta is missing, and a missing version row counts as 0. Example: version 0 runs
    // entry 0 and stores 1; a version above kPgSchemaVersion is refused, and the destructor rolls
    // back.
    PgTransaction tx(*this);
    exec(kMigrationLock);
    const bool exists = !run("SELECT to_regclass('rds_meta')").isNull(0, 0);
    if (!exists && !create) throw StoreError("no job store in database " + shown_);
    int version = 0;
    if (exists) {
        PgResult v = run("SELECT value FROM rds_meta WHERE name='schema_version'");
        if (v.rows()) version = std::atoi(v.text(0, 0).c_str());
    } else {
        exec("CREATE TABLE rds_meta(name TEXT PRIMARY KEY, value TEXT NOT NULL);"
             "INSERT INTO rds_meta(name, value) VALUES('schema_version', '0')");
    }
    if (version > kPgSchemaVersion)
        throw StoreError("database " + shown_ + " has a newer schema (" + std::to_string(version) + ") than this server");
    for (int v = version; v < kPgSchemaVersion; ++v) exec(kPgMigrations[v]);
    if (version < kPgSchemaVersion)
        run("UPDATE rds_meta SET value=$1 WHERE name='schema_version'", PgParams().add(kPgSchemaVersion));
    tx.commit();
}

// A no-op UPDATE inside a transaction shows whether this session may write, with no change to the
// data.
void PgJobStore::CheckWritable() {
    std::lock_guard<std::mutex> lock(mu_);
    try {
        PgTransaction tx(*this);
        run("UPDATE rds_meta SET value=value WHERE name='schema_version'");
        tx.commit();
    } catch (const StoreError& e) {
        throw StoreError("the database " + shown_ + " cannot be written: " + e.what());
    }
}

// --- jobs ------------------------------------------------------------------------------------

namespace {
// The counter row of the day takes the batch's numbers at once; its row lock is held until the
// commit, so another daemon's batch waits for it and continues after the last number used, and a
// rolled-back batch gives its numbers back: no gaps, no number twice.
const char* const kPgTakeNumbers =
    "INSERT INTO job_counter(day, last_seq) VALUES($1, $2) ON CONFLICT(day)"
    " DO UPDATE SET last_seq = job_counter.last_seq + EXCLUDED.last_seq RETURNING last_seq";
// The day's highest job number; job numbers compare as text of fixed length.
const char* const kPgMaxJob = "SELECT MAX(job_no) FROM jobs WHERE job_no BETWEEN $1 AND $2";
const char* const kPgSetCounter = "UPDATE job_counter SET last_seq=$2 WHERE day=$1";
// The job and its first status row in one statement: one round trip per job.
const char* const kPgInsertJob =
    "WITH j AS (INSERT INTO jobs(job_no, origin, program, user_id, company, db_name, job_kind, run_choice,"
    " planned_at, created_at, status, computer, record, next_run_no, next_run_at, missed_runs)"
    " VALUES($1,$2,$3,$4,$5,$6,$7,$8,$9,$10,$11,$12,$13,$14,$15,$16) RETURNING job_no, status, created_at)"
    " INSERT INTO job_status(job_no, status, status_text, status_at, recorded_at)"
    " SELECT job_no, status, '', created_at, created_at FROM j";
} // namespace

// A whole batch in one statement, which is its own transaction: the day's numbers taken, the jobs
// and their first status rows inserted; one round trip and one commit however many jobs. Where
// the step-by-step path below would raise or repair (a number past 999999, a counter row lost by
// hand while jobs of the day are stored) the job number comes out NULL, the statement fails and
// stores nothing, and that path takes the batch.
const std::string& PgJobStore::batchInsertSql(size_t n) {
    // Generated SQL is cached per batch size, so each size is built and prepared once.
    std::string& sql = batchSql_[n];
    if (!sql.empty()) return sql;
    constexpr int kFirst = 4, kPerJob = 15; // $1 day, $2 count, $3 created_at
    sql = "WITH c AS (INSERT INTO job_counter(day, last_seq) VALUES($1, $2) ON CONFLICT(day)"
          " DO UPDATE SET last_seq = job_counter.last_seq + EXCLUDED.last_seq RETURNING last_seq),"
          " v(k, origin, program, user_id, company, db_name, job_kind, run_choice, planned_at, status, computer,"
          " record, next_run_no, next_run_at, missed_runs) AS (VALUES";
    for (size_t i = 0; i < n; ++i) {
        const int b = kFirst + static_cast<int>(i) * kPerJob;
        auto p = [&](int k) { return "$" + std::to_string(b + k); };
        sql += std::string(i ? "," : "") + " (" + std::to_string(i + 1) + ", " + p(0) + ", " + p(1) + ", " + p(2) +
               ", " + p(3) + ", " + p(4) + ", " + p(5) + ", CAST(" + p(6) + " AS INTEGER), " + p(7) + ", " + p(8) +
               ", " + p(9) + ", CAST(" + p(10) + " AS BYTEA), CAST(" + p(11) + " AS INTEGER), CAST(" + p(12) +
               " AS TEXT), " + p(13) + ")";
    }
    // The counter row was just created exactly when c.last_seq equals $2. Example: last_seq 13
    // with $2 3 gives k = 1..3 the sequence numbers 11, 12, 13, padded to six digits after the
    // day. The CASTs give the untyped parameters their column types, and the final SELECT returns
    // last_seq so the caller can derive the numbers.
    sql += "), j AS (INSERT INTO jobs(job_no, origin, program, user_id, company, db_name, job_kind, run_choice,"
           " planned_at, created_at, status, computer, record, next_run_no, next_run_at, missed_runs)"
           " SELECT CASE WHEN c.last_seq - $2 + v.k <= 999999 AND (c.last_seq <> $2 OR NOT EXISTS"
           " (SELECT 1 FROM jobs WHERE job_no BETWEEN $1 || '000000' AND $1 || '999999'))"
           " THEN $1 || lpad(CAST(c.last_seq - $2 + v.k AS TEXT), 6, '0') END,"
           " v.origin, v.program, v.user_id, v.company, v.db_name, v.job_kind, v.run_choice, v.planned_at, $3,"
           " v.status, v.computer, v.record, v.next_run_no, v.next_run_at, v.missed_runs FROM c CROSS JOIN v"
           " RETURNING job_no, status),"
           " s AS (INSERT INTO job_status(job_no, status, status_text, status_at, recorded_at)"
           " SELECT job_no, status, '', $3, $3 FROM j)"
           " SELECT last_seq FROM c";
    return sql;
}

// A durable commit on PostgreSQL takes milliseconds, a client's next request a fraction of one.
std::chrono::microseconds PgJobStore::gatherWait() const {
    // Batch mode waits 1 ms for more jobs to join a batch; stepwise mode does not wait.
    return std::chrono::microseconds(stepwise_ ? 0 : 1000);
}

void PgJobStore::commitBatch(const std::vector<Pending*>& batch) {
    std::lock_guard<std::mutex> lock(mu_);
    const std::string created = NowText();
    // Characters 0-3, 5-6 and 8-9 of NowText form the day key, so the time text must put year,
    // month and day at those places.
    const std::string day = created.substr(0, 4) + created.substr(5, 2) + created.substr(8, 2);
    if (!stepwise_) {
        try {
            const int64_t n = static_cast<int64_t>(batch.size());
            PgParams a;
            a.add(day).add(n).add(created);
            for (const Pending* p : batch) {
                const JobRow& row = *p->row;
                a.add(row.origin).add(row.program).add(row.userId).add(row.company).add(row.dbName).add(row.jobKind);
                a.add(row.runChoice).add(row.plannedAt).add(row.status).add(row.computer).addBytes(row.record);
                a.add(row.nextRunNo).add(row.nextRunAt).add(row.missedRuns);
            }
            const int64_t last = run(batchInsertSql(batch.size()).c_str(), a).integer(0, 0);
            for (int64_t i = 0; i < n; ++i) {
                // Job i (counted from 0) gets last - n + i + 1; example: n 3 and last 13 give 11,
                // 12 and 13, matching the SQL.
                batch[size_t(i)]->row->jobNo = JobNumber(day, last - n + i + 1);
                batch[size_t(i)]->row->createdAt = created;
            }
            return;
        } catch (const std::exception&) {
            // A lost connection leaves the outcome unknown: the batch may be stored, and storing it
            // again would give its jobs twice. They fail; their clients were not told a number.
            if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
                for (Pending* p : batch) p->error = std::current_exception();
                return;
            }
            // Refused by the database, so nothing of it was stored: the step-by-step path below says
            // which job fails, or mends the counter.
        }
    }
    // The lambda is handed to StoreAllOrEach; each part it gets is stored in its own transaction.
    auto storeAll = [&](const std::vector<Pending*>& part) {
        PgTransaction tx(*this);
        const int64_t n = static_cast<int64_t>(part.size());
        int64_t last = run(kPgTakeNumbers, PgParams().add(day).add(n)).integer(0, 0);
        // last equal to n means the counter row was just created; the day's highest stored number
        // is then read so that its numbers are not used again.
        if (last == n) {
            // A new counter row: numbers of the day stored without one (a row lost by hand) must
            // not come back.
            PgResult m = run(kPgMaxJob, PgParams().add(day + "000000").add(day + "999999"));
            if (!m.isNull(0, 0) && m.text(0, 0).size() == 14) {
                // A number is the 8-character day followed by a 6-digit sequence; example: a
                // stored maximum ending 000042 with n 2 makes last 44, and the jobs get 43 and 44.
                last = std::stoll(m.text(0, 0).substr(8)) + n;
                run(kPgSetCounter, PgParams().add(day).add(last));
            }
        }
        std::vector<std::string> numbers;
        int64_t seq = last - n;
        for (Pending* p : part) {
            const JobRow& row = *p->row;
            const std::string no = JobNumber(day, ++seq);
            PgParams a;
            a.add(no).add(row.origin).add(row.program).add(row.userId).add(row.company).add(row.dbName);
            a.add(row.jobKind).add(row.runChoice).add(row.plannedAt).add(created).add(row.status).add(row.computer);
            a.addBytes(row.record).add(row.nextRunNo).add(row.nextRunAt).add(row.missedRuns);
            run(kPgInsertJob, a);
            numbers.push_back(no);
        }
        // Numbers and creation times go into the rows only after the commit, so a part that fails
        // leaves its rows unnumbered.
        tx.commit();
        for (size_t i = 0; i < part.size(); ++i) {
            part[i]->row->jobNo = numbers[i];
            part[i]->row->createdAt = created;
        }
    };
    StoreAllOrEach(batch, storeAll);
}

std::vector<JobRow> PgJobStore::ListJobs(bool withRecord) {
    std::lock_guard<std::mutex> lock(mu_);
    // The record is appended last only when asked for, which matches readJob's withRecord.
    PgResult r = withRecord ? run("SELECT job_no, origin, program, user_id, company, db_name, job_kind, run_choice,"
                                  " planned_at, created_at, status, computer, next_run_no, next_run_at, missed_runs,"
                                  " record FROM jobs ORDER BY job_no")
                            : run("SELECT job_no, origin, program, user_id, company, db_name, job_kind, run_choice,"
                                  " planned_at, created_at, status, computer, next_run_no, next_run_at, missed_runs"
                                  " FROM jobs ORDER BY job_no");
    std::vector<JobRow> out;
    for (int i = 0; i < r.rows(); ++i) out.push_back(readJob(r, i, withRecord));
    return out;
}

std::vector<JobRow> PgJobStore::ListUserJobs(const std::string& userId) {
    std::lock_guard<std::mutex> lock(mu_);
    // The newest job comes first.
    PgResult r = run("SELECT job_no, origin, program, user_id, company, db_name, job_kind, run_choice,"
                     " planned_at, created_at, status, computer, next_run_no, next_run_at, missed_runs"
                     " FROM jobs WHERE user_id=$1 ORDER BY job_no DESC",
                     PgParams().add(userId));
    std::vector<JobRow> out;
    for (int i = 0; i < r.rows(); ++i) out.push_back(readJob(r, i, false));
    return out;
}

namespace {
const char* const kPgFindJob =
    "SELECT job_no, origin, program, user_id, company, db_name, job_kind, run_choice,"
    " planned_at, created_at, status, computer, next_run_no, next_run_at, missed_runs, record"
    " FROM jobs WHERE job_no=$1";
}

std::optional<JobRow> PgJobStore::FindJob(const std::string& jobNo) {
    std::lock_guard<std::mutex> lock(mu_);
    PgResult r = run(kPgFindJob, PgParams().add(jobNo));
    if (!r.rows()) return std::nullopt;
    return readJob(r, 0, true);
}

bool PgJobStore::AddStatus(const std::string& jobNo, const std::string& status, const std::string& text,
                           const std::string& at) {
    std::lock_guard<std::mutex> lock(mu_);
    PgTransaction tx(*this);
    // An unknown job returns false with nothing written. status_at is the caller's time, while
    // recorded_at is the time of writing.
    if (run("UPDATE jobs SET status=$2 WHERE job_no=$1", PgParams().add(jobNo).add(status)).changed() == 0) return false;
    run("INSERT INTO job_status(job_no, status, status_text, status_at, recorded_at) VALUES($1,$2,$3,$4,$5)",
        PgParams().add(jobNo).add(status).add(text).add(at).add(NowText()));
    tx.commit();
    return true;
}

std::vector<StatusRow> PgJobStore::StatusHistory(const std::string& jobNo) {
    std::lock_guard<std::mutex> lock(mu_);
    PgResult r = run("SELECT status, status_text, status_at, recorded_at FROM job_status WHERE job_no=$1 ORDER BY id",
                     PgParams().add(jobNo));
    std::vector<StatusRow> out;
    for (int i = 0; i < r.rows(); ++i) out.push_back({r.text(i, 0), r.text(i, 1), r.text(i, 2), r.text(i, 3)});
    return out;
}

std::vector<UserJobRow> PgJobStore::UserJobs(const std::string& userId, const std::string& program, int limit) {
    std::lock_guard<std::mutex> lock(mu_);
    // The time shown is the start of the job's most recent run; when that run has not started, or
    // there is no run, it is the latest time the job reached status $4 ("reported"). An empty
    // program matches all programs, comparison is case-insensitive, and NULLs come back as "".
    PgResult r = run("SELECT j.job_no, j.program, j.status, j.planned_at,"
                     " COALESCE((SELECT NULLIF(r.started_at, '') FROM runs r WHERE r.job_no = j.job_no"
                     "           ORDER BY r.id DESC LIMIT 1),"
                     "          (SELECT MAX(s.status_at) FROM job_status s WHERE s.job_no = j.job_no AND s.status = $4)),"
                     " j.next_run_at"
                     " FROM jobs j WHERE j.user_id = $1 AND ($2 = '' OR lower(j.program) = lower($2))"
                     " ORDER BY j.job_no DESC LIMIT $3",
                     PgParams().add(userId).add(program).add(limit).add(std::string("reported")));
    std::vector<UserJobRow> out;
    for (int i = 0; i < r.rows(); ++i)
        out.push_back({r.text(i, 0), r.text(i, 1), r.text(i, 2), r.text(i, 3), r.isNull(i, 4) ? "" : r.text(i, 4),
                       r.isNull(i, 5) ? "" : r.text(i, 5)});
    return out;
}

// --- schemes ---------------------------------------------------------------------------------

namespace {
// The program is matched case-insensitively and the name exactly, like the schemes_key index.
const char* const kPgSchemeExists = "SELECT 1 FROM schemes WHERE user_id=$1 AND lower(program)=lower($2) AND name=$3";
}

bool PgJobStore::SaveScheme(const SchemeRow& row, bool replace) {
    std::lock_guard<std::mutex> lock(mu_);
    PgParams p;
    p.add(row.userId).add(row.program).add(row.name).add(row.items).add(row.condition).add(row.createDate);
    // Replacing upserts on the case-insensitive key and takes the new program spelling. Without
    // replace, any conflict makes the result false and leaves the stored scheme as it is.
    if (replace) {
        run("INSERT INTO schemes(user_id, program, name, items, condition_text, create_date)"
            " VALUES($1,$2,$3,$4,$5,$6) ON CONFLICT (user_id, lower(program), name) DO UPDATE SET"
            " program=EXCLUDED.program, items=EXCLUDED.items, condition_text=EXCLUDED.condition_text,"
            " create_date=EXCLUDED.create_date",
            p);
        return true;
    }
    return run("INSERT INTO schemes(user_id, program, name, items, condition_text, create_date)"
               " VALUES($1,$2,$3,$4,$5,$6) ON CONFLICT DO NOTHING",
               p)
               .changed() > 0;
}

std::vector<SchemeRow> PgJobStore::LoadSchemes(const std::string& userId, const std::string& program, size_t maxBytes) {
    std::lock_guard<std::mutex> lock(mu_);
    // The total size of items, conditions and names is checked before any scheme is read, so an
    // oversized set throws without being loaded.
    PgResult size = run("SELECT COALESCE(SUM(octet_length(items) + octet_length(condition_text) + octet_length(name)), 0)"
                        " FROM schemes WHERE user_id=$1 AND lower(program)=lower($2)",
                        PgParams().add(userId).add(program));
    if (static_cast<uint64_t>(size.integer(0, 0)) > maxBytes)
        throw StoreError("the schemes of user " + userId + " hold more than " + std::to_string(maxBytes) +
                         " bytes; delete some");
    // COLLATE "C" sorts names by byte, whatever the database's collation.
    PgResult r = run("SELECT user_id, program, name, items, condition_text, create_date FROM schemes"
                     " WHERE user_id=$1 AND lower(program)=lower($2) ORDER BY name COLLATE \"C\"",
                     PgParams().add(userId).add(program));
    std::vector<SchemeRow> out;
    for (int i = 0; i < r.rows(); ++i)
        out.push_back({r.text(i, 0), r.text(i, 1), r.text(i, 2), r.text(i, 3), r.text(i, 4), r.text(i, 5)});
    return out;
}

std::optional<SchemeRow> PgJobStore::FindScheme(const std::string& userId, const std::string& program,
                                                const std::string& name) {
    std::lock_guard<std::mutex> lock(mu_);
    PgResult r = run("SELECT user_id, program, name, items, condition_text, create_date FROM schemes"
                     " WHERE user_id=$1 AND lower(program)=lower($2) AND name=$3",
                     PgParams().add(userId).add(program).add(name));
    if (!r.rows()) return std::nullopt;
    return SchemeRow{r.text(0, 0), r.text(0, 1), r.text(0, 2), r.text(0, 3), r.text(0, 4), r.text(0, 5)};
}

bool PgJobStore::DeleteScheme(const std::string& userId, const std::string& program, const std::string& name) {
    std::lock_guard<std::mutex> lock(mu_);
    return run("DELETE FROM schemes WHERE user_id=$1 AND lower(program)=lower($2) AND name=$3",
               PgParams().add(userId).add(program).add(name))
               .changed() > 0;
}

JobStore::Rename PgJobStore::RenameScheme(const std::string& userId, const std::string& program,
                                          const std::string& oldName, const std::string& newName) {
    std::lock_guard<std::mutex> lock(mu_);
    PgTransaction tx(*this);
    // The early returns leave the transaction uncommitted, so it rolls back. Renaming a scheme to
    // its own name reports Done without writing anything.
    if (!run(kPgSchemeExists, PgParams().add(userId).add(program).add(oldName)).rows()) return Rename::NotFound;
    if (oldName == newName) return Rename::Done;
    if (run(kPgSchemeExists, PgParams().add(userId).add(program).add(newName)).rows()) return Rename::NameTaken;
    run("UPDATE schemes SET name=$4 WHERE user_id=$1 AND lower(program)=lower($2) AND name=$3",
        PgParams().add(userId).add(program).add(oldName).add(newName));
    tx.commit();
    return Rename::Done;
}

// --- rights ----------------------------------------------------------------------------------

std::optional<RightsRow> PgJobStore::FindRights(const std::string& dbName, const std::string& userId,
                                                const std::string& program) {
    std::lock_guard<std::mutex> lock(mu_);
    // Database and program are matched case-insensitively, like the user_rights_key index. A NULL
    // limit_list gives an empty list.
    PgResult r = run("SELECT db_name, user_id, program, power, info2, info3, limits, limit_list FROM user_rights"
                     " WHERE lower(db_name)=lower($1) AND user_id=$2 AND lower(program)=lower($3)",
                     PgParams().add(dbName).add(userId).add(program));
    if (!r.rows()) return std::nullopt;
    RightsRow x{r.text(0, 0), r.text(0, 1), r.text(0, 2), r.text(0, 3), r.text(0, 4), r.text(0, 5), r.text(0, 6), {}};
    if (!r.isNull(0, 7)) x.limitList = splitLimits(r.text(0, 7));
    return x;
}

void PgJobStore::PutRights(const RightsRow& row) {
    std::lock_guard<std::mutex> lock(mu_);
    PgParams p;
    p.add(row.dbName).add(row.userId).add(row.program).add(row.power).add(row.info2).add(row.info3).add(row.limits);
    // An empty list is stored as NULL so that it reads back as empty; stored as "", splitLimits
    // would give one empty entry.
    if (row.limitList.empty())
        p.addNull();
    else
        p.add(joinLimits(row.limitList));
    run("INSERT INTO user_rights(db_name, user_id, program, power, info2, info3, limits, limit_list)"
        " VALUES($1,$2,$3,$4,$5,$6,$7,$8) ON CONFLICT (lower(db_name), user_id, lower(program)) DO UPDATE SET"
        " db_name=EXCLUDED.db_name, program=EXCLUDED.program, power=EXCLUDED.power, info2=EXCLUDED.info2,"
        " info3=EXCLUDED.info3, limits=EXCLUDED.limits, limit_list=EXCLUDED.limit_list",
        p);
}

} // namespace rds
