#pragma once
// INI reading with the semantics of the Windows profile API: case-insensitive sections and keys,
// first match wins, values trimmed (and one pair of enclosing quotes removed), ";" comment lines.
#include "KtExport.h"

#include <string>
#include <string_view>
#include <vector>

namespace kt {

class KTRT_API IniFile {
public:
    IniFile() = default;
    // A missing or unreadable file reads as empty. Bytes that are not UTF-8 are decoded with the
    // system code page.
    static IniFile FromFile(const std::string& path);
    static IniFile FromText(std::string_view utf8);

    std::string ReadString(std::string_view section, std::string_view key, std::string_view def) const;
    // The default also applies when the value is not a number (decimal, or hex with 0x).
    int ReadInteger(std::string_view section, std::string_view key, int def) const;
    // "name=value" lines of the section in file order, first occurrence of each name.
    std::vector<std::string> ReadSectionValues(std::string_view section) const;
    std::vector<std::string> ReadSection(std::string_view section) const; // key names
    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view key) const;
    std::vector<std::string> Sections() const;

private:
    struct Entry {
        std::string key;
        std::string value;
    };
    struct Section {
        std::string name;
        std::vector<Entry> entries;
    };
    const Section* find(std::string_view section) const;
    std::vector<Section> sections_;
};

} // namespace kt
