/*
 * Turns select-panel values into the text forms a saved condition scheme uses and back, and into
 * the Variant arrays a report job carries. JoinListText and PanelValueLine write list texts and
 * value lines with the header's control-character marks, and SplitListText and ParsePanelValueLine
 * read them back. RangeOptionValue and ListOptionValue are the two option encodings;
 * PanelOptionValue picks one by the panel's active input. Scheme items, control lists, float texts
 * and date pairs have small helpers of their own, and no function keeps state between calls.
 */
#include "CondText.h"

#include "DateFormat.h"
#include "LibStrs.h"
#include "LogicText.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kt {

using logic::Trim;

namespace {

// Always yields at least one piece: "" gives {""} and "a#4" gives {"a", ""}, so each caller
// decides what an empty piece means.
std::vector<std::string> splitAll(std::string_view text, char mark) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t at = text.find(mark, start);
        if (at == std::string_view::npos) {
            parts.emplace_back(text.substr(start));
            return parts;
        }
        parts.emplace_back(text.substr(start, at - start));
        start = at + 1;
    }
}

} // namespace

std::string JoinListText(const std::vector<ListEntry>& entries) {
    std::string r;
    for (const auto& e : entries) {
        r += e.caption;
        for (const auto& s : e.subItems) {
            r += kSubItemMark;
            r += s;
        }
        r += kEntryMark;
    }
    return r;
}

std::vector<ListEntry> SplitListText(std::string_view text) {
    std::vector<ListEntry> entries;
    for (const auto& piece : splitAll(text, kEntryMark)) {
        // Drops the empty piece a trailing #4 leaves, and with it any entry whose caption is empty
        // and that has no sub-items.
        if (piece.empty()) continue;
        auto fields = splitAll(piece, kSubItemMark);
        ListEntry e;
        // fields is never empty, because splitAll returns at least one piece, so front() is always
        // the caption.
        e.caption = fields.front();
        e.subItems.assign(fields.begin() + 1, fields.end());
        entries.push_back(std::move(e));
    }
    return entries;
}

std::string_view SelectStyleName(SelectStyle style) {
    switch (style) {
    case SelectStyle::Range: return "sp_Range";
    case SelectStyle::Discrete: return "sp_Discrete";
    case SelectStyle::UserChoice: return "sp_UserChoice";
    }
    // Reached only for a value outside the enumeration, which is written as a range.
    return "sp_Range";
}

std::optional<SelectStyle> SelectStyleFromName(std::string_view name) {
    if (name == "sp_Range") return SelectStyle::Range;
    if (name == "sp_Discrete") return SelectStyle::Discrete;
    if (name == "sp_UserChoice") return SelectStyle::UserChoice;
    return std::nullopt;
}

std::string PanelValueLine(const PanelValue& v) {
    std::string r(SelectStyleName(v.style));
    r += kFieldMark;
    switch (v.style) {
    case SelectStyle::Range: r += v.begin + kFieldMark + v.end; break;
    case SelectStyle::Discrete: r += JoinListText(v.entries); break;
    case SelectStyle::UserChoice:
        if (v.userChoice)
            r += std::string("True") + kFieldMark + v.begin + kFieldMark + v.end;
        else
            r += std::string("False") + kFieldMark + JoinListText(v.entries);
        break;
    }
    return r;
}

std::optional<PanelValue> ParsePanelValueLine(std::string_view line, std::string* error) {
    const std::string sep(1, kFieldMark);
    // An unknown style returns nullopt without touching error, which tells the caller to skip the
    // item rather than stop the load.
    auto style = SelectStyleFromName(ExtractField(line, sep, 1));
    if (!style) return std::nullopt;
    PanelValue v;
    v.style = *style;
    switch (v.style) {
    case SelectStyle::Range:
        v.begin = ExtractField(line, sep, 2);
        v.end = ExtractField(line, sep, 3);
        break;
    case SelectStyle::Discrete: v.entries = SplitListText(ExtractField(line, sep, 2)); break;
    case SelectStyle::UserChoice: {
        const std::string choice = ExtractField(line, sep, 2);
        // The comparison is case-sensitive, so "true" falls into the error branch below.
        if (choice == "True") {
            v.userChoice = true;
            v.begin = ExtractField(line, sep, 3);
            v.end = ExtractField(line, sep, 4);
        } else if (choice == "False") {
            v.userChoice = false;
            v.entries = SplitListText(ExtractField(line, sep, 3));
        } else {
            if (error) *error = "invalid user choice \"" + choice + "\"";
            return std::nullopt;
        }
        break;
    }
    }
    return v;
}

std::string JoinConditionLines(const std::vector<std::string>& lines) {
    std::string r;
    for (const auto& l : lines) r += l + "\r\n";
    return r;
}

std::vector<std::string> SplitConditionLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    // Empty text gives no lines. "a\r\n" gives {"a"}, "a\r\nb" gives {"a", "b"}, and "\r\n\r\n"
    // gives {"", ""}.
    while (start < text.size()) {
        const size_t at = text.find("\r\n", start);
        if (at == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, at - start));
        start = at + 2;
    }
    return lines;
}

std::optional<SchemeItem> ParseSchemeItem(std::string_view item) {
    const size_t dot = item.find('.');
    if (dot == std::string_view::npos) return std::nullopt;
    // Only the first "." splits, so "ed1.Font.Size" gives control "ed1" and property "Font.Size".
    SchemeItem r{Trim(item.substr(0, dot)), Trim(item.substr(dot + 1))};
    if (r.control.empty() || r.property.empty()) return std::nullopt;
    return r;
}

std::vector<std::string> SplitSchemeItems(std::string_view items) {
    std::vector<std::string> r;
    for (const auto& piece : splitAll(items, ';')) {
        std::string t = Trim(piece);
        if (!t.empty()) r.push_back(std::move(t));
    }
    return r;
}

bool IsNamedInList(std::string_view list, std::string_view name) {
    const std::string wanted = Trim(name);
    if (wanted.empty()) return false;
    for (const auto& entry : splitAll(list, ',')) {
        // The name is the entry's text before its first ";", so "ed1;1;2" matches "ed1", and an
        // entry without ";" is taken whole.
        const std::string entryName = Trim(std::string_view(entry).substr(0, entry.find(';')));
        if (logic::EqualsNoCase(entryName, wanted)) return true;
    }
    return false;
}

std::string FloatToText(double value) {
    if (!std::isfinite(value)) return {};
    if (value == 0) return "0";
    char buf[64];
    // For 1234.5 this writes "1.23450000000000E+03", which gives exponent 3 and mantissa "1.2345"
    // after the zeros are stripped below.
    std::snprintf(buf, sizeof buf, "%.14E", value); // 15 significant digits
    std::string s = buf;
    const size_t e = s.find('E');
    const int exponent = std::atoi(s.c_str() + e + 1);
    std::string mantissa = s.substr(0, e);
    if (mantissa.find('.') != std::string::npos) {
        // "1.00000000000000" becomes "1." and then "1", so a bare point never remains.
        mantissa.erase(mantissa.find_last_not_of('0') + 1);
        if (mantissa.back() == '.') mantissa.pop_back();
    }
    // std::to_string writes the exponent with no "+" and no padding, so 1.5e-7 gives "1.5E-7" and
    // 1e20 gives "1E20".
    if (std::fabs(value) < 0.00001 || exponent >= 15) return mantissa + "E" + std::to_string(exponent);
    const bool negative = mantissa.front() == '-';
    std::string digits;
    for (char c : mantissa)
        if (c >= '0' && c <= '9') digits += c;
    // Place the point `exponent + 1` digits from the left.
    std::string r;
    if (exponent < 0) {
        // For 0.015 the exponent is -2 and the digits are "15", so one zero goes after the point:
        // "0.015".
        r = "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
    } else {
        // When the point falls past the digits, zeros are appended. For 1000 the digits are "1",
        // the exponent is 3, and the result is "1000" with no point.
        if (digits.size() < static_cast<size_t>(exponent + 1)) digits.append(static_cast<size_t>(exponent + 1) - digits.size(), '0');
        r = digits.substr(0, static_cast<size_t>(exponent + 1));
        if (digits.size() > static_cast<size_t>(exponent + 1)) r += "." + digits.substr(static_cast<size_t>(exponent + 1));
    }
    return negative ? "-" + r : r;
}

Variant RangeOptionValue(std::string_view begin, std::string_view end) {
    // A leading #4 element marks the array as a range, ahead of the two bounds.
    return Variant::ArrayOf({Variant(std::string(1, kEntryMark)), Variant(begin), Variant(end)});
}

Variant ListOptionValue(const std::vector<ListEntry>& entries) {
    std::vector<Variant> items;
    items.reserve(entries.size() + 1);
    // A leading #5 element marks a list. Each entry follows as its own array of caption and
    // sub-items.
    items.emplace_back(std::string(1, kListMark));
    for (const auto& e : entries) {
        std::vector<Variant> entry;
        entry.emplace_back(e.caption);
        for (const auto& s : e.subItems) entry.emplace_back(s);
        items.push_back(Variant::ArrayOf(entry));
    }
    return Variant::ArrayOf(items);
}

Variant PanelOptionValue(const PanelValue& v) {
    // UserChoice with userChoice false is sent as a list, just like Discrete.
    return v.isRangeInput() ? RangeOptionValue(v.begin, v.end) : ListOptionValue(v.entries);
}

Variant DatePairOptionValue(std::string_view from8, std::string_view to8) {
    auto date = [](std::string_view t) {
        // Anything other than eight characters that form a valid date becomes "", which makes that
        // side an open end.
        return (t.size() == 8 && IsValidDate8(t)) ? std::string(t) : std::string();
    };
    std::string from = date(from8), to = date(to8);
    if (!from.empty() && !to.empty() && logic::UpperAscii(from) > logic::UpperAscii(to)) std::swap(from, to);
    return RangeOptionValue(from, to);
}

Variant DatePairFromDisplay(std::string_view fromText, std::string_view toText, int type, std::string_view sep) {
    // An unreadable display text comes back trimmed from ToStoredDate, then fails the date check
    // above and becomes "".
    return DatePairOptionValue(ToStoredDate(fromText, type, sep), ToStoredDate(toText, type, sep));
}

} // namespace kt
