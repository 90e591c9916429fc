#include "DateFormat.h"

#include "LibStrs.h"
#include "LogicText.h"
#include "platform/CodePage.h"

#include <cstdint>
#include <cstdio>
#include <charconv>
#include <optional>
#include <vector>

namespace kt {

using logic::ParseInteger;
using logic::Trim;
using logic::TrimView;

namespace {

struct Widths {
    int first, second, third; // characters of each part, in display order
};

// Display order widths; a type outside 1..5 has an empty year part in front.
Widths dateWidths(int type) {
    switch (type) {
    case 1: return {4, 2, 2};
    case 2:
    case 3: return {2, 2, 4};
    case 4: return {2, 2, 2};
    case 5: return {3, 2, 2};
    default: return {0, 2, 2};
    }
}

Widths yearMonthWidths(int type) {
    switch (type) {
    case 1: return {4, 2, 0};
    case 2:
    case 3: return {2, 4, 0};
    case 4: return {2, 2, 0};
    case 5: return {3, 2, 0};
    default: return {0, 2, 0};
    }
}

std::string build(const Widths& w, std::string_view sep, char fill, int parts) {
    std::string r(static_cast<size_t>(w.first), fill);
    r += sep;
    r.append(static_cast<size_t>(w.second), fill);
    if (parts == 3) {
        r += sep;
        r.append(static_cast<size_t>(w.third), fill);
    }
    return r;
}

// Cuts exactly `count` parts at `sep`; nullopt when a part is missing or text is left over.
std::optional<std::vector<int>> readParts(std::string_view trimmed, std::string_view sep, int count) {
    std::string rest(trimmed);
    std::vector<int> parts;
    for (int i = 0; i < count; ++i) {
        if (i > 0 && rest.empty()) return std::nullopt;
        std::string field = CutFirstField(rest, sep);
        auto v = ParseInteger(field);
        if (!v) return std::nullopt;
        parts.push_back(*v);
    }
    if (!rest.empty()) return std::nullopt;
    return parts;
}

std::string format(const char* pattern, int a, int b, int c = 0) {
    char buf[64];
    std::snprintf(buf, sizeof buf, pattern, a, b, c);
    return buf;
}

constexpr int64_t kEraOffset = 1911; // Republic-of-China era year + 1911 = year

// FormatDateByKind writes only the first character of a separator, but the field's mask and
// the readers here take the whole text: format with a mark no date holds and put the whole
// separator in its place, so a stored date shown in a field reads back the same.
constexpr std::string_view kMark = "\x01";
std::string withSeparator(const std::string& text, std::string_view sep) {
    std::string out;
    for (char c : text) {
        if (c == kMark[0])
            out += sep;
        else
            out += c;
    }
    return out;
}

// Locale-independent: the point is always the decimal point.
double readDecimal(const std::string& s) {
    double v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

} // namespace

std::string GetDateMask(int type, std::string_view sep) { return build(dateWidths(type), sep, '9', 3) + ";1; "; }
std::string GetYearMonthMask(int type, std::string_view sep) {
    return build(yearMonthWidths(type), sep, '9', 2) + ";1; ";
}
std::string GetBlankDate(int type, std::string_view sep) { return build(dateWidths(type), sep, ' ', 3); }
std::string GetBlankYearMonth(int type, std::string_view sep) { return build(yearMonthWidths(type), sep, ' ', 2); }

std::string ToStoredDate(std::string_view text, int type, std::string_view sep) {
    const std::string trimmed = Trim(text);
    if (trimmed.empty() || trimmed == Trim(GetBlankDate(type, sep))) return {};
    if (type < 1 || type > 5) return trimmed;
    auto parts = readParts(trimmed, sep, 3);
    // A negative part is what the reading treats as "not a number".
    if (!parts || (*parts)[0] < 0 || (*parts)[1] < 0 || (*parts)[2] < 0) return trimmed;
    const auto& p = *parts;
    int64_t y = 0;
    int m = 0, d = 0;
    switch (type) {
    case 1: y = p[0], m = p[1], d = p[2]; break;
    case 2: m = p[0], d = p[1], y = p[2]; break;
    case 3: d = p[0], m = p[1], y = p[2]; break;
    default: y = int64_t{p[0]} + kEraOffset, m = p[1], d = p[2]; break;
    }
    // No year past 9999 is a date; the caller's check reports the text as typed.
    if (y > 9999) return trimmed;
    return format("%d%.2d%.2d", static_cast<int>(y), m, d);
}

std::string ToStoredYearMonth(std::string_view text, int type, std::string_view sep) {
    const std::string trimmed = Trim(text);
    if (trimmed.empty() || trimmed == Trim(GetBlankYearMonth(type, sep))) return {};
    auto parts = readParts(trimmed, sep, 2);
    // Zero and "not a number" alike leave the text for the caller's check to report, whatever
    // the date type.
    if (!parts || (*parts)[0] <= 0 || (*parts)[1] <= 0) return trimmed;
    if (type < 1 || type > 5) return {};
    int64_t y = (*parts)[0];
    int m = (*parts)[1];
    if (type == 2 || type == 3) y = (*parts)[1], m = (*parts)[0];
    if (type >= 4) y += kEraOffset;
    if (y > 9999) return trimmed;
    return format("%d%.2d", static_cast<int>(y), m);
}

std::optional<std::string> StoredDateToDisplay(std::string_view date8, int type, std::string_view sep) {
    const std::string_view v = TrimView(date8);
    if (v.empty()) return std::string();
    const double d = v.size() == 8 ? Date8ToDateTime(v) : 0;
    const std::string shown = d == 0 ? std::string() : withSeparator(FormatDateByKind(type, kMark, d), sep);
    if (shown.empty()) return std::nullopt;
    return shown;
}

std::optional<std::string> StoredYearMonthToDisplay(std::string_view yearMonth6, int type, std::string_view sep) {
    const std::string_view v = TrimView(yearMonth6);
    if (v.empty()) return std::string();
    const double d = v.size() == 6 ? Date8ToDateTime(std::string(v) + "01") : 0;
    const std::string shown = d == 0 ? std::string() : withSeparator(FormatYearMonthByKind(type, kMark, d), sep);
    if (shown.empty()) return std::nullopt;
    return shown;
}

double ReadBoundAsDate(std::string_view text, PanelDateType dateType, std::string_view dateSign,
                       std::string_view emptyMaskText) {
    if (dateType == PanelDateType::NoneCare || dateSign.empty()) return 0;
    std::string t = Trim(text);
    if (t.empty() || t == TrimView(emptyMaskText)) return 0;
    int occurrences = 0;
    for (size_t pos = t.find(dateSign); pos != std::string::npos; pos = t.find(dateSign, pos + dateSign.size()))
        ++occurrences;
    const std::string sep(dateSign);
    if (occurrences == 1) {
        // Year and month only: the first day of that month.
        switch (dateType) {
        case PanelDateType::MMDDYYYY:
            // The first two characters, the sign, "01", then up to five characters from the
            // third on (its sign and a four-digit year).
            t = t.substr(0, 2) + sep + "01" + (t.size() > 2 ? t.substr(2, 5) : std::string());
            break;
        case PanelDateType::DDMMYYYY: t = "01" + sep + t; break;
        default: t += sep + "01"; break;
        }
    } else if (occurrences != 2) {
        return 0;
    }
    auto parts = readParts(t, dateSign, 3);
    if (!parts) return 0;
    const auto& p = *parts;
    int64_t y = 0;
    int m = 0, d = 0;
    switch (dateType) {
    case PanelDateType::YYYYMMDD: y = p[0], m = p[1], d = p[2]; break;
    case PanelDateType::MMDDYYYY: m = p[0], d = p[1], y = p[2]; break;
    case PanelDateType::DDMMYYYY: d = p[0], m = p[1], y = p[2]; break;
    default: y = int64_t{p[0]} + kEraOffset, m = p[1], d = p[2]; break;
    }
    if (y > 9999) return 0;
    return EncodeDate(static_cast<int>(y), m, d);
}

bool NormaliseFloatBound(std::string_view text, std::string& normalised) {
    normalised = std::string(text);
    std::string s;
    for (char c : text)
        if (c != ' ' && c != '\t') s += c;
    bool negative = false;
    size_t i = 0;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    std::string intPart, fracPart;
    bool point = false;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (c >= '0' && c <= '9')
            (point ? fracPart : intPart) += c;
        else if (c == '.' && !point)
            point = true;
        else
            return false;
    }
    if (intPart.empty() && fracPart.empty()) return false;
    intPart.erase(0, intPart.find_first_not_of('0'));
    if (intPart.empty()) intPart = "0";
    const size_t lastDigit = fracPart.find_last_not_of('0');
    fracPart.erase(lastDigit == std::string::npos ? 0 : lastDigit + 1);
    std::string r = intPart;
    if (!fracPart.empty()) r += "." + fracPart;
    if (negative && r != "0") r.insert(0, "-");
    normalised = r;
    return true;
}

PanelBoundResult CheckPanelBounds(std::string_view begin, std::string_view end,
                                  const PanelBoundSettings& st) {
    PanelBoundResult r{std::string(begin), std::string(end), false};
    if (st.editMask.empty() || st.editMask.front() != '!') {
        r.begin = Trim(r.begin);
        r.end = Trim(r.end);
    }
    if (r.begin.empty() || r.end.empty()) return r;

    // The trimmed comparison catches a blank mask text that the trimming above shortened.
    auto isPlaceholder = [&](const std::string& t) {
        if (t == st.emptyMaskText || (!st.emptyMaskText.empty() && TrimView(t) == TrimView(st.emptyMaskText)))
            return true;
        return st.useDiscard && TrimView(t) == std::string_view(st.discard);
    };
    // Byte-wise in the interface code page: GBK and Big5 order Chinese texts otherwise than UTF-8.
    auto greater = [&](const std::string& a, const std::string& b) {
        if (st.codePage == 0) return a > b;
        return EncodeCP(a, st.codePage) > EncodeCP(b, st.codePage);
    };
    auto byteOrder = [&] { return !isPlaceholder(r.begin) && !isPlaceholder(r.end) && greater(r.begin, r.end); };

    bool swap = false;
    switch (st.valueType) {
    case PanelValueType::String:
    case PanelValueType::Time: swap = byteOrder(); break;
    case PanelValueType::Number: {
        const int b = ParseInteger(r.begin).value_or(0);
        const int e = ParseInteger(r.end).value_or(0);
        swap = e < b;
        break;
    }
    case PanelValueType::Date:
        if (!st.autoChangeDateSite || isPlaceholder(r.begin) || isPlaceholder(r.end)) break;
        if (st.dateType == PanelDateType::NoneCare) {
            swap = greater(r.begin, r.end);
        } else {
            const double b = ReadBoundAsDate(r.begin, st.dateType, st.dateSign, st.emptyMaskText);
            const double e = ReadBoundAsDate(r.end, st.dateType, st.dateSign, st.emptyMaskText);
            swap = b > e;
        }
        break;
    case PanelValueType::Float: {
        std::string b, e;
        const bool okB = NormaliseFloatBound(r.begin, b);
        const bool okE = NormaliseFloatBound(r.end, e);
        r.begin = b;
        r.end = e;
        if (okB && okE) swap = readDecimal(e) < readDecimal(b);
        break;
    }
    case PanelValueType::OtherMask: break;
    }
    if (swap) {
        std::swap(r.begin, r.end);
        r.swapped = true;
    }
    return r;
}

} // namespace kt
