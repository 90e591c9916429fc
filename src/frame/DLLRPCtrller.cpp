#include "frame/DLLRPCtrller.h"

#include "forms/BaseGene.h"
#include "platform/SysUtil.h"

#include <QWidget>

#include <stdexcept>

namespace {

TDLLBaseController* NewRPController() { return new TDLLRPCtrller(); }

// The unit's initialisation: GetController creates this class.
const bool registered = (DLLControllerClass = &NewRPController, true);

constexpr int kMaxModuleName = 261;

} // namespace

FormFactory frmBaseGeneClass = nullptr;

QString PluginModuleFileName()
{
    QString path = QString::fromStdString(kt::ModuleFileName(reinterpret_cast<const void*>(&NewRPController)));
    if (path.size() > kMaxModuleName) path.truncate(kMaxModuleName);
    return path;
}

TDLLRPCtrller::~TDLLRPCtrller()
{
    if (Form) ReleaseForm();
}

std::u16string TDLLRPCtrller::GetVersion()
{
    if (!Form) return {};
    return Form->VersionText.toStdU16String();
}

AutoBool32 TDLLRPCtrller::GetVisible()
{
    return Form && Form->isVisible() ? AutoBool32(-1) : AutoBool32(0);
}

void TDLLRPCtrller::SetVisible(AutoBool16 value)
{
    if (!Form) return;
    const bool on = value != 0;
    Form->setVisible(on);
    if (!on || !Form) return; // a show handler may have closed the form
    if (Form->windowState() & Qt::WindowMinimized)
        Form->setWindowState((Form->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    Form->raise();
    Form->activateWindow();
}

uintptr_t TDLLRPCtrller::GetWindowHandle()
{
    if (!Form) return 0;
    return uintptr_t(Form->winId());
}

int32_t TDLLRPCtrller::Initialize(const kt::Variant& params)
{
    int32_t result = -1;
    const kt::Variant copy = params.deref();
    if (!Form) {
        if (!frmBaseGeneClass)
            throw std::runtime_error("KTQ DLL Internal Error :\rNot Assign \"frmBaseGeneClass\" varible");
        Form = frmBaseGeneClass();
#ifndef KT_STANDALONE
        // The standalone form finds its module by itself when it is created.
        Form->SetModuleFileName(PluginModuleFileName());
#endif
        Form->Environment = Environment;
        DoCreated();
        if (!Form) return result; // the host freed it from inside event 256
    }
    chainHandlers();
    if (Form->InitEnvironment(copy)) result = 0;
    return result;
}

void TDLLRPCtrller::chainHandlers()
{
    // A second Initialize on the same form must not save the controller's own handlers.
    if (chainedForm_ == Form.data()) return;
    chainedForm_ = Form.data();
    SavedOnShow = Form->FOnShow;
    Form->FOnShow = kt::Handler([this](kt::EventArgs& a) { DoShow(a.sender); }, this);
    SavedOnHide = Form->FOnHide;
    Form->FOnHide = kt::Handler([this](kt::EventArgs& a) { DoHide(a.sender); }, this);
    SavedOnDestroy = Form->FOnDestroy;
    Form->FOnDestroy = kt::Handler([this](kt::EventArgs& a) { DoDestroy(a.sender); }, this);
}

int32_t TDLLRPCtrller::ApplyConditions(const kt::Variant& request)
{
    int32_t result = -1;
    try {
        const kt::Variant r = request.deref();
        // A request the form could not apply as given (a value its field refused) is answered
        // as failed; the form has shown and recorded why.
        if (Form && r.isArray()) result = Form->ApplyRunRequest(kt::Variant::ArrayOf({true, r[1]})) ? 0 : -1;
    } catch (...) {
        result = -1;
    }
    return result;
}

int32_t TDLLRPCtrller::HandleMessage(int32_t kind, int32_t, const kt::Variant& data)
{
    int32_t result = -1;
    try {
        if (Form && (kind == 5 || kind == 9))
            result = Form->ApplyRunRequest(kt::Variant::ArrayOf({false, data.deref()})) ? 0 : -1;
    } catch (...) {
        result = -1;
    }
    return result;
}

kt::Variant TDLLRPCtrller::ShowModal()
{
    if (!Form) return kt::Variant(int(kt::mrCancel));
    try {
        return kt::Variant(Form->ShowModal());
    } catch (const std::exception& e) {
        // A visible form cannot run modally; nothing was shown, so nothing was decided.
        if (Form) Form->RecordError(QString::fromStdString(e.what()));
        return kt::Variant(int(kt::mrNone));
    }
}

void TDLLRPCtrller::ReleaseForm()
{
    if (!Form || Form->IsDestroying()) return;
    Form->Destroy();
}

int32_t TDLLRPCtrller::GetProgramInfo(kt::Variant& info)
{
    if (!Form) return -1;
    kt::Variant a = kt::Variant::Array(0, 3);
    a[0] = kt::Variant(Form->UserID.toStdString());
    a[1] = kt::Variant(Form->CompanyID.toStdString());
    a[2] = kt::Variant(Form->ProgramCode.toStdString());
    a[3] = kt::Variant(Form->ProgramName.toStdString());
    info.assign(a);
    return 0;
}

bool TDLLRPCtrller::IsReleased()
{
    return Form.isNull();
}

void TDLLRPCtrller::DoShow(void* sender)
{
    if (SavedOnShow) {
        kt::EventArgs a;
        a.sender = static_cast<QObject*>(sender);
        SavedOnShow(a);
    }
    FireEvent(kEventShow, sender);
}

void TDLLRPCtrller::DoHide(void* sender)
{
    if (SavedOnHide) {
        kt::EventArgs a;
        a.sender = static_cast<QObject*>(sender);
        SavedOnHide(a);
    }
    FireEvent(kEventHide, sender);
}

void TDLLRPCtrller::DoDestroy(void* sender)
{
    TfrmBaseGene* form = Form.data();
    // The controller lets go of the form before it tells the host: a host may free the
    // controller from its handler of event 304, so nothing of it is touched after the event.
    const kt::Handler saved = SavedOnDestroy;
    Form.clear();
    chainedForm_.clear();
    SavedOnShow = SavedOnHide = SavedOnDestroy = kt::Handler();
    if (!form) return;
    ResultCode = form->HostResult;
    ResultData = form->HostJobNo;
    if (saved) {
        kt::EventArgs a;
        a.sender = static_cast<QObject*>(sender);
        saved(a);
    }
    FireEvent(kEventDestroy, sender);
}
