#pragma once
// The demo ERP database behind the host environment object: one SQLite file built from the SQL
// scripts of data/demo. Company tables are told apart by their DBNAME column.
#include "platform/KtExport.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct sqlite3;

namespace kt::mantle {

class KT_EXPORT DatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A field value as text; NULL is std::nullopt.
using Field = std::optional<std::string>;
using Row = std::vector<Field>;

struct QueryResult {
    std::vector<std::string> columns;
    std::vector<Row> rows;
};

// Positional parameters bind to ?1, ?2 ... or to :p1, :p2 ... (std::nullopt binds NULL); named
// ones to :name. A text that uses named parameters names its positional ones :pN too, because
// SQLite numbers a named parameter after the ones before it and a later ?N could share its slot.
struct Binds {
    Binds() = default;
    Binds(std::vector<Field> p) : positional(std::move(p)) {}
    Binds(std::vector<Field> p, std::map<std::string, std::string> n) : positional(std::move(p)), named(std::move(n)) {}
    std::vector<Field> positional;
    std::map<std::string, std::string> named; // key without the ':'
};

class KT_EXPORT Database {
public:
    // Opens an existing demo database for reading and writing (never creates one) and checks that
    // it holds the demo schema. Raises DatabaseError naming the file and the reason.
    static std::shared_ptr<Database> Open(const std::string& path);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    const std::string& path() const { return path_; }

    // Trusted statements of this library (its own SQL texts).
    QueryResult query(std::string_view sql, const Binds& binds = {});
    int64_t execute(std::string_view sql, const Binds& binds = {}); // changed rows

    // A caller's SQL text: exactly one statement that only reads (SELECT / WITH ... SELECT). Runs on
    // a read-only connection with an authorizer that refuses writes, ATTACH, PRAGMA, transactions
    // and schema changes; at most `maxRows` rows. Named parameters that the text uses and `named`
    // holds are bound; others stay NULL. Raises DatabaseError with the reason on refusal.
    QueryResult readOnlyQuery(std::string_view sql, const std::map<std::string, std::string>& named,
                              size_t maxRows = 10000);

    // A statement of this library on a company's tables: one that names the company as :db reads
    // the company's own database when the configuration gives it one (CompanyDatabases.h), else
    // this file; one without :db reads this file's system tables. Raises DatabaseError.
    QueryResult companyQuery(const std::string& dbName, std::string_view sql, const Binds& binds);

private:
    Database() = default;
    struct CompanyLinks;
    std::string path_;
    sqlite3* db_ = nullptr;
    sqlite3* ro_ = nullptr;
    std::shared_ptr<CompanyLinks> companies_; // opened on first use
};

// Runs `scripts` (name, SQL text), in order, into a new database file at `path`. The file is built
// beside the target and renamed into place only when every script succeeded, so a failure leaves
// no half-built database; an existing file at `path` is replaced. Raises DatabaseError naming the
// script that failed.
KT_EXPORT void BuildDatabase(const std::string& path,
                             const std::vector<std::pair<std::string, std::string>>& scripts);
// The *.sql files of a folder in file-name order, as (file name, content). Raises DatabaseError
// when the folder holds none.
KT_EXPORT std::vector<std::pair<std::string, std::string>> ReadScripts(const std::string& folder);

} // namespace kt::mantle
