#include "FormTestEnv.h"

#include "DemoDatabase.h"
#include "MantleManager.h"
#include "TestSupport.h"
#include "forms/BaseGene.h"
#include "platform/Registry.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace formtest {

namespace {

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
    kttest::WriteFile(dir + "/HelmswayC.ini", ini);

    const std::string out = kttest::OutDir();
    std::string reg;
    if (inst.registryKey) {
        reg += "[HKEY_LOCAL_MACHINE\\Software\\KTQ\\Helmsway]\nClientPath=" + dir + "\nProfileType=0\n";
        if (!inst.serverPath.empty()) reg += "ServerPath=" + inst.serverPath + "\n";
    }
    // The switch is always there unless asked otherwise, so that only the tests of a missing key
    // write the updater's "no key" alert line.
    if (!inst.goAhead.empty()) reg += "[HKEY_LOCAL_MACHINE\\Software\\TARN\\Kelbrindol]\nGoAhead=" + inst.goAhead + "\n";
    reg += "[HKEY_CLASSES_ROOT\\MantleWorkCenter.Manager]\nLibrary=" + out +
           "/libMantleWorkCenter.so\nFactory=CreateMantleManager\n";
    reg += "[HKEY_LOCAL_MACHINE\\Software\\KTQ\\MantleWorkCenter]\nDatabase=" + DemoDb() + "\n";
    if (!inst.masterPath.empty()) reg += "MasterPath=" + inst.masterPath + "\n";
    reg += "[HKEY_CLASSES_ROOT\\ReportDeskS.dmReportDesk]\nLibrary=" + out + "/libReportDeskS.so\nFactory=CreateReportDesk\n";
    reg += "[HKEY_LOCAL_MACHINE\\Software\\KTQ\\ReportDeskS]\nDatabase=" + dir + "/reportdesk.db\n";
    reg += inst.extraRegistry;
    kttest::WriteFile(dir + "/registry.ini", reg);
    setenv("KT_REGISTRY_FILE", (dir + "/registry.ini").c_str(), 1);
    unsetenv("KT_REPORTDESK_DB");
    unsetenv("KT_DEMO_DB");
    kt::registry::Reload();
    return dir;
}

kt::Variant Environment()
{
    return kt::mantle::CreateManager(DemoDb());
}

kt::Variant HostParams(const std::string& user, const std::string& company, const std::string& db)
{
    return kt::Variant::ArrayOf({kt::Variant(user), kt::Variant(company), kt::Variant(db), kt::Variant(0),
                                 kt::Variant("extra")});
}

void StartAsPlugin(TfrmBaseGene* form, const kt::Variant& params)
{
    form->setObjectName(QStringLiteral("frmWclr31"));
    form->RunCreate();
    form->Environment = Environment();
    form->SetModuleFileName(QStringLiteral("/opt/ktq/Wclr31C.so"));
    EXPECT_TRUE(form->InitEnvironment(params)) << form->ErrorTexts.toStdString();
    kttest::Dialogs().clear();
    form->ShowCodedMessage(QString());
}

} // namespace formtest
