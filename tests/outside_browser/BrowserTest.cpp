// "InternetExplorer.Application": the window properties a caller sets are kept, and Navigate
// starts the browser with them (a recording program stands in for it, so no window opens).
#include "TestSupport.h"

#include "platform/Automation.h"
#include "platform/Registry.h"

#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using kt::Variant;

namespace {

// Each test gets a fresh temporary folder and registry file. The browser command comes from
// KT_BROWSER_COMMAND when a test sets it, otherwise from the registry store.
class Browser : public ::testing::Test {
protected:
    void SetUp() override {
        dir = kttest::MakeTempDir("browser");
        // An empty extra text leaves only the class registration, so no browser command is named
        // until a test adds a section.
        registry("");
        // The variable is cleared here and in TearDown, so a command set by one test never reaches
        // the next.
        unsetenv("KT_BROWSER_COMMAND");
    }
    void TearDown() override { unsetenv("KT_BROWSER_COMMAND"); }
    void registry(const std::string& extra) {
        kttest::WriteFile(dir + "/registry.ini", "[HKEY_CLASSES_ROOT\\InternetExplorer.Application]\nLibrary=" BROWSER_LIBRARY
                                                 "\nFactory=CreateInternetExplorer\n" + extra);
        setenv("KT_REGISTRY_FILE", (dir + "/registry.ini").c_str(), 1);
        // The store is reloaded after the file is written so that it reflects the new contents,
        // including any extra section.
        kt::registry::Reload();
    }
    std::string Recorder(const std::string& name) { return kttest::RecordingProgram(dir, name); }
    std::vector<std::string> Asked(const std::string& program) { return kttest::RecordedArguments(program); }
    // Most tests use these eight settings: visible, at 0,0, 1024 by 720, with every bar off. These
    // values reappear in the expected browser arguments.
    Variant Make() {
        Variant ie = kt::CreateOleObject("InternetExplorer.Application");
        const std::pair<const char*, Variant> props[] = {{"Visible", true}, {"left", 0},       {"top", 0},
                                                         {"height", 720},   {"width", 1024},   {"menubar", false},
                                                         {"addressbar", false}, {"toolbar", false}};
        for (const auto& [name, value] : props) kt::SetProp(ie, name, value);
        return ie;
    }
    std::string dir;
};

const std::string kAddress = "http://127.0.0.1:8080/Server/ReportView.aspx?UserID=796&IsPageBreak='N'&SendKey=1";

TEST_F(Browser, KeepsItsPropertiesAndOpensAnApplicationWindowOfTheSizeAsked) {
    const std::string chromium = Recorder("chromium");
    setenv("KT_BROWSER_COMMAND", chromium.c_str(), 1);
    const Variant ie = Make();
    EXPECT_EQ(kt::GetProp(ie, "Visible").toBool(), true);
    EXPECT_EQ(kt::GetProp(ie, "WIDTH").toInt(), 1024) << "names in any case";
    EXPECT_EQ(kt::GetProp(ie, "height").toInt(), 720);
    EXPECT_EQ(kt::GetProp(ie, "toolbar").toBool(), false);
    kt::Invoke(ie, "Navigate", {Variant(kAddress)});
    // With the toolbar off, the browser gets an application window. The position comes from
    // left,top, the size from width,height, and the address follows --app.
    EXPECT_EQ(Asked(chromium),
              (std::vector<std::string>{"--window-position=0,0", "--window-size=1024,720", "--app=" + kAddress}));
    EXPECT_EQ(kt::GetProp(ie, "LocationURL").toString(), kAddress);

    // With a toolbar it is a browser window of its own.
    kt::SetProp(ie, "toolbar", true);
    kt::SetProp(ie, "left", 40);
    // The same recorder is reused, so Asked now returns the second run's arguments. With the
    // toolbar on and left at 40, they are --new-window, position 40,0, size 1024,720 and the bare
    // address.
    kt::Invoke(ie, "Navigate", {Variant(kAddress)});
    EXPECT_EQ(Asked(chromium), (std::vector<std::string>{"--new-window", "--window-position=40,0",
                                                         "--window-size=1024,720", kAddress}));
}

TEST_F(Browser, AnInvisibleBrowserOpensThePageWhenItIsShown) {
    const std::string chromium = Recorder("chromium");
    setenv("KT_BROWSER_COMMAND", chromium.c_str(), 1);
    const Variant ie = kt::CreateOleObject("InternetExplorer.Application");
    kt::Invoke(ie, "Navigate", {Variant(kAddress)});
    // The object was never made visible, so Navigate must not start the recorder. No arguments
    // file may appear within 300 ms.
    EXPECT_FALSE(QTest::qWaitFor([&] { return QFile::exists(QString::fromStdString(chromium + ".args")); }, 300));
    // Showing the object starts the browser with the address that was navigated to earlier.
    kt::SetProp(ie, "Visible", true);
    const auto asked = Asked(chromium);
    ASSERT_FALSE(asked.empty());
    // No bar was switched off on this object, so the address comes last without the --app prefix.
    EXPECT_EQ(asked.back(), kAddress) << "a window with its bars: the address itself";
}

// Another browser than Chromium gets the address alone; the registry store may name it; a
// browser that cannot be started is an error the caller turns into the desktop's "open".
TEST_F(Browser, OtherBrowsersTheRegistryAndNoneAtAll) {
    const std::string other = Recorder("x-www-browser");
    registry("[HKEY_LOCAL_MACHINE\\Software\\KTQ\\Browser]\nCommand=" + other + "\n");
    // KT_BROWSER_COMMAND is unset here, so the program comes from the registry section just
    // written. A program not named chromium gets only the address.
    kt::Invoke(Make(), "Navigate", {Variant(kAddress)});
    EXPECT_EQ(Asked(other), (std::vector<std::string>{kAddress}));

    // The variable wins over the registry entry that is still present. It names a program that
    // does not exist, so Navigate must throw instead of starting anything.
    setenv("KT_BROWSER_COMMAND", (dir + "/no-such-browser").c_str(), 1);
    const Variant ie = Make();
    try {
        kt::Invoke(ie, "Navigate", {Variant(kAddress)});
        ADD_FAILURE() << "a missing browser was started";
    } catch (const kt::AutoError& e) {
        EXPECT_NE(std::string(e.what()).find("cannot be started"), std::string::npos) << e.what();
    }
    // An empty address is refused with the same error type.
    EXPECT_THROW(kt::Invoke(ie, "Navigate", {Variant("")}), kt::AutoError);
}

} // namespace
