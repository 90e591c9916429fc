/*
 * Exports C functions that decide from a stamp whether a local file must be fetched again,
 * download an HTTP(S) address or copy a local file into place, unpack all or named entries of a
 * zip archive, and describe an archive's entries or a folder's files as XML text. Every result is
 * first written to a hidden temporary file in the target's own folder and renamed onto its final
 * name only when complete. On failure those temporaries and any folders created by the call are
 * removed. Archive entries are read and checked as a whole before anything is written. Message
 * buffers must hold at least 256 bytes.
 */
#include "KtDownLoad.h"

#include <curl/curl.h>
#include <zip.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

// ---- texts ------------------------------------------------------------------------------------

void setMessage(char* buf, const std::string& text) {
    if (!buf) return;
    // Cuts the text to at most 255 bytes. If byte n is a UTF-8 continuation byte (10xxxxxx), n
    // backs up until it sits on a lead byte, so the copy stops before a partial character. For
    // example, with a two-byte character at bytes 254 and 255, n moves from 255 to 254.
    size_t n = std::min<size_t>(text.size(), 255);
    // Never end the text inside a UTF-8 sequence.
    while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    std::memcpy(buf, text.data(), n);
    buf[n] = '\0';
}

std::string localPath(const char* p) {
    // Backslashes become slashes, so Windows-style paths from callers reach the POSIX calls as
    // ordinary paths.
    std::string s(p);
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

std::string trim(std::string_view s) {
    // An all-whitespace or empty input gives an empty string; otherwise the span runs from the
    // first to the last non-blank byte.
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos) return {};
    return std::string(s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1));
}

std::string errnoText(int e) {
    return std::strerror(e);
}

std::string xmlEscape(std::string_view s) {
    // Escapes only &, < and >, which is enough for the element text this file builds.
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string stampText(time_t t) {
    // Formats local time as 14 digits, YYYYMMDDhhmmss, which is the first form parseStamp accepts.
    struct tm tm {};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d%H%M%S", &tm);
    return buf;
}

// Writes `text` into a caller's buffer of `size` bytes; false when it does not fit.
bool putText(char* out, int size, const std::string& text) {
    // A text of 10 bytes needs size of at least 11 for its terminator. When it does not fit and
    // size is positive, the buffer is left holding an empty string.
    if (!out || size <= 0) return false;
    if (text.size() + 1 > static_cast<size_t>(size)) {
        out[0] = '\0';
        return false;
    }
    std::memcpy(out, text.c_str(), text.size() + 1);
    return true;
}

// ---- stamps -------------------------------------------------------------------------------------

bool allDigits(std::string_view s) {
    // An empty view is not all digits, so empty fields are rejected.
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int num(std::string_view s) {
    // Callers pass only digit runs of at most four characters, so the value cannot overflow.
    int v = 0;
    for (char c : s)
        v = v * 10 + (c - '0');
    return v;
}

std::optional<time_t> parseStamp(std::string_view text) {
    // Accepts "YYYYMMDDhhmmss", or "YYYY-MM-DD hh:mm:ss" with '/' in place of both dashes and 'T'
    // in place of the space. The result is read as local time.
    const std::string s = trim(text);
    std::string_view y, mo, d, h, mi, se;
    if (s.size() == 14 && allDigits(s)) {
        const std::string_view v(s);
        y = v.substr(0, 4), mo = v.substr(4, 2), d = v.substr(6, 2), h = v.substr(8, 2), mi = v.substr(10, 2),
        se = v.substr(12, 2);
    } else if (s.size() == 19 && (s[4] == '-' || s[4] == '/') && s[7] == s[4] &&
               (s[10] == ' ' || s[10] == 'T') && s[13] == ':' && s[16] == ':') {
        const std::string_view v(s);
        y = v.substr(0, 4), mo = v.substr(5, 2), d = v.substr(8, 2), h = v.substr(11, 2),
        mi = v.substr(14, 2), se = v.substr(17, 2);
        for (auto part : {y, mo, d, h, mi, se})
            if (!allDigits(part)) return std::nullopt;
    } else {
        return std::nullopt;
    }
    struct tm tm {};
    tm.tm_year = num(y) - 1900;
    tm.tm_mon = num(mo) - 1;
    tm.tm_mday = num(d);
    tm.tm_hour = num(h);
    tm.tm_min = num(mi);
    tm.tm_sec = num(se);
    // -1 lets mktime decide whether daylight saving applies at that local time.
    tm.tm_isdst = -1;
    // The year is not range-checked, and the day's upper bound is left to the mktime comparison
    // below.
    if (tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_hour > 23 || tm.tm_min > 59 ||
        tm.tm_sec > 59)
        return std::nullopt;
    // mktime normalises its argument, so it works on a copy and the original fields stay available
    // for comparison.
    struct tm check = tm;
    const time_t t = std::mktime(&check);
    // mktime moves 31 April to 1 May: such a date is no stamp.
    if (check.tm_mday != tm.tm_mday || check.tm_mon != tm.tm_mon) return std::nullopt;
    return t;
}

// Returns 1 when a download is needed: the path is missing or not a regular file, or it is more
// than one second older than the stamp, or a size ≥ 0 was given and differs. It returns 0 for a
// null or unparsable stamp or an empty path. With a stamp at t=1000, a file time of 999 gives 0,
// because 1000 is not below 1000. A file time of 998 gives 1.
int compareFile(const char* stamp, const char* path, long long size) {
    if (!stamp || !path || !*path) return 0;
    const auto master = parseStamp(stamp);
    if (!master) return 0;
    struct stat st {};
    if (::stat(localPath(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 1;
    if (st.st_mtime + 1 < *master) return 1;
    if (size >= 0 && static_cast<long long>(st.st_size) != size) return 1;
    return 0;
}

// The value of <tag>...</tag>, else of "tag = '...'".
std::string infoValue(std::string_view text, std::string_view tag) {
    // The element form wins only when its closing tag follows. Otherwise the search falls back to
    // the form tag = 'value' (spaces allowed around '='), taking the first match whose next
    // characters fit. An unclosed quote gives an empty value.
    const std::string open = "<" + std::string(tag) + ">", close = "</" + std::string(tag) + ">";
    if (const size_t b = text.find(open); b != std::string_view::npos) {
        const size_t e = text.find(close, b + open.size());
        if (e != std::string_view::npos)
            return std::string(text.substr(b + open.size(), e - b - open.size()));
    }
    for (size_t p = text.find(tag); p != std::string_view::npos; p = text.find(tag, p + 1)) {
        size_t q = p + tag.size();
        while (q < text.size() && text[q] == ' ')
            ++q;
        if (q >= text.size() || text[q] != '=') continue;
        ++q;
        while (q < text.size() && text[q] == ' ')
            ++q;
        if (q >= text.size() || text[q] != '\'') continue;
        const size_t e = text.find('\'', q + 1);
        if (e == std::string_view::npos) return {};
        return std::string(text.substr(q + 1, e - q - 1));
    }
    return {};
}

// ---- files --------------------------------------------------------------------------------------

std::string parentOf(const std::string& path) {
    // "a" gives ".", "/a" gives "/", and "a/b" gives "a".
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A temporary file in `dir` named after `base`; -1 with errno set on failure.
int makeTemp(const std::string& dir, const std::string& base, std::string& tmpPath) {
    // The leading dot hides the temporary file. Keeping it in the target's folder means the later
    // rename stays on one file system. mkostemp replaces the six X's, creates the file exclusively
    // with mode 0600, and the real name is copied back to tmpPath.
    tmpPath = dir + "/." + base + ".ktdl-XXXXXX";
    std::vector<char> buf(tmpPath.begin(), tmpPath.end());
    buf.push_back('\0');
    const int fd = ::mkostemp(buf.data(), O_CLOEXEC);
    tmpPath.assign(buf.data());
    return fd;
}

bool writeAll(int fd, const char* data, size_t n) {
    // Loops over partial writes and retries calls interrupted by a signal. It returns false with
    // errno still set by the failing write.
    while (n > 0) {
        const ssize_t w = ::write(fd, data, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

bool makeDirs(const std::string& dir, std::vector<std::string>* created, std::string& reason) {
    // Walks each prefix of dir, for example "a", then "a/b". Prefixes that already exist must be
    // folders. Each folder this call creates is appended to created, parents before children, so
    // undo can remove them in reverse order.
    if (dir.empty()) return true;
    std::string path;
    size_t pos = 0;
    while (pos <= dir.size()) {
        const size_t slash = dir.find('/', pos);
        const size_t end = slash == std::string::npos ? dir.size() : slash;
        path = dir.substr(0, end);
        pos = end + 1;
        // The empty prefix before the first slash of an absolute path is the root and is skipped.
        if (path.empty()) continue; // the root of an absolute path
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) {
                reason = path + " is not a folder";
                return false;
            }
            continue;
        }
        // A folder that appears between stat and mkdir (EEXIST) does not fail the walk.
        if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
            reason = "cannot create the folder " + path + ": " + errnoText(errno);
            return false;
        }
        if (created) created->push_back(path);
    }
    return true;
}

// ---- HTTP ---------------------------------------------------------------------------------------

std::once_flag curlInit;
// Set once under curlInit, so concurrent first downloads run curl_global_init only once. A failed
// initialisation is not retried.
bool curlReady = false;

// The library may be unloaded and loaded again within one process.
__attribute__((destructor)) void releaseCurl() {
    // Runs when the library is unloaded, pairing the one global initialisation with its cleanup.
    if (curlReady) curl_global_cleanup();
}

// Carries the temporary file's descriptor into the write callback, counts the bytes stored, and
// keeps the errno of a failed write, which curl itself would only report as a write error.
struct Sink {
    int fd;
    long long written = 0;
    int error = 0;
};

size_t toFile(char* data, size_t size, size_t count, void* user) {
    // Returning 0 instead of n makes curl abort the transfer with a write error. fetchHttp then
    // reports the saved errno rather than curl's text.
    auto* sink = static_cast<Sink*>(user);
    const size_t n = size * count;
    if (!writeAll(sink->fd, data, n)) {
        sink->error = errno;
        return 0;
    }
    sink->written += static_cast<long long>(n);
    return n;
}

bool isHttp(std::string_view s) {
    auto starts = [&](std::string_view p) {
        if (s.size() < p.size()) return false;
        for (size_t i = 0; i < p.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(s[i])) != p[i]) return false;
        return true;
    };
    return starts("http://") || starts("https://");
}

bool fetchHttp(const char* url, const char* proxy, const char* agent, long seconds, int fd, long& status,
               long long& written, std::string& reason) {
    // Only http and https are allowed, also on redirects, and at most 5 redirects are followed.
    // seconds serves both as the connect timeout and as the time the speed may stay below 1 byte
    // per second. status and written are filled even when the transfer fails. status stays 0 if no
    // response arrived.
    std::call_once(curlInit, [] { curlReady = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    if (!curlReady) {
        reason = "the HTTP library cannot start";
        return false;
    }
    CURL* curl = curl_easy_init();
    if (!curl) {
        reason = "the HTTP library cannot start";
        return false;
    }
    char err[CURL_ERROR_SIZE] = {0};
    Sink sink{fd};
    curl_easy_setopt(curl, CURLOPT_URL, url);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, seconds);
    // A stall, not the length of a transfer, fails it: large modules on slow lines still arrive.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, seconds);
    // Stops curl from using signals for its timeouts, which matters when it runs outside the main
    // thread.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, err);
    if (agent && *agent) curl_easy_setopt(curl, CURLOPT_USERAGENT, agent);
    if (proxy && *proxy) curl_easy_setopt(curl, CURLOPT_PROXY, proxy);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, toFile);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    const CURLcode rc = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    written = sink.written;
    if (rc != CURLE_OK) {
        // A failed write to the file is reported instead of curl's generic text. Otherwise curl's
        // detailed error buffer is preferred when it holds text.
        if (sink.error)
            reason = "cannot write the downloaded data: " + errnoText(sink.error);
        else
            reason = std::string(url) + ": " + (err[0] ? err : curl_easy_strerror(rc));
        return false;
    }
    // Only 1xx and 2xx final statuses count as success. A body received with any other status is
    // already in the temporary file, which the caller then removes.
    if (status >= 300 || status < 100) {
        reason = std::string(url) + ": HTTP status " + std::to_string(status);
        return false;
    }
    return true;
}

bool copyLocal(const std::string& source, int fd, long long& written, std::string& reason) {
    // Only a regular file is copied. The bytes are added to the caller's written counter.
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        reason = "cannot open " + source + ": " + errnoText(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        reason = source + " is not a file";
        ::close(in);
        return false;
    }
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(in, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            reason = "cannot read " + source + ": " + errnoText(errno);
            ::close(in);
            return false;
        }
        if (!writeAll(fd, buf, static_cast<size_t>(n))) {
            reason = "cannot write the copy of " + source + ": " + errnoText(errno);
            ::close(in);
            return false;
        }
        written += n;
    }
    ::close(in);
    return true;
}

long timeoutSeconds(const char* text) {
    // The text must be 1 to 6 digits after trimming, or 60 is used. For example "  30 " gives 30,
    // while "0", "abc" and "1234567" give 60. The six-digit cap keeps std::stol within range.
    if (!text) return 60;
    const std::string t = trim(text);
    if (!allDigits(t) || t.size() > 6) return 60;
    const long v = std::stol(t);
    return v > 0 ? v : 60;
}

// ---- archives -----------------------------------------------------------------------------------

struct Entry {
    // Position of the entry in the archive, used to open it again for reading.
    zip_uint64_t index = 0;
    std::string name;     // as the archive holds it
    std::string relative; // "/"-separated, checked
    bool folder = false;
    time_t mtime = 0;
    bool hasTime = false;
    // Set from Unix mode bits when any execute bit is present; it selects 0755 over 0644.
    bool executable = false;
    // 0 when the archive gives no size. writeEntry requires the data read to match it exactly.
    zip_uint64_t size = 0;
};

class Archive {
public:
    // Opens the archive read-only. On failure get() returns null and error() holds the reason. The
    // destructor uses zip_discard, which closes without writing anything back.
    explicit Archive(const std::string& path) {
        int code = 0;
        za_ = zip_open(path.c_str(), ZIP_RDONLY, &code);
        if (!za_) {
            zip_error_t e;
            zip_error_init_with_code(&e, code);
            error_ = "cannot open the archive " + path + ": " + zip_error_strerror(&e);
            zip_error_fini(&e);
        }
    }
    ~Archive() {
        if (za_) zip_discard(za_);
    }
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;
    zip_t* get() const { return za_; }
    const std::string& error() const { return error_; }

private:
    zip_t* za_ = nullptr;
    std::string error_;
};

// The entry's name as a relative "/"-separated path, or a reason to refuse it.
bool relativeName(const std::string& name, std::string& out, bool& folder, std::string& reason) {
    // Refuses empty names, names starting with '/', drive-letter names and any ".." part. Empty
    // and "." parts are dropped, so "a\\.\\b//c" becomes "a/b/c". A trailing slash marks a folder.
    // A folder name such as "./" reduces to an empty relative path meaning the target itself.
    std::string n = name;
    std::replace(n.begin(), n.end(), '\\', '/');
    folder = !n.empty() && n.back() == '/';
    if (n.empty()) {
        reason = "an entry without a name";
        return false;
    }
    if (n[0] == '/') {
        reason = "the entry " + name + " has an absolute path";
        return false;
    }
    if (n.size() >= 2 && std::isalpha(static_cast<unsigned char>(n[0])) && n[1] == ':') {
        reason = "the entry " + name + " names a drive";
        return false;
    }
    out.clear();
    size_t pos = 0;
    while (pos <= n.size()) {
        const size_t slash = n.find('/', pos);
        const std::string part = n.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
        pos = slash == std::string::npos ? n.size() + 1 : slash + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            reason = "the entry " + name + " leaves the target folder (\"..\")";
            return false;
        }
        out += out.empty() ? part : "/" + part;
    }
    if (out.empty() && !folder) {
        reason = "the entry " + name + " names no file";
        return false;
    }
    return true;
}

bool readEntries(zip_t* za, std::vector<Entry>& entries, std::string& reason) {
    // One unreadable or refused entry rejects the whole archive, before anything is written.
    const zip_int64_t n = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) {
            reason = "cannot read entry " + std::to_string(i) + ": " + zip_strerror(za);
            return false;
        }
        Entry e;
        e.index = static_cast<zip_uint64_t>(i);
        e.name = st.name;
        if (!relativeName(e.name, e.relative, e.folder, reason)) return false;
        e.hasTime = (st.valid & ZIP_STAT_MTIME) != 0;
        e.mtime = st.mtime;
        e.size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
        zip_uint8_t opsys = 0;
        zip_uint32_t attr = 0;
        // For archives made on Unix, the upper 16 bits of the external attributes hold the file
        // mode. Links and special files are refused. A mode with no type bits is taken as a plain
        // file.
        if (zip_file_get_external_attributes(za, e.index, 0, &opsys, &attr) == 0 && opsys == ZIP_OPSYS_UNIX) {
            const mode_t mode = static_cast<mode_t>(attr >> 16);
            const mode_t kind = mode & S_IFMT;
            if (kind == S_IFLNK) {
                reason = "the entry " + e.name + " is a symbolic link";
                return false;
            }
            if (kind != 0 && kind != S_IFREG && kind != S_IFDIR) {
                reason = "the entry " + e.name + " is not a file";
                return false;
            }
            if (kind == S_IFDIR) e.folder = true;
            e.executable = (mode & 0111) != 0;
        }
        entries.push_back(std::move(e));
    }
    return true;
}

// Everything below the target that a path of the archive passes through must be a real folder
// (or not exist yet); the file itself must not be a folder.
bool checkTargetPath(const std::string& target, const Entry& e, const std::set<std::string>& plannedFiles,
                     std::string& reason) {
    // Checks each prefix of the entry's path below target. Every prefix but the last, and the last
    // too for a folder entry, must be a folder. That folder must not be a file another entry
    // writes, nor an existing link or non-folder. A file entry must not land on an existing
    // folder. Paths that do not exist yet pass. A link in the last place of a file entry is not
    // refused, because rename replaces the link itself.
    std::string path = target;
    size_t pos = 0;
    const std::string& rel = e.relative;
    while (pos < rel.size()) {
        const size_t slash = rel.find('/', pos);
        const bool last = slash == std::string::npos;
        const std::string sub = rel.substr(0, last ? rel.size() : slash);
        path = target + "/" + sub;
        pos = last ? rel.size() : slash + 1;
        const bool dirWanted = !last || e.folder;
        if (dirWanted && plannedFiles.count(sub)) {
            reason = "the entry " + e.name + " needs the file " + sub + " of the archive as a folder";
            return false;
        }
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) continue;
        if (S_ISLNK(st.st_mode) && dirWanted) {
            reason = "the entry " + e.name + " would be written through the symbolic link " + path;
            return false;
        }
        if (dirWanted && !S_ISDIR(st.st_mode)) {
            reason = "the entry " + e.name + " needs " + path + " as a folder";
            return false;
        }
        if (!dirWanted && S_ISDIR(st.st_mode)) {
            reason = "the entry " + e.name + " would replace the folder " + path;
            return false;
        }
    }
    return true;
}

struct Written {
    // temp is cleared once renamed, or when it was never created, so undo unlinks only leftovers.
    // final is the path the entry takes.
    std::string temp, final;
};

bool writeEntry(zip_t* za, const Entry& e, const std::string& dir, Written& w, std::string& reason) {
    // The temporary file sits in the entry's own final folder. On failure after it is created,
    // w.temp keeps its name so the caller's undo can remove it.
    const int fd = makeTemp(dir, baseOf(e.relative), w.temp);
    if (fd < 0) {
        reason = "cannot create a file in " + dir + ": " + errnoText(errno);
        w.temp.clear();
        return false;
    }
    zip_file_t* zf = zip_fopen_index(za, e.index, 0);
    bool ok = zf != nullptr;
    if (!ok) reason = "cannot read the entry " + e.name + ": " + zip_strerror(za);
    zip_uint64_t total = 0;
    char buf[65536];
    while (ok) {
        const zip_int64_t n = zip_fread(zf, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            reason = "cannot read the entry " + e.name + ": " + zip_file_strerror(zf);
            ok = false;
            break;
        }
        if (!writeAll(fd, buf, static_cast<size_t>(n))) {
            reason = "cannot write " + w.temp + ": " + errnoText(errno);
            ok = false;
            break;
        }
        total += static_cast<zip_uint64_t>(n);
    }
    if (zf) zip_fclose(zf);
    // The bytes read must equal the size recorded in the archive.
    if (ok && total != e.size) {
        reason = "the entry " + e.name + " is shorter than the archive says";
        ok = false;
    }
    if (ok && ::fchmod(fd, e.executable ? 0755 : 0644) != 0) {
        reason = "cannot set the permissions of " + w.temp + ": " + errnoText(errno);
        ok = false;
    }
    if (ok && e.hasTime) {
        // The archive time is set as both access and modification time.
        const struct timespec times[2] = {{e.mtime, 0}, {e.mtime, 0}};
        if (::futimens(fd, times) != 0) {
            reason = "cannot set the time of " + w.temp + ": " + errnoText(errno);
            ok = false;
        }
    }
    // Close errors are reported, because a write can still fail there; an earlier reason is kept
    // when there is one.
    if (::close(fd) != 0 && ok) {
        reason = "cannot write " + w.temp + ": " + errnoText(errno);
        ok = false;
    }
    return ok;
}

int unzip(const char* archive, const char* targetDir, const std::set<std::string>* only, char* message,
          int* count) {
    setMessage(message, "");
    if (count) *count = 0;
    if (!archive || !*archive || !targetDir || !*targetDir) {
        setMessage(message, "no archive or no target folder");
        return 0;
    }
    std::string target = localPath(targetDir);
    // Trailing slashes are removed, but "/" alone stays the root.
    while (target.size() > 1 && target.back() == '/')
        target.pop_back();
    Archive za(localPath(archive));
    if (!za.get()) {
        setMessage(message, za.error());
        return 0;
    }
    std::string reason;
    std::vector<Entry> all;
    if (!readEntries(za.get(), all, reason)) {
        setMessage(message, "archive refused: " + reason);
        return 0;
    }
    std::vector<Entry> wanted;
    std::set<std::string> found;
    for (Entry& e : all) {
        // Requested names are matched against names exactly as the archive stores them, before any
        // normalisation.
        if (only && !only->count(e.name)) continue;
        found.insert(e.name);
        wanted.push_back(std::move(e));
    }
    // A requested name absent from the archive fails the whole call before anything is written.
    if (only)
        for (const std::string& name : *only)
            if (!found.count(name)) {
                setMessage(message, "the archive has no entry " + name);
                return 0;
            }
    std::set<std::string> plannedFiles;
    for (const Entry& e : wanted)
        if (!e.folder) plannedFiles.insert(e.relative);
    for (const Entry& e : wanted)
        if (!checkTargetPath(target, e, plannedFiles, reason)) {
            setMessage(message, "archive refused: " + reason);
            return 0;
        }

    std::vector<std::string> createdDirs;
    std::vector<Written> written;
    // Removes leftover temporaries, then the folders this call created, newest first. rmdir
    // removes only empty folders, so folders that already hold renamed files stay.
    auto undo = [&] {
        for (const Written& w : written)
            if (!w.temp.empty()) ::unlink(w.temp.c_str());
        for (auto it = createdDirs.rbegin(); it != createdDirs.rend(); ++it)
            ::rmdir(it->c_str());
    };
    // The target folder is created too, and recorded so that undo can remove it.
    bool ok = makeDirs(target, &createdDirs, reason);
    for (size_t i = 0; ok && i < wanted.size(); ++i) {
        const Entry& e = wanted[i];
        // A folder entry with an empty relative path stands for the target itself.
        const std::string path = e.relative.empty() ? target : target + "/" + e.relative;
        if (e.folder) {
            ok = makeDirs(path, &createdDirs, reason);
            continue;
        }
        const std::string dir = parentOf(path);
        ok = makeDirs(dir, &createdDirs, reason);
        if (!ok) break;
        Written w;
        w.final = path;
        ok = writeEntry(za.get(), e, dir, w, reason);
        // Recorded even when writing failed, so undo deletes its temporary file.
        written.push_back(w);
    }
    if (!ok) {
        undo();
        setMessage(message, reason);
        return 0;
    }
    // All entries are complete: only now do they take their names.
    int done = 0;
    // If a rename fails midway, files already renamed stay in place, and *count tells how many.
    // When two entries map to the same path, the later rename wins.
    for (Written& w : written) {
        if (::rename(w.temp.c_str(), w.final.c_str()) != 0) {
            reason = "cannot put " + w.final + " in place: " + errnoText(errno);
            undo();
            setMessage(message, reason);
            if (count) *count = done;
            return 0;
        }
        w.temp.clear();
        ++done;
    }
    if (count) *count = done;
    return 1;
}

} // namespace

extern "C" {

int CompareFileToDown(const char* stamp, const char* localFile) {
    // -1 means the size is not compared.
    return compareFile(stamp, localFile, -1);
}

int CompareFileToDownEx(const char* stamp, const char* localFile, long long size) {
    // Any negative size means the size is not compared.
    return compareFile(stamp, localFile, size < 0 ? -1 : size);
}

int NeedDownLoad(const char* fileInfo, const char* localFile) {
    if (!fileInfo) return 0;
    // The file information carries the stamp as <Modify>…</Modify> or Modify = '…'. Without
    // either, the stamp is empty, fails to parse, and the result is 0.
    const std::string stamp = infoValue(fileInfo, "Modify");
    return compareFile(stamp.c_str(), localFile, -1);
}

int KtDownLoadFileEx(int, const char* proxy, const char* agent, const char* timeoutText, const char* source,
                     const char* target, int* status, char* message, int* size, int) {
    if (status) *status = 0;
    if (size) *size = 0;
    setMessage(message, "");
    if (!source || !*source) {
        setMessage(message, "no source to download");
        return 0;
    }
    if (!target || !*target) {
        setMessage(message, "no target file");
        return 0;
    }
    const std::string dest = localPath(target);
    std::string tmp;
    const int fd = makeTemp(parentOf(dest), baseOf(dest), tmp);
    if (fd < 0) {
        setMessage(message, "cannot create a file beside " + dest + ": " + errnoText(errno));
        return 0;
    }
    std::string reason;
    long long written = 0;
    bool ok;
    if (isHttp(source)) {
        long http = 0;
        ok = fetchHttp(source, proxy, agent, timeoutSeconds(timeoutText), fd, http, written, reason);
        // The HTTP status is reported even when the download failed.
        if (status) *status = static_cast<int>(http);
    } else {
        ok = copyLocal(localPath(source), fd, written, reason);
    }
    if (ok && ::fchmod(fd, 0644) != 0) {
        reason = "cannot set the permissions of " + tmp + ": " + errnoText(errno);
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        reason = "cannot write " + tmp + ": " + errnoText(errno);
        ok = false;
    }
    if (ok && ::rename(tmp.c_str(), dest.c_str()) != 0) {
        reason = "cannot put " + dest + " in place: " + errnoText(errno);
        ok = false;
    }
    if (!ok) {
        ::unlink(tmp.c_str());
        setMessage(message, reason);
        return 0;
    }
    // Sizes beyond INT_MAX are reported as INT_MAX.
    if (size) *size = static_cast<int>(std::min<long long>(written, INT_MAX));
    return 1;
}

int UnZipFilesOrDir(const char* archive, const char* targetDir, char* message, int* count) {
    return unzip(archive, targetDir, nullptr, message, count);
}

int UnZipFilesList(const char* archive, const char* targetDir, const char* names, char* message, int* count) {
    // Names are separated by ';' and empty parts are skipped, so "a.txt;;d/b.txt" gives two names.
    // A list of separators only unpacks nothing, but still creates the target and returns 1 with a
    // count of 0.
    if (!names) {
        setMessage(message, "no entry names");
        if (count) *count = 0;
        return 0;
    }
    std::set<std::string> only;
    std::string_view list(names);
    size_t pos = 0;
    while (pos <= list.size()) {
        const size_t semi = list.find(';', pos);
        const std::string_view part =
            list.substr(pos, semi == std::string_view::npos ? std::string_view::npos : semi - pos);
        if (!part.empty()) only.insert(std::string(part));
        if (semi == std::string_view::npos) break;
        pos = semi + 1;
    }
    return unzip(archive, targetDir, &only, message, count);
}

int UnZipFilesXML(const char* archive, char* xml, int xmlSize, char* message) {
    // Lists every entry, without the checks unzip applies, as
    // <Files><File><Name/><Modify/><Size/></File>…</Files>. Modify uses the 14-digit stamp form,
    // left empty when the archive has no time, and Size is 0 when unknown. If xml is too small,
    // the message gives the bytes needed.
    setMessage(message, "");
    if (!archive || !*archive) {
        setMessage(message, "no archive");
        return 0;
    }
    Archive za(localPath(archive));
    if (!za.get()) {
        setMessage(message, za.error());
        return 0;
    }
    std::string text = "<Files>";
    const zip_int64_t n = zip_get_num_entries(za.get(), 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(za.get(), static_cast<zip_uint64_t>(i), 0, &st) != 0) {
            setMessage(message, std::string("cannot read the archive: ") + zip_strerror(za.get()));
            return 0;
        }
        text += "<File><Name>" + xmlEscape(st.name ? st.name : "") + "</Name><Modify>" +
                ((st.valid & ZIP_STAT_MTIME) ? stampText(st.mtime) : std::string()) + "</Modify><Size>" +
                std::to_string((st.valid & ZIP_STAT_SIZE) ? st.size : 0) + "</Size></File>";
    }
    text += "</Files>";
    if (!putText(xml, xmlSize, text)) {
        setMessage(message, "the table of contents needs " + std::to_string(text.size() + 1) + " bytes");
        return 0;
    }
    return 1;
}

int GetFileList(const char* directory, char* out, int outSize) {
    // Returns the number of regular files listed, or -1 for a missing or unreadable folder or a
    // buffer too small. Names are sorted bytewise. stat follows links, so links to files are
    // listed, while ".", ".." and subfolders are skipped. The text has no enclosing element, and
    // an empty folder gives an empty text and 0.
    if (!directory || !*directory) return -1;
    std::string dir = localPath(directory);
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    DIR* d = ::opendir(dir.c_str());
    if (!d) return -1;
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(d))
        names.emplace_back(e->d_name);
    ::closedir(d);
    std::sort(names.begin(), names.end());
    std::string text;
    int files = 0;
    for (const std::string& name : names) {
        // For the root folder this avoids a doubled slash, so paths read "/name".
        const std::string path = (dir == "/" ? "" : dir) + "/" + name;
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        text += "<File><Name>" + xmlEscape(name) + "</Name><Modify>" + stampText(st.st_mtime) +
                "</Modify><Size>" + std::to_string(static_cast<long long>(st.st_size)) + "</Size><Path>" +
                xmlEscape(path) + "</Path></File>";
        ++files;
    }
    return putText(out, outSize, text) ? files : -1;
}

} // extern "C"
