/*
 * Wraps the demo SQLite file in two connections: a read-write one for this library's own
 * statements (query, execute), whose named parameters must all be supplied, and a restricted
 * read-only one for callers' SQL (readOnlyQuery). readOnlyQuery checks the first word, installs an
 * authorizer while preparing, accepts exactly one read-only statement, then steps it under a
 * progress limit and a row cap. Every value comes back as text, with NULL as std::nullopt.
 * BuildDatabase creates a file from ordered scripts in a side file that is renamed into place, and
 * ReadScripts supplies those scripts in file-name order.
 */
#include "DemoDatabase.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace kt::mantle {

namespace {

// Lower-cases ASCII letters only; used to compare parameter names case-insensitively.
std::string lower(std::string_view s) {
    std::string r(s);
    std::transform(r.begin(), r.end(), r.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return r;
}

// Statement handle that finalizes itself.
struct Stmt {
    sqlite3_stmt* p = nullptr;
    // sqlite3_finalize accepts a null handle, so a Stmt whose prepare failed or produced nothing
    // can be destroyed normally.
    ~Stmt() { sqlite3_finalize(p); }
};

// A null connection cannot be asked for its message, so a fixed text is used.
std::string errorOf(sqlite3* db) { return db ? sqlite3_errmsg(db) : "out of memory"; }

// Integers and floats are formatted here; text and blobs are copied with their byte count, so
// embedded NUL bytes survive.
std::string fieldText(sqlite3_stmt* st, int col) {
    switch (sqlite3_column_type(st, col)) {
    case SQLITE_INTEGER:
        return std::to_string(sqlite3_column_int64(st, col));
    case SQLITE_FLOAT: {
        // Shortest text that reads back as the same number: 16 rather than 16.0000000000.
        char buf[64];
        // to_chars without a precision picks the shortest round-trip form, e.g. 0.1 stays "0.1".
        const auto res = std::to_chars(buf, buf + sizeof buf, sqlite3_column_double(st, col));
        return std::string(buf, res.ptr);
    }
    default: {
        // sqlite3_column_text is called before sqlite3_column_bytes so the count refers to the
        // text form.
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
        return t ? std::string(t, size_t(sqlite3_column_bytes(st, col))) : std::string();
    }
    }
}

// Collects the rows of a prepared statement; `limit` 0 = no limit.
QueryResult collect(sqlite3* db, sqlite3_stmt* st, size_t limit) {
    QueryResult r;
    const int n = sqlite3_column_count(st);
    for (int i = 0; i < n; ++i) r.columns.emplace_back(sqlite3_column_name(st, i));
    for (;;) {
        const int rc = sqlite3_step(st);
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) throw DatabaseError(errorOf(db));
        // The cap is checked before a row is added, so with limit 3 the fourth row raises an error
        // rather than the result being cut short.
        if (limit && r.rows.size() >= limit)
            throw DatabaseError("the query returns more than " + std::to_string(limit) + " rows");
        Row row;
        row.reserve(size_t(n));
        for (int i = 0; i < n; ++i) {
            if (sqlite3_column_type(st, i) == SQLITE_NULL)
                row.emplace_back(std::nullopt);
            else
                row.emplace_back(fieldText(st, i));
        }
        r.rows.push_back(std::move(row));
    }
    return r;
}

// When two keys differ only in case, the first in map order wins: "DB" sorts before "db" because
// 'D' is 68 and 'd' is 100.
const std::string* findNamed(const std::map<std::string, std::string>& named, std::string_view name) {
    const std::string key = lower(name);
    for (const auto& [k, v] : named)
        if (lower(k) == key) return &v;
    return nullptr;
}

void bindText(sqlite3* db, sqlite3_stmt* st, int i, const Field& value) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the temporary Field built by bindAll may go
    // away straight after the call.
    const int rc = value ? sqlite3_bind_text(st, i, value->data(), int(value->size()), SQLITE_TRANSIENT)
                         : sqlite3_bind_null(st, i);
    if (rc != SQLITE_OK) throw DatabaseError(errorOf(db));
}

// Walks parameter slots 1..count: an unnamed or ?N slot takes positional[slot-1], :pN takes
// positional[N-1], and any other name is looked up in named. A missing value binds NULL; for
// example :p2 with positional {"A"} binds NULL.
void bindAll(sqlite3* db, sqlite3_stmt* st, const Binds& binds, bool strictNames) {
    const int count = sqlite3_bind_parameter_count(st);
    for (int i = 1; i <= count; ++i) {
        const char* name = sqlite3_bind_parameter_name(st, i);
        if (!name || name[0] == '?') {
            bindText(db, st, i, size_t(i - 1) < binds.positional.size() ? binds.positional[size_t(i - 1)] : Field());
            continue;
        }
        // :pN is positional parameter N.
        if (name[0] == ':' && name[1] == 'p' && name[2] >= '1' && name[2] <= '9') {
            const std::string digits(name + 2);
            if (digits.find_first_not_of("0123456789") == std::string::npos) {
                const size_t n = size_t(std::stoul(digits));
                bindText(db, st, i, n - 1 < binds.positional.size() ? binds.positional[n - 1] : Field());
                continue;
            }
        }
        // name + 1 drops the prefix character, so ":db", "@db" and "$db" all look up "db".
        const std::string* v = findNamed(binds.named, name + 1);
        if (!v && strictNames) throw DatabaseError(std::string("no value for the parameter ") + name);
        bindText(db, st, i, v ? Field(*v) : Field());
    }
}

// --- the authorizer of callers' SQL -----------------------------------------------------------

struct Guard {
    // Only the first refusal is kept, so the error message names the first forbidden action SQLite
    // asked about.
    int refused = 0; // first action code that was refused
};

// SQLite calls this while preparing; only reads, SELECT, recursive CTEs and functions other than
// load_extension pass, and every other action is recorded and denied.
int authorize(void* data, int action, const char*, const char* a2, const char*, const char*) {
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_RECURSIVE:
        return SQLITE_OK;
    case SQLITE_FUNCTION:
        if (a2 && lower(a2) == "load_extension") break; // the name comes as the second detail
        return SQLITE_OK;
    default:
        break;
    }
    auto* g = static_cast<Guard*>(data);
    if (!g->refused) g->refused = action;
    return SQLITE_DENY;
}

// Each phrase completes "refused: the statement would ...".
const char* actionText(int action) {
    switch (action) {
    case SQLITE_INSERT: return "insert rows";
    case SQLITE_UPDATE: return "update rows";
    case SQLITE_DELETE: return "delete rows";
    case SQLITE_ATTACH: return "attach a database";
    case SQLITE_DETACH: return "detach a database";
    case SQLITE_PRAGMA: return "run a PRAGMA";
    case SQLITE_TRANSACTION: return "control a transaction";
    case SQLITE_SAVEPOINT: return "set a savepoint";
    case SQLITE_FUNCTION: return "call a refused function";
    default: return "change the database or its schema";
    }
}

int progressStop(void* data) {
    auto* steps = static_cast<long*>(data);
    return ++*steps > 20000 ? 1 : 0; // about 20 million virtual-machine steps: far beyond a lookup
}

// Skips blanks and SQL comments.
std::string_view skipBlanks(std::string_view s) {
    for (;;) {
        while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
        if (s.substr(0, 2) == "--") {
            const size_t nl = s.find('\n');
            s = nl == std::string_view::npos ? std::string_view() : s.substr(nl + 1);
        } else if (s.substr(0, 2) == "/*") {
            const size_t end = s.find("*/", 2);
            s = end == std::string_view::npos ? std::string_view() : s.substr(end + 2);
        } else {
            return s;
        }
    }
}

std::string firstWord(std::string_view s) {
    s = skipBlanks(s);
    size_t n = 0;
    while (n < s.size() && std::isalpha(static_cast<unsigned char>(s[n]))) ++n;
    std::string w(s.substr(0, n));
    std::transform(w.begin(), w.end(), w.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return w;
}

sqlite3* openFile(const std::string& path, int flags) {
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    // A failed open may still return a connection that carries the message; it is read and then
    // closed.
    if (rc != SQLITE_OK) {
        const std::string why = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close(db);
        throw DatabaseError("cannot open the demo database " + path + ": " + why);
    }
    // For up to 3000 ms, waits on locks held elsewhere, including by the other connection of the
    // same Database, instead of failing at once.
    sqlite3_busy_timeout(db, 3000);
    return db;
}

} // namespace

// Requires an existing regular file so a wrong path is reported rather than opened as something
// new. If the schema check throws, the shared_ptr's destructor closes both connections.
std::shared_ptr<Database> Database::Open(const std::string& path) {
    if (path.empty()) throw DatabaseError("no demo database file was named");
    if (!std::filesystem::is_regular_file(path))
        throw DatabaseError("the demo database " + path + " does not exist");
    std::shared_ptr<Database> d(new Database);
    d->path_ = path;
    d->db_ = openFile(path, SQLITE_OPEN_READWRITE);
    // foreign_keys is a per-connection setting, so it is turned on where this library writes.
    sqlite3_exec(d->db_, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);

    d->ro_ = openFile(path, SQLITE_OPEN_READONLY);
    // Restricts the callers' connection: no extension loading, defensive mode, schema-defined code
    // not trusted, and an ATTACH limit of 0 so no other file can be attached.
    sqlite3_db_config(d->ro_, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    sqlite3_db_config(d->ro_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(d->ro_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_limit(d->ro_, SQLITE_LIMIT_ATTACHED, 0);

    try {
        // A missing DEMO_INFO table or SchemaVersion row both end up in the "not a demo database"
        // message.
        const QueryResult r = d->query("SELECT VALUE FROM DEMO_INFO WHERE NAME = 'SchemaVersion'");
        if (r.rows.empty()) throw DatabaseError("no schema version");
    } catch (const DatabaseError& e) {
        throw DatabaseError(path + " is not a demo database (" + e.what() + ")");
    }
    return d;
}

Database::~Database() {
    // The callers' connection is closed first; closing a null handle does nothing, which covers a
    // partly built Database.
    sqlite3_close(ro_);
    sqlite3_close(db_);
}

QueryResult Database::query(std::string_view sql, const Binds& binds) {
    Stmt st;
    // Only the first statement of sql is prepared; text that holds only blanks or comments
    // prepares to a null statement.
    if (sqlite3_prepare_v2(db_, sql.data(), int(sql.size()), &st.p, nullptr) != SQLITE_OK)
        throw DatabaseError(errorOf(db_));
    if (!st.p) throw DatabaseError("empty SQL text");
    // strictNames: every named parameter that is not :pN must be supplied, or DatabaseError names
    // it.
    bindAll(db_, st.p, binds, true);
    return collect(db_, st.p, 0);
}

int64_t Database::execute(std::string_view sql, const Binds& binds) {
    Stmt st;
    if (sqlite3_prepare_v2(db_, sql.data(), int(sql.size()), &st.p, nullptr) != SQLITE_OK)
        throw DatabaseError(errorOf(db_));
    if (!st.p) throw DatabaseError("empty SQL text");
    bindAll(db_, st.p, binds, true);
    int rc;
    // Any rows a statement yields are stepped through and discarded until it finishes.
    while ((rc = sqlite3_step(st.p)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) throw DatabaseError(errorOf(db_));
    // The count is taken from the connection after the statement completes.
    return sqlite3_changes64(db_);
}

QueryResult Database::readOnlyQuery(std::string_view sql, const std::map<std::string, std::string>& named,
                                    size_t maxRows) {
    // The word check comes first so a statement like "DELETE ..." is refused with its verb before
    // SQLite parses it.
    const std::string word = firstWord(sql);
    if (word.empty()) throw DatabaseError("the SQL text is empty");
    if (word != "SELECT" && word != "WITH" && word != "VALUES")
        throw DatabaseError("only SELECT statements are allowed, not " + word);

    Guard guard;
    // Set before preparing because SQLite consults the authorizer at prepare time; Unset removes
    // it and the progress handler on every exit, including throws.
    sqlite3_set_authorizer(ro_, authorize, &guard);
    struct Unset {
        sqlite3* db;
        ~Unset() {
            sqlite3_set_authorizer(db, nullptr, nullptr);
            sqlite3_progress_handler(db, 0, nullptr, nullptr);
        }
    } unset{ro_};

    Stmt st;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v3(ro_, sql.data(), int(sql.size()), 0, &st.p, &tail);
    // Checked before rc because a denial makes prepare fail with a generic message; this names the
    // refused action instead.
    if (guard.refused)
        throw DatabaseError(std::string("refused: the statement would ") + actionText(guard.refused));
    if (rc != SQLITE_OK) throw DatabaseError(errorOf(ro_));
    if (!st.p) throw DatabaseError("the SQL text is empty");

    // Whatever follows the statement may only be blanks, comments and semicolons.
    std::string_view rest(tail, size_t(sql.data() + sql.size() - tail));
    for (;;) {
        rest = skipBlanks(rest);
        if (rest.empty()) break;
        if (rest.front() == ';') {
            rest.remove_prefix(1);
            continue;
        }
        throw DatabaseError("only one statement is allowed");
    }
    // A second check beside the authorizer: SQLite itself must judge the prepared statement
    // read-only.
    if (!sqlite3_stmt_readonly(st.p)) throw DatabaseError("refused: the statement is not read-only");
    if (sqlite3_column_count(st.p) == 0) throw DatabaseError("the statement returns no columns");

    // No positional values are given, so ?N and :pN slots bind NULL even when named holds "p1";
    // unknown names bind NULL instead of raising.
    bindAll(ro_, st.p, Binds{{}, named}, false);
    long steps = 0;
    // Installed only after preparing, so only stepping is counted; progressStop runs every 1000
    // steps and stops after 20000 calls, and steps is new for each call.
    sqlite3_progress_handler(ro_, 1000, progressStop, &steps);
    try {
        return collect(ro_, st.p, maxRows);
    } catch (const DatabaseError& e) {
        // An interrupt from the progress handler becomes a time message; any other error is
        // rethrown unchanged.
        if (sqlite3_errcode(ro_) == SQLITE_INTERRUPT) throw DatabaseError("the query takes too long and was stopped");
        throw;
    }
}

// Builds in path + ".building", clearing any leftover first, runs all scripts in one transaction,
// checks foreign keys, closes the file and renames it over path. fail closes the file, deletes it
// and throws, so it never returns.
void BuildDatabase(const std::string& path, const std::vector<std::pair<std::string, std::string>>& scripts) {
    namespace fs = std::filesystem;
    if (scripts.empty()) throw DatabaseError("no SQL scripts to build " + path + " from");
    const std::string tmp = path + ".building";
    std::error_code ec;
    fs::remove(tmp, ec);
    sqlite3* db = openFile(tmp, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    auto fail = [&](const std::string& why) {
        sqlite3_close(db);
        std::error_code ignored;
        fs::remove(tmp, ignored);
        throw DatabaseError("cannot build the demo database " + path + ": " + why);
    };
    char* err = nullptr;
    auto run = [&](const char* sql) {
        if (sqlite3_exec(db, sql, nullptr, nullptr, &err) == SQLITE_OK) return std::string();
        std::string why = err ? err : errorOf(db);
        sqlite3_free(err);
        err = nullptr;
        return why;
    };
    run("PRAGMA foreign_keys = ON");
    if (auto why = run("BEGIN"); !why.empty()) fail(why);
    for (const auto& [name, text] : scripts) {
        // sqlite3_exec runs every statement of the script text in turn; the first error rolls back
        // everything before fail.
        if (auto why = run(text.c_str()); !why.empty()) {
            run("ROLLBACK");
            fail(name + ": " + why);
        }
    }
    if (auto why = run("COMMIT"); !why.empty()) fail(why);
    {
        Stmt st;
        // foreign_key_check yields one row per dangling reference; column 0 is the table holding
        // the row.
        if (sqlite3_prepare_v2(db, "PRAGMA foreign_key_check", -1, &st.p, nullptr) == SQLITE_OK &&
            sqlite3_step(st.p) == SQLITE_ROW) {
            const std::string table = reinterpret_cast<const char*>(sqlite3_column_text(st.p, 0));
            // The statement is finalized before fail because sqlite3_close refuses while
            // statements remain open; clearing st.p stops the destructor from finalizing it a
            // second time.
            sqlite3_finalize(st.p);
            st.p = nullptr;
            fail("a row of " + table + " refers to a missing row");
        }
    }
    if (sqlite3_close(db) != SQLITE_OK) fail("cannot close the new file");
    db = nullptr;
    // std::filesystem::rename replaces an existing file at path.
    fs::rename(tmp, path, ec);
    if (ec) {
        fs::remove(tmp, ec);
        throw DatabaseError("cannot build the demo database " + path + ": cannot move it into place");
    }
}

// Only regular files whose extension is exactly ".sql" count, so "A.SQL" is skipped. Paths are
// sorted, so "01_schema.sql" runs before "02_data.sql", and files are read in binary so their
// bytes stay unchanged.
std::vector<std::pair<std::string, std::string>> ReadScripts(const std::string& folder) {
    namespace fs = std::filesystem;
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.is_regular_file() && e.path().extension() == ".sql") files.push_back(e.path());
    // A folder that cannot be opened sets ec and yields no entries, so this error is reported
    // before the empty-folder one.
    if (ec) throw DatabaseError("cannot read the folder " + folder + ": " + ec.message());
    if (files.empty()) throw DatabaseError("the folder " + folder + " holds no .sql files");
    std::sort(files.begin(), files.end());
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& f : files) {
        std::ifstream in(f, std::ios::binary);
        if (!in) throw DatabaseError("cannot read " + f.string());
        std::stringstream ss;
        ss << in.rdbuf();
        out.emplace_back(f.filename().string(), ss.str());
    }
    return out;
}

} // namespace kt::mantle
