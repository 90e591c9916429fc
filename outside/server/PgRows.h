/*
 * Wraps libpq results and parameter lists, and maps result rows onto the shared row readers, so
 * the PostgreSQL store reads jobs, runs and notices through the same ReadJob, ReadRun and
 * ReadNotice as the SQLite one. A PgParams is filled and handed to PgJobStore::run, which turns it
 * into the arrays PQexecPrepared takes. The PgResult that comes back owns its PGresult and frees
 * it. PgCells adapts one row of it to the readers, and PgTransaction brackets a series of calls
 * with BEGIN and COMMIT or ROLLBACK.
 */
#pragma once
// What the PostgreSQL store's units share: results and parameters of statements, the column lists
// and readers of job, run and notice rows.
#include "PgStore.h"
#include "RowReaders.h"

#include <libpq-fe.h>

#include <cstdlib>
#include <cstring>

namespace rds {

// The result of one statement; rows are read by index.
class PgResult {
public:
    explicit PgResult(PGresult* r) : r_(r) {}
    // The moved-from object keeps a null pointer, which PQclear ignores, so only one owner frees
    // the result.
    PgResult(PgResult&& o) noexcept : r_(o.r_) { o.r_ = nullptr; }
    PgResult(const PgResult&) = delete;
    PgResult& operator=(const PgResult&) = delete;
    ~PgResult() { PQclear(r_); }

    int rows() const { return PQntuples(r_); }
    int64_t changed() const {
        const char* n = PQcmdTuples(r_);
        // Commands without a row count give an empty string, which reads as 0.
        return n && *n ? std::atoll(n) : 0;
    }
    bool isNull(int row, int col) const { return PQgetisnull(r_, row, col) != 0; }
    std::string text(int row, int col) const {
        return std::string(PQgetvalue(r_, row, col), static_cast<size_t>(PQgetlength(r_, row, col)));
    }
    // A NULL cell reads as 0.
    int64_t integer(int row, int col) const { return isNull(row, col) ? 0 : std::atoll(PQgetvalue(r_, row, col)); }
    // A bytea column in the text form ("\x" and hex digits).
    std::string bytes(int row, int col) const {
        const char* v = PQgetvalue(r_, row, col);
        const size_t n = static_cast<size_t>(PQgetlength(r_, row, col));
        std::string out;
        // A value not in hex form gives an empty string. Example: "\x4142" gives "AB"; a trailing
        // odd digit is dropped by the i + 1 < n test, and `| 0x20` lets upper-case digits decode
        // too.
        if (n < 2 || v[0] != '\\' || v[1] != 'x') return out;
        out.reserve((n - 2) / 2);
        auto hex = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
        for (size_t i = 2; i + 1 < n; i += 2) out.push_back(static_cast<char>(hex(v[i]) << 4 | hex(v[i + 1])));
        return out;
    }

private:
    PGresult* r_;
};

// Parameters of one statement: texts, whole numbers, nulls and bytes (sent binary).
class PgParams {
public:
    // The three vectors stay the same length because every add goes through here; addNull and
    // addBytes then adjust the last entry.
    PgParams& add(std::string v) {
        vals_.push_back(std::move(v));
        null_.push_back(false);
        binary_.push_back(0);
        return *this;
    }
    PgParams& add(const char* v) { return add(std::string(v)); }
    // Numbers are sent as decimal text.
    PgParams& add(int64_t v) { return add(std::to_string(v)); }
    PgParams& add(int v) { return add(std::to_string(v)); }
    PgParams& addNull() {
        add(std::string());
        null_.back() = true;
        return *this;
    }
    PgParams& addBytes(std::string v) {
        add(std::move(v));
        binary_.back() = 1;
        return *this;
    }
    PgParams& add(const std::optional<std::string>& v) { return v ? add(*v) : addNull(); }

    int count() const { return static_cast<int>(vals_.size()); }
    // Appends one pointer and length per parameter, with nullptr for a NULL. The pointers point
    // into vals_, so the PgParams must outlive the call that uses them.
    void fill(std::vector<const char*>& values, std::vector<int>& lengths) const {
        for (size_t i = 0; i < vals_.size(); ++i) {
            values.push_back(null_[i] ? nullptr : vals_[i].c_str());
            lengths.push_back(static_cast<int>(vals_[i].size()));
        }
    }
    // Gives 1 for binary parameters and 0 for text ones; the pointer is valid only until the next
    // add.
    const int* formats() const { return binary_.data(); }

private:
    std::vector<std::string> vals_;
    std::vector<bool> null_;
    std::vector<int> binary_;
};

// BEGIN ... COMMIT on the store's connection; rolls back when left without commit().
class PgTransaction {
public:
    // BEGIN goes through exec, so it can reconnect or throw. The destructor calls PQexec directly
    // so that a failed ROLLBACK never throws from it.
    explicit PgTransaction(PgJobStore& s) : s_(s) { s_.exec("BEGIN"); }
    ~PgTransaction() {
        if (!done_) PQclear(PQexec(s_.conn_, "ROLLBACK"));
    }
    // done_ is set only after COMMIT succeeds; if COMMIT throws, the destructor still sends
    // ROLLBACK.
    void commit() {
        s_.exec("COMMIT");
        done_ = true;
    }

private:
    PgJobStore& s_;
    bool done_ = false;
};

// One row of a result, as the shared row readers read it.
struct PgCells {
    // Holds a reference, so a PgCells must not outlive its result.
    const PgResult& r;
    int row;
    std::string text(int col) const { return r.text(row, col); }
    int64_t integer(int col) const { return r.integer(row, col); }
    bool isNull(int col) const { return r.isNull(row, col); }
    std::string blob(int col) const { return r.bytes(row, col); }
};

// Order expected by ReadJob; queries that need the record append it as the last column.
inline const char* const kJobCols =
    "job_no, origin, program, user_id, company, db_name, job_kind, run_choice, planned_at, created_at, status,"
    " computer, next_run_no, next_run_at, missed_runs";

inline JobRow readJob(const PgResult& r, int i, bool withRecord) { return ReadJob(PgCells{r, i}, withRecord); }

// A macro, so it can be joined with neighbouring string literals at compile time.
#define RUN_COLS                                                                                                       \
    "id, job_no, run_no, run_key, planned_at, started_at, ended_at, status, attempts, COALESCE(retry_at, ''),"        \
    " COALESCE(lease_until, 0), runner, outputs, error"

inline RunRow readRun(const PgResult& r, int i) { return ReadRun(PgCells{r, i}); }

#define NOTICE_COLS "id, run_id, job_no, recipient, name, channel, address, status, attempts, next_at, last_error, sent_at"

inline NoticeRow readNotice(const PgResult& r, int i) { return ReadNotice(PgCells{r, i}); }

} // namespace rds
