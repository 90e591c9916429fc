// ktportald: the portal web service of the demo installation (see PortalService.h).
#include "PortalService.h"

#include <QCoreApplication>

#include <iostream>
#include <string>

namespace {

void usage(std::ostream& out) {
    out << "usage: ktportald --database FILE [--address http://127.0.0.1:PORT/PATH] [--port N]\n"
           "                 [--encoding UTF-8|GB2312]\n"
           "Serves PORTAL.getAllUser from the demo ERP database. The address defaults to KTQINTMA's\n"
           "'Portal WS' of the database; --port replaces its port (0: any free one). Prints the\n"
           "address it listens on, then serves until it is stopped.\n";
}

} // namespace

// Parses the options, takes the listening address from the database when --address is absent, then
// serves on the Qt event loop. It exits with 2 on bad usage and 1 on setup failures.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::string database, address, encoding = "UTF-8";
    int portOverride = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Consumes the next argument and advances i past it. It throws when none is left, so the
        // message and usage are printed.
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw std::invalid_argument(a + " needs a value");
            return argv[++i];
        };
        try {
            if (a == "--database") database = value();
            else if (a == "--address") address = value();
            else if (a == "--port") portOverride = std::stoi(value());
            else if (a == "--encoding") encoding = value();
            else if (a == "--help" || a == "-h") {
                usage(std::cout);
                return 0;
            } else throw std::invalid_argument("unknown option " + a);
        } catch (const std::exception& e) {
            std::cerr << "ktportald: " << e.what() << "\n";
            usage(std::cerr);
            return 2;
        }
    }
    // A database is required, and only the two encodings that Respond can produce are accepted.
    if (database.empty() || (encoding != "UTF-8" && encoding != "GB2312")) {
        usage(std::cerr);
        return 2;
    }
    try {
        // A missing KTQINTMA row gives "", which then fails SplitAddress as not an http address.
        if (address.empty()) address = portal::IntegrationSetting(database, "Portal WS");
    } catch (const std::exception& e) {
        std::cerr << "ktportald: " << e.what() << "\n";
        return 1;
    }
    std::string host, path;
    int port = 0;
    if (!portal::SplitAddress(address, host, port, path)) {
        std::cerr << "ktportald: not an http address: \"" << address << "\"\n";
        return 1;
    }
    // -1 means no --port was given. An explicit 0 is passed on so the system picks a free port.
    if (portOverride >= 0) port = portOverride;
    portal::PortalServer server(database, path, encoding);
    if (!server.Listen(host, port)) {
        std::cerr << "ktportald: " << server.Error().toStdString() << "\n";
        return 1;
    }
    // IPv6 literals are shown in brackets, so ::1 prints as [::1].
    const std::string shownHost = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    // Port() reports the port actually bound, which matters after asking for 0. std::endl flushes,
    // so a reader of stdout sees the line before serving starts.
    std::cout << "listening on http://" << shownHost << ":" << server.Port() << path << std::endl;
    return app.exec();
}
