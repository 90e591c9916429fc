/*
 * Sets up code-page conditions for the language tests. CodePages sets the system code page before
 * installing with the given UI and DB code pages, and its destructor undoes both.
 * InstallShippedLanguageFiles copies the test data's MultiLanguage tree into an installation.
 * ShowWclr31 brings the report form up active, with start-up events pumped and recorded dialogs
 * cleared.
 */
#include "LangTestSupport.h"

#include "TestSupport.h"
#include "forms/Wclr31CF.h"
#include "platform/CodePage.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace langtest {

CodePages::CodePages(const std::string& ui, const std::string& db, int systemCodePage) {
    // Set before Install, so the installation is made while this system code page is in effect.
    kt::SetSystemCodePage(systemCodePage);
    formtest::Installation inst;
    inst.uiCodePage = ui;
    inst.dbCodePage = db;
    dir = formtest::Install(inst);
}

CodePages::~CodePages() {
    kt::SetSystemCodePage(0);
    unsetenv("KT_LANGUAGE_LIBRARY");
}

void InstallShippedLanguageFiles(const std::string& installDir) {
    namespace fs = std::filesystem;
    const char* data = std::getenv("KT_TEST_DATA_DIR");
    ASSERT_NE(data, nullptr);
    const fs::path from = fs::path(data) / "MultiLanguage";
    ASSERT_TRUE(fs::is_directory(from)) << from;
    fs::copy(from, fs::path(installDir) / "MultiLanguage", fs::copy_options::recursive);
}

void Pump() {
    // Three rounds are run because handling one batch can post further events or deferred
    // deletions.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TfrmWclr31* ShowWclr31() {
    auto* form = new TfrmWclr31();
    form->setObjectName(QStringLiteral("frmWclr31"));
    form->RunCreate();
    form->Environment = formtest::Environment();
    form->SetModuleFileName(QStringLiteral("/opt/ktq/Wclr31C.so"));
    EXPECT_TRUE(form->InitEnvironment(formtest::HostParams())) << form->ErrorTexts.toStdString();
    form->show();
    form->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(form));
    Pump();
    // Dialogs raised while the form started are dropped, so a test sees only the ones it causes.
    kttest::Dialogs().clear();
    return form;
}

} // namespace langtest
