/*
 * Reads the demo database's programs, companies and users through the environment object's
 * validator. Each list calls QueryData with a table name and key, then turns each returned row
 * into a struct by column position. A refused query or a result that is not an array gives an
 * empty list.
 */
#include "HostCatalog.h"

#include "platform/Automation.h"

namespace host {

namespace {
// All five arguments go by reference because QueryData fills `result`. A false answer returns an
// empty Variant, which callers see as not an array.
kt::Variant rowsOf(const kt::Variant& environment, const char* table, const char* key) {
    const kt::Variant validator = kt::GetProp(environment, "Com_Validator");
    kt::Variant t(table), k(key), db(""), params, result;
    std::vector<kt::Variant> args{kt::Variant::Ref(t), kt::Variant::Ref(k), kt::Variant::Ref(db), kt::Variant::Ref(params),
                                  kt::Variant::Ref(result)};
    if (!kt::Invoke(validator, "QueryData", args).toBool()) return kt::Variant();
    return result;
}

// A row shorter than `i` columns reads as an empty string instead of indexing past its high bound.
std::string field(const kt::Variant& row, int i) {
    return i <= row.highBound() ? row.at(i).toString() : std::string();
}
} // namespace

std::vector<Program> Programs(const kt::Variant& environment) {
    std::vector<Program> out;
    const kt::Variant rows = rowsOf(environment, "ADMMB", "01");
    if (!rows.isArray()) return out;
    for (const kt::Variant& r : rows.elements())
        out.push_back({field(r, 1), field(r, 0), field(r, 3), field(r, 5), field(r, 7)});
    return out;
}

std::vector<Company> Companies(const kt::Variant& environment) {
    std::vector<Company> out;
    const kt::Variant rows = rowsOf(environment, "COMPANY", "01");
    if (!rows.isArray()) return out;
    for (const kt::Variant& r : rows.elements()) out.push_back({field(r, 0), field(r, 1), field(r, 2)});
    return out;
}

std::vector<User> Users(const kt::Variant& environment) {
    std::vector<User> out;
    const kt::Variant rows = rowsOf(environment, "KTQMA", "04");
    if (!rows.isArray()) return out;
    for (const kt::Variant& r : rows.elements()) out.push_back({field(r, 0), field(r, 1)});
    return out;
}

kt::Variant CreateEnvironment() { return kt::CreateOleObject("MantleWorkCenter.Manager"); }

} // namespace host
