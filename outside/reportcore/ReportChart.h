#pragma once
// The chart of load against capacity: one panel per work centre, a bar per period (work-order
// hours with plan hours on top, overloaded periods outlined) under the capacity line. The panel
// is laid out once as a list of shapes, then painted with QPainter (PDF, printer, viewer) or
// written as SVG (HTML), so every output shows the same picture.
#include "ReportDesign.h"
#include "ReportModel.h"

#include <cstdint>
#include <string>
#include <vector>

class QPainter;
class QPointF;

namespace ktr {

struct ChartPoint {
    std::string first8, last8;
    double workOrderHours = 0, planHours = 0, capacityHours = 0;
    double loadHours() const { return workOrderHours + planHours; }
};

struct ChartSeries {
    int centre = -1; // index into ReportResult::workCentres
    std::vector<ChartPoint> points;
};

struct ChartData {
    Grouping grouping = Grouping::Day; // the period of one bar
    std::vector<ChartSeries> series;
};

// At most this many bars per panel: a longer range is drawn by week, then by month.
inline constexpr int kMaxBars = 62;

// One pass over the rows. The bars use the design's grouping, or a coarser one when the range
// would need more than kMaxBars bars.
KTR_API ChartData BuildChartData(const ReportResult& result, Grouping grouping);

struct ChartShape {
    enum class Kind { Rect, Line, Text };
    Kind kind = Kind::Rect;
    double x = 0, y = 0, w = 0, h = 0; // a line runs from (x, y) to (x + w, y + h)
    uint32_t fill = 0;                 // 0xRRGGBB; kNone for no fill / no stroke
    uint32_t stroke = 0;
    double width = 0;
    std::string text;
    int align = 0; // -1 left, 0 centre, 1 right (text boxes are centred vertically)
    double size = 8;
    bool bold = false;
};
inline constexpr uint32_t kNone = 0xFFFFFFFFu;

struct ChartScene {
    double width = 0, height = 0;
    std::vector<ChartShape> shapes;
};

KTR_API ChartScene LayoutChartPanel(const ReportResult& result, const ChartData& data, const ChartSeries& series,
                                    double width, double height);
KTR_API ChartScene LayoutChartLegend(Language language, double width);

// Paints at `origin` in the painter's units (points in the report's pages).
KTR_API void PaintScene(QPainter& painter, const ChartScene& scene, const QPointF& origin);
// A self-contained <svg> element.
KTR_API std::string SceneToSvg(const ChartScene& scene);

// The font family list of every rendered text (CJK fonts of the system first).
KTR_API std::vector<std::string> ReportFontFamilies();

} // namespace ktr
