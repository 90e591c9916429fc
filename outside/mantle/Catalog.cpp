/*
 * Holds two fixed catalogues of SQL, one for validating or listing a table's records and one for
 * lookup windows, each keyed by a table or lookup name plus a key. Both are built once, on the
 * first call to ValidatorEntries or LookupEntries, and live until the program ends. FindValidator
 * and FindLookup search them in order and return a pointer into the catalogue or nullptr. The list
 * queries wrap their filters with any(), so a parameter that is missing or empty stops filtering
 * instead of matching nothing.
 */
#include "Catalog.h"

#include <algorithm>
#include <cctype>

namespace kt::mantle {

namespace {
// Lengths are compared first so the per-character loop never reads past the shorter name; each
// byte goes through unsigned char before toupper to keep negative chars defined, so "cmsmb"
// matches "CMSMB" but "CMSM" does not.
bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

// "Missing or empty parameter n matches everything" for list queries.
std::string any(int n, const std::string& test) {
    // any(1, "MD003 = :p1") gives "(:p1 IS NULL OR :p1 = '' OR MD003 = :p1)"; SQLite gives every
    // use of one name the same slot, so all three uses see the same bound value.
    const std::string p = ":p" + std::to_string(n);
    return "(" + p + " IS NULL OR " + p + " = '' OR " + test + ")";
}
} // namespace

// The function-local static is built on the first call, with all any() concatenations done then,
// and C++ makes that first initialisation happen once even when threads race.
const std::vector<ValidatorEntry>& ValidatorEntries() {
    // Each entry is table, key, parameter count, check SQL (exact match), list SQL (filters via
    // any(), ordered) and a field description; the CMSMT entry joins CMSMS twice, once for kind
    // '1' on MT002 and once for kind '2' on MT007, and COALESCE turns a missing name into ''.
    static const std::vector<ValidatorEntry> entries = {
        {"ADMMB", "01", 1,
         "SELECT MB002, MB001, MB003, MB004, MB005, MB006, MB007, MB008 FROM ADMMB WHERE MB001 = upper(:p1)",
         "SELECT MB002, MB001, MB003, MB004, MB005, MB006, MB007, MB008 FROM ADMMB WHERE " +
             any(1, "MB001 LIKE upper(:p1) || '%'") + " ORDER BY MB011, MB001",
         "0 name, 1 code, 2 system prefix, 3 kind, 4 log flag (Y/N), 5 module file, 6 version, 7 English name"},
        {"ADMMB", "11", 1,
         "SELECT MB001, MB002, MB009, MB010 FROM ADMMB WHERE MB001 = upper(:p1)",
         "SELECT MB001, MB002, MB009, MB010 FROM ADMMB WHERE " + any(1, "MB001 = upper(:p1)") +
             " ORDER BY MB011, MB001",
         "0 code, 1 name, 2 report design allowed (Y/N), 3 direct query disabled (Y/N)"},
        {"CMSMB", "01", 1,
         "SELECT MB001, MB002, MB003, MB004, MB005, MB006 FROM CMSMB WHERE DBNAME = :db AND MB001 = :p1",
         "SELECT MB001, MB002, MB003, MB004, MB005, MB006 FROM CMSMB WHERE DBNAME = :db AND " +
             any(1, "MB001 LIKE :p1 || '%'") + " ORDER BY MB001",
         "0 factory code, 1 name, 2 short name, 3 address, 4 telephone, 5 manager"},
        {"CMSMD", "02", 2,
         "SELECT MD001, MD002, MD003, MD004, MD005, MD006 FROM CMSMD "
         "WHERE DBNAME = :db AND MD003 = :p1 AND MD001 = :p2",
         "SELECT MD001, MD002, MD003, MD004, MD005, MD006 FROM CMSMD WHERE DBNAME = :db AND " +
             any(1, "MD003 = :p1") + " AND " + any(2, "MD001 LIKE :p2 || '%'") + " ORDER BY MD001",
         "parameters [factory, work centre]; 0 work-centre code, 1 name, 2 factory, 3 kind, "
         "4 capacity per day (hours), 5 machines or crews"},
        {"CMSMD", "04", 1,
         "SELECT MD001, MD002, MD003, MD004, MD005, MD006 FROM CMSMD WHERE DBNAME = :db AND MD001 = :p1",
         "SELECT MD001, MD002, MD003, MD004, MD005, MD006 FROM CMSMD WHERE DBNAME = :db AND " +
             any(1, "MD001 LIKE :p1 || '%'") + " ORDER BY MD001",
         "parameters [work centre]; fields as CMSMD 02"},
        {"CMSMS", "01", 2,
         "SELECT MS002, MS004, MS005, MS006, MS003, MS001 FROM CMSMS "
         "WHERE DBNAME = :db AND MS001 = :p1 AND MS002 = :p2",
         "SELECT MS002, MS004, MS005, MS006, MS003, MS001 FROM CMSMS WHERE DBNAME = :db AND " +
             any(1, "MS001 = :p1") + " AND " + any(2, "MS002 LIKE :p2 || '%'") + " ORDER BY MS001, MS002",
         "parameters [kind 1 footer / 2 sign-off, number]; 0 number, 1 line 1, 2 line 2, 3 line 3, 4 name, 5 kind"},
        {"CMSMT", "01", 1,
         "SELECT t.MT002, t.MT003, COALESCE(f.MS003, ''), t.MT004, t.MT005, t.MT006, "
         "t.MT007, t.MT008, COALESCE(s.MS003, ''), t.MT009, t.MT010, t.MT011 FROM CMSMT t "
         "LEFT JOIN CMSMS f ON f.DBNAME = t.DBNAME AND f.MS001 = '1' AND f.MS002 = t.MT002 "
         "LEFT JOIN CMSMS s ON s.DBNAME = t.DBNAME AND s.MS001 = '2' AND s.MS002 = t.MT007 "
         "WHERE t.DBNAME = :db AND t.MT001 = upper(:p1)",
         "SELECT t.MT002, t.MT003, COALESCE(f.MS003, ''), t.MT004, t.MT005, t.MT006, "
         "t.MT007, t.MT008, COALESCE(s.MS003, ''), t.MT009, t.MT010, t.MT011, t.MT001 FROM CMSMT t "
         "LEFT JOIN CMSMS f ON f.DBNAME = t.DBNAME AND f.MS001 = '1' AND f.MS002 = t.MT002 "
         "LEFT JOIN CMSMS s ON s.DBNAME = t.DBNAME AND s.MS001 = '2' AND s.MS002 = t.MT007 "
         "WHERE t.DBNAME = :db AND " + any(1, "t.MT001 = upper(:p1)") + " ORDER BY t.MT001",
         "0 footer number, 1 footer may change (Y/N), 2 footer name, 3..5 footer lines, "
         "6 sign-off number, 7 sign-off may change (Y/N), 8 sign-off name, 9..11 sign-off lines"},
        {"CMSMA", "02", 0,
         "SELECT MA002, MA003 FROM CMSMA WHERE DBNAME = :db AND MA001 = 'WebReportSiteUrl'",
         "SELECT MA002, MA003 FROM CMSMA WHERE DBNAME = :db AND MA001 = 'WebReportSiteUrl'",
         "0 web report site address, 1 remark (parameters are ignored)"},
        {"KTQMA", "04", 1,
         "SELECT MA001, MA002, MA003, MA004, MA005, MA006 FROM KTQMA WHERE MA001 = :p1 AND MA007 = 'Y'",
         "SELECT MA001, MA002, MA003, MA004, MA005, MA006 FROM KTQMA WHERE MA007 = 'Y' AND " +
             any(1, "MA001 LIKE :p1 || '%'") + " ORDER BY MA001",
         "0 user ID, 1 name, 2 mobile, 3 mail, 4 department, 5 default company (active users only)"},
        {"COMPANY", "01", 1,
         "SELECT COMPANY_ID, COMPANY_NAME, DB_NAME, DB_CODEPAGE FROM COMPANY WHERE COMPANY_ID = :p1",
         "SELECT COMPANY_ID, COMPANY_NAME, DB_NAME, DB_CODEPAGE FROM COMPANY WHERE " +
             any(1, "COMPANY_ID = :p1") + " ORDER BY SORT_NO, COMPANY_ID",
         "0 company ID, 1 name, 2 database name, 3 database code page"},
    };
    // A reference to the static is returned, so the pointers that FindValidator hands out stay
    // valid for the rest of the program.
    return entries;
}

// Entries are name, key, parameter count, title, alternative title, column headers and SQL; only
// CMSMS has an alternative title, and the number of headers matches the columns that its SQL
// selects.
const std::vector<LookupEntry>& LookupEntries() {
    static const std::vector<LookupEntry> entries = {
        {"CMSMB", "01", 0, "工厂信息查询", "", {"工厂编号", "工厂名称", "简称", "地址"},
         "SELECT MB001, MB002, MB003, MB004 FROM CMSMB WHERE DBNAME = :db ORDER BY MB001"},
        {"CMSMD", "02", 1, "工作中心信息查询", "", {"工作中心", "名称", "工厂", "每日产能(小时)"},
         "SELECT MD001, MD002, MD003, MD005 FROM CMSMD WHERE DBNAME = :db AND MD003 = :p1 ORDER BY MD001"},
        {"CMSMD", "04", 0, "工作中心信息查询", "", {"工作中心", "名称", "工厂", "每日产能(小时)"},
         "SELECT MD001, MD002, MD003, MD005 FROM CMSMD WHERE DBNAME = :db ORDER BY MD001"},
        {"CMSMS", "01", 1, "页脚信息查询", "签核信息查询", {"编号", "名称", "第一行", "第二行", "第三行"},
         "SELECT MS002, MS003, MS004, MS005, MS006 FROM CMSMS WHERE DBNAME = :db AND MS001 = :p1 ORDER BY MS002"},
        {"KTQMA", "04", 0, "系统用户查询", "", {"用户编号", "姓名", "手机号码", "邮箱地址"},
         "SELECT MA001, MA002, MA003, MA004 FROM KTQMA WHERE MA007 = 'Y' ORDER BY MA001"},
        {"PHRASE", "01", 0, "片语查询", "", {"片语"},
         "SELECT TEXT FROM PHRASE WHERE USER_ID = '' OR USER_ID = :p1 ORDER BY USER_ID DESC, SEQ"},
    };
    // As with ValidatorEntries, the static lives for the whole program, so FindLookup's pointers
    // into it never dangle.
    return entries;
}

// A linear scan that returns the first match; the table compares case-insensitively and the key
// exactly, so ("cmsmd", "02") finds the work-centre entry while ("CMSMD", "2") gives nullptr.
const ValidatorEntry* FindValidator(std::string_view table, std::string_view key) {
    for (const auto& e : ValidatorEntries())
        if (sameName(e.table, table) && e.key == key) return &e;
    return nullptr;
}

// The same rules as FindValidator, applied to lookup names: ("phrase", "01") matches the PHRASE
// entry.
const LookupEntry* FindLookup(std::string_view name, std::string_view key) {
    for (const auto& e : LookupEntries())
        if (sameName(e.name, name) && e.key == key) return &e;
    return nullptr;
}

} // namespace kt::mantle
