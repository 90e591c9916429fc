// The HTML page and the CSV file of a result.
#include "ReportLines.h"
#include "ReportRender.h"
#include "ReportTexts.h"
#include "ReportUtil.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <unistd.h>

namespace ktr {

// The part file sits beside the target, with the process id appended so two processes writing the
// same path use different part files.
std::string PartName(const std::string& path) { return path + ".part" + std::to_string(::getpid()); }

// rename replaces path in one step, so readers see either the old file or the new one. On failure
// the part file is deleted and the system's error text goes into the ReportError.
void MoveIntoPlace(const std::string& tmp, const std::string& path) {
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        // errno is read before remove, which may change it.
        const std::string why = std::strerror(errno);
        std::remove(tmp.c_str());
        throw ReportError("无法写入文件 " + path + "：" + why);
    }
}

namespace {

// Writes go to the part file; finish() closes it, checks the stream and renames it over the
// target. If finish is never reached, for example after an exception while rendering, the
// destructor deletes the part file and the target is left as it was.
class OutFile {
public:
    // out_ is declared after part_, so part_ is already set when the stream opens it.
    explicit OutFile(const std::string& path) : path_(path), part_(PartName(path)), out_(part_, std::ios::binary) {
        if (!out_) throw ReportError("无法写入文件 " + path + "：" + std::strerror(errno));
    }
    ~OutFile() {
        if (!done_) {
            out_.close();
            std::remove(part_.c_str());
        }
    }
    std::ofstream& out() { return out_; }
    void finish() {
        out_.close();
        // Checking after close also catches write errors that surface only when the buffer is
        // flushed.
        if (!out_) throw ReportError("无法写入文件 " + path_ + "。");
        MoveIntoPlace(part_, path_);
        // done_ is set only after a successful rename; if MoveIntoPlace throws, it has already
        // removed the part file.
        done_ = true;
    }

private:
    std::string path_, part_;
    std::ofstream out_;
    bool done_ = false;
};

// Quotes a field only when it holds a comma, quote, CR or LF, doubling inner quotes: a"b becomes
// "a""b".
std::string csvField(const std::string& t) {
    if (t.find_first_of(",\"\r\n") == std::string::npos) return t;
    std::string out = "\"";
    for (char c : t) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// The @page size rule is appended after this text in RenderHtml, from the design's orientation.
const char* kStyle = R"(
body { font-family: 'WenQuanYi Zen Hei', 'AR PL UMing CN', 'Noto Sans CJK SC', SimSun, sans-serif; font-size: 13px; color: #202020; margin: 24px; }
header { text-align: center; }
.company { font-size: 20px; font-weight: bold; }
h1 { font-size: 17px; margin: 4px 0 8px; }
.meta { display: flex; justify-content: space-between; font-size: 12px; }
.conditions { text-align: left; font-size: 12px; margin: 6px 0 10px; }
.conditions dt { display: inline; font-weight: bold; }
.conditions dd { display: inline; margin: 0 16px 0 4px; }
table.load { border-collapse: collapse; width: 100%; }
table.load th { background: #e4e8ee; text-align: left; padding: 3px 6px; }
table.load td { padding: 2px 6px; border-bottom: 1px solid #e0e0e0; }
table.load .num { text-align: right; }
tr.heading td { background: #f0f3f8; font-weight: bold; }
tr.subtotal td { background: #f4f4f4; font-weight: bold; }
tr.total td { background: #e0e0e0; font-weight: bold; border-top: 2px solid #000; }
tr.overloaded td.mark, tr.overloaded td.pct { color: #c02020; }
p.noload { text-align: center; font-size: 15px; margin: 16px; }
section.chart { margin-top: 18px; }
section.chart figure { display: inline-block; margin: 4px; }
.signoff { display: flex; justify-content: space-around; margin-top: 24px; font-size: 14px; }
footer { border-top: 1px solid #909090; margin-top: 12px; padding-top: 4px; font-size: 12px; }
.page-break { break-before: page; page-break-before: always; }
)";

} // namespace

namespace {

// The page into `o`; the file and the web site share it.
void RenderHtml(std::ostream& o, const ReportResult& result, const ReportDesign& designIn, const HtmlOptions& options) {
    // Writes the whole page into o. A design with no columns falls back to the default set, on a
    // copy so the caller's design is unchanged.
    ReportDesign design = designIn;
    if (design.columns.empty()) design.columns = ReportDesign::Default().columns;
    const ReportHeader& h = result.header;
    const Language lang = h.language();
    const bool en = lang == Language::English;
    // English uses a colon and space; the other languages use a full-width colon.
    const std::string colon = en ? ": " : "：";
    const std::string title = design.title.empty() ? h.title : design.title;
    o << "<!DOCTYPE html>\n<html lang=\"" << (en ? "en" : lang == Language::Traditional ? "zh-TW" : "zh-CN")
      << "\">\n<head>\n<meta charset=\"utf-8\">\n<title>" << XmlEscape(title) << "</title>\n<style>" << kStyle
      << "@page { size: A4 " << (design.orientation == Orientation::Landscape ? "landscape" : "portrait")
      << "; }\n</style>\n</head>\n<body class=\"" << GroupingKey(design.grouping) << "\">\n<header>\n"
      << "<div class=\"company\">" << XmlEscape(h.companyName) << "</div>\n<h1>" << XmlEscape(title) << "</h1>\n"
      << "<div class=\"meta\"><span class=\"printdate\">" << XmlEscape(ReportText(lang, Text::PrintDate) + colon)
      << XmlEscape(h.printDateText()) << "</span><span class=\"factory\">"
      << XmlEscape(ReportText(lang, Text::Factory) + colon +
                   (h.factory.empty() ? ReportText(lang, Text::AllFactories) : h.factory + " " + h.factoryName))
      << "</span></div>\n<dl class=\"conditions\">";
    for (const Condition& c : h.conditions)
        o << "<dt>" << XmlEscape(c.caption) << "</dt><dd>" << XmlEscape(c.value) << "</dd>";
    o << "</dl>\n</header>\n";
    // The header row is kept as a string so it can be written again when a page break starts a new
    // table.
    std::string head = "<thead><tr>";
    for (Column c : design.columns)
        head += "<th class=\"" + std::string(ColumnKey(c)) + (IsNumberColumn(c) ? " num" : "") + "\">" +
                XmlEscape(ColumnTitle(lang, c)) + "</th>";
    head += "</tr></thead>\n";
    o << "<table class=\"load\">\n" << head << "<tbody>\n";
    // Heading rows span every shown column.
    const std::string span = std::to_string(design.columns.size());
    bool noLoad = false, firstHeading = true;
    TableLines(result, design.grouping).read({}, [&](const TableLine& line, const LinePosition&) {
        switch (line.kind) {
        case TableLine::Kind::Heading:
            // Printed with page breaks, every work centre after the first starts a page (and a
            // table of its own, so the column heads come again).
            if (options.pageBreaks && !firstHeading)
                o << "</tbody>\n</table>\n<table class=\"load page-break\">\n" << head << "<tbody>\n";
            firstHeading = false;
            o << "<tr class=\"heading\"><td colspan=\"" << span << "\">" << XmlEscape(LineLabel(result, line))
              << "</td></tr>\n";
            return true;
        // NoLoad writes no row, only a flag; its message goes after the table.
        case TableLine::Kind::NoLoad: noLoad = true; return true;
        // Data, Subtotal and Total open their row here, then leave the switch for the shared cell
        // loop below.
        case TableLine::Kind::Data: o << (line.values.overloaded() ? "<tr class=\"data overloaded\">" : "<tr class=\"data\">"); break;
        case TableLine::Kind::Subtotal: o << "<tr class=\"subtotal\">"; break;
        case TableLine::Kind::Total: o << "<tr class=\"total\">"; break;
        }
        for (Column c : design.columns) {
            // Overload and load-percent cells get their own classes, so the stylesheet can colour
            // them on overloaded rows.
            const char* cls = c == Column::Overload ? "mark" : c == Column::LoadPercent ? "pct num" : IsNumberColumn(c) ? "num" : "";
            o << "<td" << (*cls ? std::string(" class=\"") + cls + "\"" : std::string()) << ">"
              << XmlEscape(CellText(result, design, line, c)) << "</td>";
        }
        o << "</tr>\n";
        return true;
    });
    o << "</tbody>\n</table>\n";
    if (noLoad) o << "<p class=\"noload\">" << XmlEscape(ReportText(lang, Text::NoLoad)) << "</p>\n";
    if (!h.signOff.empty()) {
        o << "<div class=\"signoff\">";
        for (const auto& l : h.signOff.lines) o << "<span>" << XmlEscape(l) << "</span>";
        o << "</div>\n";
    }
    // BuildChartData may coarsen the design's grouping. The legend is 420 wide and each panel 420
    // by 200 in SVG units.
    if (design.showChart) {
        const ChartData chart = BuildChartData(result, design.grouping);
        o << "<section class=\"chart" << (options.pageBreaks ? " page-break" : "") << "\">\n<h2>"
          << XmlEscape(ReportText(lang, Text::ChartTitle)) << "</h2>\n"
          << "<div class=\"legend\">" << SceneToSvg(LayoutChartLegend(lang, 420)) << "</div>\n";
        for (const ChartSeries& s : chart.series)
            o << "<figure>" << SceneToSvg(LayoutChartPanel(result, chart, s, 420, 200)) << "</figure>\n";
        o << "</section>\n";
    }
    if (!h.footer.empty()) {
        o << "<footer>";
        for (const auto& l : h.footer.lines) o << "<div>" << XmlEscape(l) << "</div>";
        o << "</footer>\n";
    }
    o << "</body>\n</html>\n";
}

} // namespace

// Renders with default options and writes through a part file, which replaces path only once the
// page is complete.
void WriteHtml(const ReportResult& result, const ReportDesign& design, const std::string& path) {
    OutFile file(path);
    RenderHtml(file.out(), result, design, {});
    file.finish();
}

std::string HtmlPage(const ReportResult& result, const ReportDesign& design, const HtmlOptions& options) {
    std::ostringstream o;
    // Without a language override the result is rendered as it is. Otherwise a copy of the whole
    // result gets the code page this code assigns to that language, because the fixed texts follow
    // header.language().
    if (!options.language) {
        RenderHtml(o, result, design, options);
        return o.str();
    }
    // Every fixed text (headings, totals, chart) follows the header's code page.
    ReportResult other = result;
    other.header.codePage = *options.language == Language::English       ? 437
                            : *options.language == Language::Traditional ? 950
                                                                         : 936;
    RenderHtml(o, other, design, options);
    return o.str();
}

// Reads the stored rows rather than the grouped table lines, so the CSV has one line per row
// whatever the design's grouping. Only CSV columns are kept, in the design's order.
void WriteCsv(const ReportResult& result, const ReportDesign& designIn, const std::string& path) {
    std::vector<Column> cols;
    for (Column c : (designIn.columns.empty() ? ReportDesign::Default().columns : designIn.columns))
        if (IsCsvColumn(c)) cols.push_back(c);
    // operator[] gives an empty name for a code with no work-centre entry, and inserts that entry.
    std::map<std::string, std::string> names;
    for (const WorkCentreTotal& w : result.workCentres) names[w.code] = w.name;
    OutFile file(path);
    std::ofstream& o = file.out();
    for (size_t i = 0; i < cols.size(); ++i) o << (i ? "," : "") << ColumnKey(cols[i]);
    // CRLF ends the header line and every row.
    o << "\r\n";
    // Without a rows object, only the header line is written.
    if (result.rows) {
        result.rows->read(0, [&](const LoadRow& r) {
            for (size_t i = 0; i < cols.size(); ++i) {
                if (i) o << ',';
                switch (cols[i]) {
                case Column::WorkCentre: o << csvField(r.workCentre); break;
                case Column::WorkCentreName: o << csvField(names[r.workCentre]); break;
                // The date is written as stored, without quoting.
                case Column::Date: o << r.date8; break;
                case Column::WorkOrderHours: o << FormatFixed(r.workOrderHours, 2); break;
                case Column::PlanHours: o << FormatFixed(r.planHours, 2); break;
                case Column::LoadHours: o << FormatFixed(r.loadHours(), 2); break;
                case Column::CapacityHours: o << FormatFixed(r.capacityHours, 2); break;
                case Column::LoadPercent:
                    // An empty load percent leaves the field blank, so the row keeps its column
                    // count.
                    if (const auto p = r.loadPercent()) o << FormatFixed(*p, 1);
                    break;
                // SpareHours and Overload never reach this switch after the IsCsvColumn filter.
                default: break;
                }
            }
            o << "\r\n";
            return true;
        });
    }
    file.finish();
}

} // namespace ktr
