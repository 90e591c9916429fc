// The demo host's choice of interface code page: --ui-code-page writes [CodePage] UICodePage of
// the demo installation, and a form of that installation then shows traditional characters.
#include "LangTestSupport.h"
#include "TestSupport.h"

#include "HostOptions.h"
#include "HostSetup.h"
#include "controls/KtForm.h"
#include "controls/KtStdCtrls.h"
#include "lang/CodeConverter.h"
#include "lib/HelmswayINI.h"
#include "platform/CodePage.h"
#include "platform/Registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// Checks the demo host's --ui-code-page option, from parsing it to the INI file it writes and the
// forms that file then drives. SetUp fixes the system code page at 936; prepare builds the data
// folder from the demo seed with the given interface code page, and can be called again on the
// same folder to rewrite it. TearDown puts the system page back, clears KT_REGISTRY_FILE and
// reloads the registry, so later tests do not keep reading this installation's settings.
class HostCodePage : public ::testing::Test {
protected:
    void SetUp() override { kt::SetSystemCodePage(936); }
    void TearDown() override {
        kt::SetSystemCodePage(0);
        unsetenv("KT_REGISTRY_FILE");
        kt::registry::Reload();
    }
    host::HostPaths prepare(const std::string& uiCodePage) {
        host::SetupOptions o;
        o.dataDir = data;
        o.libDir = kttest::OutDir();
        o.seedDir = kttest::DataDir() + "/demo";
        o.uiCodePage = uiCodePage;
        return host::PrepareDataFolder(o);
    }
    // A fresh temporary folder per test object, so each test starts from an unprepared
    // installation.
    std::string data = kttest::MakeTempDir("hostcp") + "/data";
};

TEST_F(HostCodePage, OptionIsParsed) {
    EXPECT_EQ(host::ParseOptions({"--ui-code-page", "950"}).uiCodePage, "950");
    EXPECT_EQ(host::ParseOptions({"--ui-code-page=437"}).uiCodePage, "437");
    EXPECT_TRUE(host::ParseOptions({}).uiCodePage.empty());
    // The option given last without a value is refused instead of being read as empty.
    EXPECT_THROW(host::ParseOptions({"--ui-code-page"}), std::invalid_argument);
    EXPECT_NE(host::Usage().find("--ui-code-page"), std::string::npos);
}

TEST_F(HostCodePage, Big5InstallationShowsTraditionalCharacters) {
    const host::HostPaths p = prepare("950");
    EXPECT_NE(kttest::ReadFile(p.clientIni).find("UICodePage=950"), std::string::npos);
    const kt::THelmswayIniC ini;
    EXPECT_EQ(ini.UICodePage(), "950");
    EXPECT_EQ(ini.UIConvertMode(), kt::cmGBToBig5);

    auto* form = kt::CreateForm<TKtForm>();
    auto* label = form->Create<TLabel>(form, u"lbl01"_s);
    label->SetCaption(u"选择工厂"_s);
    form->ConvertTexts();
    EXPECT_EQ(label->Caption(), u"選擇工廠"_s);
    form->Destroy();
    langtest::Pump();

    // Without the option the file keeps what it has; the option sets it back.
    prepare("");
    EXPECT_NE(kttest::ReadFile(p.clientIni).find("UICodePage=950"), std::string::npos);
    prepare("936");
    EXPECT_NE(kttest::ReadFile(p.clientIni).find("UICodePage=936"), std::string::npos);
    EXPECT_EQ(kttest::ReadFile(p.clientIni).find("UICodePage=950"), std::string::npos);
    // 936 on the 936 system set up above needs no conversion.
    EXPECT_EQ(kt::THelmswayIniC().UIConvertMode(), kt::cmNone);
}

TEST_F(HostCodePage, UnknownCodePageIsRefused) {
    // 1252 is not among the code pages the option accepts, so preparation throws.
    EXPECT_THROW(prepare("1252"), std::invalid_argument);
}

} // namespace
