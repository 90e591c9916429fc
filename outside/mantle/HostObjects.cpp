/*
 * Implements the counter and validator automation objects and the helpers that convert between
 * automation Variants and database rows. Each constructor registers named methods and properties
 * whose lambdas call private members. Those members query the shared Database and turn the results
 * into arrays through RowArray and RowsArray. Parameters arrive as Variants and pass through
 * ParamsOf into optional text Fields, where an empty Field means NULL, and database failures are
 * rethrown as AutoError prefixed with the call name. The validator also keeps a rolling log of its
 * recent calls, which can be read through Calls and cleared through ClearCalls.
 */
#include "Catalog.h"
#include "HostObjects.h"

#include <algorithm>
#include <cctype>

namespace kt::mantle {

namespace {
// Strips only spaces and tabs at both ends, then uppercases byte by byte; all-blank input gives
// "". Table, counter and column names are compared in this form, so " simplesql\t" becomes
// "SIMPLESQL".
std::string upperTrim(std::string s) {
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    s = s.substr(b, s.find_last_not_of(" \t") - b + 1);
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return s;
}

std::string text(const Variant& v) { return v.deref().toString(); }

// Renders fields for error messages, so {"A", null, "7"} gives "A,NULL,7".
std::string joined(const std::vector<Field>& params) {
    std::string out;
    for (size_t i = 0; i < params.size(); ++i) {
        if (i) out += ",";
        out += params[i] ? *params[i] : "NULL";
    }
    return out;
}

// Works like joined but builds a Variant array for the call log, keeping NULL fields as Null.
Variant FieldsArray(const std::vector<Field>& params) {
    std::vector<Variant> v;
    for (const auto& p : params) v.push_back(p ? Variant(*p) : Variant::Null());
    return Variant::ArrayOf(v);
}
} // namespace

std::vector<Field> ParamsOf(const Variant& value, std::string_view call) {
    const Variant v = value.deref();
    std::vector<Field> out;
    if (v.isEmptyOrNull()) return out;
    // A scalar becomes a single parameter; only arrays are unpacked, element by element and one
    // level deep.
    if (!v.isArray()) {
        out.emplace_back(v.toString());
        return out;
    }
    // Each element is dereferenced before it is tested, so a by-reference element counts as its
    // value.
    for (const Variant& e : v.elements()) {
        const Variant x = e.deref();
        if (x.isArray()) throw AutoError(std::string(call) + ": a parameter is itself an array");
        if (x.isNull())
            out.emplace_back(std::nullopt);
        else
            out.emplace_back(x.toString());
    }
    return out;
}

Variant RowArray(const Row& row, bool keepNull) {
    std::vector<Variant> v;
    v.reserve(row.size());
    // With keepNull false, NULL is mapped to an empty text, so the result cannot tell a NULL field
    // from an empty one.
    for (const auto& f : row) v.push_back(f ? Variant(*f) : (keepNull ? Variant::Null() : Variant("")));
    return Variant::ArrayOf(v);
}

Variant RowsArray(const std::vector<Row>& rows, bool keepNull) {
    std::vector<Variant> v;
    v.reserve(rows.size());
    for (const auto& r : rows) v.push_back(RowArray(r, keepNull));
    return Variant::ArrayOf(v);
}

Variant Element(const Variant& array, int i) {
    const Variant a = array.deref();
    // Non-arrays and arrays of two or more dimensions give Empty. i is an offset from the low
    // bound, so i = 0 on an array based at 1 reads element 1.
    if (!a.isArray() || a.dimCount() != 1) return Variant();
    const int32_t idx = a.lowBound() + i;
    if (idx > a.highBound()) return Variant();
    return a.at(idx).deref();
}

// --- counter ---------------------------------------------------------------------------------

HostCounter::HostCounter(std::shared_ptr<Database> db) : db_(std::move(db)) {
    addMethod("GetSysInfo", [this](std::span<Variant> args) {
        // A missing first argument queries with an empty company id.
        return sysInfo(args.empty() ? std::string() : text(args[0]));
    });
    addMethod("GetCounter", [this](std::span<Variant> args) {
        const std::string name = upperTrim(text(arg(args, 0, "GetCounter")));
        const Variant params = args.size() > 1 ? args[1].deref() : Variant();
        // The optional third argument is a [company, database name] pair; missing elements read as
        // Empty and are converted with toString.
        const Variant where = args.size() > 2 ? args[2].deref() : Variant();
        return counter(name, params, Element(where, 0).toString(), Element(where, 1).toString());
    });
}

Variant HostCounter::sysInfo(const std::string& company) {
    const QueryResult r =
        db_->query("SELECT NAME, VALUE FROM SYSINFO WHERE COMPANY_ID = ?1 ORDER BY SORT_NO, NAME", {{company}});
    const int n = int(r.rows.size());
    // Returns a 2 x n array in which (0, i) holds the name and (1, i) the value of row i, with
    // NULL columns read as "".
    Variant out = Variant::Array({ArrayBound{0, 1}, ArrayBound{0, n - 1}});
    for (int i = 0; i < n; ++i) {
        out.at(0, i) = Variant(r.rows[size_t(i)][0].value_or(""));
        out.at(1, i) = Variant(r.rows[size_t(i)][1].value_or(""));
    }
    return out;
}

Variant HostCounter::counter(const std::string& name, const Variant& params, const std::string& company,
                             const std::string& dbName) {
    // SimpleSQL runs the caller's SQL through readOnlyQuery with CompanyID and DbName as named
    // binds; any other name is treated as a numbering counter.
    if (name == "SIMPLESQL") {
        if (!params.isArray())
            throw AutoError("GetCounter SimpleSQL: the parameters must be the array [SQL text, column]");
        const std::string sql = Element(params, 0).toString();
        const std::string column = upperTrim(Element(params, 1).toString());
        QueryResult r;
        try {
            r = db_->readOnlyQuery(sql, {{"CompanyID", company}, {"DbName", dbName}});
        } catch (const DatabaseError& e) {
            throw AutoError(std::string("GetCounter SimpleSQL: ") + e.what());
        }
        // A column name keeps only that column (several: separated by ",").
        if (!column.empty()) {
            std::vector<size_t> keep;
            size_t start = 0;
            for (;;) {
                const size_t p = column.find(',', start);
                // The piece runs to the next comma or, when p is npos, to the end, so "code, name"
                // selects two columns in that order.
                const std::string want = upperTrim(column.substr(start, p == std::string::npos ? p : p - start));
                size_t found = r.columns.size();
                // Header names are compared after trimming and uppercasing; when headers repeat,
                // the last match wins.
                for (size_t c = 0; c < r.columns.size(); ++c)
                    if (upperTrim(r.columns[c]) == want) found = c;
                if (found == r.columns.size())
                    throw AutoError("GetCounter SimpleSQL: the query has no column " + want);
                keep.push_back(found);
                if (p == std::string::npos) break;
                start = p + 1;
            }
            // Every row is rebuilt from the kept columns in the requested order, so a column asked
            // for twice appears twice.
            for (Row& row : r.rows) {
                Row picked;
                for (size_t c : keep) picked.push_back(row[c]);
                row = std::move(picked);
            }
        }
        // When there are no rows this returns Empty rather than an empty array; otherwise it
        // returns rows of texts with NULL kept as Null.
        if (r.rows.empty()) return Variant();
        return RowsArray(r.rows, true);
    }
    if (name.empty()) throw AutoError("GetCounter: no counter name");
    // A numbering counter: the next number of the company's sequence.
    const QueryResult r = db_->query(
        "UPDATE COUNTER SET LAST_VALUE = LAST_VALUE + 1 WHERE COMPANY_ID = ?1 AND NAME = ?2 "
        "RETURNING PREFIX, DIGITS, LAST_VALUE",
        {{company, name}});
    // The UPDATE ... RETURNING increments and reads in one statement. A missing counter row
    // updates nothing and returns no rows.
    if (r.rows.empty()) throw AutoError("GetCounter: no counter " + name + " for the company " + company);
    std::string number = r.rows[0][2].value_or("0");
    // LAST_VALUE is left-padded with zeros to DIGITS and then prefixed: PREFIX "INV", DIGITS 5 and
    // LAST_VALUE 42 give "INV00042". A value already longer than DIGITS is kept whole.
    const size_t digits = size_t(std::stoi(r.rows[0][1].value_or("1")));
    if (number.size() < digits) number.insert(0, digits - number.size(), '0');
    return Variant(r.rows[0][0].value_or("") + number);
}

// --- validator -------------------------------------------------------------------------------

HostValidator::HostValidator(std::shared_ptr<Database> db) : db_(std::move(db)) {
    // ProductID and BaseLimited are only stored and returned; nothing in this file reads them.
    addProperty("ProductID", [this] { return Variant(productId_); },
                [this](const Variant& v) { productId_ = v.toInt(); });
    addProperty("BaseLimited", [this] { return Variant(baseLimited_); },
                [this](const Variant& v) { baseLimited_ = v.toString(); });
    addMethod("CheckValue", [this](std::span<Variant> args) { return lookup(args, false); });
    addMethod("QueryData", [this](std::span<Variant> args) { return lookup(args, true); });
    addProperty("Calls", [this] { return Variant::ArrayOf(std::vector<Variant>(calls_.begin(), calls_.end())); });
    addMethod("ClearCalls", [this](std::span<Variant>) {
        calls_.clear();
        return Variant();
    });
}

// args[4] is an out-argument that receives the result rows, or Empty when nothing matches; the
// return value tells whether a row was found.
Variant HostValidator::lookup(std::span<Variant> args, bool isQuery) {
    const char* call = isQuery ? "QueryData" : "CheckValue";
    if (args.size() < 5)
        throw AutoError(std::string(call) + ": five arguments are needed (table, key, database, parameters, result)");
    const std::string table = upperTrim(text(args[0]));
    const std::string key = text(args[1]);
    const std::string dbName = text(args[2]);
    const std::vector<Field> params = ParamsOf(args[3], call);

    // Every call that passes the argument count is logged before the lookup is checked, so failing
    // lookups still appear in Calls. Only the latest 200 are kept, with the oldest dropped first.
    calls_.push_back(Variant::ArrayOf({Variant(call), Variant(table), Variant(key), Variant(dbName), FieldsArray(params)}));
    while (calls_.size() > 200) calls_.pop_front();

    const ValidatorEntry* e = FindValidator(table, key);
    if (!e) throw AutoError(std::string(call) + ": no table " + table + " with key " + key);
    // CheckValue requires at least the entry's parameter count, while QueryData may pass fewer.
    if (!isQuery && int(params.size()) < e->params)
        throw AutoError(std::string(call) + ": " + table + " " + key + " needs " + std::to_string(e->params) +
                        " parameter(s), got " + std::to_string(params.size()) + " [" + joined(params) + "]");
    Binds binds;
    binds.positional = params;
    // Pads the positional binds with empty (NULL) fields up to the entry's count, so parameters
    // missing from a QueryData call bind as NULL. Extra parameters are kept.
    binds.positional.resize(size_t(std::max<int>(e->params, int(params.size()))));
    binds.named["db"] = dbName;
    QueryResult r;
    try {
        r = db_->companyQuery(dbName, isQuery ? e->querySql : e->checkSql, binds);
    } catch (const DatabaseError& err) {
        throw AutoError(std::string(call) + " " + table + " " + key + ": " + err.what());
    }
    if (r.rows.empty()) {
        args[4].assign(Variant());
        return Variant(false);
    }
    // QueryData returns every row and CheckValue only the first; in both, NULL fields become "".
    args[4].assign(isQuery ? RowsArray(r.rows, false) : RowArray(r.rows.front(), false));
    return Variant(true);
}

} // namespace kt::mantle
