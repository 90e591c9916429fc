// ktreportweb: the web report site (see ReportSite.h).
#include "ReportConfig.h"
#include "ReportSite.h"
#include "ResultStore.h"

#include <QCoreApplication>
#include <QUrl>

#include <fstream>
#include <iostream>
#include <string>

namespace {

// Printed to stdout for --help. It goes to stderr before exit code 2 when an option is wrong.
void usage(std::ostream& out) {
    out << "usage: ktreportweb [--address http://HOST:PORT] [--listen ADDRESS] [--port N] [--port-file FILE]\n"
           "                   [--store FILE]\n"
           "Serves /Server/ReportView.aspx: the stored report results as HTML pages. It listens on\n"
           "127.0.0.1 unless --listen names another address; the port is --port, else the port of\n"
           "--address (the site address of table CMSMA), else 8080 (0: any free port; --port-file\n"
           "then tells which). The results come from --store, else the configured result store.\n"
           "Prints the address it listens on, then serves until it is stopped.\n";
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::string address, listen = "127.0.0.1", portFile, storePath;
    int port = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the next argument as the option's value. It throws when there is none, and
        // std::stoi throws on a non-number; both end in exit code 2.
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw std::invalid_argument(a + " needs a value");
            return argv[++i];
        };
        try {
            if (a == "--address") address = value();
            else if (a == "--listen") listen = value();
            else if (a == "--port") port = std::stoi(value());
            else if (a == "--port-file") portFile = value();
            else if (a == "--store") storePath = value();
            else if (a == "--help" || a == "-h") {
                usage(std::cout);
                return 0;
            } else throw std::invalid_argument("unknown option " + a);
        } catch (const std::exception& e) {
            std::cerr << "ktreportweb: " << e.what() << "\n";
            usage(std::cerr);
            return 2;
        }
    }
    if (port < 0 && !address.empty()) {
        const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
        if (!url.isValid() || url.scheme() != QStringLiteral("http") || url.host().isEmpty()) {
            std::cerr << "ktreportweb: not an http address: \"" << address << "\"\n";
            return 2;
        }
        port = url.port(80);
    }
    if (port < 0) port = 8080;

    std::unique_ptr<ktr::ResultStore> store;
    try {
        // Failing to open the store gives exit code 1, as does failing to listen.
        store = ktr::OpenSqliteResultStore(storePath.empty() ? ktr::ResultStorePath() : storePath);
    } catch (const std::exception& e) {
        std::cerr << "ktreportweb: " << e.what() << "\n";
        return 1;
    }
    site::ReportSite server(std::move(store));
    if (!server.Listen(QString::fromStdString(listen), port)) {
        std::cerr << "ktreportweb: " << server.Error().toStdString() << "\n";
        return 1;
    }
    // Written after Listen, so with --port 0 the file holds the port the system chose.
    if (!portFile.empty()) std::ofstream(portFile) << server.Port() << "\n";
    const std::string shown = listen.find(':') != std::string::npos ? "[" + listen + "]" : listen;
    std::cout << "listening on http://" << shown << ":" << server.Port() << std::endl;
    return app.exec();
}
