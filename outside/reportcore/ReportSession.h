#pragma once
// What a caller of the report library finds around it: whether a report may be shown on screen
// (the module's preview, the job-queue manager's window), and a Qt GUI application for a caller
// that has none (fonts and the PDF writer need one).
#include "ReportExport.h"

#include <memory>

class QGuiApplication;

namespace ktr {

// A widgets application on a real screen, not a batch run: KT_REPORT_PREVIEW=never turns it
// off, =always allows any screen (a virtual one too); KT_BATCH and the "offscreen" and "minimal"
// platforms mean no screen.
KTR_API bool InteractiveSession();

// Makes a QGuiApplication for its lifetime when the process has no Qt application (offscreen
// when there is no display); raises ReportError when the process has a plain QCoreApplication.
class KTR_API GuiForRun {
public:
    explicit GuiForRun(const char* name);
    ~GuiForRun();
    GuiForRun(const GuiForRun&) = delete;
    GuiForRun& operator=(const GuiForRun&) = delete;

private:
    int argc_ = 1;
    char name_[32] = {};
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QGuiApplication> app_;
};

} // namespace ktr
