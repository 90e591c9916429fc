/*
 * Answers registry lookups from an INI file that is parsed once into a process-wide store and kept
 * until Reload. Each public call takes the store mutex, loads the file on the first access after
 * startup or after Reload, and then queries the parsed sections. Key paths are trimmed of
 * backslashes and blanks before any lookup.
 */
#include "Registry.h"

#include "IniFile.h"

#include <cstdlib>
#include <mutex>

namespace kt::registry {

namespace {
struct Store {
    std::mutex mu;
    bool loaded = false;
    IniFile ini;
};

Store& store() {
    static Store* s = new Store; // read by objects destroyed at exit
    return *s;
}

// Only ASCII letters are folded, so bytes outside A-Z, including any UTF-8 sequence, must match
// exactly.
char fold(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Key paths are written with "\"; leading and trailing separators and blanks carry no meaning.
std::string_view normalKey(std::string_view k) {
    while (!k.empty() && (k.front() == '\\' || k.front() == ' ' || k.front() == '\t')) k.remove_prefix(1);
    while (!k.empty() && (k.back() == '\\' || k.back() == ' ' || k.back() == '\t')) k.remove_suffix(1);
    return k;
}

// Example: "HKEY_LOCAL_MACHINE\Software\KTQ" starts with "hkey_local_machine\software" under this
// test.
bool startsWithFolded(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (fold(s[i]) != fold(prefix[i])) return false;
    return true;
}

// The caller must hold s.mu, since loaded and ini are read and written without further locking.
const IniFile& loaded(Store& s) {
    if (!s.loaded) {
        s.ini = IniFile::FromFile(StorePath());
        s.loaded = true;
    }
    return s.ini;
}
} // namespace

std::string StorePath() {
    const char* env = std::getenv("KT_REGISTRY_FILE");
    if (env && *env) return env;
    return "/etc/ktq/registry.ini";
}

void Reload() {
    Store& s = store();
    std::lock_guard<std::mutex> lock(s.mu);
    s.loaded = false;
    // The old contents are dropped now, and StorePath is read again at the next load, so a changed
    // $KT_REGISTRY_FILE takes effect.
    s.ini = IniFile();
}

bool KeyExists(std::string_view keyPath) {
    const std::string_view key = normalKey(keyPath);
    // A path made only of separators and blanks names no key.
    if (key.empty()) return false;
    Store& s = store();
    std::lock_guard<std::mutex> lock(s.mu);
    const IniFile& ini = loaded(s);
    if (ini.SectionExists(key)) return true;
    // A key also exists when it only holds subkeys.
    for (const std::string& name : ini.Sections()) {
        const std::string_view n = normalKey(name);
        // The backslash check stops a sibling from matching. For key "A\Soft", the section
        // "A\Soft\X" counts but "A\Software" does not.
        if (n.size() > key.size() && n[key.size()] == '\\' && startsWithFolded(n, key)) return true;
    }
    return false;
}

std::optional<std::string> ReadString(std::string_view keyPath, std::string_view valueName) {
    const std::string_view key = normalKey(keyPath);
    Store& s = store();
    std::lock_guard<std::mutex> lock(s.mu);
    const IniFile& ini = loaded(s);
    // The unnamed (default) value of a key is written "@", as in registry exports.
    const std::string_view name = valueName.empty() ? std::string_view("@") : valueName;
    // ValueExists tells a missing value from an empty one, because ReadString would return the
    // empty default in both cases.
    if (!ini.ValueExists(key, name)) return std::nullopt;
    return ini.ReadString(key, name, {});
}

} // namespace kt::registry
