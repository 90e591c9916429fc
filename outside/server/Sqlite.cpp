/*
 * Wraps SQLite calls so that every failure becomes an SqlError carrying SQLite's message, which
 * spares callers from checking return codes. A Statement is prepared once, bound by chained calls,
 * stepped for its rows and reset for reuse, and it is finalised when destroyed. A Transaction
 * takes the write lock as soon as it is constructed and rolls back unless commit() succeeded.
 */
#include "Sqlite.h"

namespace rds {

void Fail(sqlite3* db, std::string_view what) {
    throw SqlError(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "no database"));
}

void Exec(sqlite3* db, const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        // The message from sqlite3_exec is preferred, and it must be released with sqlite3_free.
        std::string msg = err ? err : sqlite3_errmsg(db);
        sqlite3_free(err);
        throw SqlError(msg);
    }
}

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &st_, nullptr) != SQLITE_OK)
        Fail(db, "prepare");
}

Statement::~Statement() { sqlite3_finalize(st_); }

Statement& Statement::bind(int i, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the string_view does not have to outlive
    // the call.
    if (sqlite3_bind_text64(st_, i, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8) != SQLITE_OK)
        Fail(db_, "bind");
    return *this;
}

Statement& Statement::bindBlob(int i, std::string_view bytes) {
    if (sqlite3_bind_blob64(st_, i, bytes.data(), bytes.size(), SQLITE_TRANSIENT) != SQLITE_OK) Fail(db_, "bind");
    return *this;
}

Statement& Statement::bind(int i, int64_t v) {
    if (sqlite3_bind_int64(st_, i, v) != SQLITE_OK) Fail(db_, "bind");
    return *this;
}

Statement& Statement::bindNull(int i) {
    if (sqlite3_bind_null(st_, i) != SQLITE_OK) Fail(db_, "bind");
    return *this;
}

bool Statement::step() {
    const int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // Fail is [[noreturn]], so every other result code throws here.
    Fail(db_, "step");
}

void Statement::run() {
    while (step()) {
    }
}

void Statement::reset() {
    sqlite3_reset(st_);
    // Clearing the bindings stops a reused statement from carrying values over from its last use.
    sqlite3_clear_bindings(st_);
}

std::string Statement::text(int col) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st_, col));
    // The byte count is read after the text pointer, so embedded NULs are kept. SQL NULL gives an
    // empty string, and isNull tells the two apart.
    return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(st_, col))) : std::string();
}

std::string Statement::blob(int col) const {
    const auto* p = static_cast<const char*>(sqlite3_column_blob(st_, col));
    return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(st_, col))) : std::string();
}

int64_t Statement::integer(int col) const { return sqlite3_column_int64(st_, col); }

bool Statement::isNull(int col) const { return sqlite3_column_type(st_, col) == SQLITE_NULL; }

// IMMEDIATE takes the write lock at BEGIN, so a later write cannot fail halfway through on a lock.
Transaction::Transaction(sqlite3* db) : db_(db) { Exec(db, "BEGIN IMMEDIATE"); }

Transaction::~Transaction() {
    if (!done_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::commit() {
    Exec(db_, "COMMIT");
    // done_ is set only once COMMIT has succeeded, so a failed commit is still rolled back by the
    // destructor.
    done_ = true;
}

} // namespace rds
