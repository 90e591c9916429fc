// Test main shared by every test program: an offscreen QApplication, a message handler that turns
// Qt warnings into test failures, and the dialog recorder as the dialog service.
#include "TestSupport.h"

#include <QApplication>
#include <QByteArray>
#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace {
std::mutex g_mu;
std::vector<std::string> g_expected;

void failOnWarning(QtMsgType type, const QMessageLogContext&, const QString& msg) {
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    const std::string text = msg.toStdString();
    // The offscreen platform's notices about window-manager requests it cannot honour (raise,
    // size hints) say nothing about the code under test.
    if (text.rfind("This plugin does not support", 0) == 0) return;
    {
        std::lock_guard<std::mutex> lock(g_mu);
        for (const auto& e : g_expected)
            if (text.find(e) != std::string::npos) return;
    }
    ADD_FAILURE() << "Qt message: " << text;
}

class ResetDialogs : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        kttest::Dialogs().clear();
        std::lock_guard<std::mutex> lock(g_mu);
        g_expected.clear();
    }
};
} // namespace

namespace kttest {
void ExpectQtWarning(const std::string& fragment) {
    std::lock_guard<std::mutex> lock(g_mu);
    g_expected.push_back(fragment);
}
} // namespace kttest

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Fonts of the offscreen platform come from fontconfig; no session bus is wanted.
    setenv("QT_NO_DBUS", "1", 0);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    qInstallMessageHandler(failOnWarning);
    kt::SetDialogService(&kttest::Dialogs());
    ::testing::UnitTest::GetInstance()->listeners().Append(new ResetDialogs);
    return RUN_ALL_TESTS();
}
