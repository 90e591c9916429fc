/*
 * Runs one child program per object. Start stops any earlier child, launches the new one and reads
 * its first line of standard output to learn its address. Stop and the destructor end the child.
 */
#include "ServiceProcess.h"

#include <QProcess>

namespace host {

ServiceProcess::ServiceProcess() = default;
ServiceProcess::~ServiceProcess() { Stop(); }

bool ServiceProcess::Start(const std::string& program, const QStringList& args, const std::string& what,
                           std::ostream& log) {
    // A second Start replaces the first child instead of running beside it.
    Stop();
    process_ = std::make_unique<QProcess>();
    process_->setProcessChannelMode(QProcess::SeparateChannels);
    process_->setProgram(QString::fromStdString(program));
    process_->setArguments(args);
    process_->start();
    if (!process_->waitForStarted(5000)) {
        log << what << " " << program << " did not start: " << process_->errorString().toStdString() << "\n";
        process_.reset();
        return false;
    }
    // It prints its address once it listens, or ends with the reason.
    while (process_->state() == QProcess::Running && !process_->canReadLine())
        if (!process_->waitForReadyRead(5000)) break;
    const std::string line = process_->readLine().trimmed().toStdString();
    const std::string prefix = "listening on ";
    if (line.compare(0, prefix.size(), prefix) != 0) {
        // A short wait lets a child that is ending finish writing its reason to standard error.
        process_->waitForFinished(1000);
        log << what << " did not start: " << process_->readAllStandardError().trimmed().toStdString() << "\n";
        Stop();
        return false;
    }
    address_ = line.substr(prefix.size());
    log << what << " listens on " << address_ << "\n";
    return true;
}

bool ServiceProcess::Running() const { return process_ && process_->state() == QProcess::Running; }

void ServiceProcess::Stop() {
    if (!process_) return;
    if (process_->state() != QProcess::NotRunning) {
        // The child gets three seconds to end after terminate before it is killed.
        process_->terminate();
        if (!process_->waitForFinished(3000)) {
            process_->kill();
            process_->waitForFinished(3000);
        }
    }
    process_.reset();
    address_.clear();
}

} // namespace host
