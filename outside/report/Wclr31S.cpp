// Wclr31S.so: the server module of the work-centre load report. Whoever runs the report (a
// report form on the user's machine, the application server's runner) loads it, calls
// GetSvrController and then the controller's Execute and GetRunResult.
#include "Wclr31Run.h"
#include "frame/DLLSvrCtrller.h"
#include "lib/ErrorReport.h"
#include "platform/KtExport.h"

#include <QString>

#include <string>

namespace {

std::u16string toU16(const std::string& utf8) { return QString::fromStdString(utf8).toStdU16String(); }

class TWclr31SvrController : public TSvrController {
public:
    std::u16string GetVersion() override { return u"1.3.1.0"; }
    std::u16string GetProgramCode() override { return u"WCLR31"; }
    void GetRunResult(std::u16string& text) override { text = result_; }

    void Execute(const kt::Variant& args) override {
        result_.clear();
        try {
            const wclr31::RunArgs run = wclr31::ParseRunArgs(args);
            result_ = toU16(wclr31::RunReport(run).resultText());
        } catch (const std::exception& e) {
            kt::WriteAlertLog("Wclr31S", e.what(), "D");
            throw;
        }
    }

private:
    std::u16string result_;
};

} // namespace

extern "C" KT_EXPORT TSvrController* GetSvrController() {
    // One controller for the life of the library: the caller never deletes it.
    static TWclr31SvrController controller;
    return &controller;
}
