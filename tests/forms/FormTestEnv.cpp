/*
 * Prepares the on-disk installation a condition form meets in these tests, and starts forms and a
 * separate server process against it. Install writes a client ini and a registry text file into a
 * fresh temporary folder, points KT_REGISTRY_FILE at that file and reloads the registry.
 * Environment, StartAsPlugin and the form's own lookups then read those keys, so Install has to
 * come first. The default demo database is built once per process and shared; DemoDbCopy builds a
 * separate one with extra SQL. Daemon launches the server executable as a child process and polls
 * for the port it reports.
 */
#include "FormTestEnv.h"

#include "DemoDatabase.h"
#include "MantleManager.h"
#include "TestSupport.h"
#include "forms/BaseGene.h"
#include "platform/Registry.h"

#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

#include <cstdlib>

namespace formtest {

namespace {

// The lambda runs once, on first use of the static, so every installation that keeps the default
// shares one database and pays the build cost once. Anything a test writes into it is seen by
// later tests.
const std::string& DemoDb()
{
    static const std::string path = [] {
        const std::string p = kttest::MakeTempDir("forms-db") + "/demo.db";
        kt::mantle::BuildDatabase(p, kt::mantle::ReadScripts(kttest::DataDir() + "/demo"));
        return p;
    }();
    return path;
}

} // namespace

std::string Install(const Installation& inst)
{
    const std::string dir = kttest::MakeTempDir("forms-inst");
    std::string ini = "[CodePage]\nUICodePage=" + inst.uiCodePage + "\nDBCodePage=" + inst.dbCodePage + "\n";
    ini += "[Server Information]\n";
    if (!inst.serverHost.empty()) ini += "ComputerName=" + inst.serverHost + "\n";
    ini += "ServerPort=" + std::to_string(inst.serverPort) + "\n";
    if (inst.serverTimeout >= 0) ini += "Timeout=" + std::to_string(inst.serverTimeout) + "\n";
    // The ini is plain text in the new folder; nothing else in it is read here.
    kttest::WriteFile(dir + "/HelmswayC.ini", ini);

    const std::string out = kttest::OutDir();
    std::string reg;
    // Without registryKey neither ClientPath nor ServerPath is written, even though the ini file
    // itself exists.
    if (inst.registryKey) {
        reg += "[HKEY_LOCAL_MACHINE\\Software\\KTQ\\Helmsway]\nClientPath=" + dir + "\nProfileType=0\n";
        if (!inst.serverPath.empty()) reg += "ServerPath=" + inst.serverPath + "\n";
    }
    // The switch is always there unless asked otherwise, so that only the tests of a missing key
    // write the updater's "no key" alert line.
    if (!inst.goAhead.empty()) reg += "[HKEY_LOCAL_MACHINE\\Software\\TARN\\Kelbrindol]\nGoAhead=" + inst.goAhead + "\n";
    // Both class entries map an automation class name to a library in the build output and its
    // factory symbol. They are written whatever `inst` says.
    reg += "[HKEY_CLASSES_ROOT\\MantleWorkCenter.Manager]\nLibrary=" + out +
           "/libMantleWorkCenter.so\nFactory=CreateMantleManager\n";
    // The shared demo database is used only when demoDb is empty. MasterPath, when given, lands in
    // this same section because it is written straight after it.
    reg += "[HKEY_LOCAL_MACHINE\\Software\\KTQ\\MantleWorkCenter]\nDatabase=" +
           (inst.demoDb.empty() ? DemoDb() : inst.demoDb) + "\n";
    if (!inst.masterPath.empty()) reg += "MasterPath=" + inst.masterPath + "\n";
    reg += "[HKEY_CLASSES_ROOT\\ReportDeskS.dmReportDesk]\nLibrary=" + out + "/libReportDeskS.so\nFactory=CreateReportDesk\n";
    reg += "[HKEY_LOCAL_MACHINE\\Software\\KTQ\\ReportDeskS]\nDatabase=" + dir + "/reportdesk.db\n";
    // Extra sections come last, after all the standard ones.
    reg += inst.extraRegistry;
    kttest::WriteFile(dir + "/registry.ini", reg);
    // The registry file replaces any earlier value. The two database variables are cleared so that
    // a value left by an earlier test does not carry over. Reload makes the running process read
    // the new file.
    setenv("KT_REGISTRY_FILE", (dir + "/registry.ini").c_str(), 1);
    unsetenv("KT_REPORTDESK_DB");
    unsetenv("KT_DEMO_DB");
    kt::registry::Reload();
    return dir;
}

// The test SQL is appended as the last script, after the demo scripts. Each call gets its own
// temporary folder and file, so copies never share data.
std::string DemoDbCopy(const std::string& sql)
{
    const std::string p = kttest::MakeTempDir("forms-db") + "/demo.db";
    auto scripts = kt::mantle::ReadScripts(kttest::DataDir() + "/demo");
    scripts.push_back({"99_test.sql", sql});
    kt::mantle::BuildDatabase(p, scripts);
    return p;
}

kt::Variant Environment()
{
    // A database path configured in the settings wins; only when it is empty is the shared demo
    // database used. Every call creates a new manager.
    const std::string configured = kt::mantle::DatabasePathFromSettings();
    return kt::mantle::CreateManager(configured.empty() ? DemoDb() : configured);
}

kt::Variant HostParams(const std::string& user, const std::string& company, const std::string& db)
{
    return kt::Variant::ArrayOf({kt::Variant(user), kt::Variant(company), kt::Variant(db), kt::Variant(0),
                                 kt::Variant("extra")});
}

// Name and RunCreate come first, then the environment and the module path, and InitEnvironment
// last. Its failure is reported with ErrorTexts but does not stop the caller.
void StartAsPlugin(TfrmBaseGene* form, const kt::Variant& params, const char* module)
{
    form->setObjectName(QStringLiteral("frmWclr31"));
    form->RunCreate();
    form->Environment = Environment();
    form->SetModuleFileName(QString::fromUtf8(module));
    EXPECT_TRUE(form->InitEnvironment(params)) << form->ErrorTexts.toStdString();
    kttest::Dialogs().clear();
    form->ShowCodedMessage(QString());
}

// Port 0 lets the system choose a free port; the daemon reports the one it got in dir/port.
Daemon::Daemon(const std::string& dir) : dir_(dir)
{
    const QString portFile = QString::fromStdString(dir + "/port");
    p_.start(QString::fromStdString(kttest::OutDir() + "/reportdeskd"),
             {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--port-file"), portFile,
              QStringLiteral("--database"), QString::fromStdString(database()), QStringLiteral("--runner"),
              QStringLiteral("off")});
    // Sanitizer builds start slowly; the port file appears once the daemon listens.
    for (int i = 0; i < 600 && port_ == 0 && p_.state() != QProcess::NotRunning; ++i) {
        QFile f(portFile);
        if (f.open(QIODevice::ReadOnly)) {
            const QByteArray text = f.readAll();
            // Only a file ending in a newline is parsed, so a half-written number is never taken.
            // Example: "41234\n" gives 41234, while "412" is read again on the next round.
            if (text.endsWith('\n')) port_ = text.trimmed().toInt();
        }
        if (port_ == 0) QThread::msleep(50);
    }
}

void Daemon::stop()
{
    // Already-ended processes are left alone, so calling stop and then the destructor is harmless.
    // terminate asks the process to stop, and the wait is capped at 30 seconds.
    if (p_.state() == QProcess::NotRunning) return;
    p_.terminate();
    p_.waitForFinished(30000);
}

} // namespace formtest
