// Wclr31S.so loaded with dlopen and driven through GetSvrController, as a report form and the
// server's runner drive it.
#include "ReportFixture.h"

#include "ResultStore.h"
#include "frame/DLLSvrCtrller.h"
#include "lib/LibStrs.h"
#include "platform/CodePage.h"
#include "platform/SysUtil.h"

#include <QApplication>
#include <QProcess>
#include <QDialog>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "ReportViewer.h"

#include <dlfcn.h>
#include <filesystem>
#include <map>

using namespace rtest;
using kt::Variant;

namespace {

// Single-character tags placed at the head of a range option [tag, begin, end] and of a list
// option.
const std::string kEntry(1, '\x04'), kList(1, '\x05');

// Builds [caption, everyPage, id, line1, line2, line3]; resize pads missing lines with "" (the
// two-line footer gets an empty third line) and would drop extra ones.
Variant block(const char* caption, bool everyPage, const char* id, std::vector<std::string> lines) {
    lines.resize(3);
    return Variant::ArrayOf({caption, everyPage, id, lines[0], lines[1], lines[2]});
}

// Option values 1..9 as the Wclr31 form sends them.
Variant values(const Variant& factory, const Variant& centres, const Variant& dates, const Variant& wo = "Y",
               const Variant& plans = "Y") {
    // A 1-based array of nine values: factory, centres, dates, the two Y/N sources, sign-off,
    // footer, date type and print date.
    Variant v = Variant::Array(1, 9);
    v.at(1) = factory;
    v.at(2) = centres;
    v.at(3) = dates;
    v.at(4) = wo;
    v.at(5) = plans;
    v.at(6) = block("每页打印签核", false, "001", {"制表：", "审核：", "核准："});
    v.at(7) = block("每页打印页脚", false, "001", {"本报表由系统自动产生", "示范电子股份有限公司"});
    v.at(8) = Variant::ArrayOf({1, "公历 YYYYMMDD"});
    v.at(9) = "20240305";
    return v;
}

Variant range(const char* b, const char* e) { return Variant::ArrayOf({kEntry, b, e}); }
Variant january() { return range("20240101", "20240131"); }

// The twelve-element call. The run key is the first eight characters of the job number plus
// "0001", so "20240305000017" gives "202403050001"; with no job number it is "0001". The run flag
// and the code page come last.
Variant args12(const std::string& jobNo, const Variant& vals, int flag = 0, const Variant& codePage = "936",
               const char* company = "SDTest60", const char* db = "SDTest60", const char* kind = "R") {
    return Variant::ArrayOf({jobNo, "", company, "796", db, vals, 1, kind,
                             jobNo.empty() ? std::string("0001") : jobNo.substr(0, 8) + "0001", 1, flag, codePage});
}

// The seven-element form carries no code page.
Variant args7(const std::string& jobNo, const Variant& vals) {
    return Variant::ArrayOf({jobNo, "SDTest60", "796", vals, "SDTest60", jobNo.substr(0, 8) + "0001", 1});
}

class Module : public ::testing::Test {
protected:
    // The library is loaded once per suite, and every test uses the controller taken from its
    // GetSvrController export.
    static void SetUpTestSuite() {
        lib_ = kt::LoadLibrary(WCLR31S_LIBRARY);
        ASSERT_NE(lib_, nullptr) << kt::LastLibraryError();
        auto get = reinterpret_cast<GetSvrControllerFn>(kt::GetProcAddress(lib_, "GetSvrController"));
        ASSERT_NE(get, nullptr);
        ctl_ = get();
    }
    // The controller pointer is cleared before the library that owns it is freed.
    static void TearDownTestSuite() {
        ctl_ = nullptr;
        kt::FreeLibrary(lib_);
        lib_ = nullptr;
    }

    // Execute, then GetRunResult, as the callers do; the result's lines by kind.
    std::map<std::string, std::string> run(const Variant& args) {
        std::map<std::string, std::string> out;
        std::u16string text;
        std::string error;
        try {
            ctl_->Execute(args);
        } catch (const std::exception& e) {
            error = e.what();
        }
        ctl_->GetRunResult(text);
        const std::string t = QString::fromStdU16String(text).toStdString();
        for (size_t p = 0, q; p < t.size(); p = q + 1) {
            q = t.find('\n', p);
            if (q == std::string::npos) q = t.size();
            const std::string line = t.substr(p, q - p);
            // A line without '=' becomes both key and value, because npos + 1 wraps to 0.
            out[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
        }
        // A thrown message replaces any ERROR line found in the result text.
        if (!error.empty()) out["ERROR"] = error;
        return out;
    }

    // "(no error)" makes the caller's search for the expected text fail visibly when a bad run did
    // not fail.
    std::string failure(const Variant& args) {
        const auto r = run(args);
        EXPECT_EQ(r.count("ROWS"), 0u) << "a failed run reports no result";
        return r.count("ERROR") ? r.at("ERROR") : "(no error)";
    }

    static inline void* lib_ = nullptr;
    static inline TSvrController* ctl_ = nullptr;
};

TEST_F(Module, ExportsItsControllerAndNamesItsProgram) {
    EXPECT_EQ(ctl_->GetProgramCode(), u"WCLR31");
    EXPECT_FALSE(ctl_->GetVersion().empty());
    auto get = reinterpret_cast<GetSvrControllerFn>(kt::GetProcAddress(lib_, "GetSvrController"));
    // Asking the export again must give the same controller.
    EXPECT_EQ(get(), ctl_) << "the module owns one controller";
}

TEST_F(Module, TwelveElementsStoreTheResultAndWriteAllThreeFiles) {
    const auto r = run(args12("20240305000017", values("01", Variant(), january())));
    ASSERT_EQ(r.count("ERROR"), 0u) << r.at("ERROR");
    // The result name is program, job number and run key joined: "WCLR31" + "20240305000017" +
    // "202403050001".
    const std::string name = "WCLR3120240305000017202403050001";
    EXPECT_EQ(r.at("RESULT"), Home() + "/results.db#" + name);
    EXPECT_EQ(r.at("ROWS"), "155");
    EXPECT_EQ(r.at("PDF"), Home() + "/reports/" + name + ".pdf");
    EXPECT_EQ(r.at("HTML"), Home() + "/reports/" + name + ".html");
    EXPECT_EQ(r.at("CSV"), Home() + "/reports/" + name + ".csv");

    const auto stored = ktr::OpenResultStore()->load(name);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->header.companyName, "示范电子股份有限公司");
    EXPECT_EQ(stored->header.title, "工作中心负荷表");
    EXPECT_EQ(stored->header.runKey, "202403050001");
    ASSERT_EQ(stored->header.conditions.size(), 5u);
    EXPECT_EQ(stored->header.conditions[0].caption, "选择工厂");
    // No centre option (Variant()) is shown as "全部", and the dates are shown with slashes and " ~
    // ".
    EXPECT_EQ(stored->header.conditions[1].value, "全部");
    EXPECT_EQ(stored->header.conditions[2].value, "2024/01/01 ~ 2024/01/31");
    EXPECT_EQ(stored->header.signOff.lines, (std::vector<std::string>{"制表：", "审核：", "核准："}));

    // The condition "1" selects every work centre of factory 01 for the independent figures.
    const std::vector<Figure> expected = IndependentFigures("SDTest60", "01", "1", "20240101", "20240131", true, true);
    const std::string csv = Slurp(r.at("CSV"));
    // One CSV line per figure plus the header.
    EXPECT_EQ(CountOf(csv, "\r\n"), 1 + static_cast<int>(expected.size()));
    const Figure& f = expected[40];
    // Row 40 is checked with "\r\n" in front, so the match must start a line, and the hours must
    // have two decimals.
    EXPECT_NE(csv.find("\r\n" + f.centre + "," + f.date8 + "," + ktr::FormatFixed(f.workOrders, 2) + "," +
                       ktr::FormatFixed(f.plans, 2) + ","),
              std::string::npos);
    const std::string text = Poppler("pdftotext", r.at("PDF"));
    EXPECT_NE(text.find("工作中心负荷表"), std::string::npos);
    EXPECT_NE(Slurp(r.at("HTML")).find("<svg"), std::string::npos);
}

// A user's stored design (the job-queue manager's designer) makes that user's later runs: the
// columns and their order, the orientation; another user's runs keep the default.
TEST_F(Module, TheUsersStoredDesignMakesTheirLaterRuns) {
    auto store = ktr::OpenResultStore();
    ktr::ReportDesign d;
    d.columns = {ktr::Column::Date, ktr::Column::WorkCentre, ktr::Column::LoadHours, ktr::Column::Overload};
    d.orientation = ktr::Orientation::Landscape;
    d.grouping = ktr::Grouping::Month;
    store->saveDesign("796", "WCLR31", d);
    const auto mine = run(args12("20240305000031", values("01", Variant(), january())));
    // The design is removed before any assertion, so an early return cannot leave it to affect
    // later runs.
    store->removeDesign("796", "WCLR31");
    ASSERT_EQ(mine.count("ERROR"), 0u) << mine.at("ERROR");
    const std::string csv = Slurp(mine.at("CSV"));
    // The design's Overload column does not appear in the CSV header; the other three columns keep
    // their order.
    EXPECT_EQ(csv.substr(0, csv.find("\r\n")), "date,work_centre,load_hours");
    // 842 × 595 points is A4 turned landscape.
    EXPECT_NE(Poppler("pdfinfo", mine.at("PDF")).find("842 x 595"), std::string::npos) << "A4 landscape";
    EXPECT_NE(Slurp(mine.at("HTML")).find("<body class=\"month\">"), std::string::npos);

    const auto plain = run(args12("20240305000032", values("01", Variant(), january())));
    ASSERT_EQ(plain.count("ERROR"), 0u) << plain.at("ERROR");
    const std::string csv2 = Slurp(plain.at("CSV"));
    // The same user's run without a stored design gets the default column list.
    EXPECT_EQ(csv2.substr(0, csv2.find("\r\n")),
              "work_centre,date,work_order_hours,plan_hours,load_hours,capacity_hours,load_percent");
}

TEST_F(Module, SevenElementsOfABatchJobWithBytesInTheDataCodePage) {
    // Bytes go in the factory, in a list entry whose first element is the code, and in the
    // sign-off. The list also holds an entry given as [code, description].
    Variant v = values(Variant::FromBytes("01"), Variant::ArrayOf({kList, Variant::ArrayOf({Variant::FromBytes("WC-DIP")}),
                                                                  Variant::ArrayOf({"WC-TEST", "功能测试站"})}),
                       range("20240110", "20240112"));
    v.at(6) = Variant::ArrayOf({Variant::FromBytes(kt::EncodeCP("每页打印签核", 936)), true, "001",
                                Variant::FromBytes(kt::EncodeCP("经办：", 936)), "", ""});
    const auto r = run(args7("20240306000002", v));
    ASSERT_EQ(r.count("ERROR"), 0u) << r.at("ERROR");
    // Two centres over 10–12 January give 2 × 3 = 6 rows.
    EXPECT_EQ(r.at("ROWS"), "6");
    const auto stored = ktr::OpenResultStore()->load("WCLR3120240306000002202403060001");
    ASSERT_TRUE(stored.has_value());
    // List entries are joined with "、". The empty sign-off lines are dropped, and the true flag
    // makes the sign-off print on every page.
    EXPECT_EQ(stored->header.conditions[1].value, "WC-DIP、WC-TEST");
    EXPECT_EQ(stored->header.signOff.lines, std::vector<std::string>{"经办："});
    EXPECT_TRUE(stored->header.signOff.everyPage);
}

TEST_F(Module, BytesAreReadInTheCodePageOfElementEleven) {
    Variant v = values("01", range("WC-DIP", "WC-DIP"), range("20240110", "20240110"));
    v.at(7) = Variant::ArrayOf({"", false, "", Variant::FromBytes(kt::EncodeCP("機密資料", 950)), "", ""});
    // The code page is given here as the number 950 rather than a string.
    const auto r = run(args12("20240306000003", v, 0, 950));
    ASSERT_EQ(r.count("ERROR"), 0u) << r.at("ERROR");
    const std::string html = Slurp(r.at("HTML"));
    EXPECT_NE(html.find("機密資料"), std::string::npos);
    EXPECT_NE(html.find("工作中心"), std::string::npos);
    // Besides the decoded footer, the column titles switch to their traditional-character forms.
    EXPECT_NE(html.find("負荷工時"), std::string::npos) << "traditional column titles for code page 950";
}

TEST_F(Module, RunsWithoutAJobNumberNeverOverwriteEachOther) {
    const auto a = run(args12("", values("01", range("WC-DIP", "WC-DIP"), january())));
    const auto b = run(args12("", values("01", range("WC-DIP", "WC-DIP"), january())));
    ASSERT_EQ(a.count("ERROR") + b.count("ERROR"), 0u);
    const std::string na = a.at("RESULT").substr(a.at("RESULT").find('#') + 1);
    const std::string nb = b.at("RESULT").substr(b.at("RESULT").find('#') + 1);
    EXPECT_NE(na, nb);
    // Without a job number, names start with program, run key "0001" and user, and the two runs
    // still get distinct names and files.
    EXPECT_EQ(na.rfind("WCLR310001_796_", 0), 0u) << na;
    EXPECT_TRUE(ktr::OpenResultStore()->exists(na));
    EXPECT_TRUE(ktr::OpenResultStore()->exists(nb));
    EXPECT_NE(a.at("PDF"), b.at("PDF"));
}

TEST_F(Module, AWholeJobRecordChoosesTheOutputsAndNamesTheConditions) {
    // A whole record [environment, descriptions, values] in place of the bare values; its 13th
    // environment setting picks the outputs.
    Variant env = Variant::Array(1, 14);
    env.at(1) = "WCLR31";
    env.at(13) = 2; // web page only
    Variant info = Variant::Array(1, 9);
    const char* captions[] = {"Select factory", "Work centre", "Date range", "Work orders", "Production plans",
                              "Sign-off", "Footer", "Date type", "Print date"};
    for (int i = 1; i <= 9; ++i) info.at(i) = Variant::ArrayOf({captions[i - 1], "c"});
    Variant record = Variant::ArrayOf({env, info, values("01", range("WC-DIP", "WC-TEST"), january())});
    const auto r = run(args12("20240306000004", record));
    ASSERT_EQ(r.count("ERROR"), 0u) << r.at("ERROR");
    EXPECT_EQ(r.count("PDF") + r.count("CSV"), 0u);
    ASSERT_EQ(r.count("HTML"), 1u);
    // The description captions become the condition labels, and a centre range is shown as "WC-DIP
    // ~ WC-TEST".
    EXPECT_NE(Slurp(r.at("HTML")).find("<dt>Work centre</dt><dd>WC-DIP ~ WC-TEST</dd>"), std::string::npos);
}

TEST_F(Module, AnEmptySelectionIsAReportWithoutLoad) {
    const auto closed = run(args12("20240306000005", values("01", Variant(), range("20300101", "20300107"))));
    ASSERT_EQ(closed.count("ERROR"), 0u) << closed.at("ERROR");
    // A closed range yields a row for every day and centre even without load: 35 rows over 7 days,
    // the same 5 centres that 155 rows over January's 31 days imply.
    EXPECT_EQ(closed.at("ROWS"), "35");
    EXPECT_NE(Slurp(closed.at("HTML")).find("所选范围内没有负荷。"), std::string::npos);
    EXPECT_NE(Poppler("pdftotext", closed.at("PDF")).find("所选范围内没有负荷。"), std::string::npos);

    const auto open = run(args12("20240306000006", values("01", Variant(), range("20300101", ""))));
    ASSERT_EQ(open.count("ERROR"), 0u) << open.at("ERROR");
    // With an open end and no load nothing fixes the end, so there are no rows and the CSV holds
    // only its header.
    EXPECT_EQ(open.at("ROWS"), "0");
    EXPECT_EQ(Slurp(open.at("CSV")), "work_centre,date,work_order_hours,plan_hours,load_hours,capacity_hours,load_percent\r\n");
}

TEST_F(Module, ARangeOfSeveralYearsRuns) {
    const auto r = run(args12("20240306000007", values("01", range("WC-ASSY", "WC-DIP"), range("20200101", "20261231"))));
    ASSERT_EQ(r.count("ERROR"), 0u) << r.at("ERROR");
    // 2020 through 2026 hold 366 + 365 + 365 + 365 + 366 + 365 + 365 = 2557 days, for each of the
    // two centres in the range.
    EXPECT_EQ(r.at("ROWS"), std::to_string(2 * 2557));
    const std::string html = Slurp(r.at("HTML"));
    // Two <figure> elements, as many as the centres in the range.
    EXPECT_EQ(CountOf(html, "<figure>"), 2);
}

struct BadCase {
    const char* name;
    Variant args;
    const char* says;
};

TEST_F(Module, BadInputFailsWithATextTheUserCanActOn) {
    // Each case pairs arguments with a fragment its error must contain. The company and database
    // cases fill args12's defaulted tail, "1234" is an unknown code page, and "../../x" may not
    // become a file name.
    const BadCase cases[] = {
        {"unknown company", args12("20240306000010", values("01", Variant(), january()), 0, "936", "NOPE"),
         "公司 NOPE 不存在"},
        {"unknown database", args12("20240306000011", values("01", Variant(), january()), 0, "936", "SDTest60", "NODB"),
         "不是 NODB"},
        {"unknown factory", args12("20240306000012", values("99", Variant(), january())), "工厂 99 不存在"},
        {"missing work centre", args12("20240306000013", values("01", Variant::ArrayOf({kList, Variant::ArrayOf({"WC-NONE"}), Variant::ArrayOf({"SZ-CNC"})}), january())),
         "工作中心 WC-NONE、SZ-CNC 不存在于工厂 01"},
        {"range bound", args12("20240306000014", values("01", range("WC-A", "WC-TEST"), january())), "工作中心 WC-A 不存在"},
        {"bad date", args12("20240306000015", values("01", Variant(), range("20240230", ""))), "20240230"},
        {"date not a pair", args12("20240306000016", values("01", Variant(), "20240101")), "选项 3"},
        {"source not Y/N", args12("20240306000017", values("01", Variant(), january(), "maybe")), "应是 Y 或 N"},
        {"too few options", args12("20240306000018", Variant::ArrayOf({"01", "", ""})), "至少 9 个"},
        {"no array", args12("20240306000019", "01"), "选项值应是数组"},
        {"date type", [] {
             // The lambda is called at once to build values whose date type is 9.
             Variant v = values("01", Variant(), january());
             v.at(8) = Variant::ArrayOf({9, "?"});
             return args12("20240306000020", v);
         }(), "日期类型"},
        {"argument count", Variant::ArrayOf({"1", "2", "3"}), "12 个"},
        {"code page", args12("20240306000021", values("01", Variant(), january()), 0, "1234"), "代码页"},
        {"job number", args12("../../x", values("01", Variant(), january())), "不能用于报表名称"},
        {"hundred years", args12("20240306000022", values("01", Variant(), range("19000101", "20240101"))), "最多 100 年"},
    };
    for (const BadCase& c : cases) {
        const std::string error = failure(c.args);
        EXPECT_NE(error.find(c.says), std::string::npos) << c.name << ": " << error;
    }
    // The rejected job number "../../x" must not have produced a file.
    EXPECT_FALSE(std::filesystem::exists(Home() + "/x.pdf"));
    // Each failure is also a line of the module's alert log.
    const std::string log = Slurp(Home() + "/Log/Alert_Wclr31S_" + kt::DateToDate8(kt::Today()) + ".log");
    EXPECT_NE(log.find("NOPE"), std::string::npos) << log;
}

TEST_F(Module, DirectPrintWithoutAPrinterSaysSo) {
    // CUPS is pointed at port 9 on the loopback address for this test only.
    EnvVar cups("CUPS_SERVER", "127.0.0.1:9");
    Variant env = Variant::Array(1, 14);
    env.at(13) = 5;
    Variant info = Variant::Array(1, 9);
    for (int i = 1; i <= 9; ++i) info.at(i) = Variant::ArrayOf({"", ""});
    const std::string error =
        failure(args12("20240306000030", Variant::ArrayOf({env, info, values("01", range("WC-DIP", "WC-DIP"), january())})));
    EXPECT_NE(error.find("没有默认打印机"), std::string::npos) << error;
    // The error also names the PDF that was written, so the user can find it.
    EXPECT_NE(error.find("WCLR3120240306000030202403060001.pdf"), std::string::npos) << "says where the file is";
}

TEST_F(Module, TheRunFlagShowsNothingInABatchOrOffscreenSession) {
    // Offscreen (the tests' platform), then also a batch run; then the preview turned off.
    const std::vector<std::pair<const char*, const char*>> sessions = {
        {nullptr, nullptr}, {"1", nullptr}, {nullptr, "never"}};
    // Job numbers 40, 41 and 42 keep the three runs apart.
    int job = 40;
    for (const auto& [batchValue, previewValue] : sessions) {
        EnvVar batch("KT_BATCH", batchValue), preview("KT_REPORT_PREVIEW", previewValue);
        bool shown = false;
        // Every 20 ms the timer looks for a shown viewer window, records it and closes it so a run
        // is not held open.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && w->objectName() == QStringLiteral("ReportViewerWindow")) {
                    shown = true;
                    w->close();
                }
        });
        poll.start(20);
        const auto r = run(args12("202403060000" + std::to_string(job++), values("01", range("WC-DIP", "WC-DIP"), january()), 1));
        EXPECT_EQ(r.count("ERROR"), 0u);
        EXPECT_FALSE(shown) << (batchValue ? "batch" : previewValue ? "never" : "offscreen");
    }
}

TEST_F(Module, TheRunFlagPreviewsTheResultInTheViewerBeforeReturning) {
    EnvVar preview("KT_REPORT_PREVIEW", "always");
    int pageSeen = -1;
    bool closed = false;
    // A zero timeout fires once events are processed while the preview is open. With no window
    // found it returns, leaving pageSeen at −1 so the test fails.
    QTimer::singleShot(0, [&] {
        QWidget* window = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->objectName() == QStringLiteral("ReportViewerWindow")) window = w;
        if (!window) return;
        auto* viewer = window->findChild<ktr::ReportViewer*>();
        QTest::mouseClick(window->findChild<QToolButton*>(QStringLiteral("btnNext")), Qt::LeftButton);
        // btnNext moves from page 0 to page 1, which is what pageSeen must read.
        pageSeen = viewer->currentPage();
        QTest::keyClick(window, Qt::Key_Escape);
        closed = !window->isVisible();
    });
    const auto r = run(args12("20240306000049", values("01", Variant(), january()), 1));
    EXPECT_EQ(r.count("ERROR"), 0u);
    EXPECT_EQ(pageSeen, 1) << "the viewer was shown and turned a page";
    EXPECT_TRUE(closed);
    EXPECT_EQ(r.at("ROWS"), "155");
}

// Whoever runs a module frees it after each run; a module that stayed mapped would keep its
// controller and the old code of an updated file alive.
TEST(ModuleUnload, FreeingTheLastHandleUnmapsTheModule) {
    // The suite's own handle is not used here, so that this handle can be the last one freed.
    void* lib = kt::LoadLibrary(WCLR31S_LIBRARY);
    ASSERT_NE(lib, nullptr) << kt::LastLibraryError();
    auto get = reinterpret_cast<GetSvrControllerFn>(kt::GetProcAddress(lib, "GetSvrController"));
    ASSERT_NE(get, nullptr);
    TSvrController* ctl = get();
    ctl->Execute(args12("20240308000001", values("01", Variant(), range("20240301", "20240302"))));
    std::u16string result;
    ctl->GetRunResult(result);
    EXPECT_FALSE(result.empty());
    kt::FreeLibrary(lib);
    // RTLD_NOLOAD only looks for a library that is already mapped and returns null when there is
    // none.
    EXPECT_EQ(dlopen(WCLR31S_LIBRARY, RTLD_NOW | RTLD_NOLOAD), nullptr) << "the module is still mapped";
}

// A process without a Qt application gets one for the run, offscreen without a display; the
// run flag shows nothing there.
TEST(ModuleWithoutApplication, RunsInAProcessOfItsOwn) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With the platform and display variables removed, the runner starts without a screen.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    p.setProcessEnvironment(env);
    // The runner gets the library, a job number and the two dates, and prints the result lines on
    // standard output.
    p.start(QStringLiteral(WCLR31S_RUN), {QStringLiteral(WCLR31S_LIBRARY), QStringLiteral("20240307000001"),
                                          QStringLiteral("20240301"), QStringLiteral("20240307")});
    ASSERT_TRUE(p.waitForFinished(120000));
    const std::string out = p.readAllStandardOutput().toStdString();
    EXPECT_EQ(p.exitCode(), 0) << out << p.readAllStandardError().toStdString();
    // 1–7 March is seven days; 35 rows matches the five centres of the other factory-01 runs.
    EXPECT_NE(out.find("ROWS=35"), std::string::npos) << out;
    const std::string pdf = Home() + "/reports/WCLR3120240307000001202403070001.pdf";
    EXPECT_NE(out.find("PDF=" + pdf), std::string::npos) << out;
    EXPECT_NE(Poppler("pdftotext", pdf).find("2024/03/07"), std::string::npos);
}

} // namespace
