// The host's "我的作业" and "收件箱": a Wclr31 job run by the runner with the real report module,
// seen in the jobs window, its report opened in the viewer by a click, its message read in the
// inbox by a click.
#include "HostFixture.h"

#include "HostCatalog.h"
#include "HostWindow.h"
#include "InboxWindow.h"
#include "JobsWindow.h"

#include "JobRunner.h"
#include "JobStore.h"
#include "RunnerConfig.h"
#include "ServerConfig.h"
#include "TestPgErp.h"

#include "platform/Automation.h"
#include "platform/Registry.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <sqlite3.h>

#include <cstdlib>
#include <fstream>

using hosttest::HostTest;
using kt::Variant;

namespace {

// Builds the three-element request [settings, captions, values] that the report desk's Request
// takes. The settings hold 14 entries, and the recipients XML is the twelfth. The captions hold 9
// (caption, control name) pairs, matched by position to the 9 values.
Variant wclr31Job(const std::string& recipients) {
    // The loop below writes indices 1 through 14, so the array is created with bounds 1 and 14.
    // The info and values arrays use bounds 1 and 9 in the same way.
    Variant env = Variant::Array(1, 14);
    const Variant settings[] = {"WCLR31", 14, 9, "SDTest60", "796", "SDTest60", Variant::FromDate(45356.25),
                                "WCLR31S.Class1", "R", 0, Variant::FromDate(45356.25), recipients, 1, ""};
    for (int i = 0; i < 14; ++i) env.at(i + 1) = settings[i];
    Variant info = Variant::Array(1, 9), values = Variant::Array(1, 9);
    const char* names[][2] = {{"选择工厂", "ed01"}, {"选择工作中心", "sp02"}, {"选择日期", "sp03"},
                              {"工单", "chk04"},    {"生产计划", "chk05"},   {"签核", "grpSignIn"},
                              {"页脚", "grpNote"},  {"日期类型", "cboDateType"}, {"制表日期", "edPrintDate"}};
    // Entry j of info describes the control whose value is at the same index j of values.
    for (int j = 0; j < 9; ++j) info.at(j + 1) = Variant::ArrayOf({names[j][0], names[j][1]});
    values.at(1) = "01";
    values.at(2) = Variant::ArrayOf({"\x04", "WC-ASSY", "WC-TEST"});
    values.at(3) = Variant::ArrayOf({"\x04", "20240101", "20240131"});
    values.at(4) = "Y";
    values.at(5) = "Y";
    values.at(6) = Variant::ArrayOf({"签核", false, "", "", "", ""});
    values.at(7) = Variant::ArrayOf({"页脚", false, "", "", "", ""});
    values.at(8) = Variant::ArrayOf({1, "YYYY/MM/DD"});
    values.at(9) = "";
    return Variant::ArrayOf({env, info, values});
}

// Returns the first visible top-level widget of type W, or null. Hidden windows are skipped, so a
// window closed earlier in the test is not found again.
template <class W>
W* openedWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* x = qobject_cast<W*>(w); x && x->isVisible()) return x;
    return nullptr;
}

// Finds the viewer by class name through inherits(), so no viewer header is needed. A visible
// top-level window counts if it is the viewer or contains one anywhere among its descendants.
QWidget* viewerWindow() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible()) continue;
        if (w->inherits("ktr::ReportViewer")) return w;
        for (QObject* c : w->findChildren<QObject*>())
            if (c->inherits("ktr::ReportViewer")) return w;
    }
    return nullptr;
}

// Reads the first column of the first row as text. The database is opened read-only, and the
// result is empty when the statement does not prepare or yields no row.
std::string demoValue(const std::string& db, const std::string& sql) {
    sqlite3* d = nullptr;
    std::string out;
    sqlite3_open_v2(db.c_str(), &d, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(d, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    sqlite3_close(d);
    return out;
}

// Scrolling first keeps the item's rectangle inside the viewport, so the click at its centre lands
// on the item.
void clickItem(QTreeWidget* tree, QTreeWidgetItem* item) {
    tree->scrollToItem(item);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
}

} // namespace

TEST_F(HostTest, MyJobsAndInboxShowTheRunsOfTheRunner) {
    const host::HostPaths paths = prepare();
    std::string why;
    // The host window reads its inbox from this database (setInboxDatabase below), so the table
    // must exist before the runner delivers notices.
    ASSERT_TRUE(host::EnsureInboxTable(paths.database, why)) << why;
    const Variant desk = kt::CreateOleObject("ReportDeskS.dmReportDesk");
    const std::string job = kt::Invoke(desk, "Request",
                                       {wclr31Job("<?xml version=\"1.0\" encoding=\"GB2312\"?><Root><R1 ID=\"796\" "
                                                  "Name=\"\" Type=\"5\" Msg=\"YNN\"/></Root>")})
                                .toString();
    // A successful Request returns the 14-character job number. Any other result prints the desk's
    // error description.
    ASSERT_EQ(job.size(), 14u) << kt::Invoke(desk, "ErrorDescript").toString();
    {
        // The runner of the in-process server, with the report module the host installed.
        rds::JobRunner runner(rds::JobStore::Open(rds::DefaultDatabasePath()), rds::RunnerConfigFromRegistry());
        // Exactly one job is due, the one just requested, and exactly one notice goes out for its
        // single recipient.
        ASSERT_EQ(runner.RunDueNow(), 1);
        ASSERT_EQ(runner.DeliverDueNotices(), 1);
    }
    const auto runs = rds::JobStore::Open(rds::DefaultDatabasePath())->ListRuns(job);
    ASSERT_EQ(runs.size(), 1u);
    ASSERT_EQ(runs[0].status, "done") << runs[0].error;
    EXPECT_NE(runs[0].outputs.find("RESULT="), std::string::npos) << runs[0].outputs;
    EXPECT_NE(runs[0].outputs.find("PDF="), std::string::npos) << runs[0].outputs;

    const Variant env = host::CreateEnvironment();
    host::HostWindow w(env, outDir());
    w.setInboxDatabase(paths.database);
    // 796 is the recipient ID in the XML given to wclr31Job, so this user owns the job and
    // receives its message.
    ASSERT_TRUE(w.selectUser("796"));
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));

    // 我的作业: the job, its run, its report.
    auto* myJobs = w.findChild<QPushButton*>(QStringLiteral("btnMyJobs"));
    ASSERT_NE(myJobs, nullptr);
    QTest::mouseClick(myJobs, Qt::LeftButton);
    auto* jobs = openedWindow<host::JobsWindow>();
    ASSERT_NE(jobs, nullptr);
    auto* list = jobs->findChild<QTreeWidget*>(QStringLiteral("lstJobs"));
    auto* runList = jobs->findChild<QTreeWidget*>(QStringLiteral("lstRuns"));
    ASSERT_EQ(list->topLevelItemCount(), 1);
    QTreeWidgetItem* row = list->topLevelItem(0);
    EXPECT_EQ(row->text(0).toStdString(), job);
    EXPECT_EQ(row->text(1), QStringLiteral("WCLR31"));
    EXPECT_EQ(row->text(2), QStringLiteral("完成"));
    // The run column is the first 8 characters of the job number followed by "0001". For example,
    // job "12345678000009" would show "123456780001".
    EXPECT_EQ(row->text(3).toStdString(), job.substr(0, 8) + "0001");
    EXPECT_EQ(row->text(6), QString());
    // The outputs column lists the produced files separated by "; ", so at least one ".pdf" entry
    // is followed by another.
    EXPECT_TRUE(row->text(7).contains(QStringLiteral(".pdf; "))) << row->text(7).toStdString();
    ASSERT_EQ(runList->topLevelItemCount(), 1);
    clickItem(runList, runList->topLevelItem(0));
    // Screenshots are saved only when KT_SCREENSHOT_DIR is set; otherwise the test skips grabbing.
    const char* shots = std::getenv("KT_SCREENSHOT_DIR");
    if (shots) jobs->grab().save(QString::fromUtf8(shots) + QStringLiteral("/host-myjobs.png"));
    // No viewer may exist yet, so the viewer found after the button click comes from btnOpenReport
    // and not from selecting the run row.
    EXPECT_EQ(viewerWindow(), nullptr);
    QTest::mouseClick(jobs->findChild<QPushButton*>(QStringLiteral("btnOpenReport")), Qt::LeftButton);
    QWidget* viewer = viewerWindow();
    // On failure, prints the last dialog text captured by the test support, if any, since an error
    // dialog is the likely reason the viewer is missing.
    ASSERT_NE(viewer, nullptr) << (kttest::Dialogs().texts().empty() ? "" : kttest::Dialogs().texts().back());
    viewer->close();
    jobs->close();

    // 收件箱: one unread message; a click shows it and marks it read.
    auto* inboxButton = w.findChild<QPushButton*>(QStringLiteral("btnInbox"));
    // The button label carries the unread count while one message is unread.
    EXPECT_EQ(inboxButton->text(), QStringLiteral("收件箱 (1)(&I)"));
    QTest::mouseClick(inboxButton, Qt::LeftButton);
    auto* inbox = openedWindow<host::InboxWindow>();
    ASSERT_NE(inbox, nullptr);
    auto* messages = inbox->findChild<QTreeWidget*>(QStringLiteral("lstInbox"));
    ASSERT_EQ(messages->topLevelItemCount(), 1);
    EXPECT_EQ(messages->topLevelItem(0)->text(1).toStdString(), "报表作业 " + job + "（WCLR31）已运行完成");
    // Bold marks the message as unread before the click.
    EXPECT_TRUE(messages->topLevelItem(0)->font(1).bold());
    clickItem(messages, messages->topLevelItem(0));
    auto* text = inbox->findChild<QPlainTextEdit*>(QStringLiteral("memMessage"));
    if (shots) inbox->grab().save(QString::fromUtf8(shots) + QStringLiteral("/host-inbox.png"));
    EXPECT_TRUE(text->toPlainText().contains(QString::fromStdString("作业编号：" + job))) << text->toPlainText().toStdString();
    // The click must also write the read flag back to the database, not only change the view.
    EXPECT_EQ(demoValue(paths.database, "SELECT READ_FLAG FROM KTQINBOX"), "Y");
    inbox->close();
    // Closing the inbox posts events and deferred deletions. Running both three times lets their
    // effects reach the main window before the button label is checked again.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_EQ(inboxButton->text(), QStringLiteral("收件箱(&I)"));
    w.close();
}

// A company whose tables the configuration keeps on PostgreSQL gets its inbox from there (the
// runner writes its messages into the company's own database); the other companies keep the demo
// database's.
TEST_F(HostTest, ACompanyOnPostgresShowsTheInboxKeptThere) {
    // Starts a PostgreSQL database named erp_inbox. failure is empty on success.
    const kttest::PgErp pg = kttest::StartPgErp("erp_inbox");
    ASSERT_TRUE(pg.failure.empty()) << pg.failure;
    const host::HostPaths paths = prepare();
    std::string why;
    ASSERT_TRUE(host::EnsureInboxTable(paths.database, why)) << why;
    {
        // Appends to the data folder's registry file a section that keeps SDTest60's tables in
        // erp_inbox. Reload makes the host read the added section.
        std::ofstream reg(paths.registry, std::ios::app);
        reg << "\n" << pg.section("SDTest60", "erp_inbox");
    }
    kt::registry::Reload();
    // The message is written straight into the company's PostgreSQL table, so it exists only there
    // and not in the demo database.
    pg.cluster->query("erp_inbox",
                      "INSERT INTO KTQINBOX (DBNAME, USER_ID, SENT_AT, SUBJECT, BODY, JOB_NO, RUN_KEY, RUN_STATUS,"
                      " NOTICE_KEY) VALUES ('SDTest60', '796', '2026-12-13 08:00:00', '报表作业在 PostgreSQL',"
                      " '正文', '20261213000001', '202612130001', 'done', 'k1')");

    const Variant env = host::CreateEnvironment();
    host::HostWindow w(env, outDir());
    w.setInboxDatabase(paths.database);
    ASSERT_TRUE(w.selectUser("796"));
    ASSERT_TRUE(w.selectCompany("SDTest60"));
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    auto* inboxButton = w.findChild<QPushButton*>(QStringLiteral("btnInbox"));
    EXPECT_EQ(inboxButton->text(), QStringLiteral("收件箱 (1)(&I)"));
    // DEMO02 still uses the demo database, which holds no message in this test, so the count
    // disappears from the label.
    ASSERT_TRUE(w.selectCompany("DEMO02"));
    EXPECT_EQ(inboxButton->text(), QStringLiteral("收件箱(&I)")) << "the demo database has no message";
    ASSERT_TRUE(w.selectCompany("SDTest60"));
    EXPECT_EQ(inboxButton->text(), QStringLiteral("收件箱 (1)(&I)"));

    QTest::mouseClick(inboxButton, Qt::LeftButton);
    auto* inbox = openedWindow<host::InboxWindow>();
    ASSERT_NE(inbox, nullptr);
    auto* messages = inbox->findChild<QTreeWidget*>(QStringLiteral("lstInbox"));
    ASSERT_EQ(messages->topLevelItemCount(), 1);
    EXPECT_EQ(messages->topLevelItem(0)->text(1), QStringLiteral("报表作业在 PostgreSQL"));
    clickItem(messages, messages->topLevelItem(0));
    EXPECT_EQ(inbox->findChild<QPlainTextEdit*>(QStringLiteral("memMessage"))->toPlainText(), QStringLiteral("正文"));
    // The read flag lands in the PostgreSQL row with NOTICE_KEY 'k1', which shows the inbox writes
    // back to the same store it read from.
    EXPECT_EQ(pg.cluster->query("erp_inbox", "SELECT READ_FLAG FROM KTQINBOX WHERE NOTICE_KEY = 'k1'"), "Y");
    inbox->close();
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_EQ(inboxButton->text(), QStringLiteral("收件箱(&I)"));
    w.close();
}
