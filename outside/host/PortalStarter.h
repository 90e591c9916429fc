#pragma once
// The portal web service of the demo installation, run beside the host while the database says
// portal mode is on (KTQINTMA: StartupPortal "Y" and an address in 'Portal WS').
#include "ServiceProcess.h"

#include <ostream>
#include <string>

namespace host {

struct PortalSettings {
    std::string startup; // StartupPortal
    std::string address; // Portal WS
    bool on() const { return startup == "Y" && !address.empty(); }
};

// The two settings from the demo database (empty texts when they are missing).
PortalSettings ReadPortalSettings(const std::string& database);

// Starts `program` (ktportald) on the database when portal mode is on and waits until it
// listens; stops it when destroyed. What happened goes to `log`.
class PortalProcess {
public:
    PortalProcess();
    ~PortalProcess();
    PortalProcess(const PortalProcess&) = delete;
    PortalProcess& operator=(const PortalProcess&) = delete;

    // True when the service was started and listens (false also when portal mode is off).
    bool StartIfEnabled(const std::string& program, const std::string& database, std::ostream& log);
    bool Running() const { return service_.Running(); }
    // The address it printed ("http://127.0.0.1:8090/Portal/Service.asmx").
    std::string Address() const { return service_.Address(); }
    void Stop() { service_.Stop(); }

private:
    ServiceProcess service_;
};

} // namespace host
