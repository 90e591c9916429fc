/*
 * Collects shared helpers for dates, delimited texts and Variants. A date is a day number counted
 * from 1899-12-30, with the time of day as its fraction. Dates are converted to and from civil
 * dates with a day-count algorithm and are formatted or parsed in five layouts, two of which shift
 * the year by 1911. The stored form is an 8-character yyyymmdd text. The text helpers split, count
 * and replace fields. The code-page helpers convert texts, and arrays of Variants, between UTF-8
 * and byte encodings. They try the requested code page, then the system's, and on failure return
 * the input unchanged or an empty text.
 */
#include "LibStrs.h"

#include "ErrorReport.h"
#include "CountedList.h"
#include "platform/CodePage.h"
#include "platform/SysUtil.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

namespace kt {

namespace {

// Days from 1970-01-01 to a civil date (proleptic Gregorian), after H. Hinnant's algorithm.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Moves the year start to March so the leap day falls last: January 2000 is counted as month
    // 11 of 1999.
    y -= m <= 2;
    // Floors the division by 400 for negative years so each 400-year era holds exactly 146097
    // days.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of the year counted from March 1 through 153-day runs of five months. March 1 gives 0,
    // and February 29 gives 365.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 1970-01-01 gives 0, since 719468 is the day count from 0000-03-01 to that date.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void civilFromDays(int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // The corrections for every 4th, 100th and 400th year turn days in the era into its year of
    // the era (0..399) without a loop.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // Months 1 and 2 belong to the next civil year because of the March-based count.
    y = static_cast<int>(yy + (m <= 2));
}

constexpr int64_t kEpochOffset = 25569; // 1899-12-30 -> 1970-01-01
constexpr double kMinDate = -693593.0;  // 0001-01-01
constexpr double kMaxDate = 2958465.0;  // 9999-12-31

bool isCalendarDate(int y, int m, int d) {
    // Years are limited to 1..9999. DaysInMonth returning 0 for a bad month makes any day fail.
    return y >= 1 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= DaysInMonth(y, m);
}

// Integer reading as the system's integer conversion does: leading blanks, optional sign,
// decimal digits, nothing after them.
std::optional<int> readInt(std::string_view s) {
    // std::from_chars takes a leading '-' but not '+', so the '+' is stripped by hand. "  +12"
    // gives 12, while "12 " or "1a" give nothing.
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    s.remove_prefix(i);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    int v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    return v;
}

std::string_view trimView(std::string_view s) {
    // Every byte at or below space, control characters included, is trimmed from both ends.
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return s.substr(b, e - b);
}

// The first character (code point) of a UTF-8 text.
std::string_view firstChar(std::string_view s) {
    if (s.empty()) return s;
    const unsigned char c = static_cast<unsigned char>(s[0]);
    // The lead byte gives the length. A stray continuation byte or an invalid lead counts as one
    // byte, and a sequence cut short by the end is shortened to what is left.
    size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    if (n > s.size()) n = s.size();
    for (size_t i = 1; i < n; ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return s.substr(0, 1);
    return s.substr(0, n);
}

// For 2024-03-05 with "/": kind 1 gives "2024/03/05", kind 2 "03/05/2024", kind 3 "05/03/2024",
// and kinds 4 and 5 both give "113/03/05" once 1911 is subtracted. Only the separator's first
// character is used.
std::string formatDate(int kind, std::string_view separator, double date, bool yearMonth) {
    // 0 counts as "no date" and gives "", as does a kind outside 1..5.
    if (date == 0 || kind < 1 || kind > 5) return {};
    int y, m, d;
    if (!DecodeDate(date, y, m, d)) return {};
    const std::string sep(firstChar(separator));
    const char* s = sep.c_str();
    char buf[64];
    if (kind >= 4) y -= 1911;
    if (!yearMonth) {
        switch (kind) {
        case 1: std::snprintf(buf, sizeof buf, "%.4d%s%.2d%s%.2d", y, s, m, s, d); break;
        case 2: std::snprintf(buf, sizeof buf, "%.2d%s%.2d%s%.4d", m, s, d, s, y); break;
        case 3: std::snprintf(buf, sizeof buf, "%.2d%s%.2d%s%.4d", d, s, m, s, y); break;
        case 4: std::snprintf(buf, sizeof buf, "%.2d%s%.2d%s%.2d", y, s, m, s, d); break;
        default: std::snprintf(buf, sizeof buf, "%.3d%s%.2d%s%.2d", y, s, m, s, d); break;
        }
    } else {
        switch (kind) {
        case 1: std::snprintf(buf, sizeof buf, "%.4d%s%.2d", y, s, m); break;
        case 2:
        case 3: std::snprintf(buf, sizeof buf, "%.2d%s%.4d", m, s, y); break;
        case 4: std::snprintf(buf, sizeof buf, "%.2d%s%.2d", y, s, m); break;
        default: std::snprintf(buf, sizeof buf, "%.3d%s%.2d", y, s, m); break;
        }
    }
    return buf;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

size_t findNoCase(std::string_view text, std::string_view what, size_t from) {
    if (what.empty() || what.size() > text.size()) return std::string_view::npos;
    for (size_t i = from; i + what.size() <= text.size(); ++i)
        if (equalsNoCase(text.substr(i, what.size()), what)) return i;
    return std::string_view::npos;
}

} // namespace

// ---- Dates ----------------------------------------------------------------------------------

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
    // A month outside 1..12 gives 0, which makes isCalendarDate reject any day in it.
    switch (month) {
    case 1: case 3: case 5: case 7: case 8: case 10: case 12: return 31;
    case 4: case 6: case 9: case 11: return 30;
    case 2: return IsLeapYear(year) ? 29 : 28;
    default: return 0;
    }
}

double EncodeDate(int year, int month, int day) {
    // An invalid date gives 0, which callers read as "no date", even though 0 is also 1899-12-30.
    if (!isCalendarDate(year, month, day)) return 0;
    return static_cast<double>(daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) +
                               kEpochOffset);
}

bool DecodeDate(double date, int& year, int& month, int& day) {
    if (!std::isfinite(date)) return false;
    // Truncation drops the time toward zero, so -1.5 becomes day -1, which is 1899-12-29.
    const double whole = std::trunc(date);
    // The range check keeps civilFromDays within years 1..9999 and its results within int.
    if (whole < kMinDate || whole > kMaxDate) return false;
    civilFromDays(static_cast<int64_t>(whole) - kEpochOffset, year, month, day);
    return true;
}

std::string DateToDate8(double date) {
    int y, m, d;
    if (date == 0 || !DecodeDate(date, y, m, d)) return {};
    char buf[16];
    // Serial 25569 gives "19700101".
    std::snprintf(buf, sizeof buf, "%.4d%.2d%.2d", y, m, d);
    return buf;
}

std::string FormatDateByKind(int kind, std::string_view separator, double date) {
    return formatDate(kind, separator, date, false);
}

std::string FormatYearMonthByKind(int kind, std::string_view separator, double date) {
    return formatDate(kind, separator, date, true);
}

double ParseDateByKind(std::string_view text, int kind, std::string_view separator) {
    std::string rest(text);
    int part[3];
    for (int i = 0; i < 3; ++i) {
        // The first two fields are cut off at the separator, and the third takes the whole rest.
        // An unreadable field becomes -1 and fails the positive check below.
        const std::string p = i < 2 ? CutFirstField(rest, separator) : rest;
        part[i] = readInt(trimView(p)).value_or(-1);
    }
    if (part[0] <= 0 || part[1] <= 0 || part[2] <= 0 || kind < 1 || kind > 5) return 0;
    int64_t year, month, day;
    switch (kind) {
    case 1: year = part[0], month = part[1], day = part[2]; break;
    case 2: year = part[2], month = part[0], day = part[1]; break;
    case 3: year = part[2], month = part[1], day = part[0]; break;
    // Kinds 4 and 5 both add 1911, so "113/03/05" gives 2024-03-05.
    default: year = int64_t{part[0]} + 1911, month = part[1], day = part[2]; break;
    }
    // The year is checked before being narrowed to int, so a large year plus 1911 cannot wrap.
    if (year > 9999) return 0;
    const double first = EncodeDate(static_cast<int>(year), static_cast<int>(month), 1);
    if (first == 0) return 0;
    // The day is added to the first of the month, so a day past the month's end carries on into
    // later months. "2024/02/31" in kind 1 gives 2024-03-02, limited only by kMaxDate.
    const double result = first + static_cast<double>(day - 1);
    return result > kMaxDate ? 0 : result;
}

double Date8ToDateTime(std::string_view text) {
    if (text.size() != 8) return 0;
    const int y = readInt(text.substr(0, 4)).value_or(0);
    const int m = readInt(text.substr(4, 2)).value_or(0);
    const int d = readInt(text.substr(6, 2)).value_or(0);
    // A part that is not a number reads as 0 and gives 0, so "2024ab05" is no date.
    if (y == 0 || m == 0 || d == 0) return 0;
    return EncodeDate(y, m, d);
}

bool IsValidDate8(std::string_view text) {
    // An empty text counts as valid: the date is simply not filled.
    if (text.empty()) return true;
    auto part = [&](size_t pos, size_t len) {
        // Parts beyond a short text read as 0 and fail the calendar test.
        return pos < text.size() ? readInt(text.substr(pos, len)).value_or(0) : 0;
    };
    if (!isCalendarDate(part(0, 4), part(4, 2), part(6, 2))) return false;
#ifdef KT_STANDALONE
    return true; // the calendar test alone
#endif
    // For digit texts of equal length, text order equals date order, so this limits the date to
    // 17530101..99991231.
    return text >= std::string_view("17530101") && text <= std::string_view("99991231");
}

std::string AddToDate8(const Variant& value, std::string_view unit, int count) {
    double date = 0;
    switch (value.type()) {
    case VarType::WideString:
    // Texts are read as yyyymmdd. Date and Double values are taken as date numbers, and any other
    // type gives "".
    case VarType::ByteString: date = Date8ToDateTime(value.bytes()); break;
    case VarType::Date:
    case VarType::Double: date = value.toDouble(); break;
    default: return {};
    }
    int y, m, d;
    if (date == 0 || !DecodeDate(date, y, m, d)) return {};
    if (equalsNoCase(unit, "D")) {
        // Truncation drops the time before days are added, so the result is always a plain date.
        return DateToDate8(std::trunc(date) + count);
    }
    int64_t year = y;
    int month = m;
    if (equalsNoCase(unit, "M")) {
        // January 2024 minus 2 months gives 24288 + 1 - 2 = 24287, so q is 2023 and r is 11, which
        // is November 2023.
        const int64_t total = int64_t{y} * 12 + m + count;
        // Floor division keeps month 1..12 for totals that are negative.
        int64_t q = total / 12, r = total % 12;
        if (r < 0) r += 12, --q;
        year = q;
        month = static_cast<int>(r);
        // A remainder of 0 is December of the year before: December 2024 plus 0 gives total 24300,
        // q 2025 and r 0, which becomes 2024-12.
        if (month == 0) month = 12, --year;
    } else if (equalsNoCase(unit, "Y")) {
        year = int64_t{y} + count;
    } else {
        return {};
    }
    if (year < 1 || year > 9999) return {};
    int day = d;
    while (day > DaysInMonth(static_cast<int>(year), month)) --day;
    return DateToDate8(EncodeDate(static_cast<int>(year), month, day));
}

// ---- Delimited texts ------------------------------------------------------------------------

std::string ExtractField(std::string_view text, std::string_view delimiter, int n) {
    // Fields are numbered from 1. "a;b;;c" with ";" gives "" for n 3 and "" for n 5. With an empty
    // delimiter the whole text is field 1.
    if (n <= 0) return {};
    int taken = 0;
    std::string_view field;
    while (taken < n && !text.empty()) {
        const size_t pos = delimiter.empty() ? std::string_view::npos : text.find(delimiter);
        if (pos == std::string_view::npos) {
            field = text;
            text = {};
        } else {
            field = text.substr(0, pos);
            text.remove_prefix(pos + delimiter.size());
        }
        ++taken;
    }
    // A trailing delimiter adds no field here: "a;" has no second field, although CountFields
    // counts 2.
    return taken < n ? std::string() : std::string(field);
}

int CountFields(std::string_view text, std::string_view delimiter) {
    // "a;;b" counts 3 and "a;" counts 2. Overlapping matches are not counted, because the search
    // resumes after each delimiter.
    if (text.empty()) return 0;
    int count = 1;
    if (delimiter.empty()) return count;
    for (size_t pos = text.find(delimiter); pos != std::string_view::npos;
         pos = text.find(delimiter, pos + delimiter.size()))
        ++count;
    return count;
}

std::string CutFirstField(std::string& text, std::string_view delimiter) {
    // With no delimiter found, the whole text is moved out and the input is left empty. Repeated
    // calls therefore end with "".
    const size_t pos = delimiter.empty() ? std::string::npos : text.find(delimiter);
    std::string first;
    if (pos == std::string::npos) {
        first.swap(text);
    } else {
        first = text.substr(0, pos);
        text.erase(0, pos + delimiter.size());
    }
    return first;
}

std::string ReplaceAllText(std::string_view text, std::string_view oldText, std::string_view newText,
                           bool trim) {
    std::string result(text);
    // The search ignores ASCII case. A replacement that equals the old text apart from case is
    // skipped, because the shortening loop would never end on it.
    if (!oldText.empty() && !equalsNoCase(oldText, newText)) {
        // Searching again from the start ends only when each replacement shortens the text:
        // otherwise a replacement can form a new occurrence at its left edge for ever
        // ("aab", "ab" -> "bbaa"). Callers pass a shorter (empty) new text; a longer or equal
        // one gets one left-to-right pass.
        const bool onePass = newText.size() >= oldText.size();
        size_t from = 0;
        for (size_t pos; (pos = findNoCase(result, oldText, from)) != std::string::npos;) {
            result.replace(pos, oldText.size(), newText);
            // A new occurrence can only begin where the replacement's left neighbourhood now
            // joins its text; searching from there equals searching from the start.
            from = onePass ? pos + newText.size() : (pos >= oldText.size() - 1 ? pos - (oldText.size() - 1) : 0);
        }
    }
    // Trimming also removes control bytes, because trimView trims every byte at or below space.
    if (trim) return std::string(trimView(result));
    return result;
}

#ifndef KT_STANDALONE
std::string JoinCountedList(std::string_view prefix, const Variant& list) { return CountedListText(prefix, list); }

double StrToFloatDefault(std::string_view text, double def) {
    // Leading spaces are allowed, trailing characters are not. "1." and ".5" are accepted, while
    // "1e" and "1 " give def. A '+' sign is dropped because from_chars does not accept it.
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    std::string_view s = text.substr(i);
    std::string number;
    size_t p = 0;
    if (p < s.size() && (s[p] == '+' || s[p] == '-')) {
        if (s[p] == '-') number += '-';
        ++p;
    }
    size_t digits = 0;
    while (p < s.size() && s[p] >= '0' && s[p] <= '9') number += s[p++], ++digits;
    if (p < s.size() && s[p] == '.') {
        number += s[p++];
        while (p < s.size() && s[p] >= '0' && s[p] <= '9') number += s[p++], ++digits;
    }
    // A sign or "." with no digits gives def.
    if (digits == 0) return def;
    if (p < s.size() && (s[p] == 'e' || s[p] == 'E')) {
        number += s[p++];
        if (p < s.size() && (s[p] == '+' || s[p] == '-')) number += s[p++];
        size_t expDigits = 0;
        while (p < s.size() && s[p] >= '0' && s[p] <= '9') number += s[p++], ++expDigits;
        if (expDigits == 0) return def;
    }
    if (p != s.size()) return def;
    double v = 0;
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), v);
    if (ec != std::errc() || end != number.data() + number.size()) return def;
    return v;
}

std::string ButtonCaption(std::string_view buttonName) {
    static constexpr std::pair<std::string_view, std::string_view> kCaptions[] = {
        {"Yes", "是(&Y)"},       {"No", "否(&N)"},        {"OK", "确定"},
        {"Cancel", "取消"},      {"Abort", "中断(&A)"},   {"Retry", "重试(&R)"},
        {"Ignore", "忽略(&I)"},  {"All", "全部(&A)"},     {"NoToAll", "全否(&o)"},
        {"YesToAll", "全是(&A)"}, {"Help", "帮助(&H)"},
    };
    // Names must match exactly, case included. An unknown name is returned unchanged as its own
    // caption.
    for (const auto& [name, caption] : kCaptions)
        if (name == buttonName) return std::string(caption);
    return std::string(buttonName);
}

// Used by TargetArchive as the folder for downloaded archives.
std::string GetLongTempDir() { return TempDir(); }
#endif


// ---- Values ---------------------------------------------------------------------------------

Variant IifVariant(bool condition, const Variant& whenTrue, const Variant& whenFalse) {
    return condition ? whenTrue : whenFalse;
}

bool VarIsEmptyOrNull(const Variant& value) { return VarIsEmptyOrNullV(value); }

namespace {

std::string encodeOrThrow(std::string_view utf8, int codePage) {
    // Empty input returns "" at once, without checking the code page.
    if (utf8.empty()) return {};
    if (CodePageSupported(codePage)) {
        std::string out = EncodeCP(utf8, codePage);
        // An empty output counts as failure and moves on to the system code page.
        if (!out.empty()) return out;
    }
    const int system = SystemCodePage();
    if (system != codePage && CodePageSupported(system)) {
        std::string out = EncodeCP(utf8, system);
        if (!out.empty()) return out;
    }
    // The public wrappers catch this throw and turn it into an empty text or the unchanged input.
    throw std::invalid_argument("code page " + std::to_string(codePage) + " cannot encode the text");
}

std::string decodeOrThrow(std::string_view bytes, int codePage) {
    if (bytes.empty()) return {};
    if (CodePageSupported(codePage)) {
        std::string out = DecodeCP(bytes, codePage);
        if (!out.empty()) return out;
    }
    const int system = SystemCodePage();
    if (system != codePage && CodePageSupported(system)) {
        std::string out = DecodeCP(bytes, system);
        if (!out.empty()) return out;
    }
    throw std::invalid_argument("code page " + std::to_string(codePage) + " cannot decode the text");
}

// Converts the elements of `v` in place; `scalar` converts one text element when it applies.
template <class Convert>
void convertTree(Variant& v, const Convert& scalar, bool top) {
    // One-dimensional arrays are walked recursively. Elements of two-dimensional arrays go
    // straight to scalar, so arrays nested inside them are left as they are, and arrays of three
    // or more dimensions are not touched.
    if (v.isArray()) {
        const int dims = v.dimCount();
        if (dims == 1) {
            for (int32_t i = v.lowBound(1), hi = v.highBound(1); i <= hi; ++i) {
                Variant& e = v.at(i);
                if (e.isArray())
                    convertTree(e, scalar, false);
                else
                    scalar(e);
            }
        } else if (dims == 2) {
            for (int32_t i = v.lowBound(1), hi = v.highBound(1); i <= hi; ++i)
                for (int32_t j = v.lowBound(2), hj = v.highBound(2); j <= hj; ++j) scalar(v.at(i, j));
        }
        return;
    }
    // Scalar is applied to a non-array only at the top level, since nested non-arrays are handled
    // by the loops above.
    if (top) scalar(v);
}

Variant derefCopy(const Variant& value) { return value.isByRef() ? *value.refTarget() : value; }

} // namespace

std::string WideToAnsiCP(std::string_view utf8, int codePage) {
    try {
        return encodeOrThrow(utf8, codePage);
    } catch (const std::exception&) {
        return {};
    }
}

std::string AnsiToWideCP(std::string_view bytes, int codePage) {
    try {
        return decodeOrThrow(bytes, codePage);
    } catch (const std::exception&) {
        return {};
    }
}

Variant VariantToAnsiCP(const Variant& value, int codePage) {
    try {
        // Empty and Null values come back as they were.
        if (value.isEmptyOrNull()) return value;
        Variant v = derefCopy(value);
        convertTree(
            v,
            [codePage](Variant& e) {
                if (e.type() == VarType::WideString) e = Variant::FromBytes(encodeOrThrow(e.bytes(), codePage));
            },
            true);
        return v;
    } catch (const std::exception& e) {
        // On any failure the unconverted input is returned and logged, so a partly converted copy
        // is never handed out.
        WriteAlertLog("libstrs", std::string("LINE[2735] ") + e.what(), "D");
        return value;
    }
}

Variant VariantToWideCP(const Variant& value, int codePage) {
    try {
        if (value.isEmptyOrNull()) return value;
        Variant v = derefCopy(value);
        convertTree(
            v,
            [codePage](Variant& e) {
                // Byte strings are decoded. Wide strings are encoded and decoded again, so the
                // result holds only what that code page can carry.
                if (e.type() == VarType::ByteString)
                    e = Variant::FromWide(decodeOrThrow(e.bytes(), codePage));
                else if (e.type() == VarType::WideString)
                    e = Variant::FromWide(decodeOrThrow(encodeOrThrow(e.bytes(), codePage), codePage));
            },
            true);
        return v;
    } catch (const std::exception& e) {
        WriteAlertLog("libstrs", std::string("LINE[115] ") + e.what(), "D");
        return value;
    }
}

} // namespace kt
