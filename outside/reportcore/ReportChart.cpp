/*
 * Turns a report result into load-against-capacity charts and draws them. BuildChartData walks the
 * grouped table lines once and makes one series per work-centre heading. LayoutChartPanel and
 * LayoutChartLegend turn a series, or the legend, into a ChartScene: a flat list of rectangles,
 * lines and text boxes in the scene's own units. PaintScene and SceneToSvg then draw that same
 * list, through QPainter or as SVG text. Scenes are rebuilt on each call and the drawers only read
 * them. Colours travel as 0xRRGGBB integers, with kNone marking an absent fill or stroke.
 */
#include "ReportChart.h"

#include "ReportLines.h"
#include "ReportTexts.h"
#include "ReportUtil.h"
#include "lib/LibStrs.h"

#include <QFont>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ktr {

namespace {
// Fixed colours, 0xRRGGBB, shared by panel and legend so each legend mark matches the shapes it
// names.
constexpr uint32_t kWorkOrderColour = 0x4E79A7;
constexpr uint32_t kPlanColour = 0x59A14F;
constexpr uint32_t kCapacityColour = 0xF28E2B;
constexpr uint32_t kOverloadColour = 0xE15759;
constexpr uint32_t kGridColour = 0xD0D0D0;
constexpr uint32_t kTextColour = 0x303030;

// Rounds v up to 1, 2, 2.5, 5 or 10 times its power of ten, so the top and half-way axis labels
// stay round. Example: v = 37 gives p = 10; 10, 20 and 25 are too small, so 50 is returned. Zero
// or negative v gives 1, which also keeps the later division by ymax away from zero.
double niceCeiling(double v) {
    if (v <= 0) return 1;
    const double p = std::pow(10.0, std::floor(std::log10(v)));
    for (double m : {1.0, 2.0, 2.5, 5.0, 10.0})
        if (m * p >= v) return m * p;
    return 10 * p;
}

// Whole numbers and values of 100 or more lose their decimals, e.g. 250.4 prints "250" and 50
// prints "50"; smaller fractions keep one decimal, e.g. 12.5 prints "12.5".
std::string axisNumber(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, v >= 100 || v == std::floor(v) ? "%.0f" : "%.1f", v);
    return buf;
}

// Stroke defaults to kNone, so a call with only a fill gives a filled box with no outline.
ChartShape rect(double x, double y, double w, double h, uint32_t fill, uint32_t stroke = kNone, double width = 0) {
    ChartShape s;
    s.kind = ChartShape::Kind::Rect;
    s.x = x, s.y = y, s.w = w, s.h = h, s.fill = fill, s.stroke = stroke, s.width = width;
    return s;
}

// A line is stored as a start point plus a (w, h) delta, the form both drawers read back; fill is
// kNone because lines are only stroked.
ChartShape line(double x1, double y1, double x2, double y2, uint32_t stroke, double width) {
    ChartShape s;
    s.kind = ChartShape::Kind::Line;
    s.x = x1, s.y = y1, s.w = x2 - x1, s.h = y2 - y1, s.fill = kNone, s.stroke = stroke, s.width = width;
    return s;
}

// Text shapes keep their colour in fill, which both drawers use as the text colour; align -1, 0 or
// 1 places the text left, centred or right in the w by h box.
ChartShape text(double x, double y, double w, double h, std::string t, int align, double size, bool bold = false) {
    ChartShape s;
    s.kind = ChartShape::Kind::Text;
    s.x = x, s.y = y, s.w = w, s.h = h, s.text = std::move(t), s.align = align, s.size = size, s.bold = bold;
    s.fill = kTextColour;
    return s;
}

// Only the low 24 bits are used, so kNone has to be tested by the caller before converting.
QColor colour(uint32_t c) { return QColor((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF); }

// kNone becomes the SVG keyword none; other values are masked to 24 bits and written as six
// upper-case hex digits.
std::string svgColour(uint32_t c) {
    if (c == kNone) return "none";
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%06X", c & 0xFFFFFF);
    return buf;
}

// Every SVG coordinate and size is written with two decimals.
std::string num(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}
} // namespace

// Both QPainter, through setFamilies, and the SVG font-family attribute take this list in this
// order.
std::vector<std::string> ReportFontFamilies() {
    return {"WenQuanYi Zen Hei", "AR PL UMing CN", "Noto Sans CJK SC", "SimSun", "DejaVu Sans"};
}

ChartData BuildChartData(const ReportResult& result, Grouping grouping) {
    ChartData data;
    const double first = kt::Date8ToDateTime(result.header.firstDate8);
    const double last = kt::Date8ToDateTime(result.header.lastDate8);
    // When either date converts to 0, days is 0 and the requested grouping is kept.
    const double days = first && last ? last - first + 1 : 0;
    // With kMaxBars = 62, a 100-day range asked for by day becomes weekly; above 434 days the
    // second check also applies, so even Day ends up monthly.
    if (grouping == Grouping::Day && days > kMaxBars) grouping = Grouping::Week;
    if (grouping == Grouping::Week && days > 7.0 * kMaxBars) grouping = Grouping::Month;
    data.grouping = grouping;
    const TableLines lines(result, grouping);
    // A Heading opens a new series for its work centre, and the Data lines after it become that
    // series' points. Subtotal, Total and NoLoad lines are ignored, and Data lines before the
    // first heading are dropped.
    lines.read({}, [&](const TableLine& l, const LinePosition&) {
        if (l.kind == TableLine::Kind::Heading) data.series.push_back({l.centre, {}});
        if (l.kind == TableLine::Kind::Data && !data.series.empty())
            data.series.back().points.push_back(
                {l.firstDate8, l.lastDate8, l.values.workOrderHours, l.values.planHours, l.values.capacityHours});
        // Returning true keeps the walk going over every line.
        return true;
    });
    return data;
}

// Lays out one work centre's panel: a framed box, its title and load percent, and grid lines with
// labels at zero, half and full scale. Each point then gets a stacked bar (work-order hours below,
// plan hours above), an outline where the period is overloaded, and a stepped capacity line.
ChartScene LayoutChartPanel(const ReportResult& result, const ChartData& data, const ChartSeries& series,
                            double width, double height) {
    ChartScene sc;
    sc.width = width;
    sc.height = height;
    const Language lang = result.header.language();
    // A centre index outside workCentres leaves wc null, and the panel is drawn without its title
    // and load percent.
    const WorkCentreTotal* wc =
        series.centre >= 0 && series.centre < static_cast<int>(result.workCentres.size())
            ? &result.workCentres[series.centre]
            : nullptr;
    sc.shapes.push_back(rect(0, 0, width, height, 0xFFFFFF, 0xB0B0B0, 0.5));
    if (wc) {
        sc.shapes.push_back(text(6, 2, width * 0.62, 14, wc->code + " " + wc->name, -1, 8.5, true));
        const auto pct = wc->totals.loadPercent();
        // An empty load percent shows "-".
        sc.shapes.push_back(text(width * 0.6, 2, width * 0.4 - 6, 14,
                                 ColumnTitle(lang, Column::LoadPercent) + " " + (pct ? FormatFixed(*pct, 1) : "-"), 1,
                                 7.5));
    }
    // Margins of the plot area: 36 on the left for axis labels, 22 on top for the title row, 16
    // below for the period labels.
    const double left = 36, right = width - 8, top = 22, bottom = height - 16;
    const double plotW = right - left, plotH = bottom - top;
    double peak = 0;
    // The scale must hold the larger of total load and capacity in any point.
    for (const ChartPoint& p : series.points) peak = std::max({peak, p.loadHours(), p.capacityHours});
    // A peak of 40 hours becomes 42 with the 5% headroom, then rounds to ymax = 50.
    const double ymax = niceCeiling(peak * 1.05);
    // Hours map to y with 0 at bottom and ymax at top; negative hours are clamped to the baseline.
    auto yOf = [&](double v) { return bottom - std::max(0.0, v) / ymax * plotH; };
    // Grid and labels come before the empty check, so a panel with no points still shows an axis
    // from 0 to 1.
    for (int i = 0; i <= 2; ++i) {
        const double v = ymax * i / 2, y = yOf(v);
        sc.shapes.push_back(line(left, y, right, y, kGridColour, 0.5));
        sc.shapes.push_back(text(0, y - 5, left - 3, 10, axisNumber(v), 1, 6.5));
    }
    const size_t n = series.points.size();
    if (n == 0) return sc;
    // Each point gets an equal slot of the plot width, and the bar is 70% of it but at least 0.6
    // wide. Example: width 420 gives plotW 376; 31 points give a slot of about 12.13 and a bar of
    // about 8.49, centred by the (slot - bar) / 2 offset.
    const double slot = plotW / static_cast<double>(n), bar = std::max(0.6, slot * 0.7);
    // -1 means no earlier capacity segment; real y values lie between top and bottom and are never
    // negative.
    double prevCapY = -1;
    for (size_t i = 0; i < n; ++i) {
        const ChartPoint& p = series.points[i];
        const double x = left + slot * static_cast<double>(i) + (slot - bar) / 2;
        const double woTop = yOf(p.workOrderHours), loadTop = yOf(p.loadHours());
        // Parts with zero hours are skipped; the plan block sits between the work-order top and
        // the load top.
        if (p.workOrderHours > 0) sc.shapes.push_back(rect(x, woTop, bar, bottom - woTop, kWorkOrderColour));
        if (p.planHours > 0) sc.shapes.push_back(rect(x, loadTop, bar, woTop - loadTop, kPlanColour));
        // The LoadRow is built only to reuse its overloaded() rule, so the table and the chart
        // mark the same periods.
        const LoadRow asRow{{}, {}, p.workOrderHours, p.planHours, p.capacityHours};
        if (asRow.overloaded()) sc.shapes.push_back(rect(x, loadTop, bar, bottom - loadTop, kNone, kOverloadColour, 1.2));
        const double capY = yOf(p.capacityHours), x0 = left + slot * static_cast<double>(i);
        // A vertical riser on the slot boundary joins neighbouring capacity levels, so the
        // segments read as one stepped line.
        if (prevCapY >= 0 && prevCapY != capY) sc.shapes.push_back(line(x0, prevCapY, x0, capY, kCapacityColour, 1.2));
        sc.shapes.push_back(line(x0, capY, x0 + slot, capY, kCapacityColour, 1.2));
        prevCapY = capY;
    }
    // Only the first and last periods are labelled, each under one half of the plot; a single
    // point gets only the left label.
    const ChartPoint& a = series.points.front();
    const ChartPoint& b = series.points.back();
    sc.shapes.push_back(text(left, bottom + 2, plotW / 2, 12, PeriodLabel(result.header, data.grouping, a.first8, a.last8), -1, 6.5));
    if (n > 1)
        sc.shapes.push_back(
            text(left + plotW / 2, bottom + 2, plotW / 2, 12, PeriodLabel(result.header, data.grouping, b.first8, b.last8), 1, 6.5));
    return sc;
}

// Places the four legend items left to right on one 16-high strip. x advances past each mark and
// label by an estimate of the label's width, since no font metrics are used here.
ChartScene LayoutChartLegend(Language language, double width) {
    ChartScene sc;
    sc.width = width;
    sc.height = 16;
    double x = 0;
    auto item = [&](const ChartShape& mark, Text label) {
        sc.shapes.push_back(mark);
        const std::string t = ReportText(language, label);
        sc.shapes.push_back(text(x + 14, 2, 100, 12, t, -1, 7.5));
        // The advance is 24 for the mark and gap plus 7.5 per UTF-16 unit, scaled by 0.55 for
        // English. A 10-letter English label advances 24 + 41.25 = 65.25.
        x += 24 + 7.5 * static_cast<double>(QString::fromStdString(t).size()) * (language == Language::English ? 0.55 : 1.0);
    };
    // Each mark is built before item runs, so it is placed at the x left by the previous items.
    item(rect(x, 4, 10, 8, kWorkOrderColour), Text::LegendWorkOrder);
    item(rect(x, 4, 10, 8, kPlanColour), Text::LegendPlan);
    item(line(x, 8, x + 10, 8, kCapacityColour, 1.5), Text::LegendCapacity);
    item(rect(x, 4, 10, 8, kNone, kOverloadColour, 1.2), Text::LegendOverload);
    return sc;
}

void PaintScene(QPainter& painter, const ChartScene& scene, const QPointF& origin) {
    // Save and restore wrap the translation and the pen, brush and font changes, so the caller's
    // painter comes back unchanged.
    painter.save();
    painter.translate(origin);
    QFont font;
    QStringList families;
    for (const auto& f : ReportFontFamilies()) families << QString::fromStdString(f);
    font.setFamilies(families);
    font.setHintingPreference(QFont::PreferNoHinting);
    for (const ChartShape& s : scene.shapes) {
        switch (s.kind) {
        case ChartShape::Kind::Rect:
            painter.setPen(s.stroke == kNone ? QPen(Qt::NoPen) : QPen(colour(s.stroke), s.width));
            painter.setBrush(s.fill == kNone ? QBrush(Qt::NoBrush) : QBrush(colour(s.fill)));
            painter.drawRect(QRectF(s.x, s.y, s.w, s.h));
            break;
        case ChartShape::Kind::Line:
            painter.setPen(QPen(colour(s.stroke), s.width));
            painter.drawLine(QPointF(s.x, s.y), QPointF(s.x + s.w, s.y + s.h));
            break;
        case ChartShape::Kind::Text: {
            // The size becomes a whole pixel size of at least 1 in the painter's units; 6.5 rounds
            // to 7.
            font.setPixelSize(std::max(1, static_cast<int>(std::lround(s.size))));
            font.setBold(s.bold);
            painter.setFont(font);
            painter.setPen(colour(s.fill));
            const int h = s.align < 0 ? Qt::AlignLeft : s.align > 0 ? Qt::AlignRight : Qt::AlignHCenter;
            painter.drawText(QRectF(s.x, s.y, s.w, s.h), h | Qt::AlignVCenter | Qt::TextSingleLine,
                             QString::fromStdString(s.text));
            break;
        }
        }
    }
    painter.restore();
}

// Writes each shape as one SVG element in scene order, so later shapes lie on top, as in
// PaintScene. The root's width, height and viewBox are equal, so scene units map one to one.
std::string SceneToSvg(const ChartScene& scene) {
    std::string fonts;
    // Family names are single-quoted, joined with commas and then XML-escaped together as one
    // attribute value.
    for (const auto& f : ReportFontFamilies()) fonts += (fonts.empty() ? "'" : ", '") + f + "'";
    std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num(scene.width) + "\" height=\"" +
                      num(scene.height) + "\" viewBox=\"0 0 " + num(scene.width) + " " + num(scene.height) +
                      "\" font-family=\"" + XmlEscape(fonts) + "\">\n";
    for (const ChartShape& s : scene.shapes) {
        switch (s.kind) {
        case ChartShape::Kind::Rect:
            out += "<rect x=\"" + num(s.x) + "\" y=\"" + num(s.y) + "\" width=\"" + num(s.w) + "\" height=\"" +
                   num(s.h) + "\" fill=\"" + svgColour(s.fill) + "\" stroke=\"" + svgColour(s.stroke) + "\"" +
                   (s.stroke == kNone ? "" : " stroke-width=\"" + num(s.width) + "\"") + "/>\n";
            break;
        case ChartShape::Kind::Line:
            out += "<line x1=\"" + num(s.x) + "\" y1=\"" + num(s.y) + "\" x2=\"" + num(s.x + s.w) + "\" y2=\"" +
                   num(s.y + s.h) + "\" stroke=\"" + svgColour(s.stroke) + "\" stroke-width=\"" + num(s.width) +
                   "\"/>\n";
            break;
        case ChartShape::Kind::Text: {
            // SVG positions text by an anchor point, not a box, so x is taken from the box edge or
            // centre that matches the alignment.
            const double x = s.align < 0 ? s.x : s.align > 0 ? s.x + s.w : s.x + s.w / 2;
            const char* anchor = s.align < 0 ? "start" : s.align > 0 ? "end" : "middle";
            // The baseline goes 0.35 of the font size below the box centre, to approximate
            // vertical centring. A 10-high box at y = 20 with size 8 gives 25 + 2.8 = 27.80.
            out += "<text x=\"" + num(x) + "\" y=\"" + num(s.y + s.h / 2 + s.size * 0.35) + "\" font-size=\"" +
                   num(s.size) + "\" text-anchor=\"" + anchor + "\" fill=\"" + svgColour(s.fill) + "\"" +
                   (s.bold ? " font-weight=\"bold\"" : "") + ">" + XmlEscape(s.text) + "</text>\n";
            break;
        }
        }
    }
    out += "</svg>";
    return out;
}

} // namespace ktr
