#pragma once
// Shared by the fuzz targets: splitting one input into the pieces a parser takes. Every target
// defines LLVMFuzzerTestOneInput; built with -fsanitize=fuzzer it is a libFuzzer program, built
// with ReplayMain.cpp it replays the committed corpus as a test.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

inline std::string_view View(const uint8_t* data, size_t size) {
    return std::string_view(reinterpret_cast<const char*>(data), size);
}

// Pieces separated by `sep`; at most `max` (the last keeps the rest).
inline std::vector<std::string> Split(std::string_view s, char sep, size_t max) {
    std::vector<std::string> out;
    while (out.size() + 1 < max) {
        const size_t p = s.find(sep);
        if (p == std::string_view::npos) break;
        out.emplace_back(s.substr(0, p));
        s.remove_prefix(p + 1);
    }
    out.emplace_back(s);
    return out;
}

// A small number from the first byte of `s` (consumed), in 0..n-1.
inline int TakeChoice(std::string_view& s, int n) {
    if (s.empty() || n <= 0) return 0;
    const int v = static_cast<unsigned char>(s[0]) % n;
    s.remove_prefix(1);
    return v;
}

// A scratch folder of this process for targets that read files.
std::string ScratchDir();

} // namespace fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
