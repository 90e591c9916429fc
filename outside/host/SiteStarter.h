#pragma once
// The web report sites of the demo installation: one ktreportweb for each loopback address that
// table CMSMA names as a company's web report site ('WebReportSiteUrl'), run while the host runs.
#include "ServiceProcess.h"

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace host {

// The distinct site addresses of CMSMA in the demo database, in the order of their companies.
std::vector<std::string> ReadWebSiteAddresses(const std::string& database);

class WebSites {
public:
    // Starts `program` (ktreportweb) for every address on this machine (127.0.0.1, localhost,
    // ::1); other addresses are some other machine's and are left alone. Returns how many run.
    int Start(const std::string& program, const std::string& database, std::ostream& log);
    std::vector<std::string> Addresses() const;
    void Stop();

private:
    std::vector<std::unique_ptr<ServiceProcess>> sites_;
};

} // namespace host
