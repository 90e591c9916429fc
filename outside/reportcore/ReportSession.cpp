/*
 * Decides from environment variables and the running Qt application whether a report may be shown
 * on screen. A GuiForRun gives a process that has no Qt application a QGuiApplication for as long
 * as the GuiForRun lives.
 */
#include "ReportSession.h"

#include "ReportModel.h"

#include <QGuiApplication>

#include <cstdlib>
#include <cstring>
#include <string>

namespace ktr {

namespace {
std::string envValue(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}
} // namespace

// never or 0 wins over everything; always or 1 still needs a QApplication but skips the platform
// and KT_BATCH checks.
bool InteractiveSession() {
    const std::string mode = envValue("KT_REPORT_PREVIEW");
    if (mode == "never" || mode == "0") return false;
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app || !app->inherits("QApplication")) return false;
    if (mode == "always" || mode == "1") return true;
    const QString platform = QGuiApplication::platformName();
    if (platform == QStringLiteral("offscreen") || platform == QStringLiteral("minimal")) return false;
    return envValue("KT_BATCH").empty();
}

GuiForRun::GuiForRun(const char* name) {
    std::strncpy(name_, name, sizeof name_ - 1);
    if (QCoreApplication::instance()) {
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            throw ReportError(std::string(name) + " 需要图形环境：调用者的 Qt 应用程序不是 QGuiApplication。");
        return;
    }
    // With no platform chosen and no X11 or Wayland display, the offscreen platform still lets
    // fonts and painting work.
    if (envValue("QT_QPA_PLATFORM").empty() && envValue("DISPLAY").empty() && envValue("WAYLAND_DISPLAY").empty())
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    app_ = std::make_unique<QGuiApplication>(argc_, argv_);
}

GuiForRun::~GuiForRun() = default;

} // namespace ktr
