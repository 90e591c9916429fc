// The standalone plug-in driven through the host protocol: this program loads
// out/standalone/Wclr31C.so, calls GetController, hands it an environment and drives the form
// with real clicks. The plug-in carries its own runtime; only what crosses the protocol is shared.
#include "DemoDatabase.h"
#include "ReaderDump.h"
#include "TestSupport.h"
#include "frame/DLLBaseCtrller.h"
#include "platform/Automation.h"
#include "platform/Registry.h"
#include "platform/SysUtil.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

using kt::Variant;

namespace {

std::string PluginPath() { return kttest::OutDir() + "/standalone/Wclr31C.so"; }
std::string PackagePluginPath() { return kttest::OutDir() + "/Wclr31C.so"; }

std::string RunTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(60000)) << program.toStdString();
    return p.readAllStandardOutput().toStdString() + p.readAllStandardError().toStdString();
}

const std::string& DemoDb() {
    static const std::string path = [] {
        const std::string p = kttest::MakeTempDir("standalone-db") + "/demo.db";
        kt::mantle::BuildDatabase(p, kt::mantle::ReadScripts(kttest::DataDir() + "/demo"));
        return p;
    }();
    return path;
}

// A client installation with the in-process server and the demo environment, both found by
// class name through the registry store (which the plug-in's own runtime reads as well).
std::string Install(const std::string& uiCodePage) {
    const std::string dir = kttest::MakeTempDir("standalone-inst");
    kttest::WriteFile(dir + "/HelmswayC.ini", "[CodePage]\nUICodePage=" + uiCodePage +
                                                  "\nDBCodePage=936\n[Server Information]\nComputerName=127.0.0.1\n"
                                                  "[UserDefine]\nCreateGifBeforeSendEF=N\n");
    const std::string out = kttest::OutDir();
    std::string reg = "[HKEY_LOCAL_MACHINE\\Software\\KTQ\\Helmsway]\nClientPath=" + dir + "\nProfileType=0\n";
    reg += "[HKEY_CLASSES_ROOT\\MantleWorkCenter.Manager]\nLibrary=" + out +
           "/libMantleWorkCenter.so\nFactory=CreateMantleManager\n";
    reg += "[HKEY_LOCAL_MACHINE\\Software\\KTQ\\MantleWorkCenter]\nDatabase=" + DemoDb() + "\n";
    reg += "[HKEY_CLASSES_ROOT\\ReportDeskS.dmReportDesk]\nLibrary=" + out + "/libReportDeskS.so\nFactory=CreateReportDesk\n";
    reg += "[HKEY_LOCAL_MACHINE\\Software\\KTQ\\ReportDeskS]\nDatabase=" + dir + "/reportdesk.db\n";
    kttest::WriteFile(dir + "/registry.ini", reg);
    setenv("KT_REGISTRY_FILE", (dir + "/registry.ini").c_str(), 1);
    unsetenv("KT_REPORTDESK_DB");
    unsetenv("KT_DEMO_DB");
    kt::registry::Reload();
    return dir;
}

// The host environment, remembering every name the plug-in asks of it.
class RecordingEnvironment : public kt::AutoObject {
public:
    explicit RecordingEnvironment(Variant inner) : inner_(std::move(inner)) {}
    Variant Invoke(std::string_view name, kt::InvokeKind kind, std::span<Variant> args) override {
        asked.emplace_back(name);
        return inner_.toObject()->Invoke(name, kind, args);
    }
    bool wasAsked(const std::string& name) const {
        return std::find(asked.begin(), asked.end(), name) != asked.end();
    }
    std::vector<std::string> asked;

private:
    Variant inner_;
};

// The plug-in's message boxes are its own (Qt message boxes): read and answered as a user does.
class MessageBoxes {
public:
    MessageBoxes() {
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            if (busy_) return;
            busy_ = true;
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(w);
                if (!box || !box->isVisible()) continue;
                texts.push_back(box->text().toStdString());
                QAbstractButton* b = box->defaultButton();
                if (!b) b = box->buttons().value(0);
                if (b) QTest::mouseClick(b, Qt::LeftButton);
            }
            busy_ = false;
        });
        poll_.start(20);
    }
    std::vector<std::string> texts;

private:
    QTimer poll_;
    bool busy_ = false;
};

void WaitFor(const std::function<bool()>& done) {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done()) loop.quit();
    });
    poll.start(10);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit); // a safety net, not a timing assertion
    if (!done()) loop.exec();
}

class Session {
public:
    explicit Session(const std::string& plugin = PluginPath()) {
        void* lib = kt::LoadLibrary(plugin);
        EXPECT_NE(lib, nullptr) << kt::LastLibraryError();
        auto get = lib ? reinterpret_cast<GetControllerFn>(kt::GetProcAddress(lib, "GetController")) : nullptr;
        EXPECT_NE(get, nullptr);
        if (get) controller = get();
    }
    ~Session() { delete controller; }
    // Environment, OnEvent, Initialize with [user, company, database, window, extra].
    int open(kt::AutoObject* environment) {
        controller->Environment = Variant(environment);
        controller->OnEvent.Code = [](void* data, int32_t code, TDLLBaseController*) {
            static_cast<Session*>(data)->events.push_back(code);
        };
        controller->OnEvent.Data = this;
        return controller->Initialize(Variant::ArrayOf({Variant("796"), Variant("SDTest60"), Variant("SDTest60"),
                                                        Variant(0), Variant("standalone test")}));
    }
    QWidget* form() const {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QStringLiteral("frmWclr31")) return w;
        return nullptr;
    }
    TDLLBaseController* controller = nullptr;
    std::vector<int> events;
};

std::vector<std::string> Needed(const std::string& library) {
    std::vector<std::string> libs;
    std::istringstream lines(RunTool(QStringLiteral("readelf"), {QStringLiteral("-d"), QString::fromStdString(library)}));
    for (std::string line; std::getline(lines, line);)
        if (const size_t at = line.find("Shared library: ["); at != std::string::npos)
            libs.push_back(line.substr(at + 17, line.find(']', at) - at - 17));
    return libs;
}

bool Has(const std::vector<std::string>& v, const std::string& s) { return std::find(v.begin(), v.end(), s) != v.end(); }

} // namespace

TEST(StandalonePlugin, ExportsOnlyGetControllerAndNeedsNoRuntimeLibrary) {
    std::vector<std::string> names;
    std::istringstream lines(RunTool(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"),
                                                         QString::fromStdString(PluginPath())}));
    for (std::string line; std::getline(lines, line);)
        if (const size_t sp = line.find_last_of(' '); sp != std::string::npos) names.push_back(line.substr(sp + 1));
    EXPECT_EQ(names, std::vector<std::string>{"GetController"});

    const auto standalone = Needed(PluginPath());
    EXPECT_TRUE(Has(standalone, "libMnResD5.so"));
    EXPECT_FALSE(Has(standalone, "libktrt.so"));
    // The package build beside it does use the shared runtime.
    EXPECT_TRUE(Has(Needed(kttest::OutDir() + "/Wclr31C.so"), "libktrt.so"));
}

TEST(StandalonePlugin, FormHasNoneOfThePackageOnlyParts) {
    Install("950"); // a traditional interface: the package build would load the language library
    kt::AutoPtr<RecordingEnvironment> env(new RecordingEnvironment(kt::CreateOleObject("MantleWorkCenter.Manager")));
    MessageBoxes boxes;
    Session s;
    ASSERT_NE(s.controller, nullptr);
    ASSERT_EQ(s.open(env.get()), 0);
    s.controller->SetVisible(-1);
    EXPECT_EQ(s.events, (std::vector<int>{256, 272}));
    QWidget* form = s.form();
    ASSERT_NE(form, nullptr);

    for (const char* name : {"rbEveryHour", "pnEveryHour", "edEveryHour", "btnSpd", "btnNotify", "btnWebDesign",
                             "LangController"})
        EXPECT_EQ(form->findChild<QObject*>(QString::fromLatin1(name)), nullptr) << name;
    for (const char* name : {"btnOk", "btnQuery", "btnDesign", "rdoEveryday", "chkNotify"})
        EXPECT_NE(form->findChild<QObject*>(QString::fromLatin1(name)), nullptr) << name;
    auto* schemes = form->findChild<QWidget*>(QStringLiteral("pnlCondition"));
    ASSERT_NE(schemes, nullptr);
    EXPECT_FALSE(schemes->isVisible());
    // Designed texts stay: no conversion service, no language files.
    auto* query = form->findChild<QAbstractButton*>(QStringLiteral("btnQuery"));
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(query->text().toStdString(), "直接查询");
    EXPECT_EQ(kttest::ReadFile("/proc/self/maps").find("libKtlanguage"), std::string::npos);
    // Sub-objects by the option flags: counter (1) and lookup window (4), no phrase object (8).
    EXPECT_TRUE(env->wasAsked("Com_Counter"));
    EXPECT_TRUE(env->wasAsked("Com_Validator"));
    EXPECT_TRUE(env->wasAsked("Com_F2Window"));
    EXPECT_FALSE(env->wasAsked("Com_Phrase"));

    s.controller->ReleaseForm();
    WaitFor([&] { return s.controller->IsReleased(); });
    EXPECT_TRUE(s.controller->IsReleased());
    EXPECT_EQ(s.events.back(), 304);
}

// The work-centre conditions of one job, as a host's run request names them.
std::vector<Variant> Wclr31Entries() {
    return {
        Variant::ArrayOf({Variant("选择工厂"), Variant("ed01"), Variant("01")}),
        Variant::ArrayOf({Variant("选择工作中心"), Variant("sp02"),
                          Variant::ArrayOf({Variant("\x04"), Variant("WC-ASSY"), Variant("WC-TEST")})}),
        Variant::ArrayOf({Variant("选择日期"), Variant("sp03"),
                          Variant::ArrayOf({Variant("\x04"), Variant("2024/01/01"), Variant("2024/03/31")})}),
    };
}

// ApplyConditions as a host calls it: the run request [mode, [names, [entries]]] is element 1.
int32_t Apply(Session& s, int mode, const std::vector<Variant>& entries) {
    const Variant request =
        Variant::ArrayOf({Variant(mode), Variant::ArrayOf({Variant(true), Variant::ArrayOf({Variant::ArrayOf(entries)})})});
    return s.controller->ApplyConditions(Variant::ArrayOf({Variant(), request}));
}

// What `reportdesk-jobs JOB` shows after the name of a setting ("  12 Recipients      1").
std::string SettingShown(const std::string& listing, const std::string& name) {
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);)
        if (const size_t at = line.find(name); at != std::string::npos) {
            std::string v = line.substr(at + name.size());
            v.erase(0, v.find_first_not_of(' '));
            return v;
        }
    return "(no " + name + ")";
}

std::string JobListing(const std::string& job) {
    return RunTool(QString::fromStdString(kttest::OutDir() + "/reportdesk-jobs"), {QString::fromStdString(job)});
}

// The two hidden alarm boxes (set by name, as a run request can) make setting 12: 1 + alarm +
// 2 x pager; OK ends the form however the split OK would have been set.
TEST(StandalonePlugin, SubmittedJobClosesTheFormAndCarriesTheAlarmNumber) {
    struct Case {
        bool alarm, pager;
        const char* setting12;
    };
    for (const Case& c : {Case{false, false, "1"}, Case{true, false, "2"}, Case{false, true, "3"}, Case{true, true, "4"}}) {
        SCOPED_TRACE(std::string("alarm ") + (c.alarm ? "on" : "off") + ", pager " + (c.pager ? "on" : "off"));
        Install("936");
        kt::AutoPtr<RecordingEnvironment> env(
            new RecordingEnvironment(kt::CreateOleObject("MantleWorkCenter.Manager")));
        MessageBoxes boxes;
        Session s;
        ASSERT_NE(s.controller, nullptr);
        ASSERT_EQ(s.open(env.get()), 0);
        s.controller->SetVisible(-1);
        std::vector<Variant> entries = Wclr31Entries();
        entries.push_back(Variant::ArrayOf({Variant("通知"), Variant("chkAlarm"), Variant(c.alarm)}));
        entries.push_back(Variant::ArrayOf({Variant("呼叫"), Variant("chkKtPager"), Variant(c.pager)}));
        ASSERT_EQ(Apply(s, 0, entries), 0); // mode 0: filled in, nothing pressed
        QWidget* form = s.form();
        ASSERT_NE(form, nullptr);
        auto* ok = form->findChild<QWidget*>(QStringLiteral("btnOk"));
        ASSERT_NE(ok, nullptr);
        QTest::mouseClick(ok, Qt::LeftButton);
        WaitFor([&] { return s.controller->IsReleased(); });
        ASSERT_TRUE(s.controller->IsReleased()) << "no split OK: a submitted job ends the form";
        EXPECT_EQ(s.controller->ResultCode, 1);
        EXPECT_EQ(s.events.back(), 304);
        const std::string job = s.controller->ResultData.toString();
        ASSERT_FALSE(job.empty());
        ASSERT_FALSE(boxes.texts.empty());
        EXPECT_NE(boxes.texts.back().find(job), std::string::npos) << boxes.texts.back();

        const std::string listing = JobListing(job);
        EXPECT_EQ(SettingShown(listing, "Recipients"), c.setting12) << listing;
    }
}

namespace {

// The job lines of `reportdesk-jobs` (its head line left out).
size_t StoredJobs() {
    std::istringstream lines(RunTool(QString::fromStdString(kttest::OutDir() + "/reportdesk-jobs"), {}));
    size_t jobs = 0;
    for (std::string line; std::getline(lines, line);) jobs += line.find("WCLR31") != std::string::npos;
    return jobs;
}

} // namespace

// The standalone readers leave the message-centre and user sections of the client file and the
// server's main-server name, control addresses, time-outs and temporary driver unread; every
// other value is read as the package build reads it.
TEST(StandalonePlugin, ConfigurationReadersLeaveOutTheirKeys) {
    const std::string dir = kttest::MakeTempDir("standalone-readers");
    kttest::WriteFile(dir + "/HelmswayC.ini",
                      "[Client Components]\nLangType=CHT\n[ProductVersion]\nVersion=7.2\n"
                      "[CodePage]\nUICodePage=950\nDBCodePage=936\n"
                      "[Server Information]\nComputerName=apphost;backup\nServerPort=4211\n"
                      "[WorkDLLPath]\nA=Lib\n"
                      "[UserDefine]\nCreateGifBeforeSendEF=N\n"
                      "[TaskMessageCenter Setting]\nAutoCheckNewMsg=0\nCheckInterval=5\nPopupMsg=0\nLoginCheck=1\n");
    kttest::WriteFile(dir + "/HelmswayS.ini",
                      "[CodePage]\nUICodePage=936\n"
                      "[DBE Setting]\nMainAlias=M\nMainDBType=oracle\nMainDBName=erp\nMainServerName=dbhost\n"
                      "MainConnectionTimeOut=10\nMainCommandTimeOut=20\nTempAlias=T\nTempDriverName=drv\n"
                      "TempConnectionTimeOut=30\nTempCommandTimeOut=40\nSystemControlAddress=ctl\n"
                      "OtherSystemControlAddress=other\n[DBPasswordCtrl]\nComputerName=apphost\n");
    kttest::WriteFile(dir + "/registry.ini",
                      "[HKEY_LOCAL_MACHINE\\Software\\KTQ\\Helmsway]\nClientPath=" + dir + "\nServerPath=" + dir + "\n");
    setenv("KT_REGISTRY_FILE", (dir + "/registry.ini").c_str(), 1);
    kt::registry::Reload();

    const auto lines = [](const std::string& text) {
        std::map<std::string, std::string> m;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            if (const size_t eq = line.find('='); eq != std::string::npos) m[line.substr(0, eq)] += line.substr(eq + 1);
        return m;
    };
    const auto package = lines(standalone_test::DumpReaders());
    const auto standalone =
        lines(RunTool(QString::fromStdString(kttest::OutDir() + "/standalone/standalone-readers"), {}));
    ASSERT_FALSE(standalone.empty());

    // Unread in the standalone build: what the package build reads there, and what stays.
    struct Unread {
        const char* name;
        const char* package;
        const char* standalone;
    };
    const Unread unread[] = {
        {"C.CreateGifBeforeSendEF", "N", ""},  {"C.AutoCheckNewMsg", "0", ""},
        {"C.CheckInterval", "5", ""},          {"C.PopupMsg", "0", ""},
        {"C.LoginCheck", "1", ""},             {"S.DBSettings[0,5]", "\"dbhost\"", "Empty"},
        {"S.DBSettings[0,6]", "10", "Empty"},  {"S.DBSettings[0,7]", "20", "Empty"},
        {"S.DBSettings[1,5]", "\"drv\"", "Empty"}, {"S.DBSettings[1,6]", "30", "Empty"},
        {"S.DBSettings[1,7]", "40", "Empty"},  {"S.SystemControlAddress", "ctl", ""},
        {"S.OtherSystemControlAddress", "other", ""},
    };
    std::set<std::string> unreadNames;
    for (const Unread& u : unread) {
        SCOPED_TRACE(u.name);
        unreadNames.insert(u.name);
        ASSERT_TRUE(package.count(u.name) && standalone.count(u.name));
        EXPECT_NE(package.at(u.name).find(u.package), std::string::npos) << package.at(u.name);
        EXPECT_EQ(standalone.at(u.name).find(u.package), std::string::npos) << standalone.at(u.name);
        EXPECT_NE(standalone.at(u.name).find(u.standalone), std::string::npos) << standalone.at(u.name);
    }
    // Every other value alike (and some of them were read at all).
    EXPECT_EQ(standalone.size(), package.size());
    for (const auto& [name, value] : package) {
        if (unreadNames.count(name)) continue;
        ASSERT_TRUE(standalone.count(name)) << name;
        EXPECT_EQ(standalone.at(name), value) << name;
    }
    EXPECT_EQ(standalone.at("C.LangType"), "CHT");
    EXPECT_EQ(standalone.at("C.UICodePage"), "950");
    EXPECT_NE(standalone.at("S.DBSettings[0,0]").find("\"M\""), std::string::npos);
    EXPECT_NE(standalone.at("C.Servers").find("apphost"), std::string::npos);
    unsetenv("KT_REGISTRY_FILE");
    kt::registry::Reload();
}

// The library functions that only package-build features use, and the updater's log, are not in
// the standalone plug-in at all; the package build's library has them.
TEST(StandalonePlugin, LibraryHasNoneOfThePackageOnlyFunctions) {
    const auto defined = [](const std::string& file) {
        return RunTool(QStringLiteral("nm"), {QStringLiteral("-C"), QStringLiteral("--defined-only"),
                                              QString::fromStdString(file)});
    };
    const std::string standaloneLib = defined(KT_STANDALONE_LIB_ARCHIVE);
    const std::string plugin = defined(PluginPath());
    const std::string packageLib = defined(KT_PACKAGE_LIB_ARCHIVE);
    ASSERT_NE(standaloneLib.find("kt::IsValidDate8("), std::string::npos) << "no symbols read";
    ASSERT_NE(plugin.find("kt::IsValidDate8("), std::string::npos) << "no symbols read";
    // A function's name is followed by its parameters or by an ABI tag ("[abi:cxx11](").
    const auto has = [](const std::string& symbols, const std::string& name) {
        return symbols.find(name + "(") != std::string::npos || symbols.find(name + "[") != std::string::npos;
    };
    for (const char* name : {"kt::GetLongTempDir", "kt::JoinCountedList", "kt::ButtonCaption",
                             "kt::StrToFloatDefault", "kt::WriteUpdaterAlertLog"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(has(standaloneLib, name));
        EXPECT_FALSE(has(plugin, name));
        EXPECT_TRUE(has(packageLib, name));
    }
}

// Date fields: the standalone build applies only the calendar test, the package build also the
// range 1753..9999. A run request that a date field refuses is answered -1.
TEST(StandalonePlugin, DateFieldsTakeEveryCalendarDate) {
    struct Case {
        const char* from;
        bool package, standalone;
    };
    for (const Case& c : {Case{"2024/02/29", true, true}, Case{"2023/02/29", false, false},
                          Case{"1700/01/01", false, true}, Case{"1753/01/01", true, true}}) {
        for (const bool standaloneBuild : {false, true}) {
            SCOPED_TRACE(std::string(c.from) + (standaloneBuild ? " standalone" : " package"));
            Install("936");
            kttest::Dialogs().clear();
            kt::AutoPtr<RecordingEnvironment> env(
                new RecordingEnvironment(kt::CreateOleObject("MantleWorkCenter.Manager")));
            MessageBoxes boxes;
            Session s(standaloneBuild ? PluginPath() : PackagePluginPath());
            ASSERT_NE(s.controller, nullptr);
            ASSERT_EQ(s.open(env.get()), 0);
            s.controller->SetVisible(-1);
            std::vector<Variant> entries = Wclr31Entries();
            entries[2] = Variant::ArrayOf({Variant("选择日期"), Variant("sp03"),
                                           Variant::ArrayOf({Variant("\x04"), Variant(c.from), Variant("2024/03/31")})});
            EXPECT_EQ(Apply(s, 0, entries), (standaloneBuild ? c.standalone : c.package) ? 0 : -1);
            s.controller->ReleaseForm();
            WaitFor([&] { return s.controller->IsReleased(); });
            EXPECT_TRUE(s.controller->IsReleased());
        }
    }
    kttest::Dialogs().clear();
}

// Direct query runs the report with an empty job number: nothing is registered with the server,
// and its failure texts are the fixed Chinese ones, whatever the language files say.
TEST(StandalonePlugin, DirectQueryNeverRegistersAndSaysWhyInChinese) {
    const std::string dir = Install("936");
    kttest::WriteFile(dir + "/MultiLanguage/CHS/TfrmBaseRpt.Lng",
                      "<r><sFailedReason Msg=\"LANGFILE-REASON\"/><sNoModule Msg=\"LANGFILE-NOMODULE\"/></r>");
    kt::AutoPtr<RecordingEnvironment> env(new RecordingEnvironment(kt::CreateOleObject("MantleWorkCenter.Manager")));
    MessageBoxes boxes;
    Session s;
    ASSERT_NE(s.controller, nullptr);
    ASSERT_EQ(s.open(env.get()), 0);
    s.controller->SetVisible(-1);
    ASSERT_EQ(Apply(s, 0, Wclr31Entries()), 0);
    QWidget* form = s.form();
    ASSERT_NE(form, nullptr);
    auto* query = form->findChild<QWidget*>(QStringLiteral("btnQuery"));
    ASSERT_NE(query, nullptr);
    // No server module is installed: the run fails, and says so.
    QTest::mouseClick(query, Qt::LeftButton);
    WaitFor([&] { return !boxes.texts.empty(); });
    ASSERT_EQ(boxes.texts.size(), 1u);
    // The reason, then the recorded failure texts.
    EXPECT_EQ(boxes.texts[0], "产生报表失败! 原因: \r找不到或无法载入报表模块 WCLR31S.so。; ") << boxes.texts[0];
    EXPECT_FALSE(s.controller->IsReleased());
    EXPECT_EQ(StoredJobs(), 0u);
    // The button stays usable while it works and after: a second click runs again.
    EXPECT_TRUE(query->isEnabled());
    QTest::mouseClick(query, Qt::LeftButton);
    WaitFor([&] { return boxes.texts.size() >= 2; });
    EXPECT_EQ(boxes.texts.size(), 2u);
    EXPECT_EQ(StoredJobs(), 0u);
    s.controller->ReleaseForm();
    WaitFor([&] { return s.controller->IsReleased(); });
    EXPECT_EQ(s.controller->ResultCode, 0);
}

// The demo host runs the shipped run request in batch mode with the standalone plug-in: the
// plug-in's own message boxes do not wait for a person there; their texts go to the error
// stream, and the job is submitted.
TEST(StandalonePlugin, HostRunsTheSampleRequestInBatchMode) {
    const std::string dir = kttest::MakeTempDir("standalone-batch");
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("KT_REGISTRY_FILE"));
    env.remove(QStringLiteral("KT_NONINTERACTIVE"));
    p.setProcessEnvironment(env);
    p.start(QString::fromStdString(kttest::OutDir() + "/wclr31-host"),
            {QStringLiteral("--data-dir"), QString::fromStdString(dir + "/data"), QStringLiteral("--seed-dir"),
             QString::fromStdString(kttest::DataDir() + "/demo"), QStringLiteral("--module"),
             QString::fromStdString(PluginPath()), QStringLiteral("--batch"),
             QString::fromStdString(kttest::DataDir() + "/runrequest-once.json")});
    if (!p.waitForFinished(180000)) {
        p.kill();
        p.waitForFinished();
    }
    const QString out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    const QString err = QString::fromUtf8(p.readAllStandardError());
    ASSERT_EQ(p.exitStatus(), QProcess::NormalExit) << err.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << err.toStdString();
    const QString last = out.split(QLatin1Char('\n')).last();
    ASSERT_TRUE(last.startsWith(QStringLiteral("ResultCode=1 ResultData="))) << out.toStdString() << err.toStdString();
    const QString job = last.mid(last.indexOf(QLatin1Char('='), 11) + 1).trimmed();
    ASSERT_FALSE(job.isEmpty());
    EXPECT_TRUE(err.contains(QStringLiteral("[information] ")) && err.contains(job)) << err.toStdString();
    EXPECT_FALSE(err.contains(QStringLiteral("no outcome within"))) << err.toStdString();
}
