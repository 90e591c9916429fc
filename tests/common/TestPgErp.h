#pragma once
// The demo ERP data on a private PostgreSQL cluster, for the tests of companies whose tables live
// there: the cluster, one database loaded from data/demo (plus any scripts of the test), and the
// registry section that names it for a company.
#include "ReportConfig.h"
#include "TestPg.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kttest {

struct PgErp {
    std::unique_ptr<PgCluster> cluster;
    ktr::ErpConnection connection; // Driver QPSQL, the loaded database
    std::string failure;           // why it could not be made ("" when it was)

    // [HKEY_LOCAL_MACHINE\Software\KTQ\Databases\<dbName>] naming `database` of the cluster.
    std::string section(const std::string& dbName, const std::string& database) const;
};

// Starts a cluster, creates `database` (`createOptions` appended to CREATE DATABASE) and loads the
// demo scripts and `extra` into it. Never raises: a failure is in PgErp::failure.
PgErp StartPgErp(const std::string& database, const std::string& createOptions = std::string(),
                 const std::vector<std::pair<std::string, std::string>>& extra = {});

} // namespace kttest
