// The host loading a plug-in (the fake Fakr01C.so) with dlopen: controller, events, results;
// the main window; the batch mode in-process and as the real program.
#include "BatchRunner.h"
#include "HostCatalog.h"
#include "HostFixture.h"
#include "HostWindow.h"
#include "PluginSession.h"
#include "platform/Automation.h"

#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <QTreeWidget>

#include <map>
#include <sstream>

using namespace hosttest;
using kt::Variant;

namespace {
// Runs the event loop until `done` or 10 s passed (a safety net, not a timing assertion).
void waitFor(const std::function<bool()>& done) {
    // Polls `done` every 5 ms from inside a local event loop, so queued plug-in events are
    // delivered while waiting. A single-shot timer ends the loop after 10 s at the latest.
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done()) loop.quit();
    });
    poll.start(5);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    // If the condition already holds, the loop is never entered. After a timeout, the caller's
    // following assertion reports the failure.
    if (!done()) loop.exec();
}

// Builds [1, [true, [entries]]], where entries holds one [caption, control, value] triple.
// runRequest("02") gives the text the fake logs: [1, [True, [[["选择工厂", "ed01", "02"]]]]].
Variant runRequest(const std::string& factory) {
    const Variant entries =
        Variant::ArrayOf({Variant::ArrayOf({Variant("选择工厂"), Variant("ed01"), Variant(factory)})});
    return Variant::ArrayOf({Variant(1), Variant::ArrayOf({Variant(true), Variant::ArrayOf({entries})})});
}
} // namespace

// FindPlugin maps a program code to "<Code>C.so" in the folder, ignoring case, and returns "" for
// unknown, path-like or empty codes.
TEST(HostPlugins, FoundByProgramCodeIgnoringCase) {
    const std::string dir = kttest::MakeTempDir("host-plugins");
    // An empty file is enough, because only the file name is looked up here and the library is
    // never loaded.
    kttest::WriteFile(dir + "/Wclr31C.so", "");
    EXPECT_EQ(host::FindPlugin(dir, "WCLR31"), dir + "/Wclr31C.so");
    EXPECT_EQ(host::FindPlugin(dir, "wclr31"), dir + "/Wclr31C.so");
    EXPECT_EQ(host::FindPlugin(dir, "WCLR32"), "");
    EXPECT_EQ(host::FindPlugin(dir, "../x"), "");
    EXPECT_EQ(host::FindPlugin(dir, ""), "");
}

TEST_F(HostTest, SessionDrivesTheControllerInTheHostsOrder) {
    prepare();
    // Clears the log so the checks at the end see only this test's calls into the fake.
    ClearFakeLog();
    const std::string plugin = host::FindPlugin(outDir(), "FAKR01");
    ASSERT_FALSE(plugin.empty());
    std::vector<int> events;
    int closedCode = -1;
    QString closedData;
    {
        host::PluginSession s;
        QObject::connect(&s, &host::PluginSession::hostEvent, [&](int c) { events.push_back(c); });
        QObject::connect(&s, &host::PluginSession::closed, [&](int c, const QString& d) {
            closedCode = c;
            closedData = d;
        });
        std::string error;
        // The fields after user and company arrive in the fake's initialize line as window=42 and
        // extra=x, as the log check below shows.
        ASSERT_TRUE(s.open(plugin, host::CreateEnvironment(), {"796", "SDTest60", "SDTest60", 42, Variant("x")}, error))
            << error;
        EXPECT_EQ(s.initResult(), 0);
        // Events are compared cumulatively: 256 after open, 272 added by show, and 304 added when
        // the form finishes.
        EXPECT_EQ(events, std::vector<int>{256});
        s.show();
        EXPECT_EQ(events, (std::vector<int>{256, 272}));
        EXPECT_EQ(s.applyConditions(runRequest("02")), 0);
        // applyConditions returns 0 at once. The result only arrives after the event loop runs,
        // which is why waitFor follows.
        EXPECT_FALSE(s.finished()) << "the fake closes through the event loop";
        waitFor([&] { return s.finished(); });
        ASSERT_TRUE(s.finished());
        EXPECT_EQ(events, (std::vector<int>{256, 272, 304}));
        // The result is seen twice, through resultCode() and through the closed signal. Its data
        // must start with "MO".
        EXPECT_EQ(s.resultCode(), 1);
        EXPECT_EQ(closedCode, 1);
        EXPECT_TRUE(closedData.startsWith(QStringLiteral("MO"))) << closedData.toStdString();
        // The controller is released in a later event as well, so it is awaited separately after
        // finished().
        waitFor([&] { return s.controller() == nullptr; });
        EXPECT_EQ(s.controller(), nullptr) << "freed after the event";
    }
    // The log is read after the session's scope ends, so the fake's "destroyed" entry is already
    // present.
    const std::string log = FakeLog();
    EXPECT_NE(log.find("initialize 796 SDTest60 SDTest60 window=42 extra=x"), std::string::npos) << log;
    EXPECT_NE(log.find("message 作业已送出"), std::string::npos) << log;
    EXPECT_NE(log.find("company 示范电子股份有限公司"), std::string::npos) << log;
    // ApplyConditions hands element 1 on: the run request itself.
    EXPECT_NE(log.find("request [1, [True, [[[\"选择工厂\", \"ed01\", \"02\"]]]]]"), std::string::npos) << log;
    EXPECT_NE(log.find("destroyed"), std::string::npos);
}

// show() is never called, so 272 is missing. Destroying the session with its form open still emits
// 304 before the controller is freed.
TEST_F(HostTest, FreeingASessionWithAnOpenFormReportsTheCloseFirst) {
    prepare();
    std::vector<int> events;
    {
        host::PluginSession s;
        QObject::connect(&s, &host::PluginSession::hostEvent, [&](int c) { events.push_back(c); });
        std::string error;
        ASSERT_TRUE(s.open(host::FindPlugin(outDir(), "FAKR01"), host::CreateEnvironment(),
                           {"796", "SDTest60", "SDTest60", 0, Variant("x")}, error));
    }
    EXPECT_EQ(events, (std::vector<int>{256, 304}));
}

TEST_F(HostTest, SessionRefusesLibrariesWithoutController) {
    prepare();
    host::PluginSession s;
    std::string error;
    // A real library of the build that lacks the GetController export is refused, and the error
    // names the missing symbol.
    EXPECT_FALSE(s.open(outDir() + "/libMantleWorkCenter.so", Variant(), {"796", "C", "D", 0, Variant()}, error));
    EXPECT_NE(error.find("GetController"), std::string::npos) << error;
    // A path that cannot be loaded gives a different error, "cannot load", so the two failures can
    // be told apart.
    EXPECT_FALSE(s.open("/nonexistent/XC.so", Variant(), {"796", "C", "D", 0, Variant()}, error));
    EXPECT_NE(error.find("cannot load"), std::string::npos) << error;
}

TEST_F(HostTest, MainWindowListsProgramsAndLogsEvents) {
    prepare();
    const Variant env = host::CreateEnvironment();
    std::vector<std::string> codes;
    {
        host::HostWindow w(env, outDir());
        auto* list = w.findChild<QTreeWidget*>(QStringLiteral("lstPrograms"));
        ASSERT_NE(list, nullptr);
        // Program codes are copied out while the window exists and compared after it is destroyed;
        // the order of the list matters.
        for (int i = 0; i < list->topLevelItemCount(); ++i) codes.push_back(list->topLevelItem(i)->text(0).toStdString());
        EXPECT_TRUE(w.selectUser("LIWEI"));
        EXPECT_TRUE(w.selectCompany("DEMO02"));
        // An unknown company is refused, and the selection stays DEMO02, as the initialize check
        // below confirms.
        EXPECT_FALSE(w.selectCompany("NOSUCH"));
        // Cleared after the window is built, so the initialize line found below comes from this
        // openProgram.
        ClearFakeLog();
        ASSERT_TRUE(w.openProgram("FAKR01"));
        EXPECT_EQ(w.openSessions(), 1);
        EXPECT_NE(FakeLog().find("initialize LIWEI DEMO02 DEMO02"), std::string::npos) << FakeLog();
        // Closing the window releases the open forms. Its log must then hold all three events and
        // a ResultCode of 0, since no conditions were applied.
        w.close(); // releases the forms
        const QString log = w.logLines().join(QLatin1Char('\n'));
        EXPECT_TRUE(log.contains(QStringLiteral("FAKR01: 事件 256"))) << log.toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("FAKR01: 事件 272"))) << log.toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("FAKR01: 事件 304"))) << log.toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("FAKR01: ResultCode=0"))) << log.toStdString();
        // The session count drops only after the release events have been processed.
        waitFor([&] { return w.openSessions() == 0; });
        EXPECT_EQ(w.openSessions(), 0);

        EXPECT_FALSE(w.openProgram("NOPLUG"));
        // The missing plug-in is reported as one dialog, counted by the test support.
        EXPECT_EQ(kttest::Dialogs().count(), 1u) << "a missing plug-in is reported";
    }
    EXPECT_EQ(codes, (std::vector<std::string>{"WCLR31", "WCLR32", "MOCR01", "MPSR05"}));
}

// Each case maps a company and a factory value to the expected exit code and the start of the
// result line. SDTest60 with "01" submits a job, "ZZ" gives no job, and the unknown company is a
// bad request.
TEST_F(HostTest, BatchRunInProcess) {
    prepare();
    struct Case {
        const char* company;
        const char* factory;
        int exit;
        const char* resultPrefix;
    } cases[] = {
        {"SDTest60", "01", host::kBatchJobSubmitted, "ResultCode=1 ResultData=MO"},
        {"SDTest60", "ZZ", host::kBatchNoJob, "ResultCode=0 ResultData="},
        {"NOSUCH", "01", host::kBatchBadRequest, "ResultCode=-1"},
    };
    for (const Case& c : cases) {
        host::BatchRequest r;
        r.program = "FAKR01";
        r.user = "796";
        r.company = c.company;
        r.entries = Variant::ArrayOf({Variant::ArrayOf({Variant("厂"), Variant("ed01"), Variant(c.factory)})});
        std::ostringstream out, err;
        EXPECT_EQ(host::RunBatch(r, outDir(), out, err), c.exit) << err.str();
        // rfind with position 0 can only match at the start, so this checks that the output begins
        // with the prefix.
        EXPECT_EQ(out.str().rfind(c.resultPrefix, 0), 0u) << out.str();
    }

    host::BatchRequest hang;
    hang.program = "FAKR01";
    hang.user = "796";
    hang.company = "SDTest60";
    hang.timeoutSeconds = 1;
    // The entry with control "hang" is expected to run into the one-second timeout. Even then, a
    // result line with code 0 is printed, and event 304 appears on the error stream.
    hang.entries = Variant::ArrayOf({Variant::ArrayOf({Variant("x"), Variant("hang"), Variant("")})});
    std::ostringstream out, err;
    EXPECT_EQ(host::RunBatch(hang, outDir(), out, err), host::kBatchTimeout);
    EXPECT_EQ(out.str(), "ResultCode=0 ResultData=\n") << "the released form still reports";
    EXPECT_NE(err.str().find("event 304"), std::string::npos) << err.str();

    // The same request with an unknown program is refused as a bad request. The reused out and err
    // streams are not checked again.
    hang.program = "NOPLUG";
    EXPECT_EQ(host::RunBatch(hang, outDir(), out, err), host::kBatchBadRequest);
}

TEST_F(HostTest, BatchRunOfTheProgram) {
    // Runs the real host executable as a child process, with a data folder it creates from the
    // demo seed.
    const std::string dir = kttest::MakeTempDir("host-batch");
    const std::string request = dir + "/request.json";
    kttest::WriteFile(request, R"({"program": "FAKR01", "user": "796", "company": "SDTest60", "mode": 1,
        "entries": [["选择工厂", "ed01", "02"], ["工单", "chk04", "Y"]]})");
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // DISPLAY and QT_QPA_PLATFORM are removed so the child runs without a display.
    // KT_REGISTRY_FILE is removed so it does not use the registry file of the test process.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("KT_REGISTRY_FILE"));
    p.setProcessEnvironment(env);
    p.start(QString::fromStdString(outDir() + "/wclr31-host"),
            {QStringLiteral("--data-dir"), QString::fromStdString(dir + "/data"), QStringLiteral("--seed-dir"),
             QString::fromStdString(kttest::DataDir() + "/demo"), QStringLiteral("--batch"), QString::fromStdString(request)});
    // Allows the child two minutes. A child still running after that fails the test here.
    ASSERT_TRUE(p.waitForFinished(120000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), 0) << err.toStdString();
    // Only the last line of standard output is the result line; earlier lines may hold other
    // output.
    const QString last = out.split(QLatin1Char('\n')).last();
    EXPECT_TRUE(last.startsWith(QStringLiteral("ResultCode=1 ResultData=MO"))) << out.toStdString() << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("event 304"))) << err.toStdString();
    // The data folder was created by the child, which is why its demo.db exists afterwards.
    EXPECT_TRUE(QFile::exists(QString::fromStdString(dir + "/data/demo.db")));
}

// The shipped sample run requests through the real plug-in and the in-process server; the job
// list command shows what the server stored.
TEST_F(HostTest, SampleRunRequestsQueueWclr31Jobs) {
    // Each sample request goes through the host to queue a job. reportdesk-jobs is then run on the
    // job number from the result line, and its printout must contain the case's lines.
    const std::string dir = kttest::MakeTempDir("host-samples");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("KT_REGISTRY_FILE"));
    // KT_REPORTDESK_DB is removed as well, so the job database is the one in the data folder that
    // the job list is pointed at.
    env.remove(QStringLiteral("KT_REPORTDESK_DB"));
    // Uses non-fatal checks, because the lambda returns the trimmed standard output and cannot
    // stop the test.
    auto run = [&](const QString& program, const QStringList& args) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(program, args);
        EXPECT_TRUE(p.waitForFinished(120000));
        EXPECT_EQ(p.exitCode(), 0) << QString::fromUtf8(p.readAllStandardError()).toStdString();
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    };
    const QString host = QString::fromStdString(outDir() + "/wclr31-host");
    const QString jobs = QString::fromStdString(outDir() + "/reportdesk-jobs");
    const QString data = QString::fromStdString(dir + "/data");
    struct Case {
        const char* file;
        std::vector<const char*> shown; // lines the job list prints for the stored job
    };
    const Case cases[] = {
        {"runrequest-once.json",
         {"Planned:  2031-01-15 22:30:00", "13 Output flags     1", "#4 range \"WC-ASSY\" .. \"WC-TEST\"",
          "#4 range \"20240101\" .. \"20240331\""}},
        {"runrequest-weekly.json",
         {"Cycle:    weekly, every 1 week(s) on Monday", "#5 list of 3", "#4 range \"20310101\" .. \"20310105\"",
          "生产计划 [chk05] = \"N\""}},
    };
    // Both cases share one data folder, so the second request finds the folder already prepared.
    for (const Case& c : cases) {
        const QString out = run(host, {QStringLiteral("--data-dir"), data, QStringLiteral("--seed-dir"),
                                       QString::fromStdString(kttest::DataDir() + "/demo"), QStringLiteral("--batch"),
                                       QString::fromStdString(kttest::DataDir() + "/" + c.file)});
        const QString last = out.split(QLatin1Char('\n')).last();
        ASSERT_TRUE(last.startsWith(QStringLiteral("ResultCode=1 ResultData="))) << c.file << ": " << out.toStdString();
        // Splitting the result line on '=' gives "ResultCode", "1 ResultData" and the number, so
        // field 2 is the job number. For example, "ResultCode=1 ResultData=12345678000009" gives
        // "12345678000009".
        const QString number = last.section(QLatin1Char('='), 2);
        ASSERT_EQ(number.size(), 14) << out.toStdString();
        const QString shown =
            run(jobs, {QStringLiteral("--database"), data + QStringLiteral("/reportdesk.db"), number});
        for (const char* line : c.shown)
            EXPECT_TRUE(shown.contains(QString::fromUtf8(line))) << c.file << " lacks " << line << "\n"
                                                                 << shown.toStdString();
    }
}


namespace {

// The outcome of one host run. exitCode starts at -1, and crashed is set for any abnormal exit,
// including a kill after the time limit.
struct HostRun {
    int exitCode = -1;
    bool crashed = false;
    QString out, err;
};

// The real host in batch mode on a fresh data folder of `dir`.
HostRun RunHostBatch(const std::string& dir, const std::string& requestJson, const QStringList& extraArgs = {},
                     const std::map<QString, QString>& extraEnv = {}) {
    const std::string request = dir + "/request.json";
    kttest::WriteFile(request, requestJson);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("KT_REGISTRY_FILE"));
    for (const auto& [k, v] : extraEnv) env.insert(k, v);
    p.setProcessEnvironment(env);
    QStringList args{QStringLiteral("--data-dir"), QString::fromStdString(dir + "/data"), QStringLiteral("--seed-dir"),
                     QString::fromStdString(kttest::DataDir() + "/demo")};
    args << extraArgs << QStringLiteral("--batch") << QString::fromStdString(request);
    p.start(QString::fromStdString(kttest::OutDir() + "/wclr31-host"), args);
    HostRun r;
    // After 180 s the child is killed and waited for, so its exit status and output are read from
    // a finished process.
    if (!p.waitForFinished(180000)) {
        p.kill();
        p.waitForFinished();
    }
    r.crashed = p.exitStatus() != QProcess::NormalExit;
    r.exitCode = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

} // namespace

// A run request whose date is not on the calendar: the date field's message, the request
// answered as failed, the form released at once (no waiting for the time-out), no job.
TEST_F(HostTest, BatchRequestWithAnInvalidDateIsRefusedAtOnce) {
    const std::string dir = kttest::MakeTempDir("host-refused");
    const HostRun r = RunHostBatch(dir, R"({"program": "WCLR31", "user": "796", "company": "SDTest60", "mode": 1,
        "timeout": 600,
        "entries": [["选择工厂", "ed01", "01"], ["选择日期", "sp03", {"range": ["2024/02/30", "2024/03/31"]}]]})");
    EXPECT_FALSE(r.crashed) << r.err.toStdString();
    // An invalid date gives kBatchNoJob, not a timeout, and the date field's message appears on
    // the error stream.
    EXPECT_EQ(r.exitCode, host::kBatchNoJob) << r.err.toStdString();
    EXPECT_TRUE(r.out.split(QLatin1Char('\n')).last().startsWith(QStringLiteral("ResultCode=0 "))) << r.out.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("日期输入错误"))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("ApplyConditions returned -1"))) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains(QStringLiteral("作业已送出"))) << r.err.toStdString();
}

// A language library that converts nothing (its data missing) under a Big5 interface: the host
// runs the form to its end instead of aborting; the texts stay as designed.
TEST_F(HostTest, FailingLanguageLibraryDoesNotAbortTheHost) {
    const std::string dir = kttest::MakeTempDir("host-nolang");
    const HostRun r = RunHostBatch(
        dir, R"({"program": "WCLR31", "user": "796", "company": "SDTest60", "mode": 1,
        "entries": [["选择工厂", "ed01", "01"], ["选择日期", "sp03", {"range": ["2024/01/01", "2024/01/31"]}]]})",
        {QStringLiteral("--ui-code-page"), QStringLiteral("950")},
        {{QStringLiteral("KT_LANGUAGE_LIBRARY"), QString::fromStdString(kttest::OutDir() + "/testlang_refuse.so")}});
    EXPECT_FALSE(r.crashed) << r.err.toStdString();
    EXPECT_EQ(r.exitCode, host::kBatchJobSubmitted) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains(QStringLiteral("ApplyConditions returned"))) << r.err.toStdString();
    EXPECT_TRUE(r.out.split(QLatin1Char('\n')).last().startsWith(QStringLiteral("ResultCode=1 "))) << r.out.toStdString();
}

// The shipped run requests of direct query (mode 4) and report design (mode 3) without a
// display: the report files are written, each named on a line "Report: <path>" before the last
// line, and the host exits with 0.
TEST_F(HostTest, SampleRunRequestsShowTheReportAtOnce) {
    struct Case {
        const char* file;
        const char* result; // the start of the last line
    } cases[] = {{"runrequest-query.json", "ResultCode=0 ResultData="}, {"runrequest-design.json", "ResultCode=1 ResultData="}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string dir = kttest::MakeTempDir("host-immediate");
        const HostRun r = RunHostBatch(dir, kttest::ReadFile(kttest::DataDir() + "/" + c.file));
        EXPECT_FALSE(r.crashed) << r.err.toStdString();
        EXPECT_EQ(r.exitCode, host::kBatchJobSubmitted) << r.out.toStdString() << r.err.toStdString();
        const QStringList lines = r.out.split(QLatin1Char('\n'));
        // At least three report lines plus the result line are needed.
        ASSERT_GE(lines.size(), 4) << r.out.toStdString();
        EXPECT_TRUE(lines.last().startsWith(QString::fromUtf8(c.result))) << r.out.toStdString();
        // Every line before the result must be a report line: exactly three, in the order csv,
        // html, pdf.
        QStringList reports = lines.mid(0, lines.size() - 1);
        ASSERT_EQ(reports.size(), 3) << r.out.toStdString();
        const QString folder = QString::fromStdString(dir + "/data/reports/WCLR31");
        for (const QString& ext : {QStringLiteral(".csv"), QStringLiteral(".html"), QStringLiteral(".pdf")}) {
            const QString line = reports.takeFirst();
            EXPECT_TRUE(line.startsWith(QStringLiteral("Report: ") + folder)) << line.toStdString();
            EXPECT_TRUE(line.endsWith(ext)) << line.toStdString();
            // mid(8) drops the 8 characters of "Report: ", leaving the file path to check.
            EXPECT_TRUE(QFile::exists(line.mid(8))) << line.toStdString();
        }
        EXPECT_FALSE(r.err.contains(QStringLiteral("ApplyConditions returned"))) << r.err.toStdString();
    }
}
