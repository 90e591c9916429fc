// The rendered outputs: PDF read back with the poppler tools, HTML, CSV, and what a design
// changes in each.
#include "ReportFixture.h"

#include "ReportLines.h"
#include "ReportRender.h"

#include <QImage>

#include <regex>
#include <sstream>

using namespace rtest;
using ktr::Column;

namespace {

// The directory is created once, on the first call, and shared by every test in the file, so each
// test writes under a name of its own.
std::string out(const std::string& name) {
    static const std::string dir = kttest::MakeTempDir("render");
    return dir + "/" + name;
}

// Scans from row 0, returning false once the match is copied and true to keep reading. If no row
// matches, the result is a default LoadRow.
ktr::LoadRow firstRowOf(const ktr::ReportResult& r, const std::string& centre, const std::string& date8) {
    ktr::LoadRow found;
    r.rows->read(0, [&](const ktr::LoadRow& row) {
        if (row.workCentre == centre && row.date8 == date8) {
            found = row;
            return false;
        }
        return true;
    });
    return found;
}

TEST(PdfReport, ShowsHeaderRowsAndTotalsWithEmbeddedChineseFonts) {
    const ktr::ReportResult r = January();
    const ktr::ReportPages pages(r, ktr::ReportDesign::Default());
    ASSERT_GT(pages.tablePageCount(), 1);
    // The expected count is the table pages plus one chart page holding the five panels.
    EXPECT_EQ(pages.pageCount(), pages.tablePageCount() + 1) << "five panels fit one chart page";
    WritePdf(pages, out("jan.pdf"));
    const std::string text = Poppler("pdftotext", out("jan.pdf"));
    // One company name per page header plus one in the footer.
    EXPECT_EQ(CountOf(text, "示范电子股份有限公司"), pages.pageCount() + 1) << "on every page, and the footer's";
    EXPECT_EQ(CountOf(text, "工作中心负荷表"), pages.pageCount());
    EXPECT_NE(text.find("制表日期：2024/03/05"), std::string::npos);
    EXPECT_NE(text.find("选择日期：2024/01/01 ~ 2024/01/31"), std::string::npos);
    EXPECT_NE(text.find("第 1 页，共 " + std::to_string(pages.pageCount()) + " 页"), std::string::npos);

    // One row: the centre, the day and its figures in the column order.
    const ktr::LoadRow row = firstRowOf(r, "WC-DIP", "20240115");
    // The pattern is built with the same two-decimal formatting the report uses, and \s+ absorbs
    // whatever spacing pdftotext puts between cells. The dots in the numbers are regex wildcards,
    // which still match the literal dot.
    const std::string rowText = "WC-DIP\\s+2024/01/15\\s+" + ktr::FormatFixed(row.workOrderHours, 2) + "\\s+" +
                                ktr::FormatFixed(row.planHours, 2) + "\\s+" + ktr::FormatFixed(row.loadHours(), 2) +
                                "\\s+" + ktr::FormatFixed(row.capacityHours, 2);
    EXPECT_TRUE(std::regex_search(text, std::regex(rowText))) << rowText;
    // The grand total and a subtotal.
    const std::string total = "合计\\s+" + ktr::FormatFixed(r.total.workOrderHours, 2) + "\\s+" +
                              ktr::FormatFixed(r.total.planHours, 2) + "\\s+" + ktr::FormatFixed(r.total.loadHours(), 2);
    EXPECT_TRUE(std::regex_search(text, std::regex(total))) << total;
    // One subtotal line per work centre.
    EXPECT_EQ(CountOf(text, "小计"), static_cast<int>(r.workCentres.size()));
    // Footer and sign-off once, at the end of the table.
    EXPECT_EQ(CountOf(text, "本报表由系统自动产生"), 1);
    EXPECT_EQ(CountOf(text, "核准："), 1);

    // 595 x 842 points is A4 portrait.
    EXPECT_TRUE(std::regex_search(Poppler("pdfinfo", out("jan.pdf")), std::regex(R"(Page size:\s+595 x 842 pts)")));
    const std::string fonts = Poppler("pdffonts", out("jan.pdf"));
    int listed = 0;
    std::istringstream lines(fonts);
    std::string line;
    // The first two lines of the pdffonts output are its column heading and rule, so they are
    // skipped. Every later line must show yes in the embedded column, followed by the sub and uni
    // flags and the object and generation numbers.
    for (int i = 0; std::getline(lines, line); ++i) {
        if (i < 2 || line.empty()) continue;
        ++listed;
        EXPECT_TRUE(std::regex_search(line, std::regex(R"(\s+yes\s+(yes|no)\s+(yes|no)\s+\d+\s+\d+\s*$)"))) << line;
    }
    // Guards against an empty listing, which would let the loop check nothing.
    EXPECT_GT(listed, 0) << fonts;
    EXPECT_NE(fonts.find("WenQuanYi"), std::string::npos) << fonts;
}

TEST(PdfReport, BlocksMarkedForEveryPageAreOnEveryPage) {
    ktr::ReportResult r = January();
    // With everyPage set, the footer repeats on each page while the sign-off still appears once.
    r.header.footer.everyPage = true;
    const ktr::ReportPages pages(r, ktr::ReportDesign::Default());
    WritePdf(pages, out("everypage.pdf"));
    const std::string text = Poppler("pdftotext", out("everypage.pdf"));
    EXPECT_EQ(CountOf(text, "本报表由系统自动产生"), pages.pageCount());
    EXPECT_EQ(CountOf(text, "核准："), 1);
}

TEST(HtmlReport, HoldsTheRowsTotalsAndAnSvgChart) {
    const ktr::ReportResult r = January();
    WriteHtml(r, ktr::ReportDesign::Default(), out("jan.html"));
    const std::string html = Slurp(out("jan.html"));
    EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u);
    // 155 = 5 centres × 31 days. The open quote prefix matches any class that begins with data.
    EXPECT_EQ(CountOf(html, "<tr class=\"data"), 155) << "five centres, 31 days";
    EXPECT_EQ(CountOf(html, "<tr class=\"subtotal\">"), 5);
    EXPECT_EQ(CountOf(html, "<tr class=\"total\">"), 1);
    EXPECT_NE(html.find("<td>合计</td><td></td><td class=\"num\">" + ktr::FormatFixed(r.total.workOrderHours, 2)),
              std::string::npos);
    EXPECT_NE(html.find("示范电子股份有限公司"), std::string::npos);
    EXPECT_NE(html.find("制表日期：2024/03/05"), std::string::npos);
    EXPECT_EQ(CountOf(html, "<figure><svg xmlns=\"http://www.w3.org/2000/svg\""), 5);
    EXPECT_GT(CountOf(html, "fill=\"#59A14F\""), 10) << "plan bars (the demo's January orders are closed)";
    // The page must be self-contained: no scripts and no external sources.
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_EQ(html.find("src=\""), std::string::npos) << "nothing outside the page";
}

TEST(HtmlReport, EscapesTextsFromTheDatabase) {
    ktr::ReportResult r = January();
    r.header.footer.lines = {"<b>a & b</b>"};
    WriteHtml(r, ktr::ReportDesign::Default(), out("escape.html"));
    const std::string html = Slurp(out("escape.html"));
    // The footer text must appear escaped and never as raw markup.
    EXPECT_NE(html.find("&lt;b&gt;a &amp; b&lt;/b&gt;"), std::string::npos);
    EXPECT_EQ(html.find("<b>a & b"), std::string::npos);
}

TEST(CsvReport, IsExactlyTheDataOneLinePerCentreAndDay) {
    ktr::ReportResult r;
    // Worked example for A,1: the code is quoted because it contains a comma. Load is 1.005 + 2.5
    // = 3.505, shown as 3.51. The percent is 3.505 / 8 = 43.81%, shown as 43.8. B has zero
    // capacity, so its percent cell is left empty.
    r.workCentres = {{"A,1", "x", "01", 8, {}}, {"B", "y", "01", 0, {}}};
    r.rows = std::make_shared<ktr::VectorRows>(std::vector<ktr::LoadRow>{
        {"A,1", "20240101", 1.005, 2.5, 8}, {"A,1", "20240102", 0, 0, 8}, {"B", "20240101", 3, 0, 0}});
    WriteCsv(r, ktr::ReportDesign::Default(), out("small.csv"));
    EXPECT_EQ(Slurp(out("small.csv")),
              "work_centre,date,work_order_hours,plan_hours,load_hours,capacity_hours,load_percent\r\n"
              "\"A,1\",20240101,1.01,2.50,3.51,8.00,43.8\r\n"
              "\"A,1\",20240102,0.00,0.00,0.00,8.00,0.0\r\n"
              "B,20240101,3.00,0.00,3.00,0.00,\r\n");
}

TEST(CsvReport, JanuaryHasOneLinePerRowWithTheComputedFigures) {
    const ktr::ReportResult r = January();
    WriteCsv(r, ktr::ReportDesign::Default(), out("jan.csv"));
    const std::string csv = Slurp(out("jan.csv"));
    // One header line plus 155 data lines.
    EXPECT_EQ(CountOf(csv, "\r\n"), 156);
    const ktr::LoadRow row = firstRowOf(r, "WC-SMT1", "20240120");
    // The percent is optional; it is empty when capacity is zero, as the small CSV shows.
    const auto pct = row.loadPercent();
    ASSERT_TRUE(pct.has_value());
    EXPECT_NE(csv.find("\r\nWC-SMT1,20240120," + ktr::FormatFixed(row.workOrderHours, 2) + "," +
                       ktr::FormatFixed(row.planHours, 2) + "," + ktr::FormatFixed(row.loadHours(), 2) + "," +
                       ktr::FormatFixed(row.capacityHours, 2) + "," + ktr::FormatFixed(*pct, 1) + "\r\n"),
              std::string::npos);
}

TEST(ReportDesign, ColumnsOrientationAndGroupingChangeEveryOutput) {
    const ktr::ReportResult r = January();
    ktr::ReportDesign d = ktr::ReportDesign::Default();
    // The expected header below shows that the Overload column gives no CSV field, and that CSV
    // keeps daily rows despite Week grouping.
    d.columns = {Column::Date, Column::WorkCentre, Column::LoadHours, Column::Overload};
    d.orientation = ktr::Orientation::Landscape;
    d.grouping = ktr::Grouping::Week;
    d.title = "负荷周报";

    WriteCsv(r, d, out("design.csv"));
    const std::string csv = Slurp(out("design.csv"));
    EXPECT_EQ(csv.substr(0, csv.find("\r\n")), "date,work_centre,load_hours") << "CSV stays daily";
    EXPECT_EQ(CountOf(csv, "\r\n"), 156);

    WriteHtml(r, d, out("design.html"));
    const std::string html = Slurp(out("design.html"));
    // Four header cells, one for each chosen column.
    EXPECT_EQ(CountOf(html, "<th "), 4);
    EXPECT_EQ(html.find("工单工时"), std::string::npos);
    // 25 = 5 centres × 5 weeks. The week from 29 January is cut at the 31st, as the next check
    // shows.
    EXPECT_EQ(CountOf(html, "<tr class=\"data"), 25) << "weeks from Monday 1, 8, 15, 22 and 29 January";
    EXPECT_NE(html.find("<td>2024/01/29~2024/01/31</td><td>WC-ASSY</td>"), std::string::npos);
    EXPECT_NE(html.find("size: A4 landscape"), std::string::npos);
    EXPECT_NE(html.find("<h1>负荷周报</h1>"), std::string::npos);

    const ktr::ReportPages pages(r, d);
    WritePdf(pages, out("design.pdf"));
    const std::string info = Poppler("pdfinfo", out("design.pdf"));
    // 842 x 595 points is A4 landscape.
    EXPECT_TRUE(std::regex_search(info, std::regex(R"(Page size:\s+842 x 595 pts)"))) << info;
    const std::string text = Poppler("pdftotext", out("design.pdf"));
    EXPECT_EQ(text.find("工单工时"), std::string::npos);
    EXPECT_NE(text.find("负荷周报"), std::string::npos);
    EXPECT_TRUE(std::regex_search(text, std::regex("2024/01/08~2024/01/14\\s+WC-DIP"))) << text.substr(0, 3000);

    // Monthly grouping gives one January row per centre.
    d.grouping = ktr::Grouping::Month;
    WriteHtml(r, d, out("month.html"));
    const std::string month = Slurp(out("month.html"));
    EXPECT_EQ(CountOf(month, "<tr class=\"data"), 5);
    EXPECT_NE(month.find("<td>2024/01</td>"), std::string::npos);
}

TEST(ReportDesign, ReadsBackWhatItWritesAndRefusesNonsense) {
    ktr::ReportDesign d = ktr::ReportDesign::Default();
    d.columns = {Column::LoadPercent, Column::WorkCentreName};
    d.grouping = ktr::Grouping::Month;
    d.showChart = false;
    // The design must survive a round trip through JSON. The refused inputs are a non-object, an
    // unknown column, a repeated column, no columns, an unknown grouping and an unknown
    // orientation.
    EXPECT_EQ(ktr::ReportDesign::FromJson(d.toJson()), d);
    for (const char* bad : {"[]", "{\"columns\": [\"date\", \"nope\"]}", "{\"columns\": [\"date\", \"date\"]}",
                            "{\"columns\": []}", "{\"grouping\": \"year\"}", "{\"orientation\": \"up\"}"})
        EXPECT_THROW(ktr::ReportDesign::FromJson(bad), ktr::ReportError) << bad;
}

TEST(ReportPages, APageCanBeDrawnWithoutTheOnesBeforeIt) {
    // The last table page starts where the lines before it end: its first line follows the
    // last line of the page before, whether the pages were drawn or not.
    const ktr::ReportResult r = January();
    const ktr::ReportPages pages(r, ktr::ReportDesign::Default());
    // Drawing the last table page twice, with no earlier page drawn, must give identical images.
    const QImage last = pages.pageImage(pages.tablePageCount() - 1, 72);
    const QImage again = pages.pageImage(pages.tablePageCount() - 1, 72);
    EXPECT_EQ(last, again);
    std::vector<std::string> labels;
    ktr::TableLines(r, ktr::Grouping::Day).read({}, [&](const ktr::TableLine& l, const ktr::LinePosition&) {
        labels.push_back(ktr::CellText(r, pages.design(), l, Column::Date));
        return true;
    });
    // The 155 lines are the day lines of five centres over 31 days; the rest include five
    // subtotals and one total.
    EXPECT_EQ(labels.size(), 5u + 155u + 5u + 1u);
    const std::string text = [&] {
        WritePdf(pages, out("pages.pdf"));
        return Poppler("pdftotext", out("pages.pdf"));
    }();
    // 15 January occurs once per centre, so any count other than five means a line was dropped or
    // repeated at a break.
    EXPECT_EQ(CountOf(text, "2024/01/15"), 5) << "no line lost or repeated where pages break";
}

} // namespace

// The web site's page: the fixed texts in the language asked for (texts from the database stay
// as stored), and with page breaks each work centre after the first starts a table of its own.
TEST(HtmlReport, PageInTheLanguageAskedForWithPageBreaks) {
    const ktr::ReportResult r = January();
    // Each case pairs a language with the lang attribute, the total cell and the work-centre
    // heading expected in it.
    struct Case {
        ktr::Language lang;
        const char* htmlLang;
        const char* total;
        const char* heading;
    } cases[] = {
        {ktr::Language::English, "lang=\"en\"", "<td>Total</td>", "Work centre: "},
        {ktr::Language::Traditional, "lang=\"zh-TW\"", "<td>合計</td>", "工作中心："},
        {ktr::Language::Simplified, "lang=\"zh-CN\"", "<td>合计</td>", "工作中心："},
    };
    for (const Case& c : cases) {
        ktr::HtmlOptions options;
        options.language = c.lang;
        const std::string html = ktr::HtmlPage(r, ktr::ReportDesign::Default(), options);
        EXPECT_NE(html.find(c.htmlLang), std::string::npos) << c.htmlLang;
        EXPECT_NE(html.find(c.total), std::string::npos) << c.total;
        EXPECT_NE(html.find(c.heading), std::string::npos) << c.heading;
        EXPECT_NE(html.find("示范电子股份有限公司"), std::string::npos) << "the company name as stored";
        EXPECT_EQ(CountOf(html, "page-break\""), 0) << "no breaks unless asked";
    }
    // HtmlPage with default options must equal the file WriteHtml produces.
    EXPECT_EQ(ktr::HtmlPage(r, ktr::ReportDesign::Default()), [&] {
        WriteHtml(r, ktr::ReportDesign::Default(), out("same.html"));
        return Slurp(out("same.html"));
    }()) << "the page and the file are the same";

    ktr::HtmlOptions breaks;
    breaks.pageBreaks = true;
    const std::string html = ktr::HtmlPage(r, ktr::ReportDesign::Default(), breaks);
    // Only centres after the first start a breaking table, so five centres give four breaks. Each
    // of the five tables still has its own header.
    EXPECT_EQ(CountOf(html, "<table class=\"load page-break\">"), 4) << "five centres";
    EXPECT_EQ(CountOf(html, "<thead>"), 5);
    EXPECT_EQ(CountOf(html, "<tr class=\"data"), 155);
    EXPECT_EQ(CountOf(html, "<section class=\"chart page-break\">"), 1);
}
