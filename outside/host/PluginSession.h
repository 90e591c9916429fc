#pragma once
// One report program opened by the host: its plug-in library, the controller it hands out and
// the host events of that controller (the calling order of DLLBaseCtrller.h).
#include "frame/DLLBaseCtrller.h"
#include "platform/Variant.h"

#include <QObject>
#include <QString>

#include <string>

namespace host {

// The plug-in of a program code: "<code>C.so" in `dir`, the name compared without regard to case
// (WCLR31 finds Wclr31C.so). Empty when there is none or the code is not a plain program code.
std::string FindPlugin(const std::string& dir, const std::string& programCode);

struct Identity {
    std::string user;
    std::string company;
    std::string database;
    int64_t window = 0;   // the host's main window
    kt::Variant extra;    // parameter 4, kept by the form
};

const char* EventName(int code);

class PluginSession : public QObject {
    Q_OBJECT
public:
    explicit PluginSession(QObject* parent = nullptr);
    // Frees the controller (which releases a form that is still open: event 304 arrives first).
    ~PluginSession() override;

    // Loads the library (kept loaded for the process), obtains a controller, sets Environment and
    // OnEvent and calls Initialize with [user, company, database, window, extra]. False with the
    // reason in `error` when there is no controller; otherwise true, and initResult() is what
    // Initialize returned (0 or -1).
    bool open(const std::string& pluginPath, const kt::Variant& environment, const Identity& who, std::string& error);
    int initResult() const { return initResult_; }

    void show();                                   // SetVisible(true)
    int applyConditions(const kt::Variant& runRequest); // ApplyConditions([Empty, runRequest])
    void release();                                // ReleaseForm
    TDLLBaseController* controller() const { return controller_; }
    const std::string& pluginPath() const { return path_; }

    bool finished() const { return finished_; }
    int resultCode() const { return resultCode_; }
    kt::Variant resultData() const { return resultData_; }
    QString resultText() const; // ResultData as text

Q_SIGNALS:
    void hostEvent(int code);
    // After event 304: the form is gone; the controller is freed once control returns to the loop.
    void closed(int resultCode, const QString& resultData);

private:
    static void onEvent(void* data, int32_t code, TDLLBaseController* sender);
    void handle(int code);
    void freeController();

    std::string path_;
    TDLLBaseController* controller_ = nullptr;
    bool freeing_ = false;
    bool finished_ = false;
    int initResult_ = -1;
    int resultCode_ = 0;
    kt::Variant resultData_;
};

} // namespace host
