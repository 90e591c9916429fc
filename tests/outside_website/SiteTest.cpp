// The web report site: the query keys as the report form writes them (no escaping, the pair
// IsPageBreak='N') and as a browser sends them (percent-encoded), the answers for the owner,
// for anyone else and for malformed requests, and the real program's page in headless Chromium.
#include "ReportSamples.h"
#include "ReportSite.h"
#include "TestSupport.h"

#include "ResultStore.h"
#include "lib/HttpProbe.h"

#include <QFile>
#include <QImage>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <filesystem>


namespace {

using kttest::Chromium;

int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

const std::string kJob = "20240305000017";
const std::string kTable = "WCLR3120240305000017202403050001";

std::string FormQuery(const std::string& user, const std::string& table, const std::string& culture = "zh-CHS",
                      const std::string& pageBreak = "'N'") {
    return "UserID=" + user + "&CompanyID=SDTest60&DbName=SDTest60&Culture=" + culture +
           "&ReportID=WCLR31&ExtName=&MainTable=" + table + "&IsPageBreak=" + pageBreak + "&SendKey=20240305101500";
}

std::string Page(const std::string& query) { return std::string(site::kReportPath) + "?" + query; }

TEST(SiteQuery, AsTheFormWritesItAndAsABrowserSendsIt) {
    struct Case {
        const char* query;
        const char* user;
        ktr::Language lang;
        bool pageBreak;
    } cases[] = {
        {"UserID=796&CompanyID=SDTest60&DbName=SDTest60&Culture=zh-CHS&ReportID=WCLR31&ExtName=&MainTable=WCLR31X1"
         "&IsPageBreak='N'&SendKey=20240305101500",
         "796", ktr::Language::Simplified, false},
        {"UserID=796&CompanyID=SDTest60&DbName=SDTest60&Culture=en&ReportID=WCLR31&ExtName=&MainTable=WCLR31X1"
         "&IsPageBreak=%27Y%27&SendKey=20240305101500",
         "796", ktr::Language::English, true},
        {"userid=%E6%9D%8E%E4%BC%9F&maintable=WCLR31X1&culture=ZH-CHT&ispagebreak=y", "李伟", ktr::Language::Traditional,
         true},
        {"UserID=李伟&MainTable=WCLR31X1", "李伟", ktr::Language::Simplified, false},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto r = site::ParseQuery(c.query, error);
        ASSERT_TRUE(r.has_value()) << c.query << ": " << error;
        EXPECT_EQ(r->userId, c.user);
        EXPECT_EQ(r->mainTable, "WCLR31X1");
        EXPECT_EQ(r->language, c.lang) << c.query;
        EXPECT_EQ(r->pageBreak, c.pageBreak) << c.query;
    }
    std::string error;
    const auto full = site::ParseQuery(cases[0].query, error);
    EXPECT_EQ(full->companyId, "SDTest60");
    EXPECT_EQ(full->dbName, "SDTest60");
    EXPECT_EQ(full->reportId, "WCLR31");
    EXPECT_EQ(full->extName, "");
    EXPECT_EQ(full->sendKey, "20240305101500");

    const std::pair<const char*, const char*> bad[] = {
        {"", "UserID is missing"},
        {"UserID=796", "MainTable is missing"},
        {"UserID=796&MainTable=../results", "is no report name"},
        {"UserID=796&MainTable=A&MainTable=B", "given twice"},
        {"UserID=796&MainTable=A&Culture=fr", "Culture \"fr\""},
        {"UserID=796&MainTable=A&IsPageBreak='Q'", "IsPageBreak \"'Q'\""},
        {"UserID=%ZZ&MainTable=A", "not percent-encoded properly"},
        {"UserID=796&MainTable=A&SendKey=2024", "SendKey \"2024\""},
        {"UserID=796&MainTable", "has no \"=\""},
        {"UserID=796&MainTable=A&ExtName=a/b", "ExtName \"a/b\""},
    };
    for (const auto& [query, reason] : bad) {
        error.clear();
        EXPECT_FALSE(site::ParseQuery(query, error).has_value()) << query;
        EXPECT_NE(error.find(reason), std::string::npos) << query << ": " << error;
    }
}

class SiteAnswers : public ::testing::Test {
protected:
    void SetUp() override {
        path = kttest::MakeTempDir("site") + "/results.db";
        store = ktr::OpenSqliteResultStore(path);
        kttest::SaveResult(*store, kttest::SmallResult(kJob, "796"));
    }
    site::Response Get(const std::string& target, const std::string& method = "GET") {
        return site::Answer(*store, method, target);
    }
    std::string path;
    std::unique_ptr<ktr::ResultStore> store;
};

TEST_F(SiteAnswers, TheOwnerSeesTheReportOthersSeeNone) {
    const site::Response mine = Get(Page(FormQuery("796", kTable)));
    ASSERT_EQ(mine.status, 200) << mine.body;
    EXPECT_EQ(Count(mine.body, "<tr class=\"data"), 10);
    EXPECT_EQ(Count(mine.body, "<tr class=\"subtotal\">"), 2);
    EXPECT_EQ(Count(mine.body, "<tr class=\"total\">"), 1);
    EXPECT_NE(mine.body.find("<td>合计</td>"), std::string::npos);
    EXPECT_EQ(Get("/server/REPORTVIEW.aspx?" + FormQuery("796", kTable)).status, 200) << "paths in any case";
    EXPECT_EQ(Get(Page(FormQuery("796", kTable)), "HEAD").status, 200);

    // Someone else, another company, program or extension: the same page as for no report.
    const std::string others[] = {
        FormQuery("DS", kTable),
        "UserID=796&CompanyID=DEMO02&MainTable=" + kTable,
        "UserID=796&ReportID=MOCR01&MainTable=" + kTable,
        "UserID=796&ExtName=X&MainTable=" + kTable,
        FormQuery("796", "WCLR3120240305000099202403050001"),
    };
    for (const std::string& q : others) {
        const site::Response r = Get(Page(q));
        EXPECT_EQ(r.status, 404) << q;
        EXPECT_NE(r.body.find("<h1>404 没有这份报表</h1>"), std::string::npos) << r.body;
        EXPECT_EQ(r.body.find("<table"), std::string::npos) << q;
    }
    EXPECT_NE(Get(Page(FormQuery("DS", kTable, "en"))).body.find("User DS has no report named " + kTable + "."),
              std::string::npos);

    const site::Response bad = Get(Page("UserID=796&MainTable=" + kTable + "&Culture=en&IsPageBreak=maybe"));
    EXPECT_EQ(bad.status, 400);
    EXPECT_NE(bad.body.find("<h1>400 Bad request</h1>"), std::string::npos) << "in the culture asked for";
    EXPECT_NE(bad.body.find("IsPageBreak &quot;maybe&quot; is neither Y nor N"), std::string::npos) << bad.body;
    EXPECT_EQ(Get(Page(FormQuery("796", kTable)), "POST").status, 405);
    const site::Response elsewhere = Get("/Server/Other.aspx?Culture=en&UserID=796&MainTable=" + kTable);
    EXPECT_EQ(elsewhere.status, 404);
    EXPECT_NE(elsewhere.body.find("This site has only /Server/ReportView.aspx."), std::string::npos);
}

TEST_F(SiteAnswers, TheOwnersDesignAndTheCultureAskedFor) {
    ktr::ReportDesign d;
    d.columns = {ktr::Column::Date, ktr::Column::WorkCentre, ktr::Column::LoadHours};
    d.title = "我的负荷表";
    store->saveDesign("796", "WCLR31", d);
    const site::Response en = Get(Page(FormQuery("796", kTable, "en", "'Y'")));
    ASSERT_EQ(en.status, 200);
    EXPECT_NE(en.body.find("<html lang=\"en\">"), std::string::npos);
    EXPECT_NE(en.body.find("<title>我的负荷表</title>"), std::string::npos);
    EXPECT_NE(en.body.find("<th class=\"date\">Date</th><th class=\"work_centre\">Work centre</th>"
                           "<th class=\"load_hours num\">Load hours</th></tr>"),
              std::string::npos);
    EXPECT_EQ(Count(en.body, "<table class=\"load page-break\">"), 1);
    const site::Response cht = Get(Page(FormQuery("796", kTable, "zh-CHT")));
    EXPECT_NE(cht.body.find("<td>合計</td>"), std::string::npos);
}

// The program itself: the bytes exactly as the form writes them over a socket, and the page as a
// browser shows it.
TEST(SiteInChromium, ShowsRowsTotalsAndChart) {
    const std::string dir = kttest::MakeTempDir("sitechrome");
    {
        auto store = ktr::OpenSqliteResultStore(dir + "/results.db");
        kttest::SaveResult(*store, kttest::SmallResult(kJob, "796"));
    }
    kttest::WebSiteProcess site(dir + "/results.db");
    ASSERT_FALSE(site.base().empty());

    {
        QTcpSocket raw;
        const int port = std::stoi(site.base().substr(site.base().rfind(':') + 1));
        raw.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
        ASSERT_TRUE(raw.waitForConnected(10000));
        raw.write(QByteArray::fromStdString("GET " + Page(FormQuery("796", kTable)) +
                                            " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
        QByteArray answer;
        while (raw.waitForReadyRead(10000)) answer += raw.readAll();
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 200 OK\r\n")) << answer.left(200).toStdString();
        EXPECT_TRUE(answer.contains("Content-Type: text/html; charset=utf-8"));
    }
    EXPECT_EQ(kt::ProbeAddress(site.base() + Page(FormQuery("796", kTable))).status, 200);
    EXPECT_EQ(kt::ProbeAddress(site.base() + Page(FormQuery("DS", kTable))).status, 404);

    const kttest::Browsed page = kttest::Chromium(site.base() + Page(FormQuery("796", kTable)));
    ASSERT_TRUE(page.ran) << page.log;
    EXPECT_EQ(Count(page.dom, "<tr class=\"data"), 10) << page.dom.substr(0, 2000);
    EXPECT_EQ(Count(page.dom, "<tr class=\"data overloaded\">"), 1) << "the fifth day of WC-A";
    EXPECT_EQ(Count(page.dom, "<tr class=\"subtotal\">"), 2);
    EXPECT_EQ(Count(page.dom, "<tr class=\"total\">"), 1);
    EXPECT_NE(page.dom.find("<td>合计</td>"), std::string::npos);
    EXPECT_EQ(Count(page.dom, "<figure><svg"), 2) << "one chart panel per work centre";
    EXPECT_NE(page.dom.find("示范电子股份有限公司"), std::string::npos);

    const kttest::Browsed english = kttest::Chromium(site.base() + Page(FormQuery("796", kTable, "en", "'Y'")));
    ASSERT_TRUE(english.ran) << english.log;
    EXPECT_NE(english.dom.find("<td>Total</td>"), std::string::npos);
    EXPECT_EQ(Count(english.dom, "<table class=\"load page-break\">"), 1);

    const kttest::Browsed refused = kttest::Chromium(site.base() + Page(FormQuery("DS", kTable)));
    ASSERT_TRUE(refused.ran) << refused.log;
    EXPECT_NE(refused.dom.find("没有这份报表"), std::string::npos);
    EXPECT_EQ(refused.dom.find("<table"), std::string::npos);

    // A picture of the page, kept beside the build's programs for a person to look at.
    std::filesystem::create_directories(kttest::OutDir() + "/test-screens");
    const std::string shot = kttest::OutDir() + "/test-screens/website-report.png";
    std::filesystem::remove(shot);
    ASSERT_TRUE(kttest::Chromium(site.base() + Page(FormQuery("796", kTable)), shot).ran);
    const QImage picture(QString::fromStdString(shot));
    ASSERT_FALSE(picture.isNull()) << shot;
    EXPECT_EQ(picture.size(), QSize(1100, 1400));
    // The page is not blank: the table's header background is on it.
    int shaded = 0;
    for (int y = 0; y < picture.height(); y += 4)
        for (int x = 0; x < picture.width(); x += 4) shaded += picture.pixel(x, y) == qRgb(0xe4, 0xe8, 0xee) ? 1 : 0;
    EXPECT_GT(shaded, 100);
}

} // namespace
