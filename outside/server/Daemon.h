#pragma once
// reportdeskd: serves the application server object over TCP (protocol: docs/WIRE.md).
#include "platform/RemoteObject.h"

#include <cstdint>
#include <string>
#include <vector>

namespace rds {

struct DaemonConfig {
    std::string listen = "127.0.0.1";
    int port = 7211;
    std::string database;   // empty: DefaultDatabasePath()
    std::string logFile;    // empty: reportdeskd.log beside the database
    uint32_t maxFrame = kt::wire::kDefaultMaxFrame;
    int maxConnections = 64;
    int helloTimeoutMs = 10000; // from connect until HELLO is complete (TLS handshake included)
    int frameTimeoutMs = 30000; // for the rest of a frame once it started, and for writing a reply
    int idleTimeoutMs = 600000; // between calls; then the connection is closed (fault 7)
    int maxPerAddress = 16;     // connections served at once from one client address
    uint64_t logMaxBytes = 8u << 20; // the log is renamed to <log>.1 past this size
    std::string portFile;       // when set: the bound port is written there once listening
    std::vector<std::string> serve; // further classes served, created through the class registry
    std::string tlsCertificate; // PEM certificate chain; with tlsKey: TLS is offered
    std::string tlsKey;         // PEM private key
    std::string ticketKeyFile;  // empty: kt::ticket::DefaultKeyFile(), created when missing
    // The runner (docs/SERVER.md, "The runner"): on unless --runner off; -1 = the registry's value.
    bool runner = true;
    int runSlots = -1, runTimeLimit = -1, runRetries = -1, runRetryDelay = -1, runLease = -1, runPoll = -1;
};

// Reads --config FILE (section [reportdeskd]) first, then the other options over it.
// Returns false with a message in `error` for bad arguments; `help` is set for --help.
bool ParseDaemonArgs(int argc, char** argv, DaemonConfig& cfg, std::string& error, bool& help);
const char* DaemonUsage();

// Runs until SIGTERM or SIGINT. Returns the exit status: 0 after a clean stop, 1 when the
// daemon could not start (the reason is logged and written to stderr).
int RunDaemon(const DaemonConfig& cfg);

} // namespace rds
