// The daemon's configuration: its options on the command line and in its configuration file.
#include "Daemon.h"

#include "ServerConfig.h"

#include "platform/IniFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <strings.h>

namespace rds {

// --- configuration ---------------------------------------------------------------------------

const char* DaemonUsage() {
    // Returns one concatenated literal, which main prints to stdout for --help and to stderr after
    // a parse error. The INI keys listed here match the keys table in ParseDaemonArgs, so a new
    // option needs a branch in apply, a row in that table and a line in this text.
    return "usage: reportdeskd [options]\n"
           "  --config FILE          INI file, section [reportdeskd]: Listen, Port, Database, LogFile,\n"
           "                         MaxFrame, MaxConnections, MaxPerAddress, HelloTimeout, FrameTimeout,\n"
           "                         IdleTimeout, LogMaxBytes, PortFile, Serve, TlsCertificate, TlsKey,\n"
           "                         TicketKeyFile, Runner, RunSlots, RunTimeLimit, RunRetries,\n"
           "                         RunRetryDelay, RunLease, RunPoll\n"
           "  --listen ADDRESS       address to listen on (default 127.0.0.1; any other needs TLS)\n"
           "  --port N               TCP port (default 7211; 0 picks a free one)\n"
           "  --database FILE        SQLite database (default: the server configuration, docs/SERVER.md)\n"
           "  --log FILE             log file (default: reportdeskd.log beside the database)\n"
           "  --log-max-bytes N      size at which the log is renamed to FILE.1 (default 8388608)\n"
           "  --max-frame BYTES      largest request frame accepted (default 16777216)\n"
           "  --max-connections N    connections served at once (default 64)\n"
           "  --max-per-address N    connections served at once from one address (default 16)\n"
           "  --hello-timeout MS     time from connect to a complete HELLO (default 10000)\n"
           "  --frame-timeout MS     time for the rest of a started frame and for a reply (default 30000)\n"
           "  --idle-timeout MS      time a connection may wait between calls (default 600000)\n"
           "  --tls-certificate FILE PEM certificate chain of the server (TLS)\n"
           "  --tls-key FILE         PEM private key of the server (TLS)\n"
           "  --ticket-key-file FILE secret that signs tickets (default ~/.config/wclr31c/reportdesk.key,\n"
           "                         created when missing)\n"
           "  --port-file FILE       write the listening port to FILE once ready\n"
           "  --serve PROGID         also serve this class from the registry store (repeatable)\n"
           "  --runner on|off        run the due jobs of the database (default on)\n"
           "  --run-slots N          runs at the same time (default: RunSlots of the registry, 2)\n"
           "  --run-time-limit S     seconds a run may take (default: RunTimeLimit, 600)\n"
           "  --run-retries N        further attempts of a failed run (default: RunRetries, 2)\n"
           "  --run-retry-delay S    seconds before the first retry, doubled for each further (default 60)\n"
           "  --run-lease S          seconds after which a run of a stopped runner is taken again (default 60)\n"
           "  --run-poll MS          how often an idle runner looks for due runs (default 1000)\n";
}

namespace {

// Accepts a base-10 number only when the whole string parses and lies in [lo, hi]; `out` is left
// untouched on failure. For example, "12x" stops strtoll at 'x' and is rejected, and "-1" is
// rejected wherever lo is 0 or more.
bool toInt(const std::string& s, long long lo, long long hi, long long& out) {
    // strtoll parses "" as 0 with `end` already at '\0', so without this check an empty value
    // would pass as zero.
    if (s.empty()) return false;
    char* end = nullptr;
    // strtoll sets errno only on failure, so it is cleared first; an out-of-range input then shows
    // up as ERANGE.
    errno = 0;
    const long long v = std::strtoll(s.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
    out = v;
    return true;
}

// Splits on commas, trims spaces and tabs from each item, and drops items that end up empty. For
// example, "A, ,B," gives {"A", "B"}.
std::vector<std::string> splitList(const std::string& s) {
    std::vector<std::string> out;
    size_t start = 0;
    // The loop uses <= so the text after the last comma is also taken; `start` becomes size()+1
    // after that piece, which ends the loop.
    while (start <= s.size()) {
        size_t p = s.find(',', start);
        if (p == std::string::npos) p = s.size();
        std::string item = s.substr(start, p - start);
        // For an all-blank item, find_first_not_of returns npos and the whole item is erased. On
        // the next line, npos+1 wraps to 0, so that erase is harmless.
        item.erase(0, item.find_first_not_of(" \t"));
        item.erase(item.find_last_not_of(" \t") + 1);
        if (!item.empty()) out.push_back(item);
        start = p + 1;
    }
    return out;
}

// Applies one setting by its option name (without "--"); false with `error` set when invalid.
bool apply(DaemonConfig& c, const std::string& name, const std::string& value, std::string& error) {
    // `n` is shared scratch for the numeric branches. `bad` writes a message naming the option and
    // its value and returns false, so `return bad(...)` leaves apply at once.
    long long n = 0;
    auto bad = [&](const char* what) {
        error = "invalid " + name + " \"" + value + "\" (" + what + ")";
        return false;
    };
    if (name == "listen") {
        if (value.empty()) return bad("empty");
        c.listen = value;
    } else if (name == "port") {
        if (!toInt(value, 0, 65535, n)) return bad("0..65535");
        c.port = static_cast<int>(n);
    } else if (name == "database") {
        c.database = value;
    } else if (name == "log") {
        c.logFile = value;
    } else if (name == "max-frame") {
        // The upper bound is the full uint32_t range, so the cast below cannot lose bits.
        if (!toInt(value, 64, 0xFFFFFFFFLL, n)) return bad("64..4294967295 bytes");
        c.maxFrame = static_cast<uint32_t>(n);
    } else if (name == "max-connections") {
        if (!toInt(value, 1, 100000, n)) return bad("1..100000");
        c.maxConnections = static_cast<int>(n);
    } else if (name == "hello-timeout") {
        if (!toInt(value, 1, 86400000, n)) return bad("milliseconds");
        c.helloTimeoutMs = static_cast<int>(n);
    } else if (name == "frame-timeout") {
        if (!toInt(value, 1, 86400000, n)) return bad("milliseconds");
        c.frameTimeoutMs = static_cast<int>(n);
    } else if (name == "max-per-address") {
        if (!toInt(value, 1, 100000, n)) return bad("1..100000");
        c.maxPerAddress = static_cast<int>(n);
    } else if (name == "idle-timeout") {
        if (!toInt(value, 1, 86400000, n)) return bad("milliseconds");
        c.idleTimeoutMs = static_cast<int>(n);
    } else if (name == "log-max-bytes") {
        // The range is 4096 bytes up to 2^40 bytes.
        if (!toInt(value, 4096, 1LL << 40, n)) return bad("4096 bytes or more");
        c.logMaxBytes = static_cast<uint64_t>(n);
    } else if (name == "tls-certificate") {
        c.tlsCertificate = value;
    } else if (name == "tls-key") {
        c.tlsKey = value;
    } else if (name == "ticket-key-file") {
        c.ticketKeyFile = value;
    } else if (name == "port-file") {
        c.portFile = value;
    } else if (name == "runner") {
        if (value != "on" && value != "off") return bad("on or off");
        c.runner = value == "on";
    } else if (name == "run-slots" || name == "run-time-limit" || name == "run-retries" || name == "run-retry-delay" ||
               name == "run-lease" || name == "run-poll") {
        // Retries and retry delay may be 0, while the other four need at least 1. All six share
        // the cap 7*86400 = 604800, whatever their unit, so run-poll in milliseconds is capped at
        // about ten minutes. Fields not set here keep -1.
        const bool zeroOk = name == "run-retries" || name == "run-retry-delay";
        if (!toInt(value, zeroOk ? 0 : 1, 7 * 86400, n)) return bad(zeroOk ? "0 or more" : "1 or more");
        // The outer condition guarantees that `name` is one of the six, so the final branch can
        // only be run-poll.
        int* target = name == "run-slots"        ? &c.runSlots
                      : name == "run-time-limit" ? &c.runTimeLimit
                      : name == "run-retries"    ? &c.runRetries
                      : name == "run-retry-delay" ? &c.runRetryDelay
                      : name == "run-lease"      ? &c.runLease
                                                 : &c.runPoll;
        *target = static_cast<int>(n);
    } else if (name == "serve") {
        // Appends rather than replaces, so repeated --serve options and the config file's Serve
        // list accumulate, with the file's entries first.
        for (auto& p : splitList(value)) c.serve.push_back(p);
    } else {
        // Reached for any unrecognised command-line name. Config-file keys only ever pass names
        // from the fixed table.
        error = "unknown option --" + name;
        return false;
    }
    return true;
}

} // namespace

// Works in two passes: it collects the command line first, then applies the config file, then
// applies the collected options over it, so the command line wins. On failure `cfg` may already
// hold the settings applied before the bad one.
bool ParseDaemonArgs(int argc, char** argv, DaemonConfig& cfg, std::string& error, bool& help) {
    help = false;
    std::vector<std::pair<std::string, std::string>> opts;
    std::string configFile;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Returns at once, before any other argument is checked or applied, so "--help --bogus"
        // still succeeds.
        if (a == "--help" || a == "-h") {
            help = true;
            return true;
        }
        // Positional arguments and single-dash options other than -h are rejected.
        if (a.rfind("--", 0) != 0) {
            error = "unexpected argument \"" + a + "\"";
            return false;
        }
        a.erase(0, 2);
        std::string value;
        // "--port=0" splits at the first '='. Otherwise the next argument is taken as the value
        // even when it starts with "--", so "--log --port" sets the log file to "--port".
        if (const auto eq = a.find('='); eq != std::string::npos) {
            value = a.substr(eq + 1);
            a.erase(eq);
        } else if (i + 1 < argc) {
            value = argv[++i];
        } else {
            error = "option --" + a + " needs a value";
            return false;
        }
        // The config file is held back because it must be applied before the other options. If it
        // is given twice, the last one counts.
        if (a == "config")
            configFile = value;
        else
            opts.emplace_back(a, value);
    }
    if (!configFile.empty()) {
        // Checked explicitly, so a mistyped path is reported instead of being read as an empty
        // file.
        if (!std::filesystem::exists(configFile)) {
            error = "no configuration file " + configFile;
            return false;
        }
        const kt::IniFile ini = kt::IniFile::FromFile(configFile);
        static const std::pair<const char*, const char*> keys[] = {
            {"Listen", "listen"},          {"Port", "port"},
            {"Database", "database"},      {"LogFile", "log"},
            {"MaxFrame", "max-frame"},     {"MaxConnections", "max-connections"},
            {"HelloTimeout", "hello-timeout"}, {"FrameTimeout", "frame-timeout"},
            {"PortFile", "port-file"},     {"Serve", "serve"},
            {"MaxPerAddress", "max-per-address"}, {"IdleTimeout", "idle-timeout"},
            {"LogMaxBytes", "log-max-bytes"}, {"TlsCertificate", "tls-certificate"},
            {"TlsKey", "tls-key"},         {"TicketKeyFile", "ticket-key-file"},
            {"Runner", "runner"},          {"RunSlots", "run-slots"},
            {"RunTimeLimit", "run-time-limit"}, {"RunRetries", "run-retries"},
            {"RunRetryDelay", "run-retry-delay"}, {"RunLease", "run-lease"},
            {"RunPoll", "run-poll"},
        };
        for (const auto& [key, opt] : keys) {
            // The default is a marker, which lets a key that is missing from the file be told
            // apart from one set to an empty value. Missing keys leave the field as it was.
            const std::string v = ini.ReadString("reportdeskd", key, "\x01");
            if (v == "\x01") continue;
            // Stops at the first invalid key and prefixes the message with the file path.
            if (!apply(cfg, opt, v, error)) {
                error = configFile + ": " + error;
                return false;
            }
        }
    }
    // Command-line options are applied in the order given, so a later repeat overrides an earlier
    // one, except for serve, which accumulates. Errors here carry no file prefix.
    for (const auto& [name, value] : opts)
        if (!apply(cfg, name, value, error)) return false;
    return true;
}

} // namespace rds
