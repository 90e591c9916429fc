/*
 * Turns the host's command-line arguments into HostOptions, supplies the usage text, and selects
 * the Qt platform before the application starts. Options that take a value are looked up in one
 * table of pointers to HostOptions string members. The three flags and help are checked by name.
 */
#include "HostOptions.h"

#include <cstdlib>
#include <map>
#include <stdexcept>

namespace host {

HostOptions ParseOptions(const std::vector<std::string>& args) {
    HostOptions o;
    // Maps each option that takes a value to the member it sets. A repeated option keeps its last
    // value.
    const std::map<std::string, std::string HostOptions::*> valued = {
        {"--data-dir", &HostOptions::dataDir},     {"--server", &HostOptions::server},
        {"--plugin-dir", &HostOptions::pluginDir}, {"--seed-dir", &HostOptions::seedDir},
        {"--module", &HostOptions::module},
        {"--batch", &HostOptions::batchFile},      {"--open", &HostOptions::openCode},
        {"--user", &HostOptions::user},            {"--company", &HostOptions::company},
        {"--screenshot", &HostOptions::screenshot}, {"--ui-code-page", &HostOptions::uiCodePage},
        {"--load-demo-into", &HostOptions::loadDemoInto},
    };
    for (size_t i = 0; i < args.size(); ++i) {
        std::string a = args[i], value;
        bool hasValue = false;
        // Only arguments starting with "--" are split, at the first '='. For example, "--user=U01"
        // gives a = "--user" and value "U01". "-h=x" stays whole and is rejected as unknown.
        if (const size_t eq = a.find('='); a.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = a.substr(eq + 1);
            a = a.substr(0, eq);
            hasValue = true;
        }
        if (const auto it = valued.find(a); it != valued.end()) {
            if (!hasValue) {
                // Without '=', the next argument becomes the value even if it starts with "--". A
                // valued option given last throws.
                if (i + 1 >= args.size()) throw std::invalid_argument(a + " needs a value");
                value = args[++i];
            }
            // An explicit empty value such as "--server=" is rejected like a missing one.
            if (value.empty()) throw std::invalid_argument(a + " needs a value");
            o.*(it->second) = value;
        } else if (a == "--rebuild-db" && !hasValue) {
            o.rebuildDatabase = true;
        } else if (a == "--setup-only" && !hasValue) {
            o.setupOnly = true;
        } else if ((a == "--help" || a == "-h") && !hasValue) {
            o.help = true;
        } else {
            // The message quotes the argument as given, including any "=value" part.
            throw std::invalid_argument("unknown option " + args[i]);
        }
    }
    return o;
}

// Each option listed here has a matching branch or table entry in ParseOptions.
std::string Usage() {
    return "usage: wclr31-host [options]\n"
           "  --data-dir DIR       data folder (default $XDG_DATA_HOME/wclr31c or ~/.local/share/wclr31c)\n"
           "  --server HOST[:PORT] application server written to HelmswayC.ini (port 211 by default);\n"
           "                       several separated by \";\" are tried in that order\n"
           "  --ui-code-page CP    interface code page written to HelmswayC.ini: 936 (simplified),\n"
           "                       950 (traditional, through libKtlanguage.so) or 437 (English)\n"
           "  --plugin-dir DIR     folder of the plug-ins <CODE>C.so (default: the host's folder)\n"
           "  --module PATH        the plug-in to load for its program, e.g. the standalone build\n"
           "                       build/ci/out/standalone/Wclr31C.so (its folder is searched first)\n"
           "  --seed-dir DIR       build the demo database from DIR/*.sql instead of the built-in seed\n"
           "  --rebuild-db         build the demo database again (the old one is kept as demo.db.bak)\n"
           "  --setup-only         prepare the data folder and exit\n"
           "  --load-demo-into DB  load the demo data (the seed) into the empty PostgreSQL database that\n"
           "                       [HKEY_LOCAL_MACHINE\\Software\\KTQ\\Databases\\DB] names, and exit\n"
           "  --user ID            user chosen in the main window\n"
           "  --company ID         company chosen in the main window\n"
           "  --open CODE          open this report program at start (for example WCLR31)\n"
           "  --screenshot FILE    save the main window (after --open) as a PNG picture and exit\n"
           "  --batch FILE         run the JSON run request FILE without a window; the last line is\n"
           "                       ResultCode=<n> ResultData=<text>; exit 0 when a job was submitted\n";
}

// A non-empty QT_QPA_PLATFORM is left as it is. Otherwise batch runs, and sessions where neither
// DISPLAY nor WAYLAND_DISPLAY is non-empty, get "offscreen". In window mode with a display,
// nothing is set and Qt chooses.
void ChoosePlatform(bool batch) {
    if (const char* p = std::getenv("QT_QPA_PLATFORM"); p && *p) return;
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    const bool display = (x && *x) || (w && *w);
    if (batch || !display) setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

} // namespace host
