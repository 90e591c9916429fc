#pragma once
// Where report results live and where a company's ERP data is read from. One helper for the
// report module, the web site, the job-queue manager and the server's runner.
//
//   result store:   $KT_RESULT_STORE, else registry value ResultStore under
//                   [HKEY_LOCAL_MACHINE\Software\KTQ\ReportDeskS], else
//                   $XDG_DATA_HOME/wclr31c/results.db
//   rendered files: $KT_REPORT_DIR, else registry value ReportPath under the same key, else
//                   $XDG_DATA_HOME/wclr31c/reports
//   ERP database of a DbName: [HKEY_LOCAL_MACHINE\Software\KTQ\Databases\<DbName>] with Driver
//                   (QSQLITE, QPSQL), Database, Host, Port, User, Password; when that section
//                   does not exist, the demo database, value Database of
//                   [HKEY_LOCAL_MACHINE\Software\KTQ\MantleWorkCenter] (every company in one
//                   SQLite file, rows keyed by DBNAME).
// XDG_DATA_HOME defaults to ~/.local/share.
#include "ReportExport.h"

#include <memory>
#include <string>

class QSqlDatabase;

namespace ktr {

KTR_API std::string ResultStorePath();
KTR_API std::string ReportDir();

struct ErpConnection {
    std::string driver = "QSQLITE";
    std::string database; // file for QSQLITE, database name for QPSQL
    std::string host;
    int port = 0;
    std::string user, password;
    std::string origin; // where the settings came from, for error texts
};

// Raises ReportError when neither the database's own section nor the demo database is configured.
KTR_API ErpConnection ErpConnectionFor(const std::string& dbName);

// One open connection to a company's ERP database, read-only where the driver allows it, under a
// connection name of its own; closed and removed when the object goes.
class KTR_API ErpDatabase {
public:
    // Raises ReportError with the reason (missing file, driver not installed, refused login...).
    // `writable`: SQLite is opened for writing too (the runner's inbox messages).
    explicit ErpDatabase(const ErpConnection& connection, bool writable = false);
    ~ErpDatabase();
    ErpDatabase(const ErpDatabase&) = delete;
    ErpDatabase& operator=(const ErpDatabase&) = delete;

    QSqlDatabase database() const;
    const ErpConnection& connection() const { return conn_; }

private:
    ErpConnection conn_;
    std::string name_;
};

// A connection name no other connection of this process uses ("<prefix>-<n>").
KTR_API std::string UniqueConnectionName(const std::string& prefix);

} // namespace ktr
