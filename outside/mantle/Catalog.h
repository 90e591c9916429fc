#pragma once
// What the validator and the lookup window know: per table (or lookup name) and key, the SQL
// over the demo tables. Parameters bind to :p1, :p2 ...; :db is the database name of the call.
#include "platform/KtExport.h"

#include <string>
#include <string_view>
#include <vector>

namespace kt::mantle {

struct ValidatorEntry {
    std::string table;   // upper case
    std::string key;
    int params = 0;      // parameters CheckValue needs; QueryData treats missing or empty ones as "any"
    std::string checkSql; // one record (the first row counts)
    std::string querySql; // rows
    std::string fields;   // the record's fields, for the documentation
};

struct LookupEntry {
    std::string name; // upper case
    std::string key;
    int params = 0;   // parameters the lookup needs
    std::string title;
    std::string altTitle; // title when parameter 0 is "2" (sign-offs), else empty
    std::vector<std::string> headers;
    std::string sql;
};

// Table and lookup names compare case-insensitively, keys exactly. nullptr when unknown.
KT_EXPORT const ValidatorEntry* FindValidator(std::string_view table, std::string_view key);
KT_EXPORT const LookupEntry* FindLookup(std::string_view name, std::string_view key);
KT_EXPORT const std::vector<ValidatorEntry>& ValidatorEntries();
KT_EXPORT const std::vector<LookupEntry>& LookupEntries();

} // namespace kt::mantle
