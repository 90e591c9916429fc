/*
 * Resolves where results and rendered files go and how to reach a company's ERP database. Each
 * setting comes from an environment variable first, then a registry value, then a default.
 * ErpDatabase opens a QtSql connection under its own name from UniqueConnectionName and removes it
 * in its destructor. Configuration faults surface as ReportError, with the settings' origin in the
 * text.
 */
#include "ReportConfig.h"

#include "ReportModel.h"
#include "platform/Registry.h"

#include <QSqlDatabase>
#include <QSqlError>

#include <atomic>
#include <cstdlib>
#include <filesystem>

namespace ktr {

namespace {
constexpr const char* kServerKey = "HKEY_LOCAL_MACHINE\\Software\\KTQ\\ReportDeskS";
constexpr const char* kDemoKey = "HKEY_LOCAL_MACHINE\\Software\\KTQ\\MantleWorkCenter";

// XDG_DATA_HOME when set and non-empty, else $HOME/.local/share, with /tmp used when HOME is unset
// or empty.
std::string dataHome() {
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return x;
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.local/share";
}

// Empty environment or registry values count as unset and fall through to the next source.
std::string configured(const char* env, const char* value, const std::string& fallback) {
    if (const char* e = std::getenv(env); e && *e) return e;
    if (auto v = kt::registry::ReadString(kServerKey, value); v && !v->empty()) return *v;
    return fallback;
}

QString q(const std::string& s) { return QString::fromStdString(s); }
} // namespace

std::string ResultStorePath() { return configured("KT_RESULT_STORE", "ResultStore", dataHome() + "/wclr31c/results.db"); }
std::string ReportDir() { return configured("KT_REPORT_DIR", "ReportPath", dataHome() + "/wclr31c/reports"); }

// A section for the name must exist and must have a Database value. Otherwise the demo Database
// value is used with the default QSQLITE driver and no host, port or login. An empty dbName always
// takes the demo path.
ErpConnection ErpConnectionFor(const std::string& dbName) {
    ErpConnection c;
    const std::string key = "HKEY_LOCAL_MACHINE\\Software\\KTQ\\Databases\\" + dbName;
    if (!dbName.empty() && kt::registry::KeyExists(key)) {
        auto read = [&](const char* name) { return kt::registry::ReadString(key, name).value_or(""); };
        c.driver = read("Driver");
        // An empty Driver value means SQLite.
        if (c.driver.empty()) c.driver = "QSQLITE";
        c.database = read("Database");
        c.host = read("Host");
        // atoi gives 0 for a missing or non-numeric Port, and the constructor then leaves the
        // driver's default port.
        c.port = std::atoi(read("Port").c_str());
        c.user = read("User");
        c.password = read("Password");
        c.origin = "[" + key + "]";
        if (c.database.empty())
            throw ReportError("数据库 " + dbName + " 的设定 " + c.origin + " 没有 Database 值。");
        return c;
    }
    const auto demo = kt::registry::ReadString(kDemoKey, "Database");
    if (!demo || demo->empty())
        throw ReportError("找不到数据库 " + dbName + " 的设定：登录档中既没有 [" + key + "]，也没有 [" +
                          kDemoKey + "] Database。");
    c.database = *demo;
    c.origin = std::string("[") + kDemoKey + "] Database";
    return c;
}

std::string UniqueConnectionName(const std::string& prefix) {
    // A process-wide atomic counter starting at 1, so calls on different threads still get
    // distinct names.
    static std::atomic<unsigned> counter{0};
    return prefix + "-" + std::to_string(++counter);
}

ErpDatabase::ErpDatabase(const ErpConnection& connection, bool writable) : conn_(connection) {
    const QString driver = q(conn_.driver);
    if (!QSqlDatabase::isDriverAvailable(driver))
        throw ReportError("数据库驱动 " + conn_.driver + " 没有安装（" + conn_.origin + "）。");
    // SQLite would create an empty file for a wrong path; a missing file is a configuration fault.
    if (conn_.driver == "QSQLITE" && !std::filesystem::is_regular_file(conn_.database))
        throw ReportError("数据库文件 " + conn_.database + " 不存在（" + conn_.origin + "）。");
    name_ = UniqueConnectionName("ktr-erp");
    std::string failure;
    {
        // db lives in its own scope so this handle is released before removeDatabase may run. Qt
        // warns when a connection is removed while handles to it remain.
        QSqlDatabase db = QSqlDatabase::addDatabase(driver, q(name_));
        db.setDatabaseName(q(conn_.database));
        if (!conn_.host.empty()) db.setHostName(q(conn_.host));
        if (conn_.port > 0) db.setPort(conn_.port);
        if (!conn_.user.empty()) db.setUserName(q(conn_.user));
        if (!conn_.password.empty()) db.setPassword(q(conn_.password));
        // Read-only unless writable; both modes wait up to 15000 ms on a locked file.
        if (conn_.driver == "QSQLITE")
            db.setConnectOptions(writable ? QStringLiteral("QSQLITE_BUSY_TIMEOUT=15000")
                                          : QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=15000"));
        if (!db.open()) failure = db.lastError().text().toStdString();
    }
    // The registered name is removed before throwing, because the destructor does not run for an
    // object whose constructor threw.
    if (!failure.empty()) {
        QSqlDatabase::removeDatabase(q(name_));
        throw ReportError("无法打开数据库 " + conn_.database + "（" + conn_.origin + "）：" + failure);
    }
}

// Closes the connection through a scoped handle, then removes it by name once that handle has
// gone.
ErpDatabase::~ErpDatabase() {
    {
        QSqlDatabase db = QSqlDatabase::database(q(name_), false);
        db.close();
    }
    QSqlDatabase::removeDatabase(q(name_));
}

// Looks the connection up by name; false means it is not reopened if closed.
QSqlDatabase ErpDatabase::database() const { return QSqlDatabase::database(q(name_), false); }

} // namespace ktr
