#include "PortalStarter.h"

#include <QStringList>

#include <sqlite3.h>

namespace host {

PortalSettings ReadPortalSettings(const std::string& database) {
    PortalSettings s;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite can return a handle even when opening fails, so the handle is closed on this path
        // too.
        sqlite3_close(db);
        return s;
    }
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT MA001, MA003 FROM KTQINTMA WHERE MA001 IN ('StartupPortal', 'Portal WS')", -1,
                           &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) {
            const auto* k = sqlite3_column_text(st, 0);
            const auto* v = sqlite3_column_text(st, 1);
            const std::string key = k ? reinterpret_cast<const char*>(k) : "";
            const std::string value = v ? reinterpret_cast<const char*>(v) : "";
            // The WHERE clause leaves only the two keys, so any other row is 'Portal WS'. When a
            // key appears twice, the later row wins.
            if (key == "StartupPortal") s.startup = value;
            else s.address = value;
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return s;
}

PortalProcess::PortalProcess() = default;
PortalProcess::~PortalProcess() = default;

bool PortalProcess::StartIfEnabled(const std::string& program, const std::string& database, std::ostream& log) {
    const PortalSettings settings = ReadPortalSettings(database);
    if (!settings.on()) return false;
    return service_.Start(program, {QStringLiteral("--database"), QString::fromStdString(database)}, "portal service",
                          log);
}

} // namespace host
