#pragma once
// TDLLRPCtrller: the controller of a report-condition plug-in. It owns at most one condition
// form, creates it on Initialize, passes the host's requests on to it and tells the host when
// the form has been created, shown, hidden and destroyed.
//
// The two class registrations of the library live here: DLLControllerClass (set by this unit's
// static initialisation) and frmBaseGeneClass (set by the library's main unit).
#include "frame/DLLBaseCtrller.h"
#include "controls/KtEvents.h"

#include <QPointer>
#include <QString>

class TfrmBaseGene;

// A "class reference" of a controller: what GetController calls.
using ControllerFactory = TDLLBaseController* (*)();
// A "class reference" of a condition form: constructs (and runs the creation chain of) the form.
using FormFactory = TfrmBaseGene* (*)();

extern ControllerFactory DLLControllerClass;
extern FormFactory frmBaseGeneClass;

class TDLLRPCtrller : public TDLLBaseController {
public:
    TDLLRPCtrller() = default;
    ~TDLLRPCtrller() override;

    std::u16string GetVersion() override;
    AutoBool32 GetVisible() override;
    void SetVisible(AutoBool16 value) override;
    uintptr_t GetWindowHandle() override;
    int32_t Initialize(const kt::Variant& params) override;
    int32_t ApplyConditions(const kt::Variant& request) override;
    int32_t HandleMessage(int32_t kind, int32_t reserved, const kt::Variant& data) override;
    kt::Variant ShowModal() override;
    void ReleaseForm() override;
    int32_t GetProgramInfo(kt::Variant& info) override;
    bool IsReleased() override;
    void DoShow(void* sender) override;
    void DoHide(void* sender) override;
    void DoDestroy(void* sender) override;

    // The owned form (fields in the declared order).
    QPointer<TfrmBaseGene> Form;
    kt::Handler SavedOnShow;
    kt::Handler SavedOnHide;
    kt::Handler SavedOnDestroy;

private:
    void chainHandlers();
    // The form whose handlers are chained to this controller (chained once per form).
    QPointer<TfrmBaseGene> chainedForm_;
};

// The plug-in's own module file name (at most 261 characters).
QString PluginModuleFileName();
