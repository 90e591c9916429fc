// The job-queue manager as the report forms meet it: created by class name from the registry
// store, OpenReport with [[job number, run key, user, product code], user, designer]; its window
// (the user's jobs from the in-process application server beside the report viewer, and the
// designer) driven with real mouse and key events.
#include "ReportConfig.h"
#include "ReportSamples.h"
#include "ReportDesign.h"
#include "ReportRender.h"
#include "ReportViewer.h"
#include "ResultStore.h"
#include "TestSupport.h"

#include "platform/Automation.h"
#include "platform/Registry.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using kt::Variant;

namespace {

namespace fs = std::filesystem;

// Sets an environment variable for the lifetime of the object; the destructor puts back the value
// it had before, or removes it if it had none.
class EnvVar {
public:
    EnvVar(const char* name, const std::string& value) : name_(name) {
        // The old value is read before setenv overwrites it; the comma expression saves it and
        // records that there was one.
        if (const char* v = std::getenv(name)) old_ = v, had_ = true;
        setenv(name, value.c_str(), 1);
    }
    // The variable is restored only when the constructor found one; otherwise it is removed, so a
    // test leaves the environment as it found it.
    ~EnvVar() {
        if (had_) setenv(name_.c_str(), old_.c_str(), 1);
        else unsetenv(name_.c_str());
    }

private:
    std::string name_, old_;
    bool had_ = false;
};

// Builds a job record of three 1-based arrays: 14 environment settings, 9 option descriptions
// [caption, id] and 9 option values, each value "01".
Variant OneOffJob(const char* user) {
    Variant env = Variant::Array(1, 14);
    const Variant settings[] = {"WCLR31", 14, 9, "SDTest60", user, "SDTest60", Variant::FromDate(45356.25),
                                "WCLR31S.Class1", "R", 0, Variant::FromDate(45356.5), "", 1, ""};
    // settings[i] goes to index i + 1, so "WCLR31" lands at env.at(1) and the user at env.at(5).
    for (int i = 0; i < 14; ++i) env.at(i + 1) = settings[i];
    Variant info = Variant::Array(1, 9), values = Variant::Array(1, 9);
    for (int i = 1; i <= 9; ++i) {
        // The ids run "ed01" to "ed09"; the single "0" prefix works only because i never exceeds
        // 9.
        info.at(i) = Variant::ArrayOf({"条件", "ed0" + std::to_string(i)});
        values.at(i) = "01";
    }
    return Variant::ArrayOf({env, info, values});
}

// Returns the visible top-level widget named frmQueueKeeper, or nullptr when none is shown; the
// tests use nullptr to prove that no window was opened.
QWidget* KeeperWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("frmQueueKeeper") && w->isVisible()) return w;
    return nullptr;
}

class QueueKeeper : public ::testing::Test {
protected:
    // The registry must be written before CreateOleObject, because both class names are looked up
    // there. Three jobs are then requested, and only jobs 0 and 2 get a stored result, so job 1 is
    // the job without a report.
    void SetUp() override {
        dir = kttest::MakeTempDir("queuekeeper");
        kttest::WriteFile(dir + "/HelmswayC.ini", "[Server Information]\nComputerName=127.0.0.1\nServerPort=211\n");
        writeRegistry(true);
        store_ = std::make_unique<EnvVar>("KT_RESULT_STORE", dir + "/results.db");
        reports_ = std::make_unique<EnvVar>("KT_REPORT_DIR", dir + "/reports");
        desk = kt::CreateOleObject("ReportDeskS.dmReportDesk");
        for (const char* user : {"796", "796", "DS"}) {
            // Request1 returns the new job number; when it returns anything other than 14
            // characters, the assertion shows the desk's ErrorDescript.
            jobs.push_back(kt::Invoke(desk, "Request1", {OneOffJob(user), "WS-01"}).toString());
            ASSERT_EQ(jobs.back().size(), 14u) << kt::Invoke(desk, "ErrorDescript").toString();
        }
        auto store = ktr::OpenResultStore();
        kttest::SaveResult(*store, kttest::SmallResult(jobs[0], "796"));
        kttest::SaveResult(*store, kttest::SmallResult(jobs[2], "DS"));
    }
    // The window is closed, then deferred deletions are run at once so the next test cannot find a
    // widget left over from this one.
    void TearDown() override {
        if (QWidget* w = KeeperWindow()) w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        desk = Variant();
    }
    // With withServer false, the ReportDeskS class entry is left out, so creating that class
    // fails; WithoutTheServerTheReportStillOpens relies on this. Reload makes the rewritten file
    // take effect in this process.
    void writeRegistry(bool withServer) {
        std::string reg = "[HKEY_LOCAL_MACHINE\\Software\\KTQ\\Helmsway]\nClientPath=" + dir + "\n";
        // QUEUEKEEPER_LIBRARY and RDS_LIBRARY are string literals joined to the text at compile
        // time.
        reg += "[HKEY_CLASSES_ROOT\\QueueKeeperC.Class1]\nLibrary=" QUEUEKEEPER_LIBRARY "\nFactory=CreateQueueKeeper\n";
        if (withServer)
            reg += "[HKEY_CLASSES_ROOT\\ReportDeskS.dmReportDesk]\nLibrary=" RDS_LIBRARY "\nFactory=CreateReportDesk\n";
        reg += "[HKEY_LOCAL_MACHINE\\Software\\KTQ\\ReportDeskS]\nDatabase=" + dir + "/reportdesk.db\n";
        kttest::WriteFile(dir + "/registry.ini", reg);
        setenv("KT_REGISTRY_FILE", (dir + "/registry.ini").c_str(), 1);
        kt::registry::Reload();
    }
    // OpenReport as the report form calls it.
    int Open(const std::string& jobNo, const std::string& user, bool designer = true) {
        // A new keeper object is created for each call. The last window test shows that a later
        // keeper reuses the window already on screen.
        keeper = kt::CreateOleObject("QueueKeeperC.Class1");
        const Variant job = Variant::ArrayOf({jobNo, ktr::RunKeyFor(jobNo), user, 3});
        // The tests expect 0 when the report opened, 1 when there is no such report for the user,
        // and 2 for a malformed argument.
        return kt::Invoke(keeper, "OpenReport", {Variant::ArrayOf({job, user, designer})}).toInt();
    }
    std::string LastError() { return kt::GetProp(keeper, "LastError").toString(); }
    // The name of the report's main table for program WCLR31, the job and its run key; both the
    // window title and the written file names contain it.
    std::string mainTable(int job) { return ktr::MainTableName("WCLR31", jobs[job], ktr::RunKeyFor(jobs[job]), ""); }

    std::string dir;
    std::unique_ptr<EnvVar> store_, reports_;
    Variant desk, keeper;
    std::vector<std::string> jobs; // two of user 796 (the first with a report), one of DS
};

// jobs[1] has no stored result, jobs[2] belongs to DS and jobs[0] belongs to 796, so each of these
// three calls gets 1.
TEST_F(QueueKeeper, AnswersWhetherThereIsSuchAReport) {
    EXPECT_EQ(Open(jobs[1], "796"), 1) << "the job has no report yet";
    EXPECT_NE(LastError().find("no report of job " + jobs[1]), std::string::npos) << LastError();
    EXPECT_EQ(Open(jobs[2], "796"), 1) << "another user's report";
    EXPECT_NE(LastError().find("is not user 796's"), std::string::npos) << LastError();
    EXPECT_EQ(Open(jobs[0], "DS"), 1);

    keeper = kt::CreateOleObject("QueueKeeperC.Class1");
    // Malformed arguments: a plain string, an array holding no job, a one-element job, an empty
    // run key, and an array in the designer place.
    const Variant bad[] = {Variant("x"), Variant::ArrayOf({Variant("x")}),
                           Variant::ArrayOf({Variant::ArrayOf({jobs[0]}), "796", true}),
                           Variant::ArrayOf({Variant::ArrayOf({jobs[0], "", "796", 3}), "796", true}),
                           Variant::ArrayOf({Variant::ArrayOf({jobs[0], ktr::RunKeyFor(jobs[0]), "796", 3}), "796",
                                             Variant::ArrayOf({1})})};
    for (const Variant& a : bad) EXPECT_EQ(kt::Invoke(keeper, "OpenReport", {a}).toInt(), 2) << a.debugString();
    // None of the refused calls may leave a window behind.
    EXPECT_EQ(KeeperWindow(), nullptr);
}

// Without a screen (this offscreen session) the report's files are written with the user's
// design of the program.
TEST_F(QueueKeeper, WithoutAScreenWritesTheFilesWithTheUsersDesign) {
    // The design is saved before OpenReport, so the written files must follow it rather than the
    // default columns.
    ktr::ReportDesign d;
    d.columns = {ktr::Column::Date, ktr::Column::WorkCentre, ktr::Column::LoadHours};
    ktr::OpenResultStore()->saveDesign("796", "WCLR31", d);
    ASSERT_EQ(Open(jobs[0], "796"), 0) << LastError();
    EXPECT_EQ(KeeperWindow(), nullptr);
    const std::string base = dir + "/reports/" + mainTable(0);
    // LastFiles lists the pdf, html and csv paths in that order, separated by "\n".
    EXPECT_EQ(kt::GetProp(keeper, "LastFiles").toString(), base + ".pdf\n" + base + ".html\n" + base + ".csv");
    for (const char* ext : {".pdf", ".html", ".csv"}) EXPECT_TRUE(fs::exists(base + ext)) << ext;
    const std::string csv = kttest::ReadFile(base + ".csv");
    // The CSV ends its lines with "\r\n", so the text before the first one is the header, and it
    // carries only the three designed columns.
    EXPECT_EQ(csv.substr(0, csv.find("\r\n")), "date,work_centre,load_hours");
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 11) << "ten rows";
}

// With a screen: the user's jobs beside the report, and the designer whose saved design the
// user's later reports of the program take.
TEST_F(QueueKeeper, WindowShowsTheUsersJobsAndDesignsTheReport) {
    // "always" makes the window appear even in the offscreen session.
    EnvVar screen("KT_REPORT_PREVIEW", "always");
    ASSERT_EQ(Open(jobs[0], "796"), 0) << LastError();
    QWidget* w = KeeperWindow();
    ASSERT_NE(w, nullptr);
    // Mouse and key events are sent only after the window is exposed, so that item rectangles and
    // focus are settled.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    EXPECT_TRUE(w->windowTitle().contains(QString::fromStdString(mainTable(0)))) << w->windowTitle().toStdString();

    auto* table = w->findChild<QTableWidget*>(QStringLiteral("tblJobs"));
    ASSERT_NE(table, nullptr);
    // Only jobs 0 and 1 belong to user 796; the DS job is left out. jobs[1], the newer one, comes
    // first.
    ASSERT_EQ(table->rowCount(), 2) << "user 796's jobs only";
    EXPECT_EQ(table->item(0, 0)->text().toStdString(), jobs[1]) << "newest first";
    EXPECT_EQ(table->item(1, 0)->text().toStdString(), jobs[0]);
    EXPECT_EQ(table->item(1, 2)->text(), QStringLiteral("registered"));
    EXPECT_EQ(table->horizontalHeaderItem(0)->text(), QStringLiteral("作业编号"));
    // The shown report is jobs[0], so its row (row 1) must start out selected.
    EXPECT_TRUE(table->item(1, 0)->isSelected()) << "the shown job is selected";

    auto* viewer = w->findChild<ktr::ReportViewer*>();
    ASSERT_NE(viewer, nullptr);
    EXPECT_GE(viewer->pageCount(), 1);
    auto* design = w->findChild<QWidget*>(QStringLiteral("grpDesign"));
    ASSERT_NE(design, nullptr);
    // Open was called with designer true, so the design group is shown.
    EXPECT_TRUE(design->isVisible()) << "opened for design";

    // Untick "work-order hours" (third in the list): select it, Space.
    auto* columns = w->findChild<QListWidget*>(QStringLiteral("lstColumns"));
    ASSERT_EQ(columns->count(), ktr::kColumnCount);
    EXPECT_EQ(columns->item(2)->data(Qt::UserRole).toInt(), int(ktr::Column::WorkOrderHours));
    // The click selects the third item and Space toggles its check box, because the list handles
    // the key for the current item.
    QTest::mouseClick(columns->viewport(), Qt::LeftButton, {}, columns->visualItemRect(columns->item(2)).center());
    QTest::keyClick(columns, Qt::Key_Space);
    EXPECT_EQ(columns->item(2)->checkState(), Qt::Unchecked);
    // "date" (second) to the top.
    QTest::mouseClick(columns->viewport(), Qt::LeftButton, {}, columns->visualItemRect(columns->item(1)).center());
    // btnUp moves the selected item (date, at index 1) one place up, to index 0.
    QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("btnUp")), Qt::LeftButton);
    EXPECT_EQ(columns->item(0)->data(Qt::UserRole).toInt(), int(ktr::Column::Date));
    auto* title = w->findChild<QLineEdit*>(QStringLiteral("edTitle"));
    QTest::mouseClick(title, Qt::LeftButton);
    QTest::keyClicks(title, QStringLiteral("Weekly load"));
    auto* grouping = w->findChild<QComboBox*>(QStringLiteral("cboGrouping"));
    grouping->setFocus();
    // One Down key on a focused combo moves one entry; the grouping must then read week, which the
    // saved design checks as Grouping::Week.
    QTest::keyClick(grouping, Qt::Key_Down);
    EXPECT_EQ(grouping->currentText(), QStringLiteral("按周"));
    auto* orientation = w->findChild<QComboBox*>(QStringLiteral("cboOrientation"));
    orientation->setFocus();
    QTest::keyClick(orientation, Qt::Key_Down);

    // The saved column list is the ticked columns in list order: date now leads and work-order
    // hours is gone.
    QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("btnSaveDesign")), Qt::LeftButton);
    const auto saved = ktr::OpenResultStore()->loadDesign("796", "WCLR31");
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->columns,
              (std::vector<ktr::Column>{ktr::Column::Date, ktr::Column::WorkCentre, ktr::Column::PlanHours,
                                        ktr::Column::LoadHours, ktr::Column::CapacityHours, ktr::Column::LoadPercent,
                                        ktr::Column::SpareHours, ktr::Column::Overload}));
    EXPECT_EQ(saved->title, "Weekly load");
    EXPECT_EQ(saved->grouping, ktr::Grouping::Week);
    EXPECT_EQ(saved->orientation, ktr::Orientation::Landscape);
    // The viewer is looked up again after saving rather than reusing the earlier pointer, and it
    // must show exactly the saved design.
    viewer = w->findChild<ktr::ReportViewer*>();
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->pages().design(), *saved) << "the viewer shows the saved design";
    EXPECT_TRUE(w->findChild<QLabel*>(QStringLiteral("lblNote"))->text().contains(QStringLiteral("设计已保存")));
    EXPECT_EQ(kttest::Dialogs().count(), 0u);

    // No column at all is refused with a message; the design stays.
    for (int i = 0; i < columns->count(); ++i) columns->item(i)->setCheckState(Qt::Unchecked);
    QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("btnPreview")), Qt::LeftButton);
    // Exactly one dialog, carrying the refusal text, and the viewer keeps the design that was
    // saved before.
    ASSERT_EQ(kttest::Dialogs().count(), 1u);
    EXPECT_EQ(kttest::Dialogs().texts()[0], "至少要勾选一个栏位。");
    EXPECT_EQ(w->findChild<ktr::ReportViewer*>()->pages().design(), *saved);

    // The other job has no report: the note says so and the report stays.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(table->item(0, 0)).center());
    EXPECT_TRUE(w->findChild<QLabel*>(QStringLiteral("lblNote"))->text().contains(QString::fromStdString(jobs[1])));
    EXPECT_NE(w->findChild<ktr::ReportViewer*>(), nullptr);

    // A second OpenReport brings the same window forward.
    ASSERT_EQ(Open(jobs[0], "796", false), 0) << LastError();
    EXPECT_EQ(KeeperWindow(), w);
    EXPECT_FALSE(design->isVisible());
}

// The job list is the application server's; without it the report still opens and the window
// says why the list is empty.
TEST_F(QueueKeeper, WithoutTheServerTheReportStillOpens) {
    // The registry is rewritten without the ReportDeskS class before opening, so the keeper cannot
    // reach the job list.
    writeRegistry(false);
    EnvVar screen("KT_REPORT_PREVIEW", "always");
    ASSERT_EQ(Open(jobs[0], "796"), 0) << LastError();
    QWidget* w = KeeperWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->findChild<QTableWidget*>(QStringLiteral("tblJobs"))->rowCount(), 0);
    const QString note = w->findChild<QLabel*>(QStringLiteral("lblNote"))->text();
    // The note starts with the "cannot read the job list" text and names the class that could not
    // be created; the report viewer is still there.
    EXPECT_TRUE(note.startsWith(QStringLiteral("无法读取作业清单："))) << note.toStdString();
    EXPECT_TRUE(note.contains(QStringLiteral("ReportDeskS.dmReportDesk"))) << note.toStdString();
    EXPECT_NE(w->findChild<ktr::ReportViewer*>(), nullptr);
}

} // namespace
