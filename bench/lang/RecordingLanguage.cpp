// A language library that hands every text on to the real one (KT_BENCH_REAL_LANGUAGE) and keeps
// the texts whose conversion it delivered, so that a benchmark can give the raw libraries
// exactly the texts a form handed over.
#include <dlfcn.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

using TextFn = int (*)(const char*, char*, int);

struct Real {
    TextFn toBig5 = nullptr;
    TextFn toGb = nullptr;
};

const Real& RealLibrary() {
    static const Real real = [] {
        Real r;
        const char* path = std::getenv("KT_BENCH_REAL_LANGUAGE");
        void* lib = path ? dlopen(path, RTLD_NOW | RTLD_LOCAL) : nullptr;
        if (lib) {
            r.toBig5 = reinterpret_cast<TextFn>(dlsym(lib, "GBtoBIG5"));
            r.toGb = reinterpret_cast<TextFn>(dlsym(lib, "BIG5toGB"));
        }
        return r;
    }();
    return real;
}

// (direction, UTF-8 text): 2 GB to Big5, 1 Big5 to GB.
std::vector<std::pair<int, std::string>> g_texts;

int Pass(int direction, TextFn fn, const char* text, char* result, int resultSize) {
    if (!fn) return -1;
    const int n = fn(text, result, resultSize);
    if (n >= 0 && result && n < resultSize) g_texts.emplace_back(direction, text ? text : "");
    return n;
}

} // namespace

extern "C" {
__attribute__((visibility("default"))) int GBtoBIG5(const char* text, char* result, int resultSize) {
    return Pass(2, RealLibrary().toBig5, text, result, resultSize);
}
__attribute__((visibility("default"))) int BIG5toGB(const char* text, char* result, int resultSize) {
    return Pass(1, RealLibrary().toGb, text, result, resultSize);
}
__attribute__((visibility("default"))) const std::vector<std::pair<int, std::string>>* BenchRecordedTexts() {
    return &g_texts;
}
}
