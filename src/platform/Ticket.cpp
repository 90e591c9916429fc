/*
 * Issues and checks signed tickets and manages the secret that signs them. Issue joins the prefix,
 * the base64url pieces and the expiry with dots and appends a hex HMAC-SHA256 over that text.
 * Verify splits a ticket, decodes and range-checks every piece, and only then recomputes that HMAC
 * and compares expiry with the given time, so a wrong shape reads Malformed even under an empty
 * secret. DefaultKeyFile takes the key path from the registry store or else the XDG config folder.
 * EnsureKey creates that file once with 32 random bytes in hex, and ReadKey refuses it when group
 * or others hold any permission bit.
 */
#include "Ticket.h"

#include "Registry.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kt::ticket {

namespace {

// The first segment of every ticket; Verify refuses any other.
constexpr std::string_view kPrefix = "KT1";
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Encodes each 3 bytes as 4 characters and adds no padding: a trailing single byte gives 2
// characters and two bytes give 3, so 5 bytes become 7 characters.
std::string base64url(std::string_view in) {
    std::string out;
    size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        const uint32_t v = (uint32_t(uint8_t(in[i])) << 16) | (uint32_t(uint8_t(in[i + 1])) << 8) | uint8_t(in[i + 2]);
        for (int k = 18; k >= 0; k -= 6) out += kAlphabet[(v >> k) & 63];
    }
    if (in.size() - i == 1) {
        const uint32_t v = uint32_t(uint8_t(in[i])) << 16;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
    } else if (in.size() - i == 2) {
        const uint32_t v = (uint32_t(uint8_t(in[i])) << 16) | (uint32_t(uint8_t(in[i + 1])) << 8);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
    }
    return out;
}

bool unbase64url(std::string_view in, std::string& out) {
    out.clear();
    // A last lone character carries only 6 bits, too few for a byte, so that length is refused
    // outright.
    if (in.size() % 4 == 1) return false;
    uint32_t acc = 0;
    int bits = 0;
    for (char c : in) {
        // strchr would match the alphabet's terminating zero for a NUL character, so NUL is
        // rejected before the lookup.
        const char* p = c ? std::strchr(kAlphabet, c) : nullptr;
        if (!p) return false;
        // Only the low bits of acc are read: at most 13 unread bits are pending at a time, so
        // older bits pushed past bit 31 are no longer needed.
        acc = (acc << 6) | uint32_t(p - kAlphabet);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((acc >> bits) & 0xFF);
        }
    }
    // Leftover bits must be zero, so each text has one encoding only.
    return (acc & ((1u << bits) - 1)) == 0;
}

// Hex of the HMAC-SHA256 of text keyed with secret: 32 bytes, hence 64 lower-case hex characters,
// the length Verify demands of the last segment.
std::string hmacHex(std::string_view secret, std::string_view text) {
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()), reinterpret_cast<const unsigned char*>(text.data()),
         text.size(), mac, &len);
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < len; ++i) {
        out += hex[mac[i] >> 4];
        out += hex[mac[i] & 15];
    }
    return out;
}

// Keeps empty pieces: "a..b" gives "a", "", "b", and an empty string gives one empty piece, so a
// stray or doubled dot changes the count Verify checks.
std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> out;
    size_t start = 0;
    for (;;) {
        const size_t p = s.find(sep, start);
        out.push_back(s.substr(start, p == std::string_view::npos ? std::string_view::npos : p - start));
        if (p == std::string_view::npos) return out;
        start = p + 1;
    }
}

// Removes spaces, tabs, CR and LF at both ends; all-blank text becomes empty.
std::string trimmed(std::string s) {
    const auto a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return std::string();
    return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// Unset and empty variables both give an empty string, so callers treat them alike.
std::string envOr(const char* name) {
    const char* v = std::getenv(name);
    return v && *v ? std::string(v) : std::string();
}

} // namespace

int64_t NowUnix() {
    // Wall-clock seconds, the same scale as expiresUnix and Identity::expires.
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string Issue(std::string_view secret, const std::string& user, const std::string& company, int64_t expiresUnix) {
    // user and company may hold any bytes, the empty text included; Verify later refuses an empty
    // user.
    const std::string body = std::string(kPrefix) + "." + base64url(user) + "." + base64url(company) + "." +
                             std::to_string(expiresUnix);
    return body + "." + hmacHex(secret, body);
}

// Checks run in a fixed order: absence, then size and shape, then the signature, then expiry.
// `who` is written only on Ok, so after any refusal it keeps what the caller had.
Check Verify(std::string_view secret, std::string_view ticket, int64_t nowUnix, Identity& who) {
    if (ticket.empty()) return Check::Missing;
    if (ticket.size() > kMaxTicketBytes) return Check::Malformed;
    const auto parts = split(ticket, '.');
    // Exactly five dot-separated parts, the right prefix and a 64-character MAC; base64url and
    // digits contain no dot, so a well-formed ticket always splits this way.
    if (parts.size() != 5 || parts[0] != kPrefix || parts[4].size() != 64) return Check::Malformed;
    Identity id;
    if (!unbase64url(parts[1], id.user) || !unbase64url(parts[2], id.company) || id.user.empty())
        return Check::Malformed;
    const std::string_view exp = parts[3];
    // At most 18 digits keeps the value below 10^18, so strtoll cannot overflow int64.
    if (exp.empty() || exp.size() > 18) return Check::Malformed;
    for (char c : exp)
        if (c < '0' || c > '9') return Check::Malformed;
    id.expires = std::strtoll(std::string(exp).c_str(), nullptr, 10);
    // Shape is judged before the secret, so a malformed ticket reads Malformed even when no key is
    // loaded.
    if (secret.empty()) return Check::Forged;
    // The signed text is everything before ".<mac>": the MAC's 64 characters plus its dot make 65
    // dropped from the end.
    const std::string want = hmacHex(secret, ticket.substr(0, ticket.size() - 65));
    // CRYPTO_memcmp takes the same time wherever the bytes differ; both sides are 64 characters,
    // by the earlier length check and SHA-256's size.
    if (CRYPTO_memcmp(want.data(), parts[4].data(), want.size()) != 0) return Check::Forged;
    // A ticket whose expiry equals nowUnix is already refused.
    if (id.expires <= nowUnix) return Check::Expired;
    who = std::move(id);
    return Check::Ok;
}

std::string CheckText(Check c) {
    switch (c) {
    case Check::Ok: return "the ticket is valid";
    case Check::Missing: return "no ticket was given; the ERP host issues one for its signed-in user";
    case Check::Malformed: return "the ticket is malformed";
    case Check::Forged: return "the ticket is not signed with this installation's key";
    case Check::Expired: return "the ticket has expired; sign in again";
    }
    // Reached only for a value outside the enumeration.
    return "the ticket is refused";
}

std::string DefaultKeyFile() {
    // A registry value that is blank after trimming is ignored, and the XDG path is used instead.
    if (auto reg = registry::ReadString("HKEY_LOCAL_MACHINE\\Software\\KTQ\\ReportDeskS", "TicketKeyFile");
        reg && !trimmed(*reg).empty())
        return trimmed(*reg);
    std::string base = envOr("XDG_CONFIG_HOME");
    if (base.empty()) {
        std::string home = envOr("HOME");
        // Without $HOME the password entry's home folder is used, and /tmp when that is missing
        // too.
        if (home.empty())
            if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) home = pw->pw_dir;
        base = (home.empty() ? std::string("/tmp") : home) + "/.config";
    }
    return base + "/wclr31c/reportdesk.key";
}

std::string ReadKey(const std::string& path, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot read the ticket key file " + path + ": " + std::strerror(errno);
        return {};
    }
    struct stat st{};
    std::string content;
    // Any permission bit for group or others refuses the file; when fstat itself fails the check
    // is skipped and the file is read.
    if (::fstat(fd, &st) == 0 && (st.st_mode & 077) != 0) {
        ::close(fd);
        error = "the ticket key file " + path + " may be read by others; make it readable by its owner only (chmod 600)";
        return {};
    }
    char buf[4096];
    // Reading stops at end of file, on a read error, or once at least 65536 bytes are gathered, so
    // at most 65536 + 4095 bytes are kept.
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0 && content.size() < 65536;) content.append(buf, size_t(n));
    ::close(fd);
    content = trimmed(content);
    // An all-blank file counts as empty: error is set and the empty content is returned.
    if (content.empty()) error = "the ticket key file " + path + " is empty";
    return content;
}

bool EnsureKey(const std::string& path, std::string& error) {
    std::error_code ec;
    // An existing path counts as success without being read; a failed check (ec set) counts as not
    // existing.
    if (std::filesystem::exists(path, ec)) return true;
    const auto parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) {
        // The folder is restricted to its owner even when it already existed; failures here
        // surface when the file cannot be created.
        std::filesystem::create_directories(parent, ec);
        ::chmod(parent.c_str(), 0700);
    }
    unsigned char raw[32];
    // The secret is 32 random bytes written as 64 hex characters and a newline, which ReadKey's
    // trimming drops.
    if (RAND_bytes(raw, sizeof raw) != 1) {
        error = "no random bytes for a ticket key";
        return false;
    }
    static const char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned char b : raw) {
        text += hex[b >> 4];
        text += hex[b & 15];
    }
    text += '\n';
    // Written whole under another name and linked into place: a reader never sees half a key,
    // and of two processes creating it at once the first link wins for both.
    const std::string tmp = path + ".tmp." + std::to_string(::getpid());
    // O_EXCL and the process id in the name keep two processes from writing the same temporary
    // file.
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "cannot create the ticket key file " + path + ": " + std::strerror(errno);
        return false;
    }
    // fsync comes before the link so that the linked name never shows a partly written key after a
    // crash.
    const bool written = ::write(fd, text.data(), text.size()) == ssize_t(text.size()) && ::fsync(fd) == 0;
    ::close(fd);
    // link never replaces an existing file: EEXIST means another process placed its key first, and
    // that key then serves both.
    const bool linked = written && (::link(tmp.c_str(), path.c_str()) == 0 || errno == EEXIST);
    const int linkErr = errno;
    ::unlink(tmp.c_str());
    // The temporary name is already removed in every case; a failed write is reported as EIO
    // because errno need not describe it.
    if (!linked) {
        error = "cannot create the ticket key file " + path + ": " + std::strerror(written ? linkErr : EIO);
        return false;
    }
    return true;
}

} // namespace kt::ticket
