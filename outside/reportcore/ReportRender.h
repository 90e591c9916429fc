#pragma once
// Rendering a result with a design: the pages (PDF, printer, the viewer's page images), a
// self-contained HTML page and the CSV data file.
//
// Pages are A4 in points (1/72 inch). Every page has the header: company name, report title,
// print date in the chosen date type with the company's separator, the conditions; then the
// table lines, the footer and the sign-off (on every page when the options say so, else once at
// the end) and the page number. The chart pages follow the table.
#include "ReportChart.h"
#include "ReportDesign.h"
#include "ReportModel.h"

#include <memory>
#include <optional>
#include <string>

class QImage;
class QPainter;
class QSizeF;

namespace ktr {

class KTR_API ReportPages {
public:
    // One pass over the rows to break the table into pages (and one to gather the chart).
    ReportPages(ReportResult result, ReportDesign design);
    ~ReportPages();
    ReportPages(const ReportPages&) = delete;
    ReportPages& operator=(const ReportPages&) = delete;

    const ReportResult& result() const;
    const ReportDesign& design() const;
    const ChartData& chart() const;
    QSizeF pageSize() const; // points
    int pageCount() const;
    int tablePageCount() const;
    // Paints page `index` (0-based); the painter's unit must be the point.
    void paintPage(QPainter& painter, int index) const;
    // The page as a picture at `dpi` dots per inch, white background.
    QImage pageImage(int index, double dpi) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Each writes to a file beside `path` and renames it into place, so a failed run never leaves a
// half-written file under the name. Raise ReportError with the reason.
KTR_API void WritePdf(const ReportPages& pages, const std::string& path);
KTR_API void WriteHtml(const ReportResult& result, const ReportDesign& design, const std::string& path);

// How the web site asks for the page: the language of the fixed texts (none: the result's own)
// and whether each work centre after the first starts a printed page of its own (a table of its
// own with the column heads again) and the chart too.
struct HtmlOptions {
    std::optional<Language> language;
    bool pageBreaks = false;
};
// The same page as WriteHtml, as text (UTF-8).
KTR_API std::string HtmlPage(const ReportResult& result, const ReportDesign& design, const HtmlOptions& options = {});
// Header "work_centre,date,work_order_hours,plan_hours,load_hours,capacity_hours,load_percent" for
// the default design (the design's visible data columns in its order otherwise); one line per
// work centre and day, dates YYYYMMDD, hours with two decimals, percent with one (empty without
// capacity); no total lines. UTF-8, lines end in CR LF, fields quoted when they hold , " or a
// line break.
KTR_API void WriteCsv(const ReportResult& result, const ReportDesign& design, const std::string& path);

} // namespace ktr
