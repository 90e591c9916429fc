#pragma once
// How a result is laid out: which columns show and in which order, the title, the page
// orientation, the period one table line stands for, and whether the chart is drawn. Every
// renderer takes a design; the job-queue manager's designer edits and stores them as JSON.
#include "ReportExport.h"

#include <string>
#include <string_view>
#include <vector>

namespace ktr {

enum class Column {
    WorkCentre = 0,
    WorkCentreName,
    Date,
    WorkOrderHours,
    PlanHours,
    LoadHours,
    CapacityHours,
    LoadPercent,
    SpareHours,
    Overload,
};
inline constexpr int kColumnCount = 10;

enum class Grouping { Day = 0, Week, Month };
enum class Orientation { Portrait = 0, Landscape };

struct KTR_API ReportDesign {
    std::string title; // "" = the program's name from the result
    std::vector<Column> columns;
    Orientation orientation = Orientation::Portrait;
    Grouping grouping = Grouping::Day;
    bool showChart = true;

    // Work centre, date, work-order, plan, load and capacity hours, load percent, spare hours,
    // overload mark; portrait; by day; with the chart.
    static ReportDesign Default();

    bool shows(Column c) const;
    std::string toJson() const;
    // Raises ReportError naming what is wrong (unknown column, duplicate, no column...).
    static ReportDesign FromJson(std::string_view json);
    bool operator==(const ReportDesign&) const = default;
};

// The stable key of a column: the CSV header name and the JSON name ("work_centre", "date",
// "work_order_hours", ..., "spare_hours", "overload").
KTR_API std::string_view ColumnKey(Column c);
// Data columns go into the CSV file; spare hours and the overload mark are shown only.
KTR_API bool IsCsvColumn(Column c);
KTR_API std::string_view GroupingKey(Grouping g); // "day", "week", "month"

} // namespace ktr
