#pragma once
// Condition values as texts and variants, without widgets: the value lines of a saved condition
// scheme, the list text of a select panel, and the option values a report job carries.
//
// Control characters: #1 separates the sub-items of a list entry, #3 the fields of a value
// line, #4 ends a list entry (and marks a range option), #5 marks a list option.
#include "platform/Variant.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kt {

inline constexpr char kSubItemMark = '\x01';
inline constexpr char kFieldMark = '\x03';
inline constexpr char kEntryMark = '\x04';
inline constexpr char kListMark = '\x05';

struct ListEntry {
    std::string caption;
    std::vector<std::string> subItems;
    bool operator==(const ListEntry&) const = default;
};

// caption {#1 sub} #4 for each entry; "" for no entries.
std::string JoinListText(const std::vector<ListEntry>& entries);
// Split at #4, empty pieces skipped (a trailing #4 gives no empty entry), each piece split at #1.
std::vector<ListEntry> SplitListText(std::string_view text);

enum class SelectStyle { Range = 0, Discrete = 1, UserChoice = 2 };
std::string_view SelectStyleName(SelectStyle style); // "sp_Range", "sp_Discrete", "sp_UserChoice"
std::optional<SelectStyle> SelectStyleFromName(std::string_view name); // exact names

// What a select panel holds, as far as its saved and sent values go.
struct PanelValue {
    SelectStyle style = SelectStyle::Range;
    bool userChoice = true; // sp_UserChoice only: the range input is active
    std::string begin, end; // range bounds (for a date panel: "YYYYMMDD", converted by the caller)
    std::vector<ListEntry> entries;
    bool isRangeInput() const { return style == SelectStyle::Range || (style == SelectStyle::UserChoice && userChoice); }
    bool operator==(const PanelValue&) const = default;
};

// The scheme value line of a panel:
//   sp_Range #3 begin #3 end | sp_Discrete #3 list | sp_UserChoice #3 True #3 begin #3 end |
//   sp_UserChoice #3 False #3 list
std::string PanelValueLine(const PanelValue& value);

// Reading a value line back. nullopt when the first field names no style (the item is skipped).
// sp_UserChoice takes "True"/"False" exactly as the enumeration names; any other choice text is
// an error: `error` is set and nullopt returned, so the load stops instead of guessing.
std::optional<PanelValue> ParsePanelValueLine(std::string_view line, std::string* error = nullptr);

// Condition text: every line followed by CR LF. Splitting takes lines up to CR LF; a last line
// without CR LF counts too; the text after the last CR LF is no extra empty line.
std::string JoinConditionLines(const std::vector<std::string>& lines);
std::vector<std::string> SplitConditionLines(std::string_view text);

// A scheme item "name.property": both parts trimmed, split at the first ".". nullopt when there
// is no "." or either part is empty (the item then saves an empty line).
struct SchemeItem {
    std::string control;
    std::string property;
};
std::optional<SchemeItem> ParseSchemeItem(std::string_view item);
// The items of an item list "a.text;b.checked;" trimmed, empty ones skipped.
std::vector<std::string> SplitSchemeItems(std::string_view items);

// Whether a control is named in a comma-separated control list (date fields, month fields,
// required fields whose entries may carry ";flag;part"). Entries are compared whole, trimmed,
// ignoring ASCII case: a bare substring test would take "ed1" for a member of "ed10,ed11" and
// save a plain field as a date.
bool IsNamedInList(std::string_view list, std::string_view name);

// A floating-point value as the scheme text writes it: up to 15 significant digits, "." as the
// decimal point, trailing zeros dropped; scientific ("1.5E-7", "1E20") below 0.00001 or from 15
// integer digits on. Non-finite values give "".
std::string FloatToText(double value);

// ---- Job option values ----------------------------------------------------------------------

// [#4, begin, end]
Variant RangeOptionValue(std::string_view begin, std::string_view end);
// [#5, [caption, sub...], ...]
Variant ListOptionValue(const std::vector<ListEntry>& entries);
// Range or list encoding by the panel's active input.
Variant PanelOptionValue(const PanelValue& value);

// A pair of date edits, each as ToStoredDate gave it: a text that is not a valid eight-digit
// date becomes "". The two are swapped when from sorts after to (ASCII letters
// compared without case) and both are dates; an open end (one side empty) is never swapped, so
// "from X" does not turn into "up to X".
Variant DatePairOptionValue(std::string_view from8, std::string_view to8);
// The same from the texts the two edits show, in the company date format (type, separator).
Variant DatePairFromDisplay(std::string_view fromText, std::string_view toText, int type, std::string_view sep);

} // namespace kt
