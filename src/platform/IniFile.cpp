/*
 * Parses INI text into ordered sections of key/value entries and answers profile-style reads on
 * them. FromFile first turns the bytes into UTF-8: BOM-marked files are repaired as UTF-8, other
 * valid UTF-8 is kept, and the rest is decoded from the system code page. Names match ASCII
 * case-insensitively after trimming. Duplicate sections and keys are all stored, and lookups use
 * the first match.
 */
#include "IniFile.h"

#include "CodePage.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace kt {

namespace {
bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

char fold(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// ASCII case-insensitive, as the profile API compares; other bytes must match exactly.
bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i])) return false;
    return true;
}

// Strips one pair of matching outer quotes, single or double; a value whose first and last quotes
// differ is kept whole.
std::string_view unquote(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

// Accepts an optional sign, then decimal, "0x" hex or "$" hex. Unsigned hex takes any 32-bit word,
// so "0xFFFFFFFF" is -1. Everything else must fit an int: "-2147483648" is accepted and
// "2147483648" rejected.
bool parseInt(std::string_view s, int& out) {
    s = trim(s);
    bool neg = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        neg = s.front() == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    } else if (s.size() > 1 && s[0] == '$') {
        base = 16;
        s.remove_prefix(1);
    }
    if (s.empty() || s.front() == '-' || s.front() == '+') return false;
    unsigned long long v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
    if (ec != std::errc() || p != s.data() + s.size()) return false;
    if (base == 16 && !neg && v <= 0xFFFFFFFFull) {
        out = static_cast<int>(static_cast<unsigned>(v)); // "0xFFFFFFFF" is -1, as a 32-bit word
        return true;
    }
    if (neg ? v > 0x80000000ull : v > 0x7FFFFFFFull) return false;
    out = neg ? static_cast<int>(-static_cast<long long>(v)) : static_cast<int>(v);
    return true;
}
} // namespace

IniFile IniFile::FromText(std::string_view text) {
    IniFile ini;
    // A leading UTF-8 BOM is also dropped here, for text passed in directly.
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    Section* current = nullptr;
    size_t pos = 0;
    // The <= lets text after the last newline, or an empty text, be read as a final line.
    while (pos <= text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string_view::npos) nl = text.size();
        std::string_view line = trim(text.substr(pos, nl - pos));
        pos = nl + 1;
        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[') {
            const size_t close = line.find(']');
            // A header without ']' takes the rest of the line as its name; every header starts a
            // new section, even when the name repeats.
            std::string_view name = trim(line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
            ini.sections_.push_back(Section{std::string(name), {}});
            current = &ini.sections_.back();
            continue;
        }
        if (!current) continue; // lines before the first section belong to none
        const size_t eq = line.find('=');
        // Lines without '=', and keys that trim to empty, are skipped silently.
        if (eq == std::string_view::npos) continue;
        std::string_view key = trim(line.substr(0, eq));
        if (key.empty()) continue;
        std::string_view value = unquote(trim(line.substr(eq + 1)));
        current->entries.push_back(Entry{std::string(key), std::string(value)});
    }
    return ini;
}

IniFile IniFile::FromFile(const std::string& path) {
    struct stat st {};
    // A missing path or a directory reads as an empty file rather than failing.
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return IniFile();
    std::ifstream in(path, std::ios::binary);
    if (!in) return IniFile();
    std::string bytes;
    try {
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::exception&) {
        return IniFile(); // unreadable reads as empty, as the profile API does
    }
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        bytes.erase(0, 3);
        if (!IsValidUtf8(bytes)) bytes = DecodeCP(bytes, 65001); // marked UTF-8: repair, keep the rest
        return FromText(bytes);
    }
    // Unmarked bytes that are not valid UTF-8 are taken as system code page text; DecodeCP throws
    // if that code page is unsupported.
    if (!IsValidUtf8(bytes)) bytes = DecodeCP(bytes, SystemCodePage());
    return FromText(bytes);
}

const IniFile::Section* IniFile::find(std::string_view section) const {
    section = trim(section);
    for (const Section& s : sections_)
        if (sameName(s.name, section)) return &s;
    return nullptr;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key, std::string_view def) const {
    if (const Section* s = find(section)) {
        key = trim(key);
        for (const Entry& e : s->entries)
            if (sameName(e.key, key)) return e.value;
    }
    return std::string(def);
}

int IniFile::ReadInteger(std::string_view section, std::string_view key, int def) const {
    const Section* s = find(section);
    if (!s) return def;
    key = trim(key);
    for (const Entry& e : s->entries) {
        if (!sameName(e.key, key)) continue;
        int v;
        // The first matching key decides: a value that does not parse returns def, even if a later
        // duplicate would parse.
        return parseInt(e.value, v) ? v : def;
    }
    return def;
}

std::vector<std::string> IniFile::ReadSectionValues(std::string_view section) const {
    std::vector<std::string> out;
    const Section* s = find(section);
    if (!s) return out;
    // Points at keys already emitted, so only the first of each case-insensitive duplicate is
    // listed.
    std::vector<const std::string*> seen;
    for (const Entry& e : s->entries) {
        bool dup = false;
        for (const std::string* k : seen)
            if (sameName(*k, e.key)) dup = true;
        if (dup) continue;
        seen.push_back(&e.key);
        out.push_back(e.key + "=" + e.value);
    }
    return out;
}

std::vector<std::string> IniFile::ReadSection(std::string_view section) const {
    std::vector<std::string> out;
    const Section* s = find(section);
    if (!s) return out;
    for (const Entry& e : s->entries) {
        bool dup = false;
        for (const std::string& k : out)
            if (sameName(k, e.key)) dup = true;
        if (!dup) out.push_back(e.key);
    }
    return out;
}

bool IniFile::SectionExists(std::string_view section) const { return find(section) != nullptr; }

bool IniFile::ValueExists(std::string_view section, std::string_view key) const {
    const Section* s = find(section);
    if (!s) return false;
    key = trim(key);
    for (const Entry& e : s->entries)
        if (sameName(e.key, key)) return true;
    return false;
}

std::vector<std::string> IniFile::Sections() const {
    std::vector<std::string> out;
    // Repeated section names are listed once, spelled as at their first occurrence.
    for (const Section& s : sections_) {
        bool dup = false;
        for (const std::string& n : out)
            if (sameName(n, s.name)) dup = true;
        if (!dup) out.push_back(s.name);
    }
    return out;
}

} // namespace kt
