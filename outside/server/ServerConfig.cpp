/*
 * Works out where the server's database lives and which code page byte-string arguments use. Each
 * value is looked up in the environment, then the registry, then a built-in default, with a set
 * but empty value counted as unset.
 */
#include "ServerConfig.h"

#include "platform/Registry.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace rds {

namespace {
std::string envOr(const char* name) {
    const char* v = std::getenv(name);
    return v && *v ? std::string(v) : std::string();
}

// Falls back from $HOME to the user's password entry, then to "/tmp".
std::string homeDir() {
    std::string home = envOr("HOME");
    if (!home.empty()) return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/tmp";
}
} // namespace

std::string DefaultDatabasePath() {
    if (std::string env = envOr("KT_REPORTDESK_DB"); !env.empty()) return env;
    if (auto reg = kt::registry::ReadString(kConfigKey, "Database"); reg && !reg->empty()) return *reg;
    std::string data = envOr("XDG_DATA_HOME");
    if (data.empty()) data = homeDir() + "/.local/share";
    return data + "/wclr31c/reportdesk.db";
}

// A missing, non-numeric or non-positive value gives the default. std::stoi reads leading digits
// only, so "1252x" gives 1252.
int ByteTextCodePage() {
    auto reg = kt::registry::ReadString(kConfigKey, "CodePage");
    if (!reg) return 936;
    try {
        const int cp = std::stoi(*reg);
        return cp > 0 ? cp : 936;
    } catch (...) {
        return 936;
    }
}

} // namespace rds
