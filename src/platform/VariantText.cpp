// Variant: reading a variant as a number, a date or a text by the automation rules, comparing
// two variants and rendering one for logs.
#include "Variant.h"
#include "VariantData.h"

#include "Automation.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <ostream>

namespace kt {

using namespace variant_detail;

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// Drops the blanks that isBlank accepts from both ends, so " 12\t" reads as "12" and an all-blank
// text becomes empty.
std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

// A text holding an integer (optional sign, decimal digits) after trimming.
bool parseInteger(std::string_view s, int64_t& out) {
    s = trimBlanks(s);
    if (s.empty()) return false;
    bool neg = false;
    // std::from_chars into an unsigned value takes neither sign, so the sign is split off here and
    // the magnitude is parsed alone. A second sign, as in "--5", is then left for from_chars,
    // which rejects it.
    if (s.front() == '+' || s.front() == '-') {
        neg = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return false;
    uint64_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size()) return false;
    if (neg) {
        // A negative magnitude may reach 2^63, one more than the positive limit, so
        // "-9223372036854775808" gives the int64 minimum; that magnitude cannot be negated as an
        // int64_t, hence the separate branch.
        if (v > uint64_t(std::numeric_limits<int64_t>::max()) + 1) return false;
        out = v == uint64_t(std::numeric_limits<int64_t>::max()) + 1 ? std::numeric_limits<int64_t>::min()
                                                                      : -int64_t(v);
    } else {
        if (v > uint64_t(std::numeric_limits<int64_t>::max())) return false;
        out = int64_t(v);
    }
    return true;
}

// A text holding a number ("12", " -1.5 ", "2e3") after trimming; "." is the decimal point.
bool parseNumber(std::string_view s, double& out) {
    s = trimBlanks(s);
    if (s.empty()) return false;
    // std::from_chars does not accept a leading '+', so it is stripped here; "+-1" and "++1" are
    // rejected rather than read as signed numbers.
    if (s.front() == '+') {
        s.remove_prefix(1);
        if (s.empty() || s.front() == '-' || s.front() == '+') return false;
    }
    // Only plain decimal forms: from_chars would also take "inf" and "nan".
    for (char c : s)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return false;
    double v = 0;
    // The whole trimmed text must be consumed, so "1.5x" or "1 2" fail instead of yielding a
    // prefix.
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    if (ec != std::errc() || p != s.data() + s.size()) return false;
    out = v;
    return true;
}

std::string formatDouble(double v) {
    if (std::isnan(v)) return "NAN";
    if (std::isinf(v)) return v > 0 ? "INF" : "-INF";
    if (v == 0) return "0";
    char buf[64];
    const double a = std::fabs(v);
    // Magnitudes from 1e-5 up to below 1e15 are written in fixed notation and the rest in
    // scientific notation. With no precision given, to_chars writes the shortest text that reads
    // back to the same double, so 0.1 gives "0.1".
    if (a >= 1e-5 && a < 1e15) {
        auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
        return std::string(buf, r.ptr);
    }
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string s(buf, r.ptr);
    // "1.5e-07" -> "1.5E-7", "1e+20" -> "1E20"
    const auto e = s.find('e');
    std::string mant = s.substr(0, e);
    std::string exp = s.substr(e + 1);
    bool negExp = exp.front() == '-';
    exp.erase(0, 1);
    // Leading zeros of the exponent are dropped but at least one digit is kept. For "1.5e-07" the
    // exponent text "-07" sets negExp, becomes "07" and then "7", giving "1.5E-7"; for "1e+20" it
    // becomes "20", giving "1E20".
    exp.erase(0, std::min(exp.find_first_not_of('0'), exp.size() - 1));
    return mant + "E" + (negExp ? "-" : "") + exp;
}

// Days from 1970-01-01 of a civil date (proleptic Gregorian).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Years are counted from March so that the leap day falls at the end of a year. Trace for
    // 1970-01-01: y becomes 1969, era 4, yoe 369, doy 306, doe 135080, and 4*146097 + 135080 -
    // 719468 = 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void civilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    // This is the inverse of daysFromCivil: the shift by 719468 moves day 0 of 1970-01-01 to the
    // March-based count, and the division rounds toward minus infinity so that negative counts
    // land in the right 400-year era.
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

constexpr int64_t kEpochOffset = -25569; // 1899-12-30 counted from 1970-01-01

std::string formatDate(double days) {
    // Values that are not finite, or whose size is beyond 3e6 days, raise VariantError; render
    // catches it and prints the raw number instead.
    if (!std::isfinite(days) || std::fabs(days) > 3e6) throw VariantError("Invalid date value");
    // Negative day counts keep the time of day as a positive fraction (-1.25 is 1899-12-29 06:00).
    double whole = std::trunc(days);
    double frac = std::fabs(days - whole);
    // The fraction is rounded to whole seconds. When it rounds up to a full day, the carry moves
    // the day away from zero, matching the sign convention of negative day counts.
    int64_t secs = std::llround(frac * 86400.0);
    int64_t day = static_cast<int64_t>(whole);
    if (secs >= 86400) {
        secs -= 86400;
        day += days < 0 ? -1 : 1;
    }
    int64_t y;
    unsigned m, d;
    // The serial day is turned into days from 1970 first. Trace for 1.5: day 1 plus -25569 is
    // 1899-12-31, and secs 43200 add the time, giving "1899/12/31 12:00:00".
    civilFromDays(day + kEpochOffset, y, m, d);
    char buf[64];
    // Midnight values print the date alone, without a time.
    if (secs == 0)
        std::snprintf(buf, sizeof buf, "%04lld/%02u/%02u", static_cast<long long>(y), m, d);
    else
        std::snprintf(buf, sizeof buf, "%04lld/%02u/%02u %02d:%02d:%02d", static_cast<long long>(y), m, d,
                      int(secs / 3600), int(secs / 60 % 60), int(secs % 60));
    return buf;
}

// Reads at most maxDigits digits and leaves the rest of `s` unread, so a five-digit year such as
// "12345-01-01" fails when its fifth digit is met where a separator must be. It returns false when
// no digit is read.
bool readUInt(std::string_view& s, int maxDigits, int& out) {
    int n = 0, v = 0;
    while (!s.empty() && n < maxDigits && s.front() >= '0' && s.front() <= '9') {
        v = v * 10 + (s.front() - '0');
        s.remove_prefix(1);
        ++n;
    }
    out = v;
    return n > 0;
}

// "YYYY-MM-DD[ hh:mm[:ss]]" or with "/" between the date parts.
bool parseDateText(std::string_view s, double& out) {
    s = trimBlanks(s);
    int y, mo, d;
    if (!readUInt(s, 4, y) || s.empty() || (s.front() != '-' && s.front() != '/')) return false;
    // The separator found after the year must be repeated after the month, so "2024-01/05" is
    // rejected.
    const char sep = s.front();
    s.remove_prefix(1);
    if (!readUInt(s, 2, mo) || s.empty() || s.front() != sep) return false;
    s.remove_prefix(1);
    if (!readUInt(s, 2, d)) return false;
    int hh = 0, mi = 0, ss = 0;
    if (!s.empty()) {
        // A 'T' also separates date from time; seconds are optional, and any text after them
        // fails.
        if (s.front() != ' ' && s.front() != 'T') return false;
        s = trimBlanks(s.substr(1));
        if (!readUInt(s, 2, hh) || s.empty() || s.front() != ':') return false;
        s.remove_prefix(1);
        if (!readUInt(s, 2, mi)) return false;
        if (!s.empty() && s.front() == ':') {
            s.remove_prefix(1);
            if (!readUInt(s, 2, ss)) return false;
        }
        if (!s.empty()) return false;
    }
    if (mo < 1 || mo > 12 || d < 1 || hh > 23 || mi > 59 || ss > 59) return false;
    static const int mdays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    // Checks the day against the month's length, where February gains a day in Gregorian leap
    // years. "2023-02-29" is refused, while "2024-02-29" is accepted.
    if (d > mdays[mo - 1] + (mo == 2 && leap ? 1 : 0)) return false;
    const double day = static_cast<double>(daysFromCivil(y, unsigned(mo), unsigned(d)) - kEpochOffset);
    const double t = (hh * 3600 + mi * 60 + ss) / 86400.0;
    // Dates before 1899-12-30 take the time away from the day, mirroring formatDate. Trace for
    // "2024-03-05 12:00": days from 1970 are 19787, plus 25569 gives 45356, plus 0.5 gives
    // 45356.5.
    out = day >= 0 ? day + t : day - t;
    return true;
}


[[noreturn]] void cannotConvert(VarType from, const char* to) {
    throw VariantError(std::string("Could not convert variant of type (") + typeName(from) + ") into type (" + to +
                       ")");
}

int64_t roundToInt64(double d, VarType from, const char* to) {
    // The bounds are ±2^63, written as doubles; values at or above 2^63, and NaN or infinity,
    // raise an overflow error instead of an undefined cast.
    if (!std::isfinite(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0)
        throw VariantError(std::string("Variant overflow converting ") + typeName(from) + " into " + to);
    // For example 2.5 gives 2 and 3.5 gives 4.
    return static_cast<int64_t>(std::nearbyint(d)); // ties to even, as the automation rules round
}

} // namespace

// --- conversions -------------------------------------------------------------------------------

namespace {
const std::string& textOf(const Variant& v, const void* ptr) {
    static const std::string empty;
    return ptr ? static_cast<const StrHeap*>(ptr)->text : empty;
}
} // namespace

// Reads through a by-reference variant to its target. True gives -1, as in the automation rules,
// and Empty gives 0.
int64_t Variant::toInt64() const {
    const Variant& v = *resolve(this);
    const VarType t = v.type();
    switch (t) {
    case VarType::Empty: return 0;
    case VarType::Bool: return v.i64_ ? -1 : 0;
    case VarType::Double: case VarType::Date: return roundToInt64(v.dbl_, t, "Int64");
    case VarType::WideString: case VarType::ByteString: {
        const std::string& s = textOf(v, v.ptr_);
        int64_t i;
        // A text is tried as an exact integer before being read as a double, so "9007199254740993"
        // keeps its last digit. A text such as "2.5" falls back to rounding and gives 2.
        if (parseInteger(s, i)) return i;
        double d;
        if (parseNumber(s, d)) return roundToInt64(d, t, "Int64");
        throw VariantError("Could not convert variant of type (" + std::string(typeName(t)) + ") \"" + s +
                           "\" into type (Int64)");
    }
    default:
        if (isIntegerTag(t)) return v.i64_;
        cannotConvert(t, "Int64");
    }
}

// Takes the 64-bit reading and then range-checks it, so "3000000000" raises an overflow error
// rather than wrapping.
int32_t Variant::toInt() const {
    const int64_t v = toInt64();
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        throw VariantError("Variant overflow: " + std::to_string(v) + " does not fit an Integer");
    return static_cast<int32_t>(v);
}

double Variant::toDouble() const {
    const Variant& v = *resolve(this);
    const VarType t = v.type();
    switch (t) {
    // Unlike toString, which gives "" for Null, this method has no Null case, so Null falls to the
    // default and raises.
    case VarType::Empty: return 0;
    case VarType::Bool: return v.i64_ ? -1 : 0;
    case VarType::Double: case VarType::Date: return v.dbl_;
    case VarType::UInt32: case VarType::Int64: case VarType::Int32: case VarType::Int16:
    case VarType::Int8: case VarType::UInt8: case VarType::UInt16:
        return static_cast<double>(v.i64_);
    case VarType::WideString: case VarType::ByteString: {
        const std::string& s = textOf(v, v.ptr_);
        double d;
        if (parseNumber(s, d)) return d;
        throw VariantError("Could not convert variant of type (" + std::string(typeName(t)) + ") \"" + s +
                           "\" into type (Double)");
    }
    default:
        cannotConvert(t, "Double");
    }
}

bool Variant::toBool() const {
    const Variant& v = *resolve(this);
    const VarType t = v.type();
    switch (t) {
    case VarType::Empty: return false;
    case VarType::Bool: return v.i64_ != 0;
    case VarType::Double: case VarType::Date: return v.dbl_ != 0;
    case VarType::WideString: case VarType::ByteString: {
        const std::string_view s = trimBlanks(textOf(v, v.ptr_));
        // Compares case-insensitively; the lowercase word is the second argument, so "TRUE" and "
        // False " match. Other texts must be numeric: " 0 " gives false and "yes" raises.
        auto eq = [&](std::string_view w) {
            return s.size() == w.size() &&
                   std::equal(s.begin(), s.end(), w.begin(), [](char a, char b) { return std::tolower((unsigned char)a) == b; });
        };
        if (eq("true")) return true;
        if (eq("false")) return false;
        double d;
        if (parseNumber(s, d)) return d != 0;
        throw VariantError("Could not convert variant of type (" + std::string(typeName(t)) + ") \"" +
                           std::string(s) + "\" into type (Boolean)");
    }
    default:
        if (isIntegerTag(t)) return v.i64_ != 0;
        cannotConvert(t, "Boolean");
    }
}

double Variant::toDate() const {
    const Variant& v = *resolve(this);
    const VarType t = v.type();
    if (t == VarType::WideString || t == VarType::ByteString) {
        const std::string& s = textOf(v, v.ptr_);
        double d;
        if (parseDateText(s, d)) return d;
        // A numeric text is a day count, within the years 100 to 9999.
        if (parseNumber(s, d) && d >= -657434.0 && d < 2958466.0) return d;
        throw VariantError("Could not convert variant of type (" + std::string(typeName(t)) + ") \"" + s +
                           "\" into type (Date)");
    }
    return toDouble();
}

std::string Variant::toString() const {
    const Variant& v = *resolve(this);
    const VarType t = v.type();
    switch (t) {
    case VarType::Empty: case VarType::Null: return {};
    case VarType::Bool: return v.i64_ ? "True" : "False";
    case VarType::Double: return formatDouble(v.dbl_);
    // This may raise VariantError for a day count out of formatDate's range.
    case VarType::Date: return formatDate(v.dbl_);
    case VarType::WideString: case VarType::ByteString: return textOf(v, v.ptr_);
    default:
        if (isIntegerTag(t)) return std::to_string(v.i64_);
        cannotConvert(t, "String");
    }
}

std::string Variant::bytes() const { return toString(); }

AutoObject* Variant::toObject() const {
    const Variant& v = *resolve(this);
    if (v.type() != VarType::Object) cannotConvert(v.type(), "Object");
    return static_cast<AutoObject*>(v.ptr_);
}

// Any failure gives `def`, including an Int32 overflow and a variant that is not convertible.
int32_t Variant::toIntDef(int32_t def) const noexcept {
    try {
        return toInt();
    } catch (...) {
        return def;
    }
}

double Variant::toDoubleDef(double def) const noexcept {
    try {
        return toDouble();
    } catch (...) {
        return def;
    }
}

// --- comparison --------------------------------------------------------------------------------

namespace {
int sign(double a, double b) { return a < b ? -1 : (a > b ? 1 : 0); }
int sign(int64_t a, int64_t b) { return a < b ? -1 : (a > b ? 1 : 0); }
int compareBytes(const std::string& a, const std::string& b) {
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}
int rankOf(VarType t) {
    // Order between kinds that have no common reading.
    switch (t) {
    case VarType::Null: return 0;
    case VarType::Empty: return 1;
    case VarType::Object: return 4;
    case VarType::Array: return 5;
    default: return 2; // numbers and texts
    }
}
} // namespace

int Variant::compare(const Variant& other) const {
    const Variant& a = *resolve(this);
    const Variant& b = *resolve(&other);
    const VarType ta = a.type(), tb = b.type();
    const bool textA = ta == VarType::WideString || ta == VarType::ByteString;
    const bool textB = tb == VarType::WideString || tb == VarType::ByteString;

    // Null sorts before every other kind and equals only Null. The checks below depend on this
    // order, since none of them handles Null.
    if (ta == VarType::Null || tb == VarType::Null) return ta == tb ? 0 : (ta == VarType::Null ? -1 : 1);
    if (ta == VarType::Empty && tb == VarType::Empty) return 0;
    // Empty compares as the empty text against a text, so Empty equals "" and sorts before any
    // non-empty text.
    if (ta == VarType::Empty && textB) return compareBytes(std::string(), b.toString());
    if (tb == VarType::Empty && textA) return compareBytes(a.toString(), std::string());
    if (textA && textB) return compareBytes(a.toString(), b.toString());

    const bool numA = a.isNumeric() || ta == VarType::Empty;
    const bool numB = b.isNumeric() || tb == VarType::Empty;
    if (numA && numB) {
        const bool intA = isIntegerTag(ta) || ta == VarType::Bool || ta == VarType::Empty;
        const bool intB = isIntegerTag(tb) || tb == VarType::Bool || tb == VarType::Empty;
        // When both sides are integer-like, they are compared as int64 so that large values are
        // not merged by rounding to double.
        if (intA && intB) return sign(a.toInt64(), b.toInt64());
        return sign(a.toDouble(), b.toDouble());
    }
    if ((numA && textB) || (textA && numB)) {
        const Variant& num = numA ? a : b;
        const Variant& txt = numA ? b : a;
        double d;
        int r;
        // A numeric text is compared by value, so 10 is greater than "9". Any other text is
        // compared bytewise with the number's text, so 10 against "abc" compares "10" with "abc"
        // and gives -1. The result is negated when the number is the right operand.
        if (parseNumber(txt.toString(), d))
            r = sign(num.toDouble(), d);
        else
            r = compareBytes(num.type() == VarType::Empty ? std::string() : num.toString(), txt.toString());
        return numA ? r : -r;
    }
    if (ta == VarType::Object && tb == VarType::Object) {
        // Objects have no value order; they are ordered by address, which is stable only while
        // both objects exist.
        const auto pa = reinterpret_cast<uintptr_t>(a.ptr_), pb = reinterpret_cast<uintptr_t>(b.ptr_);
        return pa < pb ? -1 : (pa > pb ? 1 : 0);
    }
    if (ta == VarType::Array && tb == VarType::Array) {
        const auto* ha = static_cast<const ArrHeap*>(a.ptr_);
        const auto* hb = static_cast<const ArrHeap*>(b.ptr_);
        if (ha == hb) return 0;
        // Arrays are ordered by dimension count first, then by each dimension's low and high
        // bound, and then element by element. Arrays with the same bounds therefore have the same
        // number of elements.
        if (ha->bounds.size() != hb->bounds.size()) return ha->bounds.size() < hb->bounds.size() ? -1 : 1;
        for (size_t i = 0; i < ha->bounds.size(); ++i) {
            if (int c = sign(int64_t(ha->bounds[i].low), int64_t(hb->bounds[i].low))) return c;
            if (int c = sign(int64_t(ha->bounds[i].high), int64_t(hb->bounds[i].high))) return c;
        }
        for (size_t i = 0; i < ha->items.size(); ++i)
            if (int c = ha->items[i].compare(hb->items[i])) return c;
        return 0;
    }
    // Kinds with no common reading are ordered by rankOf, so an Array sorts after an Object, and
    // both sort after numbers and texts.
    return rankOf(ta) < rankOf(tb) ? -1 : 1;
}

bool Variant::operator==(const Variant& other) const { return compare(other) == 0; }

// --- rendering ---------------------------------------------------------------------------------

namespace {
void quoteText(std::string& out, const std::string& s, bool bytes) {
    static const char hex[] = "0123456789ABCDEF";
    out += bytes ? "b\"" : "\"";
    for (unsigned char c : s) {
        // Bytes 1 to 5 are shown as '#' followed by the digit, so 0x03 prints as "#3".
        if (c >= 1 && c <= 5) {
            out += '#';
            out += char('0' + c);
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F || (bytes && c >= 0x80)) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += char(c);
        }
    }
    out += '"';
}

void render(std::string& out, const Variant& v, int depth);

// Indexes run in 64 bits: a high bound of 2^31-1 would make a 32-bit index wrap past it.
void renderArray(std::string& out, const Variant& v, int depth) {
    const int dims = v.dimCount();
    const int64_t lo1 = v.lowBound(1), hi1 = v.highBound(1);
    if (dims == 1) {
        // A one-dimensional array starting at 0 prints as plain "[a, b]", and any other low bound
        // adds "{1..3}" before it. An empty array with bounds 0..-1 prints "[]".
        if (lo1 != 0) out += "{" + std::to_string(lo1) + ".." + std::to_string(hi1) + "}";
        out += '[';
        for (int64_t i = lo1; i <= hi1; ++i) {
            if (i != lo1) out += ", ";
            render(out, v.at(static_cast<int32_t>(i)), depth + 1);
        }
        out += ']';
        return;
    }
    const int64_t lo2 = v.lowBound(2), hi2 = v.highBound(2);
    // Two-dimensional arrays always show both ranges and print row by row: a 2 x 2 array from 0
    // prints "{0..1, 0..1}[[a, b], [c, d]]".
    out += "{" + std::to_string(lo1) + ".." + std::to_string(hi1) + ", " + std::to_string(lo2) + ".." +
           std::to_string(hi2) + "}[";
    // Nothing is stored when either dimension is empty: no rows of nothing.
    if (v.elementCount() == 0) {
        out += ']';
        return;
    }
    for (int64_t i = lo1; i <= hi1; ++i) {
        if (i != lo1) out += ", ";
        out += '[';
        for (int64_t j = lo2; j <= hi2; ++j) {
            if (j != lo2) out += ", ";
            render(out, v.at(static_cast<int32_t>(i), static_cast<int32_t>(j)), depth + 1);
        }
        out += ']';
    }
    out += ']';
}

void render(std::string& out, const Variant& v, int depth) {
    // Stops the recursion through nested arrays at depth 64 and prints "..." in place of the
    // deeper part.
    if (depth > 64) {
        out += "...";
        return;
    }
    // A by-reference value is marked with '&' and then rendered as its target.
    if (v.isByRef()) out += '&';
    const VarType t = v.type();
    switch (t) {
    case VarType::Empty: out += "Empty"; break;
    case VarType::Null: out += "Null"; break;
    case VarType::Date: {
        out += "Date(";
        try {
            out += v.toString();
        } catch (const VariantError&) {
            // A day count that formatDate refuses is shown as its raw number, so rendering for
            // logs does not throw for a bad date.
            out += formatDouble(v.toDouble());
        }
        out += ')';
        break;
    }
    case VarType::WideString: quoteText(out, v.toString(), false); break;
    case VarType::ByteString: quoteText(out, v.bytes(), true); break;
    case VarType::Object: {
        AutoObject* o = v.toObject();
        out += "Object(" + o->className() + ")";
        break;
    }
    case VarType::Array: renderArray(out, v, depth); break;
    // The remaining kinds print through toString, for example "True" and "-1.5E-7".
    default: out += v.toString(); break;
    }
}
} // namespace

std::string Variant::debugString() const {
    std::string out;
    render(out, *this, 0);
    return out;
}

KTRT_API bool VarIsEmptyOrNullV(const Variant& v) noexcept { return v.isEmptyOrNull(); }

// Google Test finds this overload by argument-dependent lookup and uses it to print a Variant in
// failed assertions.
void PrintTo(const Variant& v, std::ostream* os) { *os << v.debugString(); }

} // namespace kt
