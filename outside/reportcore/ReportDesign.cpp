/*
 * Maps columns and groupings to fixed string keys and converts a ReportDesign to and from compact
 * JSON. Keys are looked up by the enum's numeric value, so kColumnKeys and kGroupingKeys must stay
 * in the enums' order. FromJson starts from Default() and overrides only the members present,
 * rejecting unknown or repeated values with ReportError.
 */
#include "ReportDesign.h"

#include "ReportModel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace ktr {

namespace {
// Indexed by the Column value; the order must match the enum.
constexpr std::string_view kColumnKeys[kColumnCount] = {
    "work_centre", "work_centre_name", "date", "work_order_hours", "plan_hours",
    "load_hours",  "capacity_hours",   "load_percent", "spare_hours", "overload",
};
constexpr std::string_view kGroupingKeys[] = {"day", "week", "month"};

// Builds the QString from the view's bytes as UTF-8, so the view need not end in a null.
QString q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
} // namespace

std::string_view ColumnKey(Column c) { return kColumnKeys[static_cast<int>(c)]; }
bool IsCsvColumn(Column c) { return c != Column::SpareHours && c != Column::Overload; }
std::string_view GroupingKey(Grouping g) { return kGroupingKeys[static_cast<int>(g)]; }

ReportDesign ReportDesign::Default() {
    ReportDesign d;
    // WorkCentreName is the one column the default leaves out.
    d.columns = {Column::WorkCentre,    Column::Date,        Column::WorkOrderHours,
                 Column::PlanHours,     Column::LoadHours,   Column::CapacityHours,
                 Column::LoadPercent,   Column::SpareHours,  Column::Overload};
    return d;
}

bool ReportDesign::shows(Column c) const { return std::find(columns.begin(), columns.end(), c) != columns.end(); }

std::string ReportDesign::toJson() const {
    QJsonObject o;
    o[QStringLiteral("title")] = QString::fromStdString(title);
    QJsonArray cols;
    for (Column c : columns) cols.append(q(ColumnKey(c)));
    o[QStringLiteral("columns")] = cols;
    // Orientation and grouping are written as words, which FromJson matches back exactly.
    o[QStringLiteral("orientation")] =
        orientation == Orientation::Landscape ? QStringLiteral("landscape") : QStringLiteral("portrait");
    o[QStringLiteral("grouping")] = q(GroupingKey(grouping));
    o[QStringLiteral("chart")] = showChart;
    return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}

ReportDesign ReportDesign::FromJson(std::string_view json) {
    QJsonParseError err{};
    const QJsonDocument doc =
        QJsonDocument::fromJson(QByteArray(json.data(), static_cast<qsizetype>(json.size())), &err);
    // Anything but a JSON object is rejected, including a well-formed array or bare value.
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        throw ReportError("报表设计不是 JSON 对象（" + err.errorString().toStdString() + "）。");
    const QJsonObject o = doc.object();
    ReportDesign d = Default();
    if (o.contains(QStringLiteral("title"))) d.title = o.value(QStringLiteral("title")).toString().toStdString();
    // A columns array replaces the default list completely. Each entry must be a known key and
    // appear once, and the list must not end up empty.
    if (o.contains(QStringLiteral("columns"))) {
        d.columns.clear();
        for (const QJsonValue& v : o.value(QStringLiteral("columns")).toArray()) {
            const std::string key = v.toString().toStdString();
            const auto* it = std::find(std::begin(kColumnKeys), std::end(kColumnKeys), key);
            if (it == std::end(kColumnKeys)) throw ReportError("报表设计中的栏位 \"" + key + "\" 不存在。");
            // The key's position in the table is the Column value.
            const Column c = static_cast<Column>(it - std::begin(kColumnKeys));
            // shows() checks the list built so far, so ["date","date"] fails on the second entry.
            if (d.shows(c)) throw ReportError("报表设计中的栏位 \"" + key + "\" 出现两次。");
            d.columns.push_back(c);
        }
        if (d.columns.empty()) throw ReportError("报表设计没有要显示的栏位。");
    }
    if (o.contains(QStringLiteral("orientation"))) {
        const QString v = o.value(QStringLiteral("orientation")).toString();
        if (v == QStringLiteral("landscape"))
            d.orientation = Orientation::Landscape;
        else if (v == QStringLiteral("portrait"))
            d.orientation = Orientation::Portrait;
        else
            throw ReportError("报表设计的纸张方向 \"" + v.toStdString() + "\" 应是 portrait 或 landscape。");
    }
    if (o.contains(QStringLiteral("grouping"))) {
        const std::string v = o.value(QStringLiteral("grouping")).toString().toStdString();
        const auto* it = std::find(std::begin(kGroupingKeys), std::end(kGroupingKeys), v);
        if (it == std::end(kGroupingKeys))
            throw ReportError("报表设计的汇总方式 \"" + v + "\" 应是 day、week 或 month。");
        d.grouping = static_cast<Grouping>(it - std::begin(kGroupingKeys));
    }
    // toBool(true) leaves the chart on when the value is not a boolean.
    if (o.contains(QStringLiteral("chart"))) d.showChart = o.value(QStringLiteral("chart")).toBool(true);
    return d;
}

} // namespace ktr
