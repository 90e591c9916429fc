#pragma once
// Small text helpers shared by the condition-form logic units (Schedule, DateRules, CondText,
// CodedMessage, DateFormat, FormLogic). Header-only, no state.
#include <charconv>
#include <optional>
#include <string>
#include <string_view>

namespace kt::logic {

// Blanks and control characters (code <= 32) removed from both ends, as the system's Trim does.
inline std::string_view TrimView(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return s.substr(b, e - b);
}
inline std::string Trim(std::string_view s) { return std::string(TrimView(s)); }

// A whole decimal number: blanks around it allowed, optional sign, digits only, no overflow.
inline std::optional<int> ParseInteger(std::string_view s) {
    s = TrimView(s);
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        if (!s.empty() && s.front() == '-') return std::nullopt;
    }
    if (s.empty()) return std::nullopt;
    int v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    return v;
}

inline char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

inline std::string UpperAscii(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = UpperAscii(c);
    return r;
}

inline bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
    return true;
}

// Byte length of the first `count` characters of a UTF-8 text (the whole text when shorter).
inline size_t Utf8PrefixBytes(std::string_view s, size_t count) {
    size_t i = 0;
    while (i < s.size() && count > 0) {
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
        --count;
    }
    return i;
}
inline std::string Utf8Prefix(std::string_view s, size_t count) {
    return std::string(s.substr(0, Utf8PrefixBytes(s, count)));
}
inline size_t Utf8Length(std::string_view s) {
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

} // namespace kt::logic
