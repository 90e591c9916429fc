/*
 * Builds the runner's settings from the registry store's configuration key, keeping each field's
 * default where a value is missing or unusable, and finds the job program and the registry store
 * to use. RunnerConfigFromRegistry reads every value through number or text. reportdesk-run calls
 * UseDemoRegistryWhenUnset before it, because that function may point the registry at another file
 * and reload it.
 */
#include "RunnerConfig.h"

#include "ServerConfig.h"

#include "platform/Registry.h"
#include "platform/SysUtil.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>

namespace rds {

namespace {

// The whole text must be a number in [lo, hi], or def is returned. For example, RunSlots "10s"
// parses 10 using 2 of 3 characters, so the default 2 is kept. "0" is below lo 1, so it also gives
// 2. A value too large for int makes stoi throw, which also gives def.
int number(const char* name, int def, int lo, int hi) {
    const auto v = kt::registry::ReadString(kConfigKey, name);
    if (!v) return def;
    try {
        size_t used = 0;
        const int n = std::stoi(*v, &used);
        return used == v->size() && n >= lo && n <= hi ? n : def;
    } catch (...) {
        return def;
    }
}

// A missing value becomes "", which the fields treat as not configured.
std::string text(const char* name) { return kt::registry::ReadString(kConfigKey, name).value_or(std::string()); }

} // namespace

RunnerConfig RunnerConfigFromRegistry() {
    RunnerConfig c;
    c.slots = number("RunSlots", c.slots, 1, 64);
    c.timeLimitSeconds = number("RunTimeLimit", c.timeLimitSeconds, 1, 7 * 86400);
    c.retries = number("RunRetries", c.retries, 0, 100);
    c.retryDelaySeconds = number("RunRetryDelay", c.retryDelaySeconds, 0, 86400);
    c.leaseSeconds = number("RunLease", c.leaseSeconds, 2, 86400);
    c.pollMilliseconds = number("RunPoll", c.pollMilliseconds, 10, 60000);
    c.runJobProgram = text("RunJobProgram");
    c.smtpUrl = text("SmtpUrl");
    c.smtpFrom = text("SmtpFrom");
    c.smtpUser = text("SmtpUser");
    c.smtpPassword = text("SmtpPassword");
    c.smtpTimeoutSeconds = number("SmtpTimeout", c.smtpTimeoutSeconds, 1, 3600);
    c.smsCommand = text("SmsCommand");
    c.noticeRetries = number("NoticeRetries", c.noticeRetries, 0, 100);
    c.noticeDelaySeconds = number("NoticeRetryDelay", c.noticeDelaySeconds, 0, 86400);
    return c;
}

// dladdr on this function's own address names the file of the loaded object holding it, so the job
// program is looked for in that directory. Without that name, only the bare program name is
// returned.
std::string DefaultRunJobProgram() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&DefaultRunJobProgram), &info) && info.dli_fname)
        return (std::filesystem::path(info.dli_fname).parent_path() / "reportdesk-runjob").string();
    return "reportdesk-runjob";
}

// The preferred order is a non-empty KT_REGISTRY_FILE, then an existing system store, then the
// demo store. When none of these exists, the system path is returned anyway and nothing is
// changed.
std::string UseDemoRegistryWhenUnset() {
    const char* env = std::getenv("KT_REGISTRY_FILE");
    if (env && *env) return env;
    const std::string system = kt::registry::StorePath();
    if (kt::FileExists(system)) return system;
    const char* data = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    const std::string base = data && *data ? std::string(data) : std::string(home ? home : "/tmp") + "/.local/share";
    const std::string demo = base + "/wclr31c/registry.ini";
    if (!kt::FileExists(demo)) return system;
    // The variable is set before Reload so that the reload reads the demo file, and child
    // processes started later inherit the same choice.
    setenv("KT_REGISTRY_FILE", demo.c_str(), 1);
    kt::registry::Reload();
    return demo;
}

} // namespace rds
