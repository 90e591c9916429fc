#include "PortalStarter.h"

#include <QProcess>
#include <QStringList>

#include <sqlite3.h>

namespace host {

PortalSettings ReadPortalSettings(const std::string& database) {
    PortalSettings s;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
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
            if (key == "StartupPortal") s.startup = value;
            else s.address = value;
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return s;
}

PortalProcess::PortalProcess() = default;
PortalProcess::~PortalProcess() { Stop(); }

bool PortalProcess::StartIfEnabled(const std::string& program, const std::string& database, std::ostream& log) {
    const PortalSettings settings = ReadPortalSettings(database);
    if (!settings.on()) return false;
    process_ = std::make_unique<QProcess>();
    process_->setProcessChannelMode(QProcess::SeparateChannels);
    process_->setProgram(QString::fromStdString(program));
    process_->setArguments({QStringLiteral("--database"), QString::fromStdString(database)});
    process_->start();
    if (!process_->waitForStarted(5000)) {
        log << "portal service " << program << " did not start: " << process_->errorString().toStdString() << "\n";
        process_.reset();
        return false;
    }
    // It prints its address once it listens, or ends with the reason.
    while (process_->state() == QProcess::Running && !process_->canReadLine())
        if (!process_->waitForReadyRead(5000)) break;
    const std::string line = process_->readLine().trimmed().toStdString();
    const std::string prefix = "listening on ";
    if (line.compare(0, prefix.size(), prefix) != 0) {
        process_->waitForFinished(1000);
        log << "portal service did not start: " << process_->readAllStandardError().trimmed().toStdString() << "\n";
        Stop();
        return false;
    }
    address_ = line.substr(prefix.size());
    log << "portal service listens on " << address_ << "\n";
    return true;
}

bool PortalProcess::Running() const { return process_ && process_->state() == QProcess::Running; }

void PortalProcess::Stop() {
    if (!process_) return;
    if (process_->state() != QProcess::NotRunning) {
        process_->terminate();
        if (!process_->waitForFinished(3000)) {
            process_->kill();
            process_->waitForFinished(3000);
        }
    }
    process_.reset();
}

} // namespace host
