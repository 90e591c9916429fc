/*
 * StartPgErp starts a PgCluster, fills the ErpConnection with its loopback address, port and the
 * postgres user, creates the database, and loads the demo scripts followed by `extra`. Failures
 * are stored in `failure`, not raised, and the returned PgErp owns the cluster either way. section
 * writes the registry text that points a database name at this cluster.
 */
#include "TestPgErp.h"

#include "CompanyDatabases.h"
#include "DemoDatabase.h"
#include "TestSupport.h"

namespace kttest {

std::string PgErp::section(const std::string& dbName, const std::string& database) const {
    return "[HKEY_LOCAL_MACHINE\\Software\\KTQ\\Databases\\" + dbName + "]\nDriver=QPSQL\nDatabase=" + database +
           "\nHost=127.0.0.1\nPort=" + std::to_string(cluster->port()) + "\nUser=postgres\n";
}

PgErp StartPgErp(const std::string& database, const std::string& createOptions,
                 const std::vector<std::pair<std::string, std::string>>& extra) {
    PgErp e;
    e.cluster = std::make_unique<PgCluster>();
    std::string why;
    if (!e.cluster->start(&why)) {
        e.failure = "PostgreSQL: " + why;
        // The connection stays empty when the cluster does not start.
        return e;
    }
    e.connection.driver = "QPSQL";
    e.connection.database = database;
    e.connection.host = "127.0.0.1";
    e.connection.port = e.cluster->port();
    e.connection.user = "postgres";
    e.connection.origin = "test cluster";
    try {
        e.cluster->query("postgres", "CREATE DATABASE " + database + (createOptions.empty() ? "" : " " + createOptions));
        auto scripts = kt::mantle::ReadScripts(DataDir() + "/demo");
        // The test's scripts are appended after the demo ones.
        scripts.insert(scripts.end(), extra.begin(), extra.end());
        kt::mantle::LoadIntoPostgres(e.connection, scripts);
    } catch (const std::exception& x) {
        // The cluster keeps running after a load failure; the caller decides what to do.
        e.failure = x.what();
    }
    return e;
}

} // namespace kttest
