/*
 * Reads the web report site addresses from table CMSMA of the demo SQLite database and starts one
 * ServiceProcess for each loopback http address. WebSites owns these processes, so clearing them,
 * or destroying the object, stops each one.
 */
#include "SiteStarter.h"

#include <QUrl>

#include <sqlite3.h>

#include <algorithm>

namespace host {

std::vector<std::string> ReadWebSiteAddresses(const std::string& database) {
    std::vector<std::string> out;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return out;
    }
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT MA002 FROM CMSMA WHERE MA001 = 'WebReportSiteUrl' ORDER BY DBNAME", -1, &st,
                           nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) {
            const auto* v = sqlite3_column_text(st, 0);
            const std::string address = v ? reinterpret_cast<const char*>(v) : "";
            // Empty values are skipped, and a duplicate keeps its first position in DBNAME order.
            if (!address.empty() && std::find(out.begin(), out.end(), address) == out.end()) out.push_back(address);
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

int WebSites::Start(const std::string& program, const std::string& database, std::ostream& log) {
    int running = 0;
    for (const std::string& address : ReadWebSiteAddresses(database)) {
        const QUrl url(QString::fromStdString(address));
        const QString host = url.host();
        const bool here = host == QStringLiteral("127.0.0.1") || host == QStringLiteral("::1") ||
                          host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0;
        if (!url.isValid() || url.scheme() != QStringLiteral("http") || !here) {
            log << "web report site " << address << " is not on this machine: not started\n";
            continue;
        }
        auto site = std::make_unique<ServiceProcess>();
        const QString listen = host == QStringLiteral("::1") ? host : QStringLiteral("127.0.0.1");
        if (site->Start(program, {QStringLiteral("--address"), QString::fromStdString(address), QStringLiteral("--listen"), listen},
                        "web report site", log)) {
            // A site that fails to start is dropped and not counted.
            sites_.push_back(std::move(site));
            ++running;
        }
    }
    return running;
}

std::vector<std::string> WebSites::Addresses() const {
    std::vector<std::string> out;
    for (const auto& s : sites_)
        if (s->Running()) out.push_back(s->Address());
    return out;
}

void WebSites::Stop() { sites_.clear(); }

} // namespace host
