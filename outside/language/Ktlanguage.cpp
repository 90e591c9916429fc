// The language library over OpenCC (characters) and iconv (bytes). See Ktlanguage.h.
#include "Ktlanguage.h"

#include <opencc.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <iconv.h>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace {

// This is the value opencc_open returns on failure. A Direction holds it until a converter opens.
const opencc_t kNoConverter = reinterpret_cast<opencc_t>(-1);

// Length of the UTF-8 sequence starting at s[i], 0 when it is not a valid one (overlong forms
// and surrogates included: OpenCC must never see them).
size_t sequenceLength(std::string_view s, size_t i) {
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    size_t n = 0;
    unsigned min = 0;
    unsigned cp = 0;
    // Example: "é" is C3 A9. The lead byte gives n=2 and cp=3, and the continuation byte makes
    // cp=0xE9, which is at least 0x80, so the length is 2. C0 80 decodes to 0, which is below its
    // minimum of 0x80, so it is refused as overlong.
    if (c < 0x80) return 1;
    if ((c & 0xE0) == 0xC0)
        n = 2, min = 0x80, cp = c & 0x1F;
    else if ((c & 0xF0) == 0xE0)
        n = 3, min = 0x800, cp = c & 0x0F;
    else if ((c & 0xF8) == 0xF0)
        n = 4, min = 0x10000, cp = c & 0x07;
    else
        return 0;
    // A sequence cut off by the end of the text is invalid.
    if (i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

bool validUtf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const size_t n = sequenceLength(s, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

// Returns the output length without the terminator. It copies only when the buffer also has room
// for the terminator: for "abc", a size of 4 copies, while a size of 3 copies nothing but still
// returns 3. A caller can therefore ask for the length with a null buffer first. Returns -1 when
// the length does not fit an int.
int deliver(const std::string& out, char* result, int resultSize) {
    if (out.size() >= static_cast<size_t>(INT_MAX)) return -1;
    const int n = static_cast<int>(out.size());
    if (result && resultSize > n) {
        std::memcpy(result, out.data(), out.size());
        result[n] = '\0';
    }
    return n;
}

bool fileExists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// One OpenCC converter, opened at its first use and closed when the library is unloaded.
class Direction {
public:
    explicit Direction(const char* config) : config_(config) {}
    ~Direction() {
        if (handle_ != kNoConverter) opencc_close(handle_);
    }
    Direction(const Direction&) = delete;
    Direction& operator=(const Direction&) = delete;

    // False when the configuration cannot be opened.
    bool convert(std::string_view text, std::string& out) {
        std::lock_guard<std::mutex> lock(mu_);
        // The first call opens the configuration. A failed open is not retried, because tried_
        // stays set, so later calls fail at once.
        if (!openLocked()) return false;
        char* r = opencc_convert_utf8(handle_, text.data(), text.size());
        if (!r) return false;
        // OpenCC's buffer is copied, then handed back to OpenCC's own free function.
        out.assign(r);
        opencc_convert_utf8_free(r);
        return true;
    }

    // The configuration file in use ("" when none opens).
    std::string source() {
        std::lock_guard<std::mutex> lock(mu_);
        return openLocked() ? source_ : std::string();
    }

private:
    bool openLocked() {
        if (handle_ != kNoConverter) return true;
        if (tried_) return false;
        tried_ = true;
        const std::string installed = std::string(KT_OPENCC_DATA_DIR) + "/" + config_;
        // OpenCC's own data folder first (a bare name), then the folder the installation names.
        handle_ = opencc_open(config_);
        if (handle_ != kNoConverter) {
            // source_ records the installed path when that file exists, and the bare name
            // otherwise.
            source_ = fileExists(installed) ? installed : std::string(config_);
            return true;
        }
        handle_ = opencc_open(installed.c_str());
        if (handle_ != kNoConverter) source_ = installed;
        return handle_ != kNoConverter;
    }

    const char* config_;
    std::mutex mu_;
    opencc_t handle_ = kNoConverter;
    bool tried_ = false;
    std::string source_;
};

// Taiwan configurations keep the results inside Big5 (and back inside GB2312).
Direction g_toTraditional("s2tw.json");
Direction g_toSimplified("tw2s.json");

int convertWith(Direction& d, const char* text, char* result, int resultSize) {
    const std::string_view in = text ? text : "";
    if (!validUtf8(in)) return -1;
    std::string out;
    // Empty input skips OpenCC and returns 0 even when no configuration opens. Invalid UTF-8
    // returns -1 before any conversion.
    if (!in.empty() && !d.convert(in, out)) return -1;
    return deliver(out, result, resultSize);
}

// Character by character, so that one character the code page lacks costs only itself.
int encodeIn(const char* const names[], const char* text, char* result, int resultSize) {
    const std::string_view in = text ? text : "";
    if (!validUtf8(in)) return -1;
    iconv_t cd = reinterpret_cast<iconv_t>(-1);
    // The first code page name that iconv accepts is used. The result is -1 when it accepts none.
    for (const char* const* n = names; *n && cd == reinterpret_cast<iconv_t>(-1); ++n)
        cd = iconv_open(*n, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return -1;
    std::string out;
    out.reserve(in.size());
    for (size_t i = 0; i < in.size();) {
        const size_t n = sequenceLength(in, i);
        char buf[16];
        char* src = const_cast<char*>(in.data() + i);
        size_t srcLeft = n;
        char* dst = buf;
        size_t dstLeft = sizeof buf;
        // Resetting the conversion state before each character keeps one failure from affecting
        // the next.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        // A character the code page cannot hold, or one only partly converted, becomes a single
        // '?'.
        if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<size_t>(-1) || srcLeft != 0)
            out += '?';
        else
            out.append(buf, static_cast<size_t>(dst - buf));
        i += n;
    }
    iconv_close(cd);
    return deliver(out, result, resultSize);
}

const char* const kBig5Names[] = {"CP950", "BIG5", nullptr};
const char* const kGbNames[] = {"CP936", "GBK", nullptr};

} // namespace

extern "C" {

// Input and output are both UTF-8; OpenCC changes only the characters.
KTLANG_API int GBtoBIG5(const char* text, char* result, int resultSize) {
    return convertWith(g_toTraditional, text, result, resultSize);
}

KTLANG_API int BIG5toGB(const char* text, char* result, int resultSize) {
    return convertWith(g_toSimplified, text, result, resultSize);
}

// Encodes UTF-8 text in the Big5 code page, trying CP950 first and then BIG5.
KTLANG_API int GetBIG5Data(const char* text, char* result, int resultSize) {
    return encodeIn(kBig5Names, text, result, resultSize);
}

KTLANG_API int GetGBData(const char* text, char* result, int resultSize) {
    return encodeIn(kGbNames, text, result, resultSize);
}

KTLANG_API int SaveOrder(const char* path) {
    if (!path || !*path) return -1;
    const std::string toTraditional = g_toTraditional.source();
    const std::string toSimplified = g_toSimplified.source();
    if (toTraditional.empty() || toSimplified.empty()) return -1;
    const std::string text = "GBtoBIG5=" + toTraditional + "\nBIG5toGB=" + toSimplified + "\n";
    FILE* f = std::fopen(path, "wb");
    if (!f) return -1;
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && written ? 0 : -1;
}
}
