/*
 * Turns the result's rows into table lines in one forward pass. TableLines::read groups
 * consecutive rows of one work centre by day, Monday-based week or month. It emits a heading
 * before each centre's first line and its subtotal after its last, then the grand total and, when
 * nothing is loaded, a note. Each line is passed with the position of the line after it, so a
 * caller can store that position and later restart read there. LineLabel, PeriodLabel and CellText
 * then turn a line into the text of each column.
 */
#include "ReportLines.h"

#include "ReportTexts.h"
#include "lib/LibStrs.h"

#include <cmath>

namespace ktr {

// Maps each work centre code to its index in result.workCentres, so a row finds its centre without
// a search; with duplicate codes, emplace keeps the first index.
TableLines::TableLines(const ReportResult& result, Grouping grouping) : result_(result), grouping_(grouping) {
    for (size_t i = 0; i < result.workCentres.size(); ++i)
        centres_.emplace(result.workCentres[i].code, static_cast<int>(i));
}

// The key under which consecutive rows of one centre fall into the same data line: the whole date
// for days, YYYYMM for months, the Monday of the week for weeks.
std::string TableLines::periodKey(const std::string& date8) const {
    switch (grouping_) {
    case Grouping::Month: return date8.substr(0, 6);
    case Grouping::Week: {
        // Weeks begin on Monday; day 2 of the day count (1900-01-01) was a Monday.
        const double d = kt::Date8ToDateTime(date8);
        const long long n = static_cast<long long>(d);
        // Steps back to the Monday on or before day n; the double modulo keeps the offset in 0..6
        // even when n - 2 is negative. For n = 15, (13 % 7 + 7) % 7 = 6, so the week starts on day
        // 9.
        const long long monday = n - ((n - 2) % 7 + 7) % 7;
        return kt::DateToDate8(static_cast<double>(monday));
    }
    default: return date8;
    }
}

void TableLines::read(const LinePosition& from,
                      const std::function<bool(const TableLine&, const LinePosition&)>& fn) const {
    // st mirrors the position of the line to come and is updated as headings and subtotals go out,
    // so every position passed to fn can be resumed from.
    LinePosition st = from;
    bool stopped = false;
    TableLine acc;
    std::string accKey;
    bool has = false;
    // Once fn returns false, stopped stays true and every later emit reports failure, so both the
    // row callback and the tail end there.
    auto emit = [&](const TableLine& line, const LinePosition& next) {
        if (!fn(line, next)) stopped = true;
        return !stopped;
    };
    // Flushes the pending data line. Its next position starts at the first row not in it, inside
    // the same centre, so a resume neither repeats the heading nor rereads a row.
    auto dataLine = [&](int64_t nextRow) {
        has = false;
        return emit(acc, {nextRow, st.centre, 0});
    };

    if (st.row < result_.rowCount()) {
        int64_t index = st.row;
        result_.rows->read(st.row, [&](const LoadRow& row) {
            const auto it = centres_.find(row.workCentre);
            if (it == centres_.end()) { // not one of the result's work centres
                ++index;
                return true;
            }
            const int centre = it->second;
            const std::string key = periodKey(row.date8);
            // A data line ends when the centre or the period key changes; the current row is not
            // yet taken, so its index is the next line's row.
            if (has && (centre != st.centre || key != accKey) && !dataLine(index)) return false;
            if (centre != st.centre) {
                // The subtotal comes from the centre's stored totals, not from the rows read here.
                // Its next position has centre -1, so resuming at that row emits the new centre's
                // heading again.
                if (st.centre >= 0) {
                    TableLine sub{TableLine::Kind::Subtotal, st.centre, {}, {}, result_.workCentres[st.centre].totals};
                    st.centre = -1;
                    if (!emit(sub, {index, -1, 0})) return false;
                }
                st.centre = centre;
                // The heading's next position carries the centre, so resuming there goes straight
                // to the centre's first data line without a second heading.
                if (!emit(TableLine{TableLine::Kind::Heading, centre, {}, {}, {}}, {index, centre, 0})) return false;
            }
            // A fresh accumulator starts at the first row of each period; firstDate8 stays fixed
            // while lastDate8 follows each added row.
            if (!has) {
                acc = TableLine{TableLine::Kind::Data, centre, row.date8, row.date8, {}};
                accKey = key;
                has = true;
            }
            acc.lastDate8 = row.date8;
            acc.values.add(row);
            ++index;
            return true;
        });
        // Rows done: flush the last data line, then switch to the tail, where tail selects which
        // closing lines are still due.
        if (stopped) return;
        if (has && !dataLine(result_.rowCount())) return;
        st.row = result_.rowCount();
        st.tail = 0;
    }
    const int64_t end = result_.rowCount();
    // Tail 0 closes the last centre with its subtotal; a position with centre -1, as when no row
    // matched a centre, skips it.
    if (st.tail <= 0 && st.centre >= 0) {
        TableLine sub{TableLine::Kind::Subtotal, st.centre, {}, {}, result_.workCentres[st.centre].totals};
        if (!emit(sub, {end, -1, 1})) return;
    }
    // The grand total follows in every case; the note follows only when the rounded total load is
    // zero.
    if (st.tail <= 1 && !emit(TableLine{TableLine::Kind::Total, -1, {}, {}, result_.total}, {end, -1, 2})) return;
    if (st.tail <= 2 && !result_.hasLoad()) emit(TableLine{TableLine::Kind::NoLoad, -1, {}, {}, {}}, {end, -1, 3});
}

// The page painter right-aligns number columns and left-aligns the rest; any column not listed
// here counts as a number.
bool IsNumberColumn(Column c) {
    switch (c) {
    case Column::WorkCentre:
    case Column::WorkCentreName:
    case Column::Date:
    case Column::Overload: return false;
    default: return true;
    }
}

// Month uses the date type's year-month form and falls back to the raw YYYYMM when that form comes
// back empty. A week whose first and last days coincide shows a single date.
std::string PeriodLabel(const ReportHeader& header, Grouping grouping, const std::string& first8,
                        const std::string& last8) {
    switch (grouping) {
    case Grouping::Month: {
        const std::string m = kt::FormatYearMonthByKind(header.dateType, header.dateSeparator,
                                                        kt::Date8ToDateTime(first8));
        return m.empty() ? first8.substr(0, 6) : m;
    }
    case Grouping::Week:
        return first8 == last8 ? header.formatDate(first8) : header.formatDate(first8) + "~" + header.formatDate(last8);
    default: return header.formatDate(first8);
    }
}

// Heading text is the centre's code and name followed by its daily capacity at two decimals; the
// colon is full-width unless the language is English.
std::string LineLabel(const ReportResult& result, const TableLine& line) {
    const Language lang = result.header.language();
    switch (line.kind) {
    case TableLine::Kind::Heading: {
        const WorkCentreTotal& wc = result.workCentres[line.centre];
        return ReportText(lang, Text::WorkCentreHead) + (lang == Language::English ? ": " : "：") + wc.code + " " +
               wc.name + "　" + ReportText(lang, Text::DailyCapacity) + " " + FormatFixed(wc.dailyCapacity, 2);
    }
    case TableLine::Kind::Subtotal: return ReportText(lang, Text::Subtotal);
    case TableLine::Kind::Total: return ReportText(lang, Text::GrandTotal);
    case TableLine::Kind::NoLoad: return ReportText(lang, Text::NoLoad);
    default: return {};
    }
}

std::string CellText(const ReportResult& result, const ReportDesign& design, const TableLine& line, Column column) {
    const Language lang = result.header.language();
    // Heading and note lines have a single text, placed in the WorkCentre column; every other
    // column is blank.
    if (line.kind == TableLine::Kind::Heading || line.kind == TableLine::Kind::NoLoad)
        return column == Column::WorkCentre ? LineLabel(result, line) : std::string();
    const bool summary = line.kind != TableLine::Kind::Data;
    // Subtotal and total lines put their label in the first design column, replacing whatever
    // value that column would show.
    if (summary && !design.columns.empty() && column == design.columns.front()) return LineLabel(result, line);
    const LoadTotals& v = line.values;
    switch (column) {
    case Column::WorkCentre:
        // The grand total belongs to no centre, so its code and name cells are empty.
        return line.kind == TableLine::Kind::Total || line.centre < 0 ? "" : result.workCentres[line.centre].code;
    case Column::WorkCentreName:
        return line.kind == TableLine::Kind::Total || line.centre < 0 ? "" : result.workCentres[line.centre].name;
    case Column::Date:
        return summary ? "" : PeriodLabel(result.header, design.grouping, line.firstDate8, line.lastDate8);
    case Column::WorkOrderHours: return FormatFixed(v.workOrderHours, 2);
    case Column::PlanHours: return FormatFixed(v.planHours, 2);
    case Column::LoadHours: return FormatFixed(v.loadHours(), 2);
    case Column::CapacityHours: return FormatFixed(v.capacityHours, 2);
    // Without capacity there is no percentage, and the cell shows a dash.
    case Column::LoadPercent: {
        const auto p = v.loadPercent();
        return p ? FormatFixed(*p, 1) : "-";
    }
    case Column::SpareHours: return FormatFixed(v.spareHours(), 2);
    case Column::Overload:
        // A summary line, or a week or month line, counts its overloaded days and is blank when
        // there are none, e.g. "3 days" in English. A day line shows only the overload mark or
        // nothing.
        if (summary || design.grouping != Grouping::Day) {
            if (v.overloadedDays == 0) return {};
            const std::string n = std::to_string(v.overloadedDays);
            if (lang == Language::English) return n + (v.overloadedDays == 1 ? " day" : " days");
            return n + (lang == Language::Traditional ? " 天" : " 天");
        }
        return v.overloaded() ? ReportText(lang, Text::OverloadMark) : std::string();
    }
    // Columns without a case above have no text.
    return {};
}

} // namespace ktr
