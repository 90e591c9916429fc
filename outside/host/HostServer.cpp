/*
 * Finds the application server in the client configuration and opens a ReportDesk object either
 * in-process or on the first reachable remote server. Only when the server is in-process,
 * EmbeddedRunner runs the job store's due jobs on threads of this process until it is destroyed.
 */
#include "HostServer.h"

#include "JobRunner.h"
#include "JobStore.h"
#include "ReportDesk.h"
#include "RunnerConfig.h"
#include "ServerConfig.h"

#include "lib/HelmswayINI.h"
#include "platform/Automation.h"
#include "platform/RemoteObject.h"

#include <mutex>

namespace host {

// The host and port are the first two entries along the first dimension of the two-dimensional
// server array. Without such an array the ServerAddress defaults remain. A port that does not read
// as a number falls back to 211.
ServerAddress ConfiguredServer() {
    ServerAddress a;
    kt::THelmswayIniC ini;
    const kt::Variant& servers = ini.Servers();
    if (servers.isArray() && servers.dimCount() == 2) {
        a.host = servers.at(servers.lowBound(1), servers.lowBound(2)).toString();
        a.port = servers.at(servers.lowBound(1) + 1, servers.lowBound(2)).toIntDef(211);
    }
    a.timeoutMs = ini.ServerTimeoutSeconds() * 1000;
    a.caFile = ini.ServerCAFile();
    a.local = kt::IsLocalHost(a.host);
    return a;
}

kt::Variant ConnectReportDesk(const kt::Variant& environment, const std::string& user, const std::string& company) {
    const ServerAddress a = ConfiguredServer();
    if (a.local) return kt::CreateOleObject(rds::kReportDeskClass);
    kt::RemoteOptions opt;
    // Only the remote path asks the environment for a ticket, for this user and company.
    opt.ticket = kt::Invoke(environment, "GetTicket", {kt::Variant(user), kt::Variant(company)}).toString();
    opt.caFile = a.caFile;
    std::vector<kt::ServerEntry> servers = kt::THelmswayIniC().ServerList();
    // When the configuration lists no servers, the single configured address is the only one
    // tried.
    if (servers.empty()) servers = {{a.host, a.port}};
    return kt::ConnectFirstServer(servers, rds::kReportDeskClass, a.timeoutMs, opt);
}

EmbeddedRunner::EmbeddedRunner(std::ostream& log) {
    if (!ConfiguredServer().local) return;
    try {
        auto store = rds::JobStore::Open(rds::DefaultDatabasePath(), true);
        runner_ = std::make_unique<rds::JobRunner>(store, rds::RunnerConfigFromRegistry(),
                                                   [&log](const char* level, const std::string& text) {
                                                       // The static mutex is shared by every call of this
                                                       // callback, so lines from runner threads do not
                                                       // interleave on `log`. The lambda holds a reference
                                                       // to `log`, which must outlive the runner.
                                                       static std::mutex mu;
                                                       std::lock_guard<std::mutex> lock(mu);
                                                       log << "wclr31-host: runner [" << level << "] " << text << std::endl;
                                                   });
        runner_->Start();
    } catch (const std::exception& e) {
        log << "wclr31-host: the runner of the in-process server cannot start: " << e.what() << std::endl;
        // A failure while opening the store or starting leaves running() false, and the host goes
        // on without a runner.
        runner_.reset();
    }
}

EmbeddedRunner::~EmbeddedRunner() {
    if (runner_) runner_->Stop();
}

} // namespace host
