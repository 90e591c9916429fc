/*
 * Implements the SQLite store and the parts of JobStore shared by both kinds: opening one store
 * object per target, the batched job insert, and the date and number texts. JobStore::Open picks
 * PostgreSQL or SQLite from the target text and hands out the live object for that target if one
 * exists. SqliteJobStore::Create opens the file, insists on a WAL journal and brings the schema up
 * to kSchemaVersion. InsertJob queues each caller's row and lets one thread at a time run
 * commitBatch, which numbers jobs from the day's counter; StoreAllOrEach retries a failed batch
 * job by job. The query and update methods of SqliteJobStore, and commitBatch, take mu_ before
 * they use the connection and its cached statements.
 */
#include "JobStore.h"

#include "JobRows.h"
#include "RowReaders.h"
#include "PgStore.h"
#include "SqliteStore.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <sys/time.h>

namespace rds {

namespace {

// The schema level this code writes: createSchema refuses a store marked higher and migrates one
// marked lower.
constexpr int kSchemaVersion = 3;

// Proleptic Gregorian calendar: days from 1970-01-01.
void civilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    // Shifts the day count so years start in March, putting any leap day at the end of a year; an
    // era is 400 years (146097 days), and the subtraction makes the division round down for
    // negative counts.
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Year within the era, after taking out the leap days of the 4-, 100- and 400-year cycles.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // mp counts months from March (0 = March, 11 = February), so the month lengths follow the
    // 153-days-per-5-months pattern.
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    // January and February were counted in the March-based year before, so they move to the next
    // civil year.
    y += m <= 2;
}

// Items are joined with control character 3 between them: {"a","b"} gives "a", char 3, "b". An
// empty list gives "", which PutRights never stores; it writes NULL instead.
std::string joinLimits(const std::vector<std::string>& list) {
    std::string s;
    for (size_t i = 0; i < list.size(); ++i) {
        if (i) s += '\x03';
        s += list[i];
    }
    return s;
}

// any is false for a NULL column and yields no items; otherwise there is at least one item, so ""
// reads back as one empty string and a text with one separator as two items.
std::vector<std::string> splitLimits(const std::string& s, bool any) {
    std::vector<std::string> out;
    if (!any) return out;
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

// ReadJob reads these by position, so the order here must match it; "record", when asked for, is
// appended after the last of them.
const char* const kJobColumns =
    "job_no, origin, program, user_id, company, db_name, job_kind, run_choice, planned_at, created_at, status, "
    "computer, next_run_no, next_run_at, missed_runs";

// Forwards to ReadJob from RowReaders.h.
JobRow ReadJobRow(Statement& st, bool withRecord) { return ReadJob(st, withRecord); }


// Local wall-clock time to the second; gettimeofday's microseconds are dropped. The "YYYY-MM-DD
// hh:mm:ss" layout is what commitBatch slices the day key from.
std::string NowText() {
    timeval tv;
    gettimeofday(&tv, nullptr);
    std::tm tm;
    const time_t t = tv.tv_sec;
    localtime_r(&t, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

std::string DateTimeText(double days) {
    // A NaN, an infinity or a value beyond three million days gives an empty text instead of a
    // date.
    if (!std::isfinite(days) || std::fabs(days) > 3e6) return std::string();
    // Before 1899-12-30 the day part counts towards zero and the time stays a positive fraction.
    const double whole = std::trunc(days);
    // The fraction is rounded to whole seconds. A fraction so close to 1 that it rounds to 86400
    // moves the day one step away from zero and leaves 00:00:00.
    int64_t secs = std::llround(std::fabs(days - whole) * 86400.0);
    int64_t day = static_cast<int64_t>(whole);
    if (secs >= 86400) {
        secs -= 86400;
        day += days < 0 ? -1 : 1;
    }
    int64_t y;
    unsigned m, d;
    // 25569 is the distance from automation day 0 to civilFromDays' day 0, so 25569.5 becomes day
    // 0 at 43200 seconds, 12:00:00. For -1.25 the whole part is -1 and the positive fraction 0.25
    // gives 21600 seconds, 06:00:00 on day -1.
    civilFromDays(day - 25569, y, m, d);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u %02d:%02d:%02d", static_cast<long long>(y), m, d,
                  int(secs / 3600), int(secs / 60 % 60), int(secs % 60));
    return buf;
}

bool IsDate8(const std::string& s) {
    // Only eight ASCII digits pass, so stoi below cannot fail or see a sign.
    if (s.size() != 8) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    const int y = std::stoi(s.substr(0, 4)), m = std::stoi(s.substr(4, 2)), d = std::stoi(s.substr(6, 2));
    // The four digits cap the year at 9999; 1753 is the lower bound.
    if (y < 1753 || m < 1 || m > 12 || d < 1) return false;
    static const int mdays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Gregorian rule: a century year is a leap year only when divisible by 400, so February of
    // such a year keeps 28 days otherwise.
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= mdays[m - 1] + (m == 2 && leap ? 1 : 0);
}

// --- opening ---------------------------------------------------------------------------------

bool IsPostgresTarget(const std::string& t) {
    // rfind(x, 0) == 0 is a prefix test: only a text beginning with the scheme counts.
    if (t.rfind("postgresql://", 0) == 0 || t.rfind("postgres://", 0) == 0) return true;
    // libpq key=value words: a path never starts with one of these keys followed by '='.
    for (const char* key : {"host=", "hostaddr=", "dbname=", "port=", "user=", "service="})
        if (t.rfind(key, 0) == 0) return true;
    return false;
}

std::string JobNumber(const std::string& day, int64_t seq) {
    // Each day allows sequences 1 to 999999; past that, no number is made and the insert of that
    // job fails.
    if (seq > 999999) throw StoreError("no job numbers left for " + day + " (999999 used)");
    char buf[24];
    // Zero-padded to six digits, so seq 42 gives day + "000042": every number is 14 characters and
    // sorts as text in creation order.
    std::snprintf(buf, sizeof buf, "%06lld", static_cast<long long>(seq));
    return day + buf;
}

std::shared_ptr<JobStore> JobStore::Open(const std::string& path, bool create) {
    // Process-wide registry of open stores. It holds weak_ptrs, so a store closes when its last
    // user lets go, and a later Open makes a new one.
    static std::mutex mapMu;
    static std::map<std::string, std::weak_ptr<JobStore>> open;
    if (path.empty()) throw StoreError("no database file configured");
    const bool pg = IsPostgresTarget(path);
    std::string key = path;
    // Different spellings of one file path map to one key and so to one object. If canonicalising
    // fails, the text as given is the key. PostgreSQL texts are used unchanged.
    if (!pg) {
        std::error_code ec;
        key = std::filesystem::weakly_canonical(path, ec).string();
        if (ec || key.empty()) key = path;
    }
    // The lock spans the lookup and the creation, so two threads opening the same target cannot
    // both create a store.
    std::lock_guard<std::mutex> lock(mapMu);
    if (auto it = open.find(key); it != open.end())
        if (auto alive = it->second.lock()) return alive;
    // Replaces an expired entry for the key as well as adding a new one.
    std::shared_ptr<JobStore> store = pg ? PgJobStore::Create(path, create) : SqliteJobStore::Create(path, create);
    open[key] = store;
    return store;
}

JobStore::~JobStore() = default;

std::shared_ptr<JobStore> SqliteJobStore::Create(const std::string& path, bool create) {
    std::error_code ec;
    // Without create a missing file is an error, because sqlite3_open_v2 without
    // SQLITE_OPEN_CREATE would fail anyway, and this gives a clearer message.
    if (!create && !std::filesystem::exists(path)) throw StoreError("no database at " + path);
    if (create) {
        const auto parent = std::filesystem::path(path).parent_path();
        if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    }
    sqlite3* db = nullptr;
    // FULLMUTEX makes SQLite serialise calls on this connection itself, in addition to mu_.
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_FULLMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        // sqlite3_open_v2 can hand back a handle even when it fails; its message is read before
        // the handle is closed.
        std::string msg = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        throw StoreError("cannot open database " + path + ": " + msg);
    }
    std::shared_ptr<SqliteJobStore> store(new SqliteJobStore(path, db));
    try {
        // Waits up to 15 seconds for locks held by other processes before a statement reports the
        // database busy.
        sqlite3_busy_timeout(db, 15000);
        {
            Statement wal(db, "PRAGMA journal_mode=WAL");
            if (!wal.step() || wal.text(0) != "wal")
                throw StoreError("database " + path + " cannot use a WAL journal");
        }
        Exec(db, "PRAGMA synchronous=FULL");
        Exec(db, "PRAGMA foreign_keys=ON");
        store->createSchema();
    } catch (const SqlError& e) {
        throw StoreError("cannot open database " + path + ": " + e.what());
    }
    return store;
}

SqliteJobStore::SqliteJobStore(std::string path, sqlite3* db) : JobStore(std::move(path)), db_(db) {}

Statement& SqliteJobStore::prepared(const char* sql) {
    // One cached Statement per SQL text. A reused one is reset before it is handed out, so callers
    // bind fresh values.
    auto& slot = prepared_[sql];
    if (!slot)
        slot = std::make_unique<Statement>(db_, sql);
    else
        slot->reset();
    return *slot;
}

void SqliteJobStore::CheckWritable() {
    std::lock_guard<std::mutex> lock(mu_);
    if (sqlite3_db_readonly(db_, "main") == 1) throw StoreError("the database " + path() + " is read-only");
    // A write lock taken and given back: fails on a file the process may open but not change.
    try {
        Exec(db_, "BEGIN IMMEDIATE");
        Exec(db_, "UPDATE rds_meta SET value=value");
        Exec(db_, "COMMIT");
    } catch (const SqlError& e) {
        // Rolls back when BEGIN or UPDATE failed after the transaction was opened; a ROLLBACK with
        // no open transaction fails too, and that error is ignored so the first error is the one
        // reported.
        try {
            Exec(db_, "ROLLBACK");
        } catch (const SqlError&) {
        }
        throw StoreError("the database " + path() + " cannot be written: " + e.what());
    }
}

SqliteJobStore::~SqliteJobStore() {
    // Cached statements must be finalised before the connection closes, so prepared_ is cleared
    // first.
    prepared_.clear(); // finalised before the connection closes
    sqlite3_close_v2(db_);
}

void SqliteJobStore::createSchema() {
    // Table creation, the version check and any migration share one transaction, so another
    // process never sees a half-upgraded schema.
    Transaction tx(db_);
    Exec(db_,
         "CREATE TABLE IF NOT EXISTS rds_meta(name TEXT PRIMARY KEY, value TEXT NOT NULL);"
         "CREATE TABLE IF NOT EXISTS job_counter(day TEXT PRIMARY KEY, last_seq INTEGER NOT NULL);"
         "CREATE TABLE IF NOT EXISTS jobs("
         " job_no TEXT PRIMARY KEY, origin TEXT NOT NULL, program TEXT NOT NULL, user_id TEXT NOT NULL,"
         " company TEXT NOT NULL, db_name TEXT NOT NULL, job_kind TEXT NOT NULL, run_choice INTEGER NOT NULL,"
         " planned_at TEXT NOT NULL, created_at TEXT NOT NULL, status TEXT NOT NULL,"
         " computer TEXT NOT NULL DEFAULT '', record BLOB NOT NULL);"
         "CREATE TABLE IF NOT EXISTS job_status("
         " id INTEGER PRIMARY KEY AUTOINCREMENT, job_no TEXT NOT NULL REFERENCES jobs(job_no),"
         " status TEXT NOT NULL, status_text TEXT NOT NULL, status_at TEXT NOT NULL, recorded_at TEXT NOT NULL);"
         "CREATE INDEX IF NOT EXISTS job_status_by_job ON job_status(job_no, id);"
         "CREATE TABLE IF NOT EXISTS schemes("
         " user_id TEXT NOT NULL, program TEXT NOT NULL COLLATE NOCASE, name TEXT NOT NULL,"
         " items TEXT NOT NULL, condition_text TEXT NOT NULL, create_date TEXT NOT NULL,"
         " PRIMARY KEY(user_id, program, name));"
         "CREATE TABLE IF NOT EXISTS user_rights("
         " db_name TEXT NOT NULL COLLATE NOCASE, user_id TEXT NOT NULL, program TEXT NOT NULL COLLATE NOCASE,"
         " power TEXT NOT NULL, info2 TEXT NOT NULL DEFAULT '', info3 TEXT NOT NULL DEFAULT '',"
         " limits TEXT NOT NULL DEFAULT '', limit_list TEXT,"
         " PRIMARY KEY(db_name, user_id, program));");
    std::string version;
    {
        Statement ver(db_, "SELECT value FROM rds_meta WHERE name='schema_version'");
        if (ver.step()) version = ver.text(0);
    }
    // atoi turns a non-numeric version into 0, which counts as older and is migrated from 0.
    if (!version.empty()) {
        if (std::atoi(version.c_str()) > kSchemaVersion)
            throw StoreError("database " + path() + " has a newer schema (" + version + ") than this server");
    } else {
        // A store with no version row, including a new file, is marked 1 and then migrated like an
        // old store: 1 through to 3.
        Statement(db_, "INSERT INTO rds_meta(name, value) VALUES('schema_version', 1)").run();
        version = "1";
    }
    // A store of an older server is brought up to this schema in the same transaction.
    if (std::atoi(version.c_str()) < kSchemaVersion) {
        migrate(std::atoi(version.c_str()));
        Statement(db_, "UPDATE rds_meta SET value=?1 WHERE name='schema_version'").bind(1, int64_t(kSchemaVersion)).run();
    }
    tx.commit();
}

// --- jobs ------------------------------------------------------------------------------------

// Concurrent submissions share one commit: whoever finds no commit running takes every job queued
// so far into one transaction; the others wait for it. Each job still returns only after the
// commit that holds it, so an acknowledged job is a stored job; one fsync serves the whole batch.
std::string JobStore::InsertJob(JobRow& row) {
    // me lives on this thread's stack. It stays valid because the thread does not leave the loop
    // until a committing thread has set done under queueMu_.
    Pending me{&row, false, nullptr};
    std::unique_lock<std::mutex> lk(queueMu_);
    queue_.push_back(&me);
    // Wakes a leader that is gathering, so it can recount the queue.
    arrivedCv_.notify_one();
    while (!me.done) {
        // Another thread is committing; wait for it to finish, then check again whether this job
        // was taken.
        if (committing_) {
            queueCv_.wait(lk);
            continue;
        }
        committing_ = true;
        // Clients answered by one commit come back together: the first of them waits a moment
        // for the rest instead of taking a commit of its own while they wait for the next.
        if (const auto wait = gatherWait(); wait.count() > 0 && queue_.size() < lastBatch_) {
            const auto until = std::chrono::steady_clock::now() + wait;
            while (queue_.size() < lastBatch_ && arrivedCv_.wait_until(lk, until) != std::cv_status::timeout) {
            }
        }
        std::vector<Pending*> batch;
        // The queue is first come, first served, and a batch takes at most 256 entries. With 300
        // waiting, the leader takes the first 256; if its own job is among the other 44, it loops
        // and commits again.
        while (!queue_.empty() && batch.size() < kMaxBatch) {
            batch.push_back(queue_.front());
            queue_.pop_front();
        }
        lastBatch_ = batch.size();
        // The lock is released during the commit so new submissions can queue for the next batch.
        lk.unlock();
        commitBatch(batch);
        lk.lock();
        // done is set for each job of the batch, stored or failed; a failed job's error already
        // sits in its Pending.
        for (Pending* p : batch) p->done = true; // under the lock the waiters read it with
        committing_ = false;
        queueCv_.notify_all();
    }
    // Errors travel from the committing thread to the caller through the exception_ptr.
    if (me.error) std::rethrow_exception(me.error);
    return row.jobNo;
}

namespace {
const char* const kSqlCounter = "SELECT last_seq FROM job_counter WHERE day=?1";
const char* const kSqlMaxJob = "SELECT MAX(job_no) FROM jobs WHERE job_no BETWEEN ?1 AND ?2";
const char* const kSqlInsertJob =
    "INSERT INTO jobs(job_no, origin, program, user_id, company, db_name, job_kind, run_choice,"
    " planned_at, created_at, status, computer, record, next_run_no, next_run_at, missed_runs)"
    " VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16)";
const char* const kSqlInsertFirstStatus =
    "INSERT INTO job_status(job_no, status, status_text, status_at, recorded_at) VALUES(?1,?2,'',?3,?3)";
const char* const kSqlPutCounter = "INSERT OR REPLACE INTO job_counter(day, last_seq) VALUES(?1, ?2)";
} // namespace

// Per job two inserts (the job and its first status row) with statements prepared once; the
// counter is read and written once per batch. A job that fails is retried alone, so one bad row
// does not take the others of its batch with it and costs the others nothing when all is well.
void SqliteJobStore::commitBatch(const std::vector<Pending*>& batch) {
    std::lock_guard<std::mutex> lock(mu_);
    const std::string created = NowText();
    // Day key "YYYYMMDD" sliced from NowText's "YYYY-MM-DD hh:mm:ss". Each batch numbers jobs
    // within its own creation day.
    const std::string day = created.substr(0, 4) + created.substr(5, 2) + created.substr(8, 2);
    auto storeAll = [&](const std::vector<Pending*>& part) {
        Transaction tx(db_);
        // Starts at 0 when the day has no counter row yet, so the first job of a day gets sequence
        // 1.
        int64_t last = 0;
        {
            Statement& st = prepared(kSqlCounter);
            st.bind(1, day);
            if (st.step()) last = st.integer(0);
            st.reset();
        }
        {
            // A counter row lost by hand must not let a number come back.
            Statement& st = prepared(kSqlMaxJob);
            st.bind(1, day + "000000").bind(2, day + "999999");
            if (st.step() && !st.isNull(0)) {
                const std::string maxNo = st.text(0);
                // Only 14-character numbers are parsed. With counter 41 and highest stored number
                // ending 000043, last is 43 and the next job gets 000044.
                if (maxNo.size() == 14) last = std::max<int64_t>(last, std::stoll(maxNo.substr(8)));
            }
            st.reset();
        }
        std::vector<std::string> numbers;
        for (Pending* p : part) {
            JobRow& row = *p->row;
            // JobNumber throws once last reaches 999999; the exception leaves storeAll before
            // commit, so the batch is retried job by job.
            const std::string no = JobNumber(day, last + 1);
            Statement& job = prepared(kSqlInsertJob);
            job.bind(1, no).bind(2, row.origin).bind(3, row.program).bind(4, row.userId).bind(5, row.company);
            job.bind(6, row.dbName).bind(7, row.jobKind).bind(8, int64_t(row.runChoice)).bind(9, row.plannedAt);
            job.bind(10, created).bind(11, row.status).bind(12, row.computer).bindBlob(13, row.record);
            // Parameters 14 and 16 are bound here; 15 is bound below either to the time or to
            // NULL, because an absent time is stored as NULL, not as "".
            job.bind(14, int64_t(row.nextRunNo)).bind(16, row.missedRuns);
            if (row.nextRunAt)
                job.bind(15, *row.nextRunAt);
            else
                job.bindNull(15);
            job.run();
            job.reset();
            Statement& status = prepared(kSqlInsertFirstStatus);
            // ?3 fills both status_at and recorded_at with the creation time.
            status.bind(1, no).bind(2, row.status).bind(3, created).run();
            status.reset();
            ++last;
            numbers.push_back(no);
        }
        // The counter is written once, after all inserts of the batch, with the last number used.
        prepared(kSqlPutCounter).bind(1, day).bind(2, last).run();
        prepared(kSqlPutCounter).reset();
        tx.commit();
        // Rows get their number and time only after commit, so a failed attempt leaves them
        // untouched for the retry.
        for (size_t i = 0; i < part.size(); ++i) {
            part[i]->row->jobNo = numbers[i];
            part[i]->row->createdAt = created;
        }
    };
    StoreAllOrEach(batch, storeAll);
}

void JobStore::StoreAllOrEach(const std::vector<Pending*>& batch,
                              const std::function<void(const std::vector<Pending*>&)>& storeAll) {
    try {
        // First try: the whole batch in one transaction.
        storeAll(batch);
        return;
    } catch (...) {
        // A batch of one has nothing to split; its error is final.
        if (batch.size() == 1) {
            batch[0]->error = std::current_exception();
            return;
        }
    }
    // Each job is tried in its own transaction. Only jobs that are stored consume numbers, so
    // failures leave no gap.
    for (Pending* p : batch) {
        try {
            storeAll({p});
        } catch (...) {
            p->error = std::current_exception();
        }
    }
}

std::vector<JobRow> SqliteJobStore::ListJobs(bool withRecord) {
    std::lock_guard<std::mutex> lock(mu_);
    // job_no has a fixed width, so text order is creation order.
    std::string sql = std::string("SELECT ") + kJobColumns + (withRecord ? ", record" : "") + " FROM jobs ORDER BY job_no";
    Statement st(db_, sql);
    std::vector<JobRow> out;
    while (st.step()) out.push_back(ReadJobRow(st, withRecord));
    return out;
}

std::vector<JobRow> SqliteJobStore::ListUserJobs(const std::string& userId) {
    std::lock_guard<std::mutex> lock(mu_);
    // Descending job_no puts the newest job first.
    Statement st(db_, std::string("SELECT ") + kJobColumns + " FROM jobs WHERE user_id=?1 ORDER BY job_no DESC");
    st.bind(1, userId);
    std::vector<JobRow> out;
    while (st.step()) out.push_back(ReadJobRow(st, false));
    return out;
}

std::optional<JobRow> SqliteJobStore::FindJob(const std::string& jobNo) {
    std::lock_guard<std::mutex> lock(mu_);
    // A single job is always read with its record.
    Statement st(db_, std::string("SELECT ") + kJobColumns + ", record FROM jobs WHERE job_no=?1");
    st.bind(1, jobNo);
    if (!st.step()) return std::nullopt;
    return ReadJobRow(st, true);
}

bool SqliteJobStore::AddStatus(const std::string& jobNo, const std::string& status, const std::string& text,
                         const std::string& at) {
    std::lock_guard<std::mutex> lock(mu_);
    Transaction tx(db_);
    Statement upd(db_, "UPDATE jobs SET status=?2 WHERE job_no=?1");
    upd.bind(1, jobNo).bind(2, status).run();
    // No job row changed, so the job does not exist; nothing is committed and no status row is
    // written.
    if (sqlite3_changes(db_) == 0) return false;
    Statement(db_, "INSERT INTO job_status(job_no, status, status_text, status_at, recorded_at) VALUES(?1,?2,?3,?4,?5)")
        .bind(1, jobNo)
        .bind(2, status)
        .bind(3, text)
        .bind(4, at)
        .bind(5, NowText())
        .run();
    tx.commit();
    return true;
}

std::vector<StatusRow> SqliteJobStore::StatusHistory(const std::string& jobNo) {
    std::lock_guard<std::mutex> lock(mu_);
    // id is AUTOINCREMENT, so ordering by it gives the order in which status rows were recorded.
    Statement st(db_, "SELECT status, status_text, status_at, recorded_at FROM job_status WHERE job_no=?1 ORDER BY id");
    st.bind(1, jobNo);
    std::vector<StatusRow> out;
    while (st.step()) out.push_back({st.text(0), st.text(1), st.text(2), st.text(3)});
    return out;
}

// --- schemes ---------------------------------------------------------------------------------

bool SqliteJobStore::SaveScheme(const SchemeRow& row, bool replace) {
    std::lock_guard<std::mutex> lock(mu_);
    // The existence check and the write share one transaction, so the answer to "exists" still
    // holds when the row is written.
    Transaction tx(db_);
    {
        Statement st(db_, "SELECT 1 FROM schemes WHERE user_id=?1 AND program=?2 AND name=?3");
        st.bind(1, row.userId).bind(2, row.program).bind(3, row.name);
        // program is declared COLLATE NOCASE, so a scheme saved under another letter case of the
        // program counts as existing; name compares exactly.
        if (st.step() && !replace) return false;
    }
    Statement(db_,
              "INSERT OR REPLACE INTO schemes(user_id, program, name, items, condition_text, create_date)"
              " VALUES(?1,?2,?3,?4,?5,?6)")
        .bind(1, row.userId)
        .bind(2, row.program)
        .bind(3, row.name)
        .bind(4, row.items)
        .bind(5, row.condition)
        .bind(6, row.createDate)
        .run();
    tx.commit();
    return true;
}

std::vector<SchemeRow> SqliteJobStore::LoadSchemes(const std::string& userId, const std::string& program, size_t maxBytes) {
    std::lock_guard<std::mutex> lock(mu_);
    {
        Statement size(db_,
                       "SELECT COALESCE(SUM(LENGTH(CAST(items AS BLOB)) + LENGTH(CAST(condition_text AS BLOB)) +"
                       " LENGTH(CAST(name AS BLOB))), 0) FROM schemes WHERE user_id=?1 AND program=?2");
        size.bind(1, userId).bind(2, program);
        if (size.step() && static_cast<uint64_t>(size.integer(0)) > maxBytes)
            throw StoreError("the schemes of user " + userId + " hold more than " + std::to_string(maxBytes) +
                             " bytes; delete some");
    }
    Statement st(db_,
                 "SELECT user_id, program, name, items, condition_text, create_date FROM schemes"
                 " WHERE user_id=?1 AND program=?2 ORDER BY name");
    st.bind(1, userId).bind(2, program);
    std::vector<SchemeRow> out;
    while (st.step()) out.push_back({st.text(0), st.text(1), st.text(2), st.text(3), st.text(4), st.text(5)});
    return out;
}

std::optional<SchemeRow> SqliteJobStore::FindScheme(const std::string& userId, const std::string& program,
                                              const std::string& name) {
    std::lock_guard<std::mutex> lock(mu_);
    Statement st(db_,
                 "SELECT user_id, program, name, items, condition_text, create_date FROM schemes"
                 " WHERE user_id=?1 AND program=?2 AND name=?3");
    st.bind(1, userId).bind(2, program).bind(3, name);
    if (!st.step()) return std::nullopt;
    return SchemeRow{st.text(0), st.text(1), st.text(2), st.text(3), st.text(4), st.text(5)};
}

bool SqliteJobStore::DeleteScheme(const std::string& userId, const std::string& program, const std::string& name) {
    std::lock_guard<std::mutex> lock(mu_);
    Statement(db_, "DELETE FROM schemes WHERE user_id=?1 AND program=?2 AND name=?3")
        .bind(1, userId)
        .bind(2, program)
        .bind(3, name)
        .run();
    return sqlite3_changes(db_) > 0;
}

JobStore::Rename SqliteJobStore::RenameScheme(const std::string& userId, const std::string& program,
                                        const std::string& oldName, const std::string& newName) {
    std::lock_guard<std::mutex> lock(mu_);
    Transaction tx(db_);
    {
        Statement st(db_, "SELECT 1 FROM schemes WHERE user_id=?1 AND program=?2 AND name=?3");
        st.bind(1, userId).bind(2, program).bind(3, oldName);
        // NotFound is checked before the names are compared, so renaming a missing scheme to its
        // own name still reports NotFound.
        if (!st.step()) return Rename::NotFound;
    }
    // Same name: reported as done with nothing written.
    if (oldName == newName) return Rename::Done;
    {
        Statement st(db_, "SELECT 1 FROM schemes WHERE user_id=?1 AND program=?2 AND name=?3");
        st.bind(1, userId).bind(2, program).bind(3, newName);
        // Names compare exactly, so a rename that changes only letter case is not blocked here.
        if (st.step()) return Rename::NameTaken;
    }
    Statement(db_, "UPDATE schemes SET name=?4 WHERE user_id=?1 AND program=?2 AND name=?3")
        .bind(1, userId)
        .bind(2, program)
        .bind(3, oldName)
        .bind(4, newName)
        .run();
    tx.commit();
    return Rename::Done;
}

// --- rights ----------------------------------------------------------------------------------

std::optional<RightsRow> SqliteJobStore::FindRights(const std::string& dbName, const std::string& userId,
                                              const std::string& program) {
    std::lock_guard<std::mutex> lock(mu_);
    Statement st(db_,
                 "SELECT db_name, user_id, program, power, info2, info3, limits, limit_list FROM user_rights"
                 " WHERE db_name=?1 AND user_id=?2 AND program=?3");
    st.bind(1, dbName).bind(2, userId).bind(3, program);
    if (!st.step()) return std::nullopt;
    RightsRow r{st.text(0), st.text(1), st.text(2), st.text(3), st.text(4), st.text(5), st.text(6), {}};
    // A NULL limit_list gives an empty list; a non-NULL column gives at least one item.
    r.limitList = splitLimits(st.text(7), !st.isNull(7));
    return r;
}

void SqliteJobStore::PutRights(const RightsRow& row) {
    std::lock_guard<std::mutex> lock(mu_);
    Statement st(db_,
                 "INSERT OR REPLACE INTO user_rights(db_name, user_id, program, power, info2, info3, limits, limit_list)"
                 " VALUES(?1,?2,?3,?4,?5,?6,?7,?8)");
    st.bind(1, row.dbName).bind(2, row.userId).bind(3, row.program).bind(4, row.power).bind(5, row.info2);
    st.bind(6, row.info3).bind(7, row.limits);
    // An empty list is stored as NULL. A list of one empty string is stored as "" and reads back
    // as one empty string, so both round-trip as they were.
    if (row.limitList.empty())
        st.bindNull(8);
    else
        st.bind(8, joinLimits(row.limitList));
    st.run();
}

} // namespace rds
