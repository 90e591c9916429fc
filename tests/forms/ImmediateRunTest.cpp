// Seeing the report at once from the work-centre load report form: direct query, report design
// and web report, clicked as a user clicks them, with the real in-process application server,
// the real report module Wclr31S.so, the job-queue manager, the browser object (a recording
// program stands in for the browser) and the web report site; their enabling rules, every
// failure with its message, and the run requests that press them.
#include "FormTestEnv.h"
#include "ReportSamples.h"
#include "TestSupport.h"

#include "JobStore.h"
#include "ResultStore.h"
#include "controls/KtButtons.h"
#include "controls/KtClasses.h"
#include "controls/KtStdCtrls.h"
#include "controls/SelectPnl.h"
#include "forms/RunningWinCF.h"
#include "forms/Wclr31CF.h"
#include "lib/HttpProbe.h"
#include "platform/Automation.h"
#include "platform/SysUtil.h"

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QTimer>
#include <QMouseEvent>
#include <QTableWidget>
#include <QTcpServer>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>

using namespace Qt::StringLiterals;
using kt::Variant;

namespace {

namespace fs = std::filesystem;

// The result is UTF-8, so Chinese captions stay readable in gtest messages.
std::string U(const QString& s) { return s.toStdString(); }

// Three rounds handle events posted while earlier ones run, and sending DeferredDelete completes
// the deletions that closes schedule.
void Pump() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Only a visible window with that object name counts. Null means the manager was not opened or was
// closed, which tests assert directly.
QWidget* KeeperWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == u"frmQueueKeeper"_s && w->isVisible()) return w;
    return nullptr;
}

// A port nobody listens on.
int ClosedPort() {
    // Binding port 0 makes the system pick a free loopback port. The server closes when `s` goes
    // out of scope, so the returned port has no listener.
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

// Every variable a test may set. They are cleared both before and after each test so none leaks
// into the next.
const char* const kEnv[] = {"KT_RESULT_STORE", "KT_REPORT_DIR", "KT_REPORT_PREVIEW", "KT_BROWSER_COMMAND",
                            "KT_SHELL_OPEN", "KT_REPORTDESK_DB"};

struct RunSetup {
    std::string module;        // what plays Wclr31S.so: "" the real one, "raise", "record", "none"
    bool keeper = true;        // "QueueKeeperC.Class1" registered
    bool browser = true;       // "InternetExplorer.Application" registered
    std::string demoDb;        // "" the shared one
    std::string serverHost = "127.0.0.1";
    int serverPort = 211;
};

// Each test gets its own temporary root holding the result store, the report folder and the server
// folder. Forms are tracked through QPointer, so TearDown destroys only those still alive.
class ImmediateRun : public ::testing::Test {
protected:
    void SetUp() override {
        root = kttest::MakeTempDir("immediate");
        for (const char* v : kEnv) unsetenv(v);
        // The result store and report output live under root. That way "no report was written" can
        // be checked as root/reports not existing.
        setenv("KT_RESULT_STORE", (root + "/results.db").c_str(), 1);
        setenv("KT_REPORT_DIR", (root + "/reports").c_str(), 1);
    }
    void TearDown() override {
        // Forms a case already destroyed are null here and skipped. The manager window is closed
        // and events pumped before the server class is unregistered.
        for (auto& f : forms)
            if (f) f->Destroy();
        if (QWidget* w = KeeperWindow()) w->close();
        Pump();
        kt::UnregisterClass("ReportDeskS.dmReportDesk");
        for (const char* v : kEnv) unsetenv(v);
    }

    // Makes a server folder whose ini lists Lib/ as the module directory and places the report
    // module there. It then writes the installation with ServerPath pointing at that folder. The
    // queue manager and browser classes become extra registry sections only when requested, so
    // tests can leave them out.
    void Install(const RunSetup& s = {}) {
        const std::string server = root + "/server";
        kttest::WriteFile(server + "/HelmswayS.ini", "[WorkDLLPath]\nDir1=Lib/\n");
        fs::create_directories(server + "/Lib");
        placeModule(s.module);
        formtest::Installation inst;
        inst.serverPath = server;
        inst.demoDb = s.demoDb;
        inst.serverHost = s.serverHost;
        inst.serverPort = s.serverPort;
        const std::string out = kttest::OutDir();
        if (s.keeper)
            inst.extraRegistry += "[HKEY_CLASSES_ROOT\\QueueKeeperC.Class1]\nLibrary=" + out +
                                  "/libQueueKeeperC.so\nFactory=CreateQueueKeeper\n";
        if (s.browser)
            inst.extraRegistry += "[HKEY_CLASSES_ROOT\\InternetExplorer.Application]\nLibrary=" + out +
                                  "/libKtBrowser.so\nFactory=CreateInternetExplorer\n";
        dir = formtest::Install(inst);
    }
    // Any earlier module is removed first: copy_file with default options fails when the target
    // exists, and "none" must leave the folder empty. Example: kind "raise" copies
    // testmodules/testmodule_raise.so to Lib/Wclr31S.so, while "" copies the real module.
    void placeModule(const std::string& kind) {
        const std::string target = root + "/server/Lib/Wclr31S.so";
        fs::remove(target);
        if (kind == "none") return;
        const std::string from = kind.empty() ? kttest::OutDir() + "/Wclr31S.so"
                                              : kttest::OutDir() + "/testmodules/testmodule_" + kind + ".so";
        fs::copy_file(from, target);
    }
    // Starts the form as the plug-in does, for user 796 with `company` as both company and
    // database, then shows and activates it. It pumps and clears the dialogs, so only messages
    // caused by the test's own actions are counted. The form is listed for TearDown.
    TfrmWclr31* Shown(const std::string& company = "SDTest60", const char* module = "/opt/ktq/Wclr31C.so") {
        auto* f = new TfrmWclr31();
        forms.append(f);
        formtest::StartAsPlugin(f, formtest::HostParams("796", company, company), module);
        f->show();
        f->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(f));
        Pump();
        kttest::Dialogs().clear();
        return f;
    }
    // Factory 01, the work centres `first`..`last` ("" every one), the days `from`..`to`, typed
    // as a user types them.
    void Fill(TfrmWclr31* f, const QString& first = {}, const QString& last = {}, const QString& from = u"20240101"_s,
              const QString& to = u"20240131"_s) {
        // Each field is clicked before typing so it has focus and gets real key events. Empty
        // texts skip their field, leaving it as the form set it.
        const std::pair<QWidget*, QString> typed[] = {{f->ed01, u"01"_s},
                                                      {f->sp02->BeginEdit, first},
                                                      {f->sp02->EndEdit, last},
                                                      {f->sp03->BeginEdit, from},
                                                      {f->sp03->EndEdit, to}};
        for (const auto& [field, text] : typed) {
            if (text.isEmpty()) continue;
            QTest::mouseClick(field, Qt::LeftButton);
            QTest::keyClicks(field, text);
        }
        // Messages raised while filling are dropped, so later checks see only those of the click.
        kttest::Dialogs().clear();
    }
    void Click(QWidget* button) {
        QTest::mouseClick(button, Qt::LeftButton);
        Pump();
    }
    // A new form on installation `s` (its server unable to store anything when `serverBroken`),
    // filled in, and `button` clicked.
    TfrmWclr31* Clicked(const RunSetup& s, TBitBtn* TfrmBaseRpt::*button, bool serverBroken = false) {
        Install(s);
        if (serverBroken) setenv("KT_REPORTDESK_DB", "/dev/null/reportdesk.db", 1);
        TfrmWclr31* f = Shown();
        Fill(f);
        Click(f->*button);
        unsetenv("KT_REPORTDESK_DB");
        return f;
    }
    // The boxes shown start with `starts`, in order; the last one holds `reason`.
    void ExpectBoxes(const std::vector<std::string>& starts, const std::string& reason) {
        const auto texts = kttest::Dialogs().texts();
        ASSERT_EQ(texts.size(), starts.size()) << Dialogs();
        for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(texts[i].rfind(starts[i], 0), 0u) << texts[i];
        EXPECT_NE(texts.back().find(reason), std::string::npos) << texts.back();
    }
    // Reads the jobs from the server store in the install folder, the same path Install
    // registered.
    std::vector<rds::JobRow> Jobs() { return rds::JobStore::Open(dir + "/reportdesk.db")->ListJobs(); }
    std::string Reports(const std::string& name) { return root + "/reports/" + name; }
    // The full job number is followed by its first 8 characters and "0001". Example: job
    // 20240101000001 gives WCLR3120240101000001202401010001.
    static std::string MainTable(const std::string& jobNo) { return "WCLR31" + jobNo + jobNo.substr(0, 8) + "0001"; }
    // Each message is put in brackets so failure output shows where one ends and the next begins.
    std::string Dialogs() {
        std::string all;
        for (const std::string& t : kttest::Dialogs().texts()) all += "[" + t + "]";
        return all;
    }

    std::string root, dir;
    QList<QPointer<TfrmWclr31>> forms;
};

// ---- the buttons and their rules ---------------------------------------------------------------

TEST_F(ImmediateRun, ButtonsFollowTheServerTheProgramAndThePeriodicSwitch) {
    Install();
    TfrmWclr31* f = Shown();
    // Each of the three buttons is checked for caption, an equal hint, font, enabled, visible and
    // Panel1 as its parent.
    const std::pair<TBitBtn*, QString> buttons[] = {
        {f->btnQuery, u"直接查询"_s}, {f->btnDesign, u"设计报表"_s}, {f->btnWebDesign, u"web报表"_s}};
    for (const auto& [b, caption] : buttons) {
        EXPECT_EQ(b->Caption(), caption);
        EXPECT_EQ(b->Hint(), caption);
        EXPECT_EQ(b->Font()->Name(), u"宋体"_s);
        EXPECT_TRUE(b->Enabled()) << U(caption);
        EXPECT_TRUE(b->isVisible()) << U(caption);
        EXPECT_EQ(b->parentWidget(), f->Panel1);
    }
    // The web report button sits 15 pixels right of the period button.
    EXPECT_EQ(f->btnWebDesign->Left(), f->btnPeriod->Left() + f->btnPeriod->Width() + 15);
    EXPECT_LT(f->btnDesign->Left() + f->btnDesign->Width(), f->btnOk->Left()) << "nothing covers OK";

    // The enabled look is captured before toggling, so the disabled rendering of the same button
    // can be compared with it.
    const QImage enabledLook = f->btnDesign->grab().toImage();
    // Pressing the period toggle down disables all three run buttons; pressing it again enables
    // them.
    Click(f->btnPeriod);
    ASSERT_TRUE(f->btnPeriod->Down());
    for (const auto& [b, caption] : buttons) EXPECT_FALSE(b->Enabled()) << U(caption);
    // The form's font colour does not hide it: a disabled button's caption is grey, not dark.
    auto darkPixels = [](const QImage& image) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) n += qGray(image.pixel(x, y)) < 100 ? 1 : 0;
        return n;
    };
    const int enabledDark = darkPixels(enabledLook), disabledDark = darkPixels(f->btnDesign->grab().toImage());
    EXPECT_LT(disabledDark * 4, enabledDark) << disabledDark << " dark pixels disabled, " << enabledDark << " enabled";
    Click(f->btnPeriod);
    ASSERT_FALSE(f->btnPeriod->Down());
    for (const auto& [b, caption] : buttons) EXPECT_TRUE(b->Enabled()) << U(caption);

    // WCLR32 may not be queried directly (ADMMB); the switch does not change that.
    TfrmWclr31* g = Shown("SDTest60", "/opt/ktq/Wclr32C.so");
    ASSERT_EQ(g->ProgramCode, u"WCLR32"_s);
    EXPECT_FALSE(g->btnQuery->Enabled());
    EXPECT_TRUE(g->btnDesign->Enabled());
    Click(g->btnPeriod);
    Click(g->btnPeriod);
    EXPECT_FALSE(g->btnQuery->Enabled());
    EXPECT_TRUE(g->btnDesign->Enabled());

    // DEMO02 has no web report (SYS181 = N); the other two take its place.
    TfrmWclr31* h = Shown("DEMO02");
    EXPECT_FALSE(h->btnWebDesign->isVisible());
    EXPECT_EQ(h->btnQuery->Left(), h->btnPeriod->Left() + h->btnPeriod->Width() + 15);
}

// The installation names "localhost" and the daemon's port, and the form then reports LocalServer
// false. Only the web report stays enabled, and two period clicks do not enable direct query.
TEST_F(ImmediateRun, OnAnotherMachineOnlyTheWebReportIsLeft) {
    formtest::Daemon daemon(kttest::MakeTempDir("daemon"));
    // Port 0 means the daemon did not start or did not report a port in time.
    ASSERT_GT(daemon.port(), 0);
    RunSetup s;
    s.serverHost = "localhost";
    s.serverPort = daemon.port();
    Install(s);
    TfrmWclr31* f = Shown();
    ASSERT_FALSE(f->LocalServer);
    EXPECT_FALSE(f->btnQuery->Enabled());
    EXPECT_FALSE(f->btnDesign->Enabled());
    EXPECT_TRUE(f->btnWebDesign->Enabled());
    Click(f->btnPeriod);
    Click(f->btnPeriod);
    EXPECT_FALSE(f->btnQuery->Enabled());
    EXPECT_TRUE(f->btnWebDesign->Enabled());
}

// ---- direct query ------------------------------------------------------------------------------

TEST_F(ImmediateRun, DirectQueryRegistersRunsAndWritesTheReport) {
    Install();
    TfrmWclr31* f = Shown();
    Fill(f);
    Click(f->btnQuery);
    EXPECT_EQ(kttest::Dialogs().count(), 0u) << Dialogs();
    const auto jobs = Jobs();
    ASSERT_EQ(jobs.size(), 1u) << "WCLR31 keeps a log of immediate runs";
    EXPECT_EQ(jobs[0].origin, "Request1");
    EXPECT_EQ(jobs[0].status, "registered");
    const std::string computer = kt::ComputerName();
    // An empty computer name is recorded as "Unknown".
    EXPECT_EQ(jobs[0].computer, computer.empty() ? "Unknown" : computer);
    const std::string name = MainTable(jobs[0].jobNo);
    for (const char* ext : {".pdf", ".html", ".csv"}) EXPECT_TRUE(fs::exists(Reports(name + ext))) << name << ext;
    // The stored result is looked up under the main-table name and must carry the user and the
    // factory typed into ed01.
    const auto result = ktr::OpenResultStore()->load(name);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->header.userId, "796");
    EXPECT_EQ(result->header.factory, "01");
    EXPECT_EQ(f->HostResult, 0) << "a direct query is no submitted job";
    EXPECT_TRUE(f->btnQuery->Enabled()) << "enabled again";
    EXPECT_EQ(KeeperWindow(), nullptr);
}

// Each case reinstalls through Clicked, so its module is placed anew. Each must show exactly one
// box beginning with the message and containing the reason, write no report folder, and leave the
// query button enabled.
TEST_F(ImmediateRun, DirectQueryFailuresSayWhyAndStop) {
    struct Case {
        const char* module;
        bool serverBroken;
        const char* message; // the start of the one box shown
        const char* reason;  // a part of it
    } cases[] = {
        {"raise", false, "产生报表失败! 原因: \r", "报表无法生成：工作中心资料不存在"},
        {"none", false, "产生报表失败! 原因: \r", "找不到或无法载入报表模块 WCLR31S.so。"},
        // A failed registration runs nothing with "ERROR" for a job number.
        {"", true, "作业送出失败！原因：", "/dev/null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module);
        RunSetup s;
        s.module = c.module;
        TfrmWclr31* f = Clicked(s, &TfrmBaseRpt::btnQuery, c.serverBroken);
        ExpectBoxes({c.message}, c.reason);
        // root/reports appears only when a report is written, so its absence shows the run
        // produced nothing. This holds across cases because every case fails.
        EXPECT_FALSE(fs::exists(root + "/reports")) << "no report was written";
        EXPECT_TRUE(f->btnQuery->Enabled());
        f->Destroy();
        Pump();
    }
}

// What an earlier run recorded is no message of this one: a failed run, then a good one that
// shows nothing, and a report design whose status on the server is this run's (empty).
TEST_F(ImmediateRun, AnEarlierRunsMessagesAreNotThisRuns) {
    // The first query fails with the raising module. Swapping in the real module makes the next
    // query succeed silently. The design run's second status entry must be "reported" with empty
    // text, so the first failure's text was not carried into it.
    RunSetup s;
    s.module = "raise";
    Install(s);
    TfrmWclr31* f = Shown();
    Fill(f);
    Click(f->btnQuery);
    ASSERT_EQ(kttest::Dialogs().count(), 1u);
    kttest::Dialogs().clear();
    // Only the file is swapped, without reinstalling, so the same form and server run the real
    // module next.
    placeModule("");
    Click(f->btnQuery);
    EXPECT_EQ(kttest::Dialogs().count(), 0u) << Dialogs();
    Click(f->btnDesign);
    EXPECT_EQ(kttest::Dialogs().count(), 0u) << Dialogs();
    ASSERT_EQ(f->HostResult, 1);
    const auto history = rds::JobStore::Open(dir + "/reportdesk.db")->StatusHistory(f->HostJobNo.toString());
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[1].status, "reported");
    EXPECT_EQ(history[1].statusText, "") << "not the earlier run's failure";
}

// A click that arrives while a run processes its events starts no second run.
TEST_F(ImmediateRun, NoSecondRunStartsWhileOneIsUnderWay) {
    // The press and release for the design button are posted rather than sent, so they wait in the
    // queue until the query's run processes events. They must start nothing: one job, HostResult
    // 0, and both buttons enabled afterwards.
    Install();
    TfrmWclr31* f = Shown();
    Fill(f);
    const QPoint at = f->btnDesign->rect().center();
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
        QCoreApplication::postEvent(f->btnDesign, new QMouseEvent(t, at, f->btnDesign->mapToGlobal(at), Qt::LeftButton,
                                                                  t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                                                  Qt::NoModifier));
    // This click is delivered at once and starts the direct query that pumps the queued design
    // click.
    QTest::mouseClick(f->btnQuery, Qt::LeftButton);
    Pump();
    EXPECT_EQ(Jobs().size(), 1u) << "only the direct query registered its job";
    EXPECT_EQ(f->HostResult, 0);
    EXPECT_EQ(kttest::Dialogs().count(), 0u) << Dialogs();
    EXPECT_TRUE(f->btnQuery->Enabled());
    EXPECT_TRUE(f->btnDesign->Enabled());
    // Once the run is over the button works.
    Click(f->btnDesign);
    EXPECT_EQ(Jobs().size(), 2u);
    EXPECT_EQ(f->HostResult, 1);
}

// ---- report design -----------------------------------------------------------------------------

TEST_F(ImmediateRun, ReportDesignOpensTheJobInTheQueueManager) {
    Install();
    setenv("KT_REPORT_PREVIEW", "always", 1); // a screen for the manager's window
    TfrmWclr31* f = Shown();
    Fill(f);
    Click(f->btnDesign);
    EXPECT_EQ(kttest::Dialogs().count(), 0u) << Dialogs();
    // HostResult 1 and a 14-character HostJobNo show that the design run was submitted as a job.
    ASSERT_EQ(f->HostResult, 1);
    const std::string jobNo = f->HostJobNo.toString();
    ASSERT_EQ(jobNo.size(), 14u);
    const auto job = rds::JobStore::Open(dir + "/reportdesk.db")->FindJob(jobNo);
    ASSERT_TRUE(job.has_value());
    EXPECT_EQ(job->status, "reported") << "the run's status went to the server";
    EXPECT_TRUE(fs::exists(Reports(MainTable(jobNo) + ".pdf")));

    QWidget* w = KeeperWindow();
    ASSERT_NE(w, nullptr) << "the manager's window";
    // The manager window's title contains the main-table name, and its job table lists exactly
    // this job, with the design group visible.
    EXPECT_TRUE(w->windowTitle().contains(QString::fromStdString(MainTable(jobNo)))) << U(w->windowTitle());
    EXPECT_TRUE(w->findChild<QWidget*>(u"grpDesign"_s)->isVisible()) << "opened for design";
    EXPECT_NE(w->findChild<QWidget*>(u"ReportViewer"_s), nullptr);
    const auto* table = w->findChild<QTableWidget*>(u"tblJobs"_s);
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(U(table->item(0, 0)->text()), jobNo);
    // The wait window must exist after the run, hidden and no longer animating.
    ASSERT_NE(f->RunningWin, nullptr);
    EXPECT_FALSE(f->RunningWin->isVisible()) << "the wait window is closed again";
    EXPECT_FALSE(f->RunningWin->Animating());
    EXPECT_TRUE(f->btnDesign->Enabled());
}

// RunSetup is filled positionally as module, keeper, browser, demoDb. A failed registration leaves
// HostResult 0; in the other two cases the job was already registered, so it is 1. None may leave
// a manager window open.
TEST_F(ImmediateRun, ReportDesignFailuresSayWhy) {
    struct Case {
        const char* what;
        RunSetup setup;
        bool serverBroken;
        const char* message;
        const char* reason;
        int hostResult;
    } cases[] = {
        {"no queue manager", {"", false, true, ""}, false, "启动队列管理员失败! ", "QueueKeeperC.Class1", 1},
        // The module runs but keeps no result the manager could open.
        {"no report", {"record", true, true, ""}, false, "开启报表失败! \r", "there is no report of job", 1},
        {"no registration", {"", true, true, ""}, true, "作业送出失败！原因：", "/dev/null", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case's server numbers its jobs from 1 again: no result of an earlier case may
        // answer for this one's job.
        for (const char* part : {"", "-wal", "-shm"}) fs::remove(root + "/results.db" + part);
        TfrmWclr31* f = Clicked(c.setup, &TfrmBaseRpt::btnDesign, c.serverBroken);
        ExpectBoxes({c.message}, c.reason);
        EXPECT_EQ(f->HostResult, c.hostResult);
        EXPECT_EQ(KeeperWindow(), nullptr);
        // The wait window is checked only when the run got far enough to create it.
        if (f->RunningWin) {
            EXPECT_FALSE(f->RunningWin->isVisible());
        }
        EXPECT_TRUE(f->btnDesign->Enabled());
        f->Destroy();
        Pump();
    }
}

// ---- web report --------------------------------------------------------------------------------

TEST_F(ImmediateRun, WebReportProbesTheSiteAndSendsTheBrowserThere) {
    // The site is started first. Its base address plus a slash is written into a copy of the demo
    // database as WebReportSiteUrl for SDTest60. The expected address below has a single slash at
    // that point, so the form must not double it.
    kttest::WebSiteProcess site; // the configured result store: the module's
    ASSERT_FALSE(site.base().empty());
    RunSetup s;
    s.demoDb = formtest::DemoDbCopy("UPDATE CMSMA SET MA002 = '" + site.base() +
                                    "/' WHERE DBNAME = 'SDTest60' AND MA001 = 'WebReportSiteUrl';");
    Install(s);
    // A recording program stands in for the browser, and KT_BROWSER_COMMAND points the browser
    // object at it. RecordedArguments returns what it was called with.
    const std::string browser = kttest::RecordingProgram(root, "chromium");
    setenv("KT_BROWSER_COMMAND", browser.c_str(), 1);
    TfrmWclr31* f = Shown();
    Fill(f);
    Click(f->btnWebDesign);
    EXPECT_EQ(kttest::Dialogs().count(), 0u) << Dialogs();
    ASSERT_EQ(f->HostResult, 1);
    const std::string jobNo = f->HostJobNo.toString();
    const std::vector<std::string> asked = kttest::RecordedArguments(browser);
    // Exactly three arguments are expected: window position, window size and --app= with the
    // address. The address ends in SendKey= followed by 14 digits, and the page must answer HTTP
    // 200.
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0], "--window-position=0,0");
    EXPECT_EQ(asked[1], "--window-size=1024,720");
    const std::string address = asked[2].substr(std::string("--app=").size());
    const std::string expected = site.base() + "/Server/ReportView.aspx?UserID=796&CompanyID=SDTest60&DbName=SDTest60"
                                               "&Culture=zh-CHS&ReportID=WCLR31&ExtName=&MainTable=" +
                                 MainTable(jobNo) + "&IsPageBreak='N'&SendKey=";
    EXPECT_EQ(asked[2].substr(0, 6 + expected.size()), "--app=" + expected);
    EXPECT_TRUE(std::regex_match(address.substr(expected.size()), std::regex("[0-9]{14}"))) << address;
    EXPECT_EQ(kt::ProbeAddress(address).status, 200) << "the page the browser is sent to is there";
    EXPECT_TRUE(fs::exists(Reports(MainTable(jobNo) + ".html"))) << "job kind CR makes the page";
    EXPECT_EQ(f->JobKind, u"R"_s);
    EXPECT_TRUE(f->btnWebDesign->Enabled());

    // Without a usable browser object the desktop opens the address.
    s.browser = false;
    Install(s);
    const std::string open = kttest::RecordingProgram(root, "xdg-open");
    setenv("KT_SHELL_OPEN", open.c_str(), 1);
    Click(f->btnWebDesign);
    EXPECT_EQ(kttest::Dialogs().count(), 0u) << Dialogs();
    const std::vector<std::string> opened = kttest::RecordedArguments(open);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].rfind(site.base() + "/Server/ReportView.aspx?UserID=796&", 0), 0u) << opened[0];
    EXPECT_NE(opened[0].find("&MainTable=" + MainTable(f->HostJobNo.toString()) + "&"), std::string::npos);
    EXPECT_TRUE(kttest::RecordedArguments(browser, 300).empty());
}

// "no address" deletes every SDTest60 settings row and expects three boxes, the last being the
// open failure. "unreachable" points the site at a port with no listener and expects one box
// naming 127.0.0.1. In both cases the job is still registered and run, and no browser starts.
TEST_F(ImmediateRun, WebReportWithoutASiteSaysSo) {
    struct Case {
        const char* what;
        std::string sql;
        std::vector<std::string> messages; // the starts of the boxes, in order
        const char* reason;                // a part of the last one
    } cases[] = {
        {"no address", "DELETE FROM CMSMA WHERE DBNAME = 'SDTest60';",
         {"输入的资料不存在或不符合条件！", "WebReportSiteUrl not Exists, Please Check the table WebReportConfig",
          "开启报表失败! "},
         ""},
        {"unreachable",
         "UPDATE CMSMA SET MA002 = 'http://127.0.0.1:" + std::to_string(ClosedPort()) + "' WHERE DBNAME = 'SDTest60';",
         {"web报表网址配置不正确或无法访问！\r"},
         "127.0.0.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunSetup s;
        s.demoDb = formtest::DemoDbCopy(c.sql);
        const std::string browser = kttest::RecordingProgram(root, "chromium");
        setenv("KT_BROWSER_COMMAND", browser.c_str(), 1);
        TfrmWclr31* f = Clicked(s, &TfrmBaseRpt::btnWebDesign);
        ExpectBoxes(c.messages, c.reason);
        EXPECT_TRUE(kttest::RecordedArguments(browser, 300).empty()) << "no browser";
        EXPECT_EQ(f->HostResult, 1) << "the job was registered and run";
        EXPECT_FALSE(f->RunningWin->isVisible());
        f->Destroy();
        Pump();
    }
}

// ---- run requests ------------------------------------------------------------------------------

Variant RunRequest(int mode) {
    // The request is [empty, [mode, [true, [entries]]]]. Its entries set ed01 to "01" and sp03 to
    // the range 2024/01/01–2024/01/31, with the range's first element passed as it stands.
    const Variant entries = Variant::ArrayOf(
        {Variant::ArrayOf({Variant("选择工厂"), Variant("ed01"), Variant("01")}),
         Variant::ArrayOf({Variant("选择日期"), Variant("sp03"),
                           Variant::ArrayOf({Variant("\x04"), Variant("2024/01/01"), Variant("2024/01/31")})})});
    return Variant::ArrayOf({Variant(), Variant::ArrayOf({Variant(mode), Variant::ArrayOf({Variant(true),
                                                                                           Variant::ArrayOf({entries})})})});
}

// Modes 4 and 3 on WCLR31 each apply and add one job, so the job count accumulates to 1 and then 2
// across cases. WCLR32 refuses with one box and adds none. The form closes in every case.
TEST_F(ImmediateRun, RunRequestsPressTheButtonAndCloseTheForm) {
    Install();
    struct Case {
        int mode;
        const char* module;
        bool applied;
        size_t jobs;
    } cases[] = {{4, "/opt/ktq/Wclr31C.so", true, 1}, {3, "/opt/ktq/Wclr31C.so", true, 2},
                 // WCLR32 may not be queried directly: the request presses nothing.
                 {4, "/opt/ktq/Wclr32C.so", false, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // QPointer turns null when the form deletes itself, which is how the close is checked.
        QPointer<TfrmWclr31> f = Shown("SDTest60", c.module);
        EXPECT_EQ(f->ApplyRunRequest(RunRequest(c.mode)), c.applied) << U(f->ErrorTexts);
        Pump();
        EXPECT_TRUE(f.isNull()) << "the form closed";
        EXPECT_EQ(Jobs().size(), c.jobs);
        if (!c.applied) {
            ASSERT_EQ(kttest::Dialogs().count(), 1u) << Dialogs();
            EXPECT_EQ(kttest::Dialogs().texts()[0].rfind("“直接查询”现在不能使用", 0), 0u) << Dialogs();
            continue;
        }
        EXPECT_EQ(kttest::Dialogs().count(), 0u) << Dialogs();
        // The last job listed is taken as this case's run.
        const std::string name = MainTable(Jobs().back().jobNo);
        for (const char* ext : {".pdf", ".html", ".csv"}) EXPECT_TRUE(fs::exists(Reports(name + ext))) << ext;
    }
}

// ---- pictures ----------------------------------------------------------------------------------

// The direct query's preview, the job-queue manager with its designer and the web report's page
// in headless Chromium, saved to $KT_SCREENSHOT_DIR (else a temporary folder) as
// immediate-preview.png, immediate-queuekeeper.png and immediate-web.png.
TEST_F(ImmediateRun, ScreenshotsOfTheThreeWays) {
    kttest::WebSiteProcess site;
    ASSERT_FALSE(site.base().empty());
    RunSetup s;
    s.demoDb = formtest::DemoDbCopy("UPDATE CMSMA SET MA002 = '" + site.base() + "' WHERE DBNAME = 'SDTest60';");
    Install(s);
    const std::string browser = kttest::RecordingProgram(root, "chromium");
    setenv("KT_BROWSER_COMMAND", browser.c_str(), 1);
    setenv("KT_REPORT_PREVIEW", "always", 1);
    const char* env = std::getenv("KT_SCREENSHOT_DIR");
    // A set, non-empty KT_SCREENSHOT_DIR wins; otherwise a fresh temporary folder is used.
    const QString out = env && *env ? QString::fromLocal8Bit(env) : QString::fromStdString(kttest::MakeTempDir("shot"));
    TfrmWclr31* f = Shown();
    Fill(f, u"WC-SMT1"_s, u"WC-SMT2"_s, u"20240401"_s, u"20240414"_s);

    // The preview is modal: it is taken and closed from the event loop it runs.
    QImage preview;
    QTimer poll;
    poll.setInterval(50);
    // Click blocks inside the preview's modal loop, and this timer fires within that loop. It
    // waits for the window named ReportViewerWindow, lets it paint for 200 ms, grabs it and
    // rejects it, which lets Click return.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal->objectName() != u"ReportViewerWindow"_s) return;
        QTest::qWait(200);
        preview = modal->grab().toImage();
        static_cast<QDialog*>(modal)->reject();
    });
    poll.start();
    Click(f->btnQuery);
    poll.stop();
    ASSERT_FALSE(preview.isNull()) << "the preview was shown";
    EXPECT_TRUE(preview.save(out + u"/immediate-preview.png"_s));

    Click(f->btnDesign);
    QWidget* keeper = KeeperWindow();
    ASSERT_NE(keeper, nullptr) << Dialogs();
    // The window is enlarged before zooming out so the grab shows a whole page width.
    keeper->resize(1500, 800);
    QTest::mouseClick(keeper->findChild<QWidget*>(u"btnZoomOut"_s), Qt::LeftButton); // the whole width of a page
    QTest::qWait(200);
    EXPECT_TRUE(keeper->grab().toImage().save(out + u"/immediate-queuekeeper.png"_s));

    Click(f->btnWebDesign);
    const std::vector<std::string> asked = kttest::RecordedArguments(browser);
    ASSERT_EQ(asked.size(), 3u) << Dialogs();
    const std::string address = asked[2].substr(std::string("--app=").size());
    // The recorded address is rendered by headless Chromium. `ran` false means Chromium could not
    // be run, and the test stops there.
    ASSERT_TRUE(kttest::Chromium(address, U(out) + "/immediate-web.png").ran);
    EXPECT_FALSE(QImage(out + u"/immediate-web.png"_s).isNull());
}

} // namespace
