#pragma once
// Shared date, text and value utilities. Free functions without state; none shows a dialog.
// A failure gives an empty text, 0 or false, except the code-page value conversions, which
// also write one alert line.
//
// Dates are day counts since 1899-12-30 (the fraction is the time of day); 0 means "no date".
// A Date8 is "YYYYMMDD"; the empty text means no date.
// Texts are UTF-8 std::string unless a function says it deals in code-page bytes.
#include "platform/Variant.h"

#include <string>
#include <string_view>

namespace kt {

// ---- Dates ----------------------------------------------------------------------------------

// Display kinds of dates.
//   1 yyyy/mm/dd (year-month yyyy/mm)     2 mm/dd/yyyy (mm/yyyy)     3 dd/mm/yyyy (mm/yyyy)
//   4 yy/mm/dd   (yy/mm)  Republic-of-China year (year - 1911), at least two digits
//   5 yyy/mm/dd  (yyy/mm) Republic-of-China year, at least three digits
// Only the first character of the separator is used; an empty separator gives none.
// A date of 0 or a kind outside 1..5 gives an empty text.
std::string FormatDateByKind(int kind, std::string_view separator, double date);
std::string FormatYearMonthByKind(int kind, std::string_view separator, double date);

// Reads a date written in `kind`, the whole separator text cutting the parts. Every part must be
// a positive integer. The day is not checked against the month: day 31 of a 30-day month is the
// first of the next month. 0 when the text cannot be read.
double ParseDateByKind(std::string_view text, int kind, std::string_view separator);

// "YYYYMMDD" (exactly 8 characters) -> date; 0 when not a calendar date.
double Date8ToDateTime(std::string_view text);

// The empty text is valid; otherwise characters 1-4, 5-6 and 7-8 must form a calendar date and
// the text must lie between "17530101" and "99991231" (byte-wise). The length is not tested.
bool IsValidDate8(std::string_view text);

// Moves a date by `count` units: "Y", "M" or "D" (either case). `value` is a Date8 text (wide or
// byte string) or a date value (VarType::Date, or a Double holding a day count). Months and
// years keep the day, stepping it back until the date exists (31 Jan + 1 M = 28/29 Feb).
// Returns a Date8, or "" for no date, an unreadable value, another unit, or a year outside
// 1..9999.
std::string AddToDate8(const Variant& value, std::string_view unit, int count);

// 28..31; 0 when the month is outside 1..12.
int DaysInMonth(int year, int month);
bool IsLeapYear(int year);

// Calendar helpers used by the scheduling code.
// EncodeDate: 0 when year/month/day is not a calendar date of the years 1..9999.
double EncodeDate(int year, int month, int day);
// DecodeDate: the calendar date of the day part of `date`; false when out of 1..9999.
bool DecodeDate(double date, int& year, int& month, int& day);
// Date -> "YYYYMMDD"; "" for 0 or a date outside the years 1..9999.
std::string DateToDate8(double date);

// ---- Delimited texts ------------------------------------------------------------------------
// Texts are UTF-8, so a byte search for a (UTF-8) delimiter can never match from inside a
// multibyte character: continuation bytes never begin a character. This is the double-byte
// aware search the system asks for. An empty delimiter never occurs.

// The n-th field (from 1); "" when n <= 0 or the text has fewer fields. A trailing delimiter does
// not start a further field: ExtractField("a;b;", ";", 3) is "".
std::string ExtractField(std::string_view text, std::string_view delimiter, int n);
// 0 for an empty text, else non-overlapping occurrences + 1.
int CountFields(std::string_view text, std::string_view delimiter);
// Returns the text before the first delimiter and leaves what follows it in `text`; without a
// delimiter returns the whole text and leaves `text` empty.
std::string CutFirstField(std::string& text, std::string_view delimiter);

// Replaces every occurrence of `oldText` (ASCII letters compared without case) by `newText`,
// searching again after each replacement so that occurrences formed by a replacement are caught
// too. Nothing is replaced when the two are equal ignoring case or `oldText` is empty. When
// `newText` is not shorter than `oldText`, one left-to-right pass is made (a re-search could go
// on for ever). `trim` removes leading and trailing blanks and control characters from the result.
std::string ReplaceAllText(std::string_view text, std::string_view oldText, std::string_view newText,
                           bool trim);

#ifndef KT_STANDALONE
// The standalone build has none of these four.

// prefix ETX N ETX item1 ETX ... itemN ETX, where `list` is a 1-D array whose first element is
// the count N and the next N elements are the items. "" when `list` is not such an array (not
// an array, count not a number, fewer than N items).
std::string JoinCountedList(std::string_view prefix, const Variant& list);

// Strict decimal reading: leading blanks, optional sign, digits with "." as decimal point,
// optional exponent. Anything left over (or no digits at all) gives `def`.
double StrToFloatDefault(std::string_view text, double def);

// Chinese caption of a standard message-dialog button name ("Cancel" -> "取消"); names compare
// exactly (case matters); any other name is returned unchanged.
std::string ButtonCaption(std::string_view buttonName);

// The system temporary directory (kt::TempDir(), no trailing "/").
std::string GetLongTempDir();
#endif


// ---- Values ---------------------------------------------------------------------------------

Variant IifVariant(bool condition, const Variant& whenTrue, const Variant& whenFalse);
bool VarIsEmptyOrNull(const Variant& value);

// Unicode (UTF-8) -> bytes in `codePage`; characters the code page cannot hold become its default
// character "?". When the code page gives nothing, the system code page is used instead. "" when
// neither can convert.
std::string WideToAnsiCP(std::string_view utf8, int codePage);
// Bytes in `codePage` -> UTF-8, falling back to the system code page likewise.
std::string AnsiToWideCP(std::string_view bytes, int codePage);

// Converts the texts of a value tree to bytes in `codePage`: a WideString scalar becomes a
// ByteString; in a 1-D array nested arrays are converted recursively and WideString elements
// converted; in a 2-D array every WideString element is converted. ByteStrings, other kinds and
// arrays of 3+ dimensions stay as they are. On any error (e.g. an unsupported code page) the
// input is returned unchanged and "LINE[2735] " + message is written to the "libstrs" alert log.
Variant VariantToAnsiCP(const Variant& value, int codePage);
// The mirror image: ByteStrings become WideStrings decoded from `codePage`; WideStrings are
// re-read through the code page (encoded and decoded), so a character the code page cannot hold
// becomes "?", exactly what a peer reading that code page gets. Errors are logged as
// "LINE[115] " + message and return the input unchanged.
Variant VariantToWideCP(const Variant& value, int codePage);

} // namespace kt
