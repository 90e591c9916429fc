#include "JobListClient.h"

#include "lib/HelmswayINI.h"
#include "platform/Automation.h"
#include "platform/RemoteObject.h"
#include "platform/Ticket.h"

#include <limits>

namespace qk {

namespace {

constexpr const char* kServerClass = "ReportDeskS.dmReportDesk";

// The daemon serves only whom a ticket names. The manager runs in the client's installation,
// which holds the secret the host signs its tickets with; it vouches for the user the form
// named, for the time of one call.
std::string TicketFor(const std::string& user) {
    std::string why;
    const std::string key = kt::ticket::ReadKey(kt::ticket::DefaultKeyFile(), why);
    if (key.empty()) return std::string();
    return kt::ticket::Issue(key, user, std::string(), kt::ticket::NowUnix() + 600);
}

kt::Variant Connect(const std::string& user) {
    const kt::THelmswayIniC ini;
    if (!ini.ErrorID().empty()) throw kt::AutoError("the client configuration cannot be read (" + ini.ErrorID() + ")");
    const std::vector<kt::ServerEntry> servers = ini.ServerList();
    if (servers.empty()) throw kt::AutoError("the client configuration names no application server");
    if (kt::IsLocalHost(servers.front().host)) return kt::CreateOleObject(kServerClass);
    const int seconds = ini.ServerTimeoutSeconds();
    kt::RemoteOptions options;
    options.ticket = TicketFor(user);
    options.caFile = ini.ServerCAFile();
    return kt::ConnectFirstServer(servers, kServerClass,
                                  seconds > std::numeric_limits<int>::max() / 1000 ? 0 : seconds * 1000, options);
}

std::string Cell(const kt::Variant& row, int i) {
    if (row.lowBound() + i > row.highBound()) return std::string();
    const kt::Variant v = row.at(row.lowBound() + i).deref();
    return v.isEmptyOrNull() ? std::string() : v.toString();
}

} // namespace

JobList FetchJobList(const std::string& user) {
    JobList out;
    try {
        const kt::Variant server = Connect(user);
        const kt::Variant reply = kt::Invoke(server, "GetJobList", {kt::Variant(user)}).deref();
        if (!reply.isArray() || reply.dimCount() != 1) throw kt::AutoError("GetJobList answered no list");
        // Element 0 names the fields; the rows follow.
        for (int i = reply.lowBound() + 1; i <= reply.highBound(); ++i) {
            const kt::Variant row = reply.at(i).deref();
            if (!row.isArray()) continue;
            out.jobs.push_back({Cell(row, 0), Cell(row, 1), Cell(row, 2), Cell(row, 3), Cell(row, 4), Cell(row, 5)});
        }
    } catch (const std::exception& e) {
        out.jobs.clear();
        out.error = e.what();
    }
    return out;
}

} // namespace qk
