/*
 * Loads a report program's plug-in library once per process, takes the controller that its
 * GetController export hands out, and turns that controller's event callback into Qt signals.
 * open() must succeed first. After that, show, applyConditions and release do nothing, or return
 * -1, once the form has closed. Event 304 (kEventDestroy) copies the result, marks the session
 * finished, emits closed, and schedules the delete of the controller on a later pass of the event
 * loop, so the controller is not deleted from inside its own callback.
 */
#include "PluginSession.h"

#include "platform/SysUtil.h"

#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>

namespace host {

namespace {
// Libraries stay loaded for the life of the process: their code may still run from queued events
// and Qt meta-objects after their controller is freed.
void* loadOnce(const std::string& path, std::string& error) {
    // The map is shared by every session and guarded by the mutex. A path that failed to load is
    // not stored, so a later open tries it again.
    static std::mutex mu;
    static std::map<std::string, void*> loaded;
    std::lock_guard<std::mutex> lock(mu);
    if (auto it = loaded.find(path); it != loaded.end()) return it->second;
    void* lib = kt::LoadLibrary(path);
    if (!lib) {
        error = "cannot load " + path + ": " + kt::LastLibraryError();
        return nullptr;
    }
    loaded.emplace(path, lib);
    return lib;
}

std::string lowerAscii(std::string s) {
    // The cast to unsigned char keeps bytes above 0x7F from reaching tolower as negative values.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}
} // namespace

std::string FindPlugin(const std::string& dir, const std::string& programCode) {
    // Only 1 to 32 letters, digits or underscores pass, so a code cannot carry a slash or a dot
    // into the file name.
    if (programCode.empty() || programCode.size() > 32 ||
        !std::all_of(programCode.begin(), programCode.end(), [](unsigned char c) { return std::isalnum(c) || c == '_'; }))
        return {};
    const std::string wanted = lowerAscii(programCode) + "c.so";
    std::error_code ec;
    // With the error_code overloads, a missing or unreadable folder gives an empty loop instead of
    // an exception. The first matching file wins; for example, "WCLR31" looks for "wclr31c.so" and
    // matches Wclr31C.so.
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
        if (e.is_regular_file(ec) && lowerAscii(e.path().filename().string()) == wanted) return e.path().string();
    return {};
}

const char* EventName(int code) {
    switch (code) {
    case kEventCreated: return "created";
    case kEventShow: return "shown";
    case kEventHide: return "hidden";
    case kEventDestroy: return "destroyed";
    case kEventExtra: return "extra";
    default: return "unknown";
    }
}

PluginSession::PluginSession(QObject* parent) : QObject(parent) {}

PluginSession::~PluginSession() { freeController(); }

bool PluginSession::open(const std::string& pluginPath, const kt::Variant& environment, const Identity& who,
                         std::string& error) {
    if (controller_) {
        error = "the session already holds a controller";
        return false;
    }
    // Stored before loading, so pluginPath() names the file even when open fails.
    path_ = pluginPath;
    void* lib = loadOnce(pluginPath, error);
    if (!lib) return false;
    auto get = reinterpret_cast<GetControllerFn>(kt::GetProcAddress(lib, "GetController"));
    if (!get) {
        error = pluginPath + " exports no GetController";
        return false;
    }
    try {
        controller_ = get();
    } catch (const std::exception& e) {
        error = std::string("GetController failed: ") + e.what();
        return false;
    }
    if (!controller_) {
        error = "GetController returned no controller";
        return false;
    }
    // The session itself is the callback's data pointer, and onEvent casts it back.
    controller_->OnEvent.Code = &PluginSession::onEvent;
    controller_->OnEvent.Data = this;
    controller_->Environment = environment;

    kt::Variant params = kt::Variant::Array(0, 4);
    params[0] = kt::Variant(who.user);
    params[1] = kt::Variant(who.company);
    params[2] = kt::Variant(who.database);
    params[3] = kt::Variant(who.window);
    params[4] = who.extra;
    try {
        initResult_ = controller_->Initialize(params);
    } catch (const std::exception& e) {
        // The plug-in lets exceptions of the form's creation pass; the form may exist half-made.
        error = std::string("Initialize failed: ") + e.what();
        initResult_ = -1;
        // Deleting the controller releases a half-made form and leaves the session without a
        // controller, so open can be called again.
        freeController();
        return false;
    }
    return true;
}

void PluginSession::show() {
    if (controller_ && !finished_) controller_->SetVisible(AutoBool16(-1));
}

int PluginSession::applyConditions(const kt::Variant& runRequest) {
    if (!controller_ || finished_) return -1;
    return controller_->ApplyConditions(kt::Variant::ArrayOf({kt::Variant(), runRequest}));
}

void PluginSession::release() {
    if (controller_ && !finished_) controller_->ReleaseForm();
}

QString PluginSession::resultText() const {
    // Scalars come back as their text. Arrays, objects and values whose toString throws fall back
    // to debugString.
    const kt::Variant v = resultData_.deref();
    if (v.isEmptyOrNull()) return {};
    try {
        if (!v.isArray() && !v.isObject()) return QString::fromStdString(v.toString());
    } catch (const std::exception&) {
    }
    return QString::fromStdString(v.debugString());
}

void PluginSession::onEvent(void* data, int32_t code, TDLLBaseController* sender) {
    auto* self = static_cast<PluginSession*>(data);
    // Events from any controller other than the one held are dropped.
    if (self && sender == self->controller_) self->handle(code);
}

void PluginSession::handle(int code) {
    if (code == kEventDestroy) {
        // The controller filled both fields before raising the event.
        resultCode_ = controller_->ResultCode;
        resultData_ = controller_->ResultData;
        finished_ = true;
    }
    Q_EMIT hostEvent(code);
    if (code == kEventDestroy) {
        Q_EMIT closed(resultCode_, resultText());
        // Not from inside the controller's own destroy handling.
        if (!freeing_) QTimer::singleShot(0, this, [this] { freeController(); });
    }
}

void PluginSession::freeController() {
    if (!controller_ || freeing_) return;
    freeing_ = true;
    // controller_ stays set during the delete, so the 304 raised inside it still passes onEvent's
    // sender check. freeing_ keeps that event from starting a second delete.
    TDLLBaseController* c = controller_;
    delete c; // a form still open is released here and reports 304 first
    controller_ = nullptr;
    freeing_ = false;
}

} // namespace host
