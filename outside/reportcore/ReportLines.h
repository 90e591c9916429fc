#pragma once
// The lines of the report table as the design groups them: a heading per work centre, one line
// per day, week or month, the work centre's subtotal, the grand total and, when nothing is
// loaded, a note. Lines are produced from the rows in one pass and can be resumed at any line,
// so a page can be drawn without reading the pages before it.
#include "ReportDesign.h"
#include "ReportModel.h"

#include <functional>
#include <string>
#include <unordered_map>

namespace ktr {

struct TableLine {
    enum class Kind { Heading, Data, Subtotal, Total, NoLoad };
    Kind kind = Kind::Data;
    int centre = -1;                   // index into ReportResult::workCentres (heading, data, subtotal)
    std::string firstDate8, lastDate8; // data: the days of the period
    LoadTotals values;                 // data: the period's sums; subtotal, total: the sums
};

// Where a line starts. Copyable and small: pages keep one each.
struct LinePosition {
    int64_t row = 0;  // first row not yet taken into a line
    int centre = -1;  // the work centre whose heading is out and subtotal is not
    int tail = 0;     // after the last row: 0 subtotal, 1 total, 2 note, 3 end
};

class KTR_API TableLines {
public:
    TableLines(const ReportResult& result, Grouping grouping);
    // Calls fn(line, next) for the lines from `from` on, in order, until it returns false; `next`
    // is the position of the line after `line`.
    void read(const LinePosition& from,
              const std::function<bool(const TableLine&, const LinePosition&)>& fn) const;

private:
    std::string periodKey(const std::string& date8) const;
    const ReportResult& result_;
    Grouping grouping_;
    std::unordered_map<std::string, int> centres_;
};

// The text of one cell. Headings have one text (ColumnText of Column::WorkCentre); subtotal and
// total lines carry their label in the first visible column.
KTR_API std::string LineLabel(const ReportResult& result, const TableLine& line);
KTR_API std::string CellText(const ReportResult& result, const ReportDesign& design, const TableLine& line,
                             Column column);
KTR_API bool IsNumberColumn(Column c);
// The period of a data line in the result's date type: a day, "first~last" for a week, a month.
KTR_API std::string PeriodLabel(const ReportHeader& header, Grouping grouping, const std::string& first8,
                                const std::string& last8);

} // namespace ktr
