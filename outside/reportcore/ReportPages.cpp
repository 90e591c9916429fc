/*
 * Lays out and paints the report as pages measured in points on an A4 sheet.
 * ReportPages::Impl::layout runs TableLines once over all lines and breaks pages by line height.
 * For each page it stores only the starting LinePosition and line count, then adds a page for each
 * six chart panels. paintPage repaints any page on demand by reading its lines again from that
 * stored position, so pages need not be painted in order. pageImage paints one page into a raster
 * image and WritePdf paints every page into a PDF; both scale by dpi / 72 because the layout is in
 * points.
 */
#include "ReportLines.h"
#include "ReportRender.h"
#include "ReportTexts.h"
#include "ReportUtil.h"

#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <cmath>

namespace ktr {

namespace {
// Sizes in points (1/72 inch): the margin, the A4 sheet, and the fixed heights of the page-number
// line, the table head, one footer line and the sign-off block.
constexpr double kMargin = 28;
constexpr double kA4W = 595.276, kA4H = 841.89;
constexpr double kPageNoH = 14;
constexpr double kTableHeadH = 16;
constexpr double kFooterLineH = 11;
constexpr double kSignOffH = 26;

// Layout and painting both take line heights from here, so a change moves page breaks and drawn
// lines together.
double lineHeight(TableLine::Kind k) {
    switch (k) {
    case TableLine::Kind::Heading: return 15;
    case TableLine::Kind::Subtotal: return 13;
    case TableLine::Kind::Total: return 15;
    case TableLine::Kind::NoLoad: return 18;
    default: return 12;
    }
}

QFont font(double px, bool bold = false) {
    QFont f;
    QStringList families;
    for (const auto& fam : ReportFontFamilies()) families << qs(fam);
    f.setFamilies(families);
    // The pixel size is rounded and at least 1, so 7.5 becomes 8 and draws the same as 8.
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(px))));
    f.setBold(bold);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

// Relative column widths; a week's date column is twice as wide to hold the "first~last" range.
double columnWeight(Column c, Grouping g) {
    switch (c) {
    case Column::WorkCentre: return 1.4;
    case Column::WorkCentreName: return 2.2;
    case Column::Date: return g == Grouping::Week ? 2.8 : 1.4;
    case Column::LoadPercent: return 0.9;
    case Column::Overload: return 1.0;
    default: return 1.1;
    }
}

// Joins the header's conditions into one text, with full-width punctuation unless the language is
// English.
std::string conditionsText(const ReportHeader& h) {
    const bool en = h.language() == Language::English;
    std::string t = ReportText(h.language(), Text::Conditions) + (en ? ": " : "：");
    bool first = true;
    for (const Condition& c : h.conditions) {
        t += (first ? "" : (en ? "; " : "；")) + c.caption + (en ? ": " : "：") + c.value;
        first = false;
    }
    return t;
}

// A table page holds `lines` lines read from `start`, and one with zero lines carries only the
// closing blocks. A chart page holds panels from firstPanel on.
struct Page {
    LinePosition start;
    int lines = 0;
    bool chart = false;
    int firstPanel = 0;
};
} // namespace

struct ReportPages::Impl {
    ReportResult result;
    ReportDesign design;
    ChartData chart;
    double pageW = kA4W, pageH = kA4H;
    double headerH = 0;
    std::string conditions;
    std::vector<Page> pages;
    int tablePages = 0;
    int panelCols = 2, panelRows = 3;
    std::vector<double> colX; // left edge of each design column, and the right end

    // The footer height includes a 4-point gap above its lines; an empty block takes no room.
    double footerH() const {
        const auto& f = result.header.footer;
        return f.empty() ? 0 : 4 + kFooterLineH * static_cast<double>(f.lines.size());
    }
    double signOffH() const { return result.header.signOff.empty() ? 0 : kSignOffH; }
    // Blocks printed on every page shrink the table room on every page; blocks printed once need
    // room only on the last table page.
    double perPageBlocks() const {
        return (result.header.footer.everyPage ? footerH() : 0) + (result.header.signOff.everyPage ? signOffH() : 0);
    }
    double lastOnlyBlocks() const {
        return (result.header.footer.everyPage ? 0 : footerH()) + (result.header.signOff.everyPage ? 0 : signOffH());
    }
    double tableTop() const { return kMargin + headerH + kTableHeadH; }
    double tableBottom() const { return pageH - kMargin - kPageNoH - perPageBlocks(); }

    // Swaps the sheet size for landscape, so it runs once, from the constructor, after result and
    // design are set.
    void layout() {
        if (design.orientation == Orientation::Landscape) std::swap(pageW, pageH);
        conditions = conditionsText(result.header);
        const double w = pageW - 2 * kMargin;
        const QFontMetricsF fm(font(7.5));
        const double condH =
            fm.boundingRect(QRectF(0, 0, w, 10000), Qt::TextWordWrap, qs(conditions)).height();
        // Header height: 20 for the company, 18 for the title, 13 for the date and factory line,
        // the wrapped conditions measured in the font they are painted with, and 6 of space.
        headerH = 20 + 18 + 13 + condH + 6;

        double total = 0;
        for (Column c : design.columns) total += columnWeight(c, design.grouping);
        double x = kMargin;
        // Each column takes its weight's share of the usable width. With WorkCentre 1.4 and a week
        // Date 2.8, the first column gets 1.4 / 4.2, a third. colX ends with the right edge, so it
        // has one entry more than there are columns.
        for (Column c : design.columns) {
            colX.push_back(x);
            x += w * columnWeight(c, design.grouping) / total;
        }
        colX.push_back(kMargin + w);

        // Table pages: lines fill the room between the table head and the blocks below.
        const TableLines lines(result, design.grouping);
        const double room = tableBottom() - tableTop();
        Page page;
        double used = 0;
        lines.read({}, [&](const TableLine& line, const LinePosition& next) {
            const double h = lineHeight(line.kind);
            // A heading does not stay alone at the foot of a page.
            const double need = line.kind == TableLine::Kind::Heading ? h + lineHeight(TableLine::Kind::Data) : h;
            // A page breaks only once it holds a line, so a line taller than the room still lands
            // on a page.
            if (page.lines > 0 && used + need > room) {
                pages.push_back(page);
                page = Page{};
                used = 0;
            }
            // positionBefore holds the current line's position, saved from the previous callback's
            // next; the first page starts from the default position.
            if (page.lines == 0) page.start = positionBefore;
            ++page.lines;
            used += h;
            positionBefore = next;
            return true;
        });
        pages.push_back(page);
        // When the once-only footer and sign-off do not fit under the last lines, they go on an
        // extra page without lines, starting at the end position.
        if (used + lastOnlyBlocks() > room) pages.push_back(Page{positionBefore, 0, false, 0});
        // tablePages counts that extra page too, so the last table page is index tablePages - 1.
        tablePages = static_cast<int>(pages.size());

        if (design.showChart) {
            chart = BuildChartData(result, design.grouping);
            if (design.orientation == Orientation::Landscape) {
                // Six panels per page either way: 2 across by 3 down in portrait, 3 by 2 in
                // landscape. With 13 series, chart pages start at panels 0, 6 and 12.
                panelCols = 3;
                panelRows = 2;
            }
            const int perPage = panelCols * panelRows;
            for (size_t i = 0; i < chart.series.size(); i += static_cast<size_t>(perPage))
                pages.push_back(Page{{}, 0, true, static_cast<int>(i)});
        }
    }
    // Position of the next line while layout reads; a member so the lambda and the code after
    // read() share it.
    LinePosition positionBefore;

    void paintHeader(QPainter& p, int index) const {
        const ReportHeader& h = result.header;
        const Language lang = h.language();
        const bool en = lang == Language::English;
        const double w = pageW - 2 * kMargin;
        double y = kMargin;
        p.setPen(Qt::black);
        p.setFont(font(15, true));
        p.drawText(QRectF(kMargin, y, w, 20), Qt::AlignCenter, qs(h.companyName));
        y += 20;
        p.setFont(font(13, true));
        // The design's title, when set, takes precedence over the header's.
        p.drawText(QRectF(kMargin, y, w, 18), Qt::AlignCenter, qs(design.title.empty() ? h.title : design.title));
        y += 18;
        p.setFont(font(8));
        const std::string left = ReportText(lang, Text::PrintDate) + (en ? ": " : "：") + h.printDateText();
        std::string right = ReportText(lang, Text::Factory) + (en ? ": " : "：") +
                            (h.factory.empty() ? ReportText(lang, Text::AllFactories) : h.factory + " " + h.factoryName);
        p.drawText(QRectF(kMargin, y, w / 2, 13), Qt::AlignLeft | Qt::AlignVCenter, qs(left));
        p.drawText(QRectF(kMargin + w / 2, y, w / 2, 13), Qt::AlignRight | Qt::AlignVCenter, qs(right));
        y += 13;
        p.setFont(font(7.5));
        // Conditions wrap within the height layout measured for them.
        p.drawText(QRectF(kMargin, y, w, headerH - (y - kMargin)), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
                   qs(conditions));
        const double lineY = kMargin + headerH - 2;
        p.setPen(QPen(Qt::black, 0.8));
        p.drawLine(QPointF(kMargin, lineY), QPointF(kMargin + w, lineY));
        (void)index;
    }

    void paintTableHead(QPainter& p) const {
        const double y = kMargin + headerH;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xE4, 0xE8, 0xEE));
        p.drawRect(QRectF(kMargin, y, pageW - 2 * kMargin, kTableHeadH));
        p.setPen(Qt::black);
        p.setFont(font(7.5, true));
        for (size_t i = 0; i < design.columns.size(); ++i) {
            const Column c = design.columns[i];
            // Number titles are right-aligned and text titles left-aligned, matching the cells
            // below so each title lines up with its values.
            p.drawText(QRectF(colX[i] + 2, y, colX[i + 1] - colX[i] - 4, kTableHeadH),
                       (IsNumberColumn(c) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                       qs(ColumnTitle(result.header.language(), c)));
        }
    }

    void paintLine(QPainter& p, const TableLine& line, double y) const {
        const double h = lineHeight(line.kind), w = pageW - 2 * kMargin;
        QColor fill;
        bool bold = false;
        switch (line.kind) {
        case TableLine::Kind::Heading: fill = QColor(0xF0, 0xF3, 0xF8); bold = true; break;
        case TableLine::Kind::Subtotal: fill = QColor(0xF4, 0xF4, 0xF4); bold = true; break;
        case TableLine::Kind::Total: fill = QColor(0xE0, 0xE0, 0xE0); bold = true; break;
        default: break;
        }
        if (fill.isValid()) {
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawRect(QRectF(kMargin, y, w, h));
        }
        p.setFont(font(line.kind == TableLine::Kind::Heading ? 8 : 7.5, bold));
        // Heading and note lines span the full table width in one text; the note is centred.
        if (line.kind == TableLine::Kind::Heading || line.kind == TableLine::Kind::NoLoad) {
            p.setPen(Qt::black);
            p.drawText(QRectF(kMargin + 2, y, w - 4, h),
                       (line.kind == TableLine::Kind::NoLoad ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter,
                       qs(LineLabel(result, line)));
            return;
        }
        // When the line's own values are overloaded, its load percent, overload and spare cells
        // turn red.
        const bool over = line.values.overloaded();
        const QFontMetricsF fm(p.font());
        for (size_t i = 0; i < design.columns.size(); ++i) {
            const Column c = design.columns[i];
            const bool red = over && (c == Column::LoadPercent || c == Column::Overload || c == Column::SpareHours);
            p.setPen(red ? QColor(0xC0, 0x20, 0x20) : QColor(Qt::black));
            const double cw = colX[i + 1] - colX[i] - 4;
            // Cell text is cut with an ellipsis to the column width less 2 points of padding on
            // each side.
            const QString t = fm.elidedText(qs(CellText(result, design, line, c)), Qt::ElideRight, cw);
            p.drawText(QRectF(colX[i] + 2, y, cw, h), (IsNumberColumn(c) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter, t);
        }
        p.setPen(QPen(QColor(0xD8, 0xD8, 0xD8), 0.3));
        p.drawLine(QPointF(kMargin, y + h), QPointF(kMargin + w, y + h));
        // The grand total also gets a heavier rule above it.
        if (line.kind == TableLine::Kind::Total) {
            p.setPen(QPen(Qt::black, 0.8));
            p.drawLine(QPointF(kMargin, y), QPointF(kMargin + w, y));
        }
    }

    // Footer lines and the sign-off, from the page number line upwards.
    void paintBlocks(QPainter& p, bool last) const {
        const ReportHeader& h = result.header;
        const double w = pageW - 2 * kMargin;
        // Blocks stack upward from the page-number line: the footer sits directly above it and the
        // sign-off above the footer.
        double y = pageH - kMargin - kPageNoH;
        // A once-only block is painted only when last is true.
        if (!h.footer.empty() && (h.footer.everyPage || last)) {
            y -= footerH();
            p.setPen(QPen(QColor(0x90, 0x90, 0x90), 0.5));
            p.drawLine(QPointF(kMargin, y + 1), QPointF(kMargin + w, y + 1));
            p.setPen(Qt::black);
            p.setFont(font(7.5));
            for (size_t i = 0; i < h.footer.lines.size(); ++i)
                p.drawText(QRectF(kMargin, y + 4 + kFooterLineH * static_cast<double>(i), w, kFooterLineH),
                           Qt::AlignLeft | Qt::AlignVCenter, qs(h.footer.lines[i]));
        }
        if (!h.signOff.empty() && (h.signOff.everyPage || last)) {
            y -= signOffH();
            p.setPen(Qt::black);
            p.setFont(font(8.5));
            // Sign-off lines share the width in equal cells, side by side.
            const double cell = w / static_cast<double>(h.signOff.lines.size());
            for (size_t i = 0; i < h.signOff.lines.size(); ++i)
                p.drawText(QRectF(kMargin + cell * static_cast<double>(i), y, cell, kSignOffH),
                           Qt::AlignLeft | Qt::AlignVCenter, qs(h.signOff.lines[i]));
        }
    }

    void paintPageNumber(QPainter& p, int index) const {
        p.setPen(Qt::black);
        p.setFont(font(7));
        // The page count covers table and chart pages alike.
        p.drawText(QRectF(kMargin, pageH - kMargin - kPageNoH, pageW - 2 * kMargin, kPageNoH), Qt::AlignCenter,
                   qs(PageText(result.header.language(), index + 1, static_cast<int>(pages.size()))));
    }

    void paintTablePage(QPainter& p, int index) const {
        const Page& page = pages[static_cast<size_t>(index)];
        if (page.lines > 0) paintTableHead(p); // a page of the closing blocks alone has no table
        double y = tableTop();
        int left = page.lines;
        if (left > 0) {
            const TableLines lines(result, design.grouping);
            // Reads the page's lines again from its stored start and stops after page.lines of
            // them.
            lines.read(page.start, [&](const TableLine& line, const LinePosition&) {
                paintLine(p, line, y);
                y += lineHeight(line.kind);
                return --left > 0;
            });
        }
        // Only the last table page gets the once-only blocks.
        paintBlocks(p, index == tablePages - 1);
    }

    void paintChartPage(QPainter& p, int index) const {
        const Page& page = pages[static_cast<size_t>(index)];
        const double w = pageW - 2 * kMargin;
        double y = kMargin + headerH + 4;
        p.setPen(Qt::black);
        p.setFont(font(10, true));
        p.drawText(QRectF(kMargin, y, w, 16), Qt::AlignLeft | Qt::AlignVCenter,
                   qs(ReportText(result.header.language(), Text::ChartTitle)));
        PaintScene(p, LayoutChartLegend(result.header.language(), w / 2), QPointF(kMargin + w / 2, y));
        y += 20;
        const double gap = 8;
        const double pw = (w - gap * (panelCols - 1)) / panelCols;
        // Panel height splits the room left between the chart title and the every-page blocks
        // among the panel rows, less the gaps between them.
        const double ph = (pageH - kMargin - kPageNoH - perPageBlocks() - y - gap * (panelRows - 1)) / panelRows;
        for (int k = 0; k < panelCols * panelRows; ++k) {
            const size_t i = static_cast<size_t>(page.firstPanel + k);
            // The last chart page may hold fewer panels than it has room for.
            if (i >= chart.series.size()) break;
            const double x = kMargin + (pw + gap) * (k % panelCols), py = y + (ph + gap) * (k / panelCols);
            PaintScene(p, LayoutChartPanel(result, chart, chart.series[i], pw, ph), QPointF(x, py));
        }
        // Chart pages follow the last table page, so they carry only every-page blocks.
        paintBlocks(p, false);
    }
};

ReportPages::ReportPages(ReportResult result, ReportDesign design) : d(std::make_unique<Impl>()) {
    d->result = std::move(result);
    // A result without a row source gets an empty one before layout reads from it.
    if (!d->result.rows) d->result.rows = std::make_shared<VectorRows>(std::vector<LoadRow>{});
    d->design = std::move(design);
    // An empty column list falls back to the default design's columns, since layout divides the
    // width by the columns' total weight.
    if (d->design.columns.empty()) d->design.columns = ReportDesign::Default().columns;
    d->layout();
}

ReportPages::~ReportPages() = default;

const ReportResult& ReportPages::result() const { return d->result; }
const ReportDesign& ReportPages::design() const { return d->design; }
const ChartData& ReportPages::chart() const { return d->chart; }
QSizeF ReportPages::pageSize() const { return {d->pageW, d->pageH}; }
int ReportPages::pageCount() const { return static_cast<int>(d->pages.size()); }
int ReportPages::tablePageCount() const { return d->tablePages; }

void ReportPages::paintPage(QPainter& painter, int index) const {
    // An index outside the pages paints nothing.
    if (index < 0 || index >= pageCount()) return;
    // save and restore keep one page's pen, font and hints from leaking into the next, while a
    // scale set before the call stays in force.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    d->paintHeader(painter, index);
    if (d->pages[static_cast<size_t>(index)].chart)
        d->paintChartPage(painter, index);
    else
        d->paintTablePage(painter, index);
    d->paintPageNumber(painter, index);
    painter.restore();
}

QImage ReportPages::pageImage(int index, double dpi) const {
    // Pages are laid out in points, so k is pixels per point: at 144 dpi k = 2, and a portrait A4
    // page becomes 1191 by 1684 pixels.
    const double k = dpi / 72.0;
    QImage image(std::max(1, static_cast<int>(std::lround(d->pageW * k))),
                 std::max(1, static_cast<int>(std::lround(d->pageH * k))), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.scale(k, k);
    paintPage(p, index);
    p.end();
    return image;
}

void WritePdf(const ReportPages& pages, const std::string& path) {
    // The PDF is written to a part file and moved to path once painting has ended. If the painter
    // cannot start, the part file is removed and a ReportError is raised.
    const std::string part = PartName(path);
    {
        QPdfWriter writer(qs(part));
        constexpr int dpi = 300;
        writer.setResolution(dpi);
        // Zero margins, because the painted layout supplies its own.
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4),
                                         pages.design().orientation == Orientation::Landscape ? QPageLayout::Landscape
                                                                                               : QPageLayout::Portrait,
                                         QMarginsF(0, 0, 0, 0)));
        writer.setTitle(qs(pages.design().title.empty() ? pages.result().header.title : pages.design().title));
        writer.setCreator(QStringLiteral("Wclr31S"));
        QPainter painter;
        if (!painter.begin(&writer)) {
            QFile::remove(qs(part));
            throw ReportError("无法写入 PDF 文件 " + path + "。");
        }
        // 300 dots per inch over 72 points per inch maps the layout's points onto the writer's
        // device units.
        painter.scale(dpi / 72.0, dpi / 72.0);
        for (int i = 0; i < pages.pageCount(); ++i) {
            // Each page after the first starts a new PDF page.
            if (i > 0) writer.newPage();
            pages.paintPage(painter, i);
        }
        painter.end();
    }
    MoveIntoPlace(part, path);
}

} // namespace ktr
