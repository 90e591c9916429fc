// "InternetExplorer.Application" on Linux: an automation object that keeps the window properties
// a caller sets (Visible, left, top, height, width, menubar, addressbar, toolbar) and opens the
// address of Navigate in the user's browser with them.
//
// The browser program: $KT_BROWSER_COMMAND, else the registry store value Command under
// [HKEY_LOCAL_MACHINE\Software\KTQ\Browser], else the first of chromium, chromium-browser,
// google-chrome, google-chrome-stable found on PATH. It is started with Chromium's options: a
// window without menus, toolbar and address bar is an application window (--app=ADDRESS),
// otherwise a new window (--new-window ADDRESS); --window-position and --window-size give the
// place and size asked for. Another browser (x-www-browser, firefox ...) named as the command
// gets the address alone. Navigate raises an automation error when no browser can be started, so
// that the caller opens the address the desktop's way instead.
#include "platform/Automation.h"
#include "platform/KtExport.h"
#include "platform/Registry.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <cstdlib>
#include <mutex>

namespace {

using kt::AutoError;
using kt::Variant;

QString qs(const std::string& s) { return QString::fromStdString(s); }

// The configured program, else a Chromium found on PATH ("" when there is none).
QString BrowserProgram() {
    if (const char* v = std::getenv("KT_BROWSER_COMMAND"); v && *v) return QString::fromLocal8Bit(v);
    if (const auto v = kt::registry::ReadString("HKEY_LOCAL_MACHINE\\Software\\KTQ\\Browser", "Command");
        v && !v->empty())
        return qs(*v);
    for (const char* name : {"chromium", "chromium-browser", "google-chrome", "google-chrome-stable"}) {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!found.isEmpty()) return found;
    }
    return QString();
}

bool TakesChromiumOptions(const QString& program) {
    const QString name = QFileInfo(program).fileName().toLower();
    return !(name.startsWith(QStringLiteral("x-www-browser")) || name.startsWith(QStringLiteral("firefox")) ||
             name.startsWith(QStringLiteral("xdg-open")) || name.startsWith(QStringLiteral("sensible-browser")));
}

class Browser : public kt::AutoObjectBase {
public:
    Browser() {
        boolProperty("Visible", visible_, [this] {
            // Made visible after a Navigate: the page shows now.
            if (visible_ && !pending_.empty()) launch(std::exchange(pending_, std::string()));
        });
        intProperty("left", left_);
        intProperty("top", top_);
        intProperty("height", height_);
        intProperty("width", width_);
        boolProperty("menubar", menubar_);
        boolProperty("addressbar", addressbar_);
        boolProperty("toolbar", toolbar_);
        addProperty("LocationURL", [this] { return Variant(location_); });
        // The program and arguments of the last start, for whoever wants to know what was asked.
        addProperty("LastCommand", [this] { return Variant(lastCommand_); });
        addMethod("Navigate", [this](std::span<Variant> a) {
            const Variant url = arg(a, 0, "Navigate").deref();
            if (!url.isText() || url.toString().empty()) throw AutoError("Navigate: the address must be a text");
            location_ = url.toString();
            if (visible_)
                launch(location_);
            else
                pending_ = location_;
            return Variant();
        });
        addMethod("Quit", [](std::span<Variant>) { return Variant(); });
    }
    std::string className() const override { return "InternetExplorer.Application"; }

private:
    void boolProperty(const char* name, bool& field, std::function<void()> after = {}) {
        addProperty(
            name, [&field] { return Variant(field); },
            [&field, after](const Variant& v) {
                field = v.deref().toBool();
                if (after) after();
            });
    }
    void intProperty(const char* name, int& field) {
        addProperty(
            name, [&field] { return Variant(field); }, [&field](const Variant& v) { field = v.deref().toInt(); });
    }

    void launch(const std::string& address) {
        const QString program = BrowserProgram();
        if (program.isEmpty()) throw AutoError("Navigate: no browser found (set KT_BROWSER_COMMAND)");
        QStringList args;
        if (TakesChromiumOptions(program)) {
            const bool bare = !menubar_ && !addressbar_ && !toolbar_;
            if (!bare) args << QStringLiteral("--new-window");
            args << QStringLiteral("--window-position=%1,%2").arg(left_).arg(top_)
                 << QStringLiteral("--window-size=%1,%2").arg(width_).arg(height_);
            args << (bare ? QStringLiteral("--app=") + qs(address) : qs(address));
        } else {
            args << qs(address);
        }
        lastCommand_ = (program + QLatin1Char(' ') + args.join(QLatin1Char(' '))).toStdString();
        if (!QProcess::startDetached(program, args))
            throw AutoError("Navigate: the browser " + program.toStdString() + " cannot be started");
    }

    bool visible_ = false, menubar_ = true, addressbar_ = true, toolbar_ = true;
    int left_ = 0, top_ = 0, height_ = 600, width_ = 800;
    std::string location_, pending_, lastCommand_;
};

} // namespace

extern "C" KT_EXPORT kt::AutoObject* CreateInternetExplorer() {
    try {
        return new Browser();
    } catch (...) {
        return nullptr;
    }
}
