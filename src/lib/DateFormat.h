#pragma once
// Company date format of the condition fields: edit masks, blank texts, conversion of what a
// field shows into the stored "YYYYMMDD" / "YYYYMM" forms, and the bound ordering that a select
// panel applies when the focus leaves it.
//
// `type` is the company's date format (system setting Sys001): 1 yyyy/mm/dd, 2 mm/dd/yyyy,
// 3 dd/mm/yyyy, 4 yy/mm/dd and 5 yyy/mm/dd (Republic-of-China era, era year + 1911 = year).
// `sep` is the date separator (Sys002), used as the whole text.
#include <optional>
#include <string>
#include <string_view>

namespace kt {

// Masks of the masked edits ("9999/99/99;1; " for type 1 and "/"). A type outside 1..5 has an
// empty year part ("/99/99;1; ").
std::string GetDateMask(int type, std::string_view sep);
std::string GetYearMonthMask(int type, std::string_view sep);
// What the masked edit shows when nothing is entered ("    /  /  ").
std::string GetBlankDate(int type, std::string_view sep);
std::string GetBlankYearMonth(int type, std::string_view sep);

// A displayed date -> "YYYYMMDD" (year written as decimal, month and day with two digits).
// Empty or blank text gives "". A text that cannot be read (a part that is no whole number,
// fewer or more than three parts, a type outside 1..5) is returned trimmed and unchanged, so
// the caller's date check (IsValidDate8) reports it instead of silently losing it.
std::string ToStoredDate(std::string_view text, int type, std::string_view sep);
// A displayed year-month -> "YYYYMM". Empty or blank gives "". A part that is no positive whole
// number returns the trimmed text unchanged (whatever the type, so the check reports it); then a
// type outside 1..5 gives "".
std::string ToStoredYearMonth(std::string_view text, int type, std::string_view sep);

// A stored value shown in the company format (what a loaded scheme puts into a field):
// "YYYYMMDD" -> the displayed date; "YYYYMM" -> the displayed year-month. "" for an empty value;
// nullopt for a value that is no such date, so the caller reports it instead of showing nothing.
std::optional<std::string> StoredDateToDisplay(std::string_view date8, int type, std::string_view sep);
std::optional<std::string> StoredYearMonthToDisplay(std::string_view yearMonth6, int type, std::string_view sep);

// ---- Select-panel bounds --------------------------------------------------------------------

// Ordinal values as the panel's published enumerations.
enum class PanelValueType { String = 0, Number = 1, Date = 2, Time = 3, Float = 4, OtherMask = 5 };
enum class PanelDateType { NoneCare = 0, YYYYMMDD = 1, MMDDYYYY = 2, DDMMYYYY = 3, YYMMDD = 4, YYYMMDD = 5 };

// A bound read as a date (day count since 1899-12-30); 0 when empty, blank, or unreadable, so
// an unreadable bound counts as earlier than every date. A bound with one separator (year and
// month only) is completed with day 1 (month first: its first two characters, the separator,
// "01", then up to five characters from the third on). NoneCare gives 0.
double ReadBoundAsDate(std::string_view text, PanelDateType dateType, std::string_view dateSign,
                       std::string_view emptyMaskText);

// vt_Float bounds are rewritten before they are compared (docs/ARCHITECTURE.md):
//  - every blank is removed; an optional leading sign, then digits, then optionally "." and
//    digits; at least one digit in all. Anything else (letters, a second point, an exponent)
//    is not a number: the text is left as typed and the bounds are not ordered.
//  - the integer part loses its leading zeros ("007" -> "7", "" -> "0");
//  - the fractional part keeps its digits as typed, leading zeros included (".05" stays 05,
//    it is never read as the whole number 5), and loses its trailing zeros; a fraction that is
//    empty or all zeros drops the point ("12." -> "12", "12.50" -> "12.5");
//  - a minus sign stays unless the value is zero ("-0.0" -> "0").
// Returns false when the text is not such a number (then `normalised` is the text unchanged).
bool NormaliseFloatBound(std::string_view text, std::string& normalised);

struct PanelBoundSettings {
    PanelValueType valueType = PanelValueType::String;
    PanelDateType dateType = PanelDateType::NoneCare;
    std::string dateSign = "/";
    bool autoChangeDateSite = true;
    std::string editMask;      // a mask beginning with "!" keeps blanks
    std::string emptyMaskText; // what an empty edit shows under the mask; "" without mask
    std::string discard;
    bool useDiscard = false;
    // Code page whose bytes order text bounds (the form's interface code page); 0 compares the
    // UTF-8 texts as they are.
    int codePage = 0;
};

struct PanelBoundResult {
    std::string begin;
    std::string end;
    bool swapped = false;
};

// The exit check of a range panel: trims the texts (unless the mask begins with "!"), rewrites
// vt_Float bounds, and exchanges begin and end when the value type orders them the other way.
// An empty bound is never ordered. vt_String, vt_Time and vt_Date also leave alone a bound equal
// to the empty-mask text (compared trimmed as well) or, with useDiscard, to the discard text.
// vt_Number reads a bound that is no whole number as 0; vt_Date reads an unreadable bound as
// the earliest date; vt_OtherMask never swaps.
PanelBoundResult CheckPanelBounds(std::string_view begin, std::string_view end,
                                  const PanelBoundSettings& settings);

} // namespace kt
