#pragma once
// The host and its application server: the server the client configuration names, a connection
// to it for the host's own windows (in-process object, or the daemon with the user's ticket),
// and the runner of the in-process server, which runs its due jobs while the host runs.
#include "platform/Variant.h"

#include <memory>
#include <ostream>
#include <string>

namespace rds {
class JobRunner;
}

namespace host {

struct ServerAddress {
    std::string host = "127.0.0.1";
    int port = 211;
    int timeoutMs = 120000;
    std::string caFile;
    bool local = true; // the in-process server
};

// [Server Information] of HelmswayC.ini (through the client configuration reader).
ServerAddress ConfiguredServer();

// "ReportDeskS.dmReportDesk" for `user`: in-process, or over TCP with the environment's ticket.
// Raises kt::AutoError (or std::exception) when it cannot be reached.
kt::Variant ConnectReportDesk(const kt::Variant& environment, const std::string& user, const std::string& company);

// Runs the due jobs of the in-process server's store (docs/SERVER.md) in threads of this process
// while it lives; stops them (and the runs under way, which run again later) when destroyed.
class EmbeddedRunner {
public:
    // Starts only when the configured server is in-process; `log` gets one line per event.
    explicit EmbeddedRunner(std::ostream& log);
    ~EmbeddedRunner();
    bool running() const { return runner_ != nullptr; }

private:
    std::unique_ptr<rds::JobRunner> runner_;
};

} // namespace host
