#pragma once
// The lookup window's choices without a person: filtering of lookup rows, and scripted answers
// that stand in for the dialogs (tests, batch runs).
//
// A scripted answer is either an array (returned by F2GetData as it is) or a text command:
//   cancel            the dialog is cancelled (F2GetData: Empty, ShowInputDay: "")
//   ok | first        the row the dialog starts on (the first row the filter leaves) / the proposed date
//   row:N             row N (from 0) of the rows the filter leaves
//   all               every row the filter leaves (one row when the lookup is not multi-select)
//   key:A[,B...]      the rows whose first column is A, B ... (ignoring the filter)
//   filter:TEXT       the filter TEXT instead of the caller's, then as "all"
//   date:YYYYMMDD     ShowInputDay answers this date
#include "platform/KtExport.h"
#include "platform/Variant.h"

#include <deque>
#include <string>
#include <vector>

namespace kt::mantle {

using TextRow = std::vector<std::string>;

// Indexes of the rows that contain `filter` in any column (case-insensitive); all rows for an
// empty filter.
KT_EXPORT std::vector<size_t> FilterRows(const std::vector<TextRow>& rows, const std::string& filter);

// The F2GetData reply for the chosen rows: an array of row arrays, at most one row unless multi;
// Empty when nothing is chosen.
KT_EXPORT Variant RowsReply(const std::vector<TextRow>& rows, const std::vector<size_t>& chosen, bool multi);

// Applies a scripted answer to a lookup. Raises std::invalid_argument for a command that is not
// one of the above or does not fit a lookup (date:...).
KT_EXPORT Variant ResolveLookupAnswer(const Variant& answer, const std::vector<TextRow>& rows,
                                      const std::string& filter, bool multi);

// Applies a scripted answer to the date picker: "YYYYMMDD" or "" (cancel). Raises
// std::invalid_argument for a command that does not fit or an invalid date.
KT_EXPORT std::string ResolveDateAnswer(const Variant& answer, const std::string& proposed);

// True when `text` is a valid "YYYYMMDD" date from 17530101 to 99991231.
KT_EXPORT bool IsDate8(const std::string& text);

// The answers of $KT_F2_ANSWERS: texts separated by ";" or line breaks, blanks trimmed.
KT_EXPORT std::deque<Variant> AnswersFromText(const std::string& text);

} // namespace kt::mantle
