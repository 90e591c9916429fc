/*
 * Wraps POSIX and glibc calls in small helpers that report failure by an empty string, false or
 * null instead of by exceptions. User and host names, the temporary folder, file and folder tests,
 * folder creation and local date stamps stand alone. ExecutableDir and ModuleFileName derive from
 * ExecutablePath, and LoadLibrary falls back to ExecutableDir. The three library functions share
 * one thread-local text: LastLibraryError reports the latest failure of LoadLibrary,
 * GetProcAddress or FreeLibrary on the calling thread, a successful LoadLibrary clears it, and
 * successful lookups and frees leave it as it was.
 */
#include "SysUtil.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>
#include <link.h>
#include <mutex>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

namespace kt {

namespace {
// Per thread, so a failed load on one thread never changes the message another thread reads from
// LastLibraryError.
thread_local std::string t_libError;

// Truncates to at most n bytes. Bytes of the form 10xxxxxx continue a character, so it steps back
// to the lead byte: "ab" followed by a 2-byte character, cut at n = 3, finds s[3] a continuation
// byte, moves n to 2 and returns "ab".
std::string cut(std::string s, size_t n) {
    if (s.size() <= n) return s;
    // Never split a UTF-8 character.
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    s.resize(n);
    return s;
}
} // namespace

std::string UserName() {
    std::string name;
    // sysconf may report no limit (-1), and 16384 bytes are used then.
    const long bufSize = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(bufSize > 0 ? static_cast<size_t>(bufSize) : 16384);
    passwd pw{};
    passwd* res = nullptr;
    // Tries the password entry of the effective user first, then the terminal's login name, then
    // $USER; each later source is read only when the earlier ones gave nothing.
    if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &res) == 0 && res && res->pw_name) name = res->pw_name;
    if (name.empty()) {
        char login[256] = {};
        if (getlogin_r(login, sizeof login) == 0) name = login;
    }
    if (name.empty())
        if (const char* u = std::getenv("USER")) name = u;
    // Cut at 32 bytes, on a character boundary.
    return cut(name, 32);
}

std::string ComputerName() {
    char host[HOST_NAME_MAX + 1] = {};
    if (gethostname(host, sizeof host) != 0) return {};
    // gethostname need not terminate a truncated name, so the last byte is forced to zero.
    host[HOST_NAME_MAX] = '\0';
    return host;
}

std::string TempDir() {
    std::string dir;
    // An empty $TMPDIR counts as unset. Trailing slashes are then stripped but a lone "/" is kept,
    // so "/var/tmp//" gives "/var/tmp".
    if (const char* t = std::getenv("TMPDIR"); t && *t) dir = t;
    else dir = "/tmp";
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

void* LoadLibrary(const std::string& path) {
    if (path.empty()) {
        t_libError = "no library name";
        return nullptr;
    }
    // Clears any earlier dlerror text so that the message read after a failed dlopen belongs to
    // this call.
    dlerror();
    // RTLD_NOW makes unresolved symbols fail here instead of at first use; RTLD_LOCAL keeps the
    // library's symbols out of the lookup for later loads.
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    std::string error;
    if (!h) {
        const char* e = dlerror();
        error = e ? e : ("cannot load " + path);
        // A bare name is also looked for beside the program, as the Windows loader does.
        if (path.find('/') == std::string::npos) {
            const std::string dir = ExecutableDir();
            // ExecutableDir is empty when /proc/self/exe cannot be read, and the second try is
            // then skipped.
            if (!dir.empty()) {
                h = dlopen((dir + "/" + path).c_str(), RTLD_NOW | RTLD_LOCAL);
                // The second failure's text is discarded; the error reported stays the one for the
                // name as given.
                if (!h) dlerror();
            }
        }
    }
    // Success clears the thread's error, whichever attempt found the library.
    if (h) t_libError.clear();
    else t_libError = error;
    return h;
}

void* GetProcAddress(void* lib, const char* symbol) {
    if (!lib || !symbol) {
        t_libError = "no library or no symbol name";
        return nullptr;
    }
    dlerror();
    void* p = dlsym(lib, symbol);
    // A symbol whose address is null makes dlsym return null with no dlerror text; the fallback
    // message covers that case.
    if (!p) {
        const char* e = dlerror();
        t_libError = e ? e : (std::string("symbol ") + symbol + " is null");
    }
    return p;
}

void FreeLibrary(void* lib) {
    // A null handle is ignored, and success leaves the thread's error unchanged.
    if (lib && dlclose(lib) != 0) {
        const char* e = dlerror();
        t_libError = e ? e : "dlclose failed";
    }
}

std::string LastLibraryError() { return t_libError; }

std::string ModuleFileName(const void* address) {
    Dl_info info{};
    link_map* map = nullptr;
    // RTLD_DL_LINKMAP also yields the link map of the module holding the address, whose l_name is
    // the path the loader used.
    if (!address || dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0) return {};
    // The main program's map has no name; dladdr then reports argv[0], which may be relative.
    if (map && (!map->l_name || !*map->l_name)) return ExecutablePath();
    // The link map's name is preferred; dli_fname is used only when the map has none.
    const char* name = map && map->l_name && *map->l_name ? map->l_name : info.dli_fname;
    if (!name || !*name) return {};
    if (name[0] == '/') return name;
    char resolved[PATH_MAX];
    // A relative name is resolved against the current folder; when that fails it is returned
    // unresolved.
    if (realpath(name, resolved)) return resolved;
    return name;
}

std::string ExecutablePath() {
    char buf[PATH_MAX + 1];
    // readlink writes no terminating zero, so the returned length bounds the string.
    const ssize_t n = readlink("/proc/self/exe", buf, PATH_MAX);
    if (n <= 0) return {};
    return std::string(buf, static_cast<size_t>(n));
}

std::string ExecutableDir() {
    std::string p = ExecutablePath();
    const size_t slash = p.rfind('/');
    if (slash == std::string::npos) return {};
    // "/usr/bin/prog" gives "/usr/bin", and "/prog" gives "/".
    return slash == 0 ? "/" : p.substr(0, slash);
}

bool FileExists(const std::string& path) {
    struct stat st{};
    // stat follows symbolic links, so a broken link is no file, and a link to a folder counts as a
    // folder.
    return !path.empty() && stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
    struct stat st{};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ForceDirectories(const std::string& path) {
    if (path.empty()) return false;
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    if (DirectoryExists(p)) return true;
    // Visits each prefix that ends before a '/' and then the whole path, from the top down: "/a/b"
    // tries "/a" then "/a/b". Starting at 1 skips the root of an absolute path.
    for (size_t i = 1; i <= p.size(); ++i) {
        if (i < p.size() && p[i] != '/') continue;
        const std::string part = p.substr(0, i);
        if (DirectoryExists(part)) continue;
        // EEXIST is tolerated because another process may create the folder between the check and
        // mkdir.
        if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
        if (!DirectoryExists(part)) return false; // a file stands in the way
    }
    return DirectoryExists(p);
}

double Now() {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    const time_t secs = tv.tv_sec;
    tm local{};
    localtime_r(&secs, &local);
    // Day count from the local calendar date, fraction from the local clock.
    tm day{};
    day.tm_year = local.tm_year;
    day.tm_mon = local.tm_mon;
    day.tm_mday = local.tm_mday;
    // timegm reads the local calendar date as UTC midnight, so dividing by 86400 gives whole days
    // since the Unix epoch, free of the time-zone offset.
    const time_t dayUtc = timegm(&day);
    // 25569 days lie between the day-count origin and the Unix epoch, so the local date one day
    // after the epoch gives 25570.
    const double days = static_cast<double>(dayUtc / 86400) + 25569.0;
    // For example, 18:00:00.5 local time gives (64800 + 0.5) / 86400 ≈ 0.750006.
    const double frac = (local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + tv.tv_usec / 1e6) / 86400.0;
    return days + frac;
}

double Today() {
    const time_t secs = time(nullptr);
    tm local{};
    localtime_r(&secs, &local);
    tm day{};
    day.tm_year = local.tm_year;
    day.tm_mon = local.tm_mon;
    day.tm_mday = local.tm_mday;
    // The same whole-day count as Now with no fraction, that is, local midnight.
    return static_cast<double>(timegm(&day) / 86400) + 25569.0;
}

} // namespace kt
