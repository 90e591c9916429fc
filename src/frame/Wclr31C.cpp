// The library's main unit: registers the condition form class of the work-centre load report.
#include "frame/DLLRPCtrller.h"

#include "forms/Wclr31CF.h"
#ifdef KT_STANDALONE
#include "controls/KtDialogs.h"
#endif

using namespace Qt::StringLiterals;

namespace {

// The form is named "frm" + the program code: InitEnvironment checks the name against the code
// taken from this library's file name.
TfrmBaseGene* NewWclr31Form()
{
    auto* form = new TfrmWclr31();
    form->setObjectName(u"frmWclr31"_s);
    try {
        form->RunCreate();
    } catch (...) {
        delete form;
        throw;
    }
    return form;
}

#ifdef KT_STANDALONE
// The runtime linked in here has its own message service: Qt message boxes.
const bool registered = (frmBaseGeneClass = &NewWclr31Form, kt::InstallQtDialogs(), true);
#else
const bool registered = (frmBaseGeneClass = &NewWclr31Form, true);
#endif

} // namespace
