#pragma once
// Companies whose tables live in a database of their own. A DbName with a section
// [HKEY_LOCAL_MACHINE\Software\KTQ\Databases\<DbName>] (Driver QSQLITE or QPSQL, Database, Host,
// Port, User, Password) is read there through Qt SQL; every other company stays in the demo
// database. The demo scripts (written for SQLite) also load into an empty PostgreSQL database.
#include "DemoDatabase.h"
#include "ReportConfig.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kt::mantle {

// The statements of a script in SQLite's dialect, as PostgreSQL takes them: comments dropped,
// column types PostgreSQL lacks or reads otherwise (REAL is single precision there, INTEGER 32
// bits, INTEGER PRIMARY KEY AUTOINCREMENT has no equivalent), GLOB patterns as SIMILAR TO, LIKE
// as ILIKE (SQLite's LIKE ignores the case of ASCII letters). String literals are kept as written.
KT_EXPORT std::vector<std::string> PostgresStatements(std::string_view sqliteText);

// Runs the scripts, in order, into the empty PostgreSQL database `target` (Driver QPSQL) in one
// transaction, so a failure leaves nothing behind. The SQLite functions the scripts use that
// PostgreSQL lacks (strftime with a day offset, round of a double) exist only while they run.
// Raises DatabaseError naming the script and the statement that failed.
KT_EXPORT void LoadIntoPostgres(const ktr::ErpConnection& target,
                                const std::vector<std::pair<std::string, std::string>>& scripts);

// True when the configuration gives `dbName` a database of its own.
KT_EXPORT bool HasOwnDatabase(const std::string& dbName);

} // namespace kt::mantle
