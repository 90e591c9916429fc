/*
 * Converts text between UTF-8 and a fixed list of code pages through iconv, and decides the system
 * code page and date separator. Code page 0 means the system code page. 65001 bypasses iconv: its
 * text is only validated and, when ill-formed, repaired. Each thread caches its own iconv
 * descriptor pairs, opened once per code page. runIconv drives a descriptor over the whole input
 * and hands each failing spot to a callback, which appends a substitute and says how many bytes to
 * skip. The system code page comes from a forced value, then an environment override, then the
 * locale variables.
 */
#include "CodePage.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

namespace kt {

namespace {

constexpr int kUtf8 = 65001;

struct CodePageName {
    int cp;
    const char* names[3]; // iconv names to try, best first
};

// Only code pages listed here can convert; any other ends in unsupported even when iconv would
// know it.
const CodePageName kNames[] = {
    {936, {"CP936", "GBK", nullptr}},
    {950, {"CP950", "BIG5", nullptr}},
    {437, {"CP437", "IBM437", nullptr}},
    {1252, {"CP1252", "WINDOWS-1252", nullptr}},
    {54936, {"GB18030", nullptr, nullptr}},
    {932, {"CP932", "SHIFT_JIS", nullptr}},
    {949, {"CP949", "EUC-KR", nullptr}},
    {1250, {"CP1250", nullptr, nullptr}},
    {1251, {"CP1251", nullptr, nullptr}},
    {28591, {"ISO-8859-1", nullptr, nullptr}},
};

const CodePageName* lookup(int cp) {
    for (const auto& n : kNames)
        if (n.cp == cp) return &n;
    return nullptr;
}

// One pair of descriptors per code page and thread: iconv_t carries conversion state, so a
// descriptor must not be shared between threads.
struct Converters {
    // The value -1 cast to iconv_t is iconv_open's failure result and marks a direction that is
    // not open.
    iconv_t toCp = reinterpret_cast<iconv_t>(-1);
    iconv_t fromCp = reinterpret_cast<iconv_t>(-1);
    // Set after the first attempt, so a code page iconv lacks is not retried on every call.
    bool tried = false;
};

class ConverterCache {
public:
    ~ConverterCache() {
        for (auto& [cp, c] : map_) {
            if (c.toCp != reinterpret_cast<iconv_t>(-1)) iconv_close(c.toCp);
            if (c.fromCp != reinterpret_cast<iconv_t>(-1)) iconv_close(c.fromCp);
        }
    }
    // Repeated requests for the same code page skip the hash lookup. A name is kept only when both
    // directions open; otherwise the next name is tried, so CP936 falls back to GBK.
    Converters& get(int cp) {
        if (last_ && lastCp_ == cp) return *last_;
        Converters& c = map_[cp];
        if (!c.tried) {
            c.tried = true;
            if (const CodePageName* n = lookup(cp)) {
                for (const char* name : n->names) {
                    if (!name) break;
                    iconv_t to = iconv_open(name, "UTF-8");
                    if (to == reinterpret_cast<iconv_t>(-1)) continue;
                    iconv_t from = iconv_open("UTF-8", name);
                    if (from == reinterpret_cast<iconv_t>(-1)) {
                        iconv_close(to);
                        continue;
                    }
                    c.toCp = to;
                    c.fromCp = from;
                    break;
                }
            }
        }
        last_ = &c;
        lastCp_ = cp;
        return c;
    }

private:
    std::unordered_map<int, Converters> map_; // node-based: references stay valid
    Converters* last_ = nullptr;
    int lastCp_ = 0;
};

Converters& converters(int cp) {
    // thread_local gives each thread its own descriptors, closed by the cache's destructor when
    // the thread ends.
    thread_local ConverterCache cache;
    return cache.get(cp);
}

// Resolved on every call, so a later SetSystemCodePage or environment change takes effect.
int effective(int cp) { return cp == 0 ? SystemCodePage() : cp; }

[[noreturn]] void unsupported(int cp) {
    throw std::invalid_argument("Code page " + std::to_string(cp) + " is not supported");
}

bool allAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

// Length of the well-formed UTF-8 sequence at s[i], or 0 when the bytes there are not one.
size_t utf8SeqLen(std::string_view s, size_t i) {
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    const size_t rest = s.size() - i;
    if (c < 0x80) return 1;
    // C0 and C1 are refused as lead bytes because they could only start overlong two-byte forms.
    if (c >= 0xC2 && c <= 0xDF) return rest >= 2 && (b(i + 1) & 0xC0) == 0x80 ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (rest < 3 || (b(i + 1) & 0xC0) != 0x80 || (b(i + 2) & 0xC0) != 0x80) return 0;
        if (c == 0xE0 && b(i + 1) < 0xA0) return 0; // overlong
        if (c == 0xED && b(i + 1) >= 0xA0) return 0; // surrogates
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (rest < 4 || (b(i + 1) & 0xC0) != 0x80 || (b(i + 2) & 0xC0) != 0x80 || (b(i + 3) & 0xC0) != 0x80) return 0;
        // F0 followed by a byte below 0x90 would be overlong; F4 followed by 0x90 or more would
        // pass U+10FFFF.
        if (c == 0xF0 && b(i + 1) < 0x90) return 0;
        if (c == 0xF4 && b(i + 1) >= 0x90) return 0;
        return 4;
    }
    return 0;
}

// How many bytes an ill-formed sequence at s[i] spans before the next possible character start.
size_t badSeqLen(std::string_view s, size_t i) {
    // Takes the bad byte plus up to three following continuation bytes. For E2 82 'A' this gives
    // 2, so 'A' is kept as a character of its own.
    size_t n = 1;
    while (i + n < s.size() && n < 4 && (static_cast<unsigned char>(s[i + n]) & 0xC0) == 0x80) ++n;
    return n;
}

const char kReplacement[] = "\xEF\xBF\xBD"; // U+FFFD

// Runs `cd` over `in`; at a sequence it cannot convert, `onBad` appends a substitute and says how
// many input bytes to skip. The text is never cut short.
template <class OnBad> std::string runIconv(iconv_t cd, std::string_view in, size_t sizeHint, OnBad onBad) {
    std::string out;
    out.resize(sizeHint + 16);
    // Resets shift state, since the cached descriptor may still hold state from an earlier call on
    // this thread.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    size_t used = 0;
    while (srcLeft > 0) {
        char* dst = out.data() + used;
        size_t dstLeft = out.size() - used;
        const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        // Recomputed after every call, because iconv advances src and dst even when it stops with
        // an error.
        used = out.size() - dstLeft;
        if (r != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) {
            out.resize(out.size() * 2 + 16);
            continue;
        }
        // EILSEQ (not convertible) or EINVAL (incomplete at the end).
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        out.resize(used);
        const size_t offset = static_cast<size_t>(src - in.data());
        size_t skip = onBad(out, offset, errno == EINVAL);
        // A skip of 0, or one past the remaining input, consumes all that remains, so the loop
        // always advances and ends.
        if (skip == 0 || skip > srcLeft) skip = srcLeft;
        src += skip;
        srcLeft -= skip;
        used = out.size();
        // Regrows to two output bytes per remaining input byte plus slack before resuming.
        out.resize(used + srcLeft * 2 + 16);
    }
    // Flush any shift state (none of our code pages has one, but iconv wants the call).
    for (;;) {
        char* dst = out.data() + used;
        size_t dstLeft = out.size() - used;
        const size_t r = iconv(cd, nullptr, nullptr, &dst, &dstLeft);
        used = out.size() - dstLeft;
        if (r == static_cast<size_t>(-1) && errno == E2BIG) {
            out.resize(out.size() * 2 + 16);
            continue;
        }
        break;
    }
    out.resize(used);
    return out;
}

// Copies well-formed sequences and writes one substitute per ill-formed run as badSeqLen measures
// it; for 'a' FF 'b' with "?" the result is "a?b".
std::string repairUtf8(std::string_view s, const char* substitute, bool* lossy) {
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        const size_t n = utf8SeqLen(s, i);
        if (n) {
            out.append(s.data() + i, n);
            i += n;
        } else {
            out += substitute;
            if (lossy) *lossy = true;
            i += badSeqLen(s, i);
        }
    }
    return out;
}

} // namespace

bool IsValidUtf8(std::string_view bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
        // Runs of ASCII are the common case.
        while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80) ++i;
        if (i >= bytes.size()) break;
        const size_t n = utf8SeqLen(bytes, i);
        if (!n) return false;
        i += n;
    }
    return true;
}

// Checking one direction is enough, because the cache stores a pair only when both directions
// opened.
bool CodePageSupported(int codePage) {
    const int cp = effective(codePage);
    if (cp == kUtf8) return true;
    return converters(cp).toCp != reinterpret_cast<iconv_t>(-1);
}

std::string EncodeCP(std::string_view utf8, int codePage, bool* lossy) {
    if (lossy) *lossy = false;
    const int cp = effective(codePage);
    // Ill-formed UTF-8 input is repaired with "?" and reported as lossy, like a character the code
    // page cannot hold.
    if (cp == kUtf8) return IsValidUtf8(utf8) ? std::string(utf8) : repairUtf8(utf8, "?", lossy);
    Converters& c = converters(cp);
    if (c.toCp == reinterpret_cast<iconv_t>(-1)) unsupported(cp);
    // This check comes after the support check, so even ASCII-only text throws for an unsupported
    // code page.
    if (allAscii(utf8)) return std::string(utf8); // every supported code page keeps ASCII
    // The size hint is the input length. For each failure the callback skips the whole UTF-8
    // character, or the ill-formed run when the input itself is bad, so one "?" stands for each.
    return runIconv(c.toCp, utf8, utf8.size(), [&](std::string& out, size_t offset, bool) -> size_t {
        // The code page's default character stands for the one it cannot hold.
        out += '?';
        if (lossy) *lossy = true;
        const size_t n = utf8SeqLen(utf8, offset);
        return n ? n : badSeqLen(utf8, offset);
    });
}

std::string DecodeCP(std::string_view bytes, int codePage) {
    const int cp = effective(codePage);
    if (cp == kUtf8) return IsValidUtf8(bytes) ? std::string(bytes) : repairUtf8(bytes, kReplacement, nullptr);
    Converters& c = converters(cp);
    if (c.fromCp == reinterpret_cast<iconv_t>(-1)) unsupported(cp);
    if (allAscii(bytes)) return std::string(bytes);
    // Two GBK or Big5 bytes usually become three UTF-8 bytes, so the output starts at one and a
    // half times the input.
    return runIconv(c.fromCp, bytes, bytes.size() * 3 / 2, [&](std::string& out, size_t, bool) -> size_t {
        out += kReplacement;
        return 1; // a bad lead byte: what follows may still be a character of its own
    });
}

// ASCII is tested before any support check, so ASCII text returns its length even for an
// unsupported code page; other text is fully encoded and may throw.
size_t ByteLengthCP(std::string_view utf8, int codePage) {
    const int cp = effective(codePage);
    if (allAscii(utf8)) return utf8.size();
    return EncodeCP(utf8, cp).size();
}

// --- system code page ----------------------------------------------------------------------------

namespace {
// 0 means no forced code page.
std::atomic<int> g_forcedCodePage{0};
std::mutex g_sepMu;
// Null means no override; owned here and read or replaced only under g_sepMu.
std::string* g_dateSep = nullptr;

// Folds only the haystack, so needles must already be lower-case ASCII.
bool containsFolded(std::string_view hay, std::string_view needle) {
    if (needle.size() > hay.size()) return false;
    for (size_t i = 0; i + needle.size() <= hay.size(); ++i) {
        bool ok = true;
        for (size_t k = 0; k < needle.size() && ok; ++k) {
            char a = hay[i + k];
            if (a >= 'A' && a <= 'Z') a = char(a - 'A' + 'a');
            ok = a == needle[k];
        }
        if (ok) return true;
    }
    return false;
}

bool startsFolded(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && containsFolded(s.substr(0, prefix.size()), prefix);
}

// Uses the first non-empty of LC_ALL, LC_CTYPE and LANG, and tests the charset after '.' before
// the language prefix. "en_US.GBK" gives 936. "zh_TW.UTF-8" gives 950 by its prefix, while
// "zh_TW.GBK" gives 936 because the charset wins.
int localeCodePage() {
    const char* vars[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    std::string_view loc;
    for (const char* v : vars) {
        const char* e = std::getenv(v);
        if (e && *e) {
            loc = e;
            break;
        }
    }
    const size_t dot = loc.find('.');
    const std::string_view charset = dot == std::string_view::npos ? std::string_view() : loc.substr(dot + 1);
    if (containsFolded(charset, "gbk") || containsFolded(charset, "gb2312") || containsFolded(charset, "gb18030"))
        return 936;
    if (containsFolded(charset, "big5")) return 950;
    if (startsFolded(loc, "zh_cn") || startsFolded(loc, "zh_sg")) return 936;
    if (startsFolded(loc, "zh_tw") || startsFolded(loc, "zh_hk")) return 950;
    return 1252;
}
} // namespace

int SystemCodePage() {
    if (const int forced = g_forcedCodePage.load(std::memory_order_relaxed)) return forced;
    // The variable must be a whole decimal number from 1 to 99999; anything else is ignored and
    // the locale decides.
    if (const char* e = std::getenv("KT_SYSTEM_CODEPAGE"); e && *e) {
        char* end = nullptr;
        const long v = std::strtol(e, &end, 10);
        if (end && *end == '\0' && v > 0 && v < 100000) return static_cast<int>(v);
    }
    return localeCodePage();
}

// Negative values count as 0, which restores the environment and locale lookup.
void SetSystemCodePage(int codePage) { g_forcedCodePage.store(codePage > 0 ? codePage : 0); }

// The override is copied before the lock is released, so a concurrent SetLocaleDateSeparator
// cannot free it mid-read.
std::string LocaleDateSeparator() {
    {
        std::lock_guard<std::mutex> lock(g_sepMu);
        if (g_dateSep) return *g_dateSep;
    }
    if (const char* e = std::getenv("KT_DATE_SEPARATOR"); e && *e) return e;
    return "/";
}

void SetLocaleDateSeparator(const std::string& separator) {
    std::lock_guard<std::mutex> lock(g_sepMu);
    delete g_dateSep;
    g_dateSep = separator.empty() ? nullptr : new std::string(separator);
}

} // namespace kt
