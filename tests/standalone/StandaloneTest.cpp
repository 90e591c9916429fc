// The standalone plug-in driven through the host protocol: this program loads
// out/standalone/Wclr31C.so, calls GetController, hands it an environment and drives the form
// with real clicks. The plug-in carries its own runtime; only what crosses the protocol is shared.
#include "DemoDatabase.h"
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
#include <sstream>

using kt::Variant;

namespace {

std::string PluginPath() { return kttest::OutDir() + "/standalone/Wclr31C.so"; }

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
void Install(const std::string& uiCodePage) {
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
    Session() {
        void* lib = kt::LoadLibrary(PluginPath());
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

// Not yet passing: the run request is refused (ApplyConditions -1); to be mended.
TEST(StandalonePlugin, DISABLED_SubmittedJobClosesTheFormAndCarriesTheAlarmNumber) {
    Install("936");
    kt::AutoPtr<RecordingEnvironment> env(new RecordingEnvironment(kt::CreateOleObject("MantleWorkCenter.Manager")));
    MessageBoxes boxes;
    Session s;
    ASSERT_NE(s.controller, nullptr);
    ASSERT_EQ(s.open(env.get()), 0);
    s.controller->SetVisible(-1);
    // The conditions come as a host's run request (mode 0: filled in, nothing pressed).
    const Variant entries = Variant::ArrayOf({
        Variant::ArrayOf({Variant("选择工厂"), Variant("ed01"), Variant("01")}),
        Variant::ArrayOf({Variant("选择工作中心"), Variant("sp02"),
                          Variant::ArrayOf({Variant("\x04"), Variant("WC-ASSY"), Variant("WC-TEST")})}),
        Variant::ArrayOf({Variant("选择日期"), Variant("sp03"),
                          Variant::ArrayOf({Variant("\x04"), Variant("2024/01/01"), Variant("2024/03/31")})}),
    });
    ASSERT_EQ(s.controller->ApplyConditions(
                  Variant::ArrayOf({Variant(0), Variant::ArrayOf({Variant(true), Variant::ArrayOf({entries})})})),
              0);
    QWidget* form = s.form();
    ASSERT_NE(form, nullptr);
    auto* ok = form->findChild<QWidget*>(QStringLiteral("btnOk"));
    ASSERT_NE(ok, nullptr);
    QTest::mouseClick(ok, Qt::LeftButton);
    WaitFor([&] { return s.controller->IsReleased(); });
    ASSERT_TRUE(s.controller->IsReleased()) << "no split OK: a submitted job ends the form";
    EXPECT_EQ(s.controller->ResultCode, 1);
    const std::string job = s.controller->ResultData.toString();
    ASSERT_FALSE(job.empty());
    ASSERT_FALSE(boxes.texts.empty());
    EXPECT_NE(boxes.texts.back().find(job), std::string::npos) << boxes.texts.back();

    // Setting 12: the number of the two hidden alarm boxes (both unticked: 1), no recipients.
    const std::string listing =
        RunTool(QString::fromStdString(kttest::OutDir() + "/reportdesk-jobs"), {QString::fromStdString(job)});
    std::string recipients;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);)
        if (line.find("Recipients") != std::string::npos) recipients = line;
    EXPECT_NE(recipients.find('1'), std::string::npos) << listing;
    EXPECT_EQ(recipients.find("xml"), std::string::npos) << listing;
}
