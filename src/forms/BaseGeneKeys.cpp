// TfrmBaseGene: keys of the condition form, the first control of a page, page changes and the
// exit check they run, help and the module's properties.
#include "forms/BaseGene.h"

#include "controls/Aligrid.h"
#include "controls/DBLabel.h"
#include "controls/ExtPage.h"
#include "controls/F2Button.h"
#include "controls/KtPages.h"
#include "controls/KtStdCtrls.h"
#include "controls/SelectPnl.h"
#include "lib/LibStrs.h"
#include "platform/Automation.h"

#include <QDateTime>
#include <QFileInfo>
#include <QScopeGuard>

#include <exception>

using namespace Qt::StringLiterals;

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// The search starts at w's parent, so w itself is never tested. It stops at the window. The
// container is written only when a match is found.
bool IsInside(const QWidget* w, const char* className, QWidget** container)
{
    for (QWidget* p = w ? w->parentWidget() : nullptr; p && !p->isWindow(); p = p->parentWidget())
        if (p->inherits(className)) {
            *container = p;
            return true;
        }
    return false;
}

// The select panel a control belongs to (the panel itself included), else nullptr.
TSelectPanel* PanelOf(QWidget* w)
{
    // The control itself is tested first, because IsInside looks only at ancestors.
    if (auto* p = qobject_cast<TSelectPanel*>(w)) return p;
    QWidget* c = nullptr;
    if (IsInside(w, "TSelectPanel", &c)) return qobject_cast<TSelectPanel*>(c);
    return nullptr;
}


} // namespace

void TfrmBaseGene::ActiveControlChanging(QWidget* oldControl, QWidget* newControl)
{
    TKtForm::ActiveControlChanging(oldControl, newControl);
    // LastFocus holds the control that lost the focus, or the form when there was none.
    // ShowMessageDialog returns the focus there after an error.
    LastFocus = oldControl ? oldControl : static_cast<QWidget*>(this);
}

void TfrmBaseGene::WMF2Key(QWidget* control)
{
    F2Lookup(kt::VK_F2, control);
}

void TfrmBaseGene::FocusFirstControl()
{
    TTabSheet* page = pgOption ? pgOption->ActivePage() : nullptr;
    if (!page) return;
    const QList<QWidget*> tabs = kt::TabList(page);
    // Tab orders 0, 1, 2 and so on are tried in turn. The search ends at the first order that no
    // control has. For example, orders 0 (disabled) and 2 focus nothing, while orders 0 (disabled)
    // and 1 focus order 1.
    for (int order = 0;; ++order) {
        QWidget* found = nullptr;
        for (QWidget* w : tabs)
            if (kt::ControlBase* c = kt::AsControl(w); c && c->TabOrder() == order) {
                found = w;
                break;
            }
        if (!found) return;
        kt::ControlBase* c = kt::AsControl(found);
        if (!c->Enabled()) continue;
        QWidget* target = found;
        // A select panel is entered at its begin edit in range style, otherwise at its list view.
        if (auto* panel = qobject_cast<TSelectPanel*>(found))
            target = panel->Style() == sp_Range ? static_cast<QWidget*>(panel->BeginEdit)
                                                : static_cast<QWidget*>(panel->ListView);
        SetActiveControl(target);
        return;
    }
}

void TfrmBaseGene::NextPage(bool forward)
{
    if (pgOption) pgOption->SelectNextPage(forward);
}

bool TfrmBaseGene::RunExitCheck()
{
    return RunExitCheckOf(ActiveControl());
}

bool TfrmBaseGene::RunExitCheckOf(QWidget* control)
{
    if (!control) return true;
    // The check runs as if the focus left the field: an error message gives the focus back to
    // the field, not to the control before it (which would leave the field a second time).
    QWidget* field = ActiveControl();
    // The field is the focused control when it lies within the control being checked; otherwise it
    // is the control itself.
    if (!field || (field != control && !control->isAncestorOf(field))) field = control;
    const QPointer<QWidget> before = LastFocus;
    LastFocus = field;
    // LastFocus is put back only if nothing set it to another control during the check.
    auto restore = qScopeGuard([&] {
        if (LastFocus == field) LastFocus = before;
    });
    CheckFailed = false;
    if (TSelectPanel* panel = PanelOf(control)) {
        // The panel's own exit: its bound check, then its OnExit chain.
        static_cast<kt::ControlBase*>(panel)->DoExit();
    } else if (kt::ControlBase* c = kt::AsControl(control)) {
        // All of leaving it: a spin edit also brings its value into its limits.
        c->DoExit();
    }
    // The result is the CheckFailed flag as the exit handlers left it.
    return !CheckFailed;
}

void TfrmBaseGene::pgOptionChanging(kt::EventArgs& a)
{
    // While InPageChange is set, ShowMessageDialog drops non-error dialogs. The guard clears the
    // flag on every return.
    InPageChange = true;
    auto done = qScopeGuard([this] { InPageChange = false; });
    a.accept = RunExitCheck();
    // The check ran and passed: the focus leaving the old page must not run it a second time.
    if (a.accept) {
        QWidget* control = ActiveControl();
        // The exit is marked as run on the enclosing panel when there is one, because the panel's
        // exit is the one that ran. pgOptionChange clears the mark after the new page is focused.
        if (TSelectPanel* panel = PanelOf(control)) control = panel;
        SetExitAlreadyRun(control);
    }
}

void TfrmBaseGene::pgOptionChange(kt::EventArgs&)
{
    FocusFirstControl();
    SetExitAlreadyRun(nullptr);
}

void TfrmBaseGene::systemPageShow(kt::EventArgs& a)
{
    // The system page is laid out only on its first show; the saved handler runs every time.
    if (!SystemPageLaidOut) {
        SystemPageLaidOut = true;
        LayoutSystemPage();
    }
    savedSystemPageShow_(a);
}

void TfrmBaseGene::LayoutSystemPage()
{
    tsOption2->Font()->Assign(Font());
    tsOption2->Font()->SetSize(9);
    // The form is kept at least 315 wide and 110 high, so the print date controls fit.
    if (height() < 110) resize(width(), 110);
    if (width() < 315) resize(315, height());
    lblToday->SetLeft(8);
    lblToday->SetTop(12);
    lblToday->AdjustBounds();
    edPrintDate->SetBounds(60, 8, 85, edPrintDate->Height());
    btnPrintDate->Align();
}

void TfrmBaseGene::KeyDown(kt::EventArgs& a)
{
    // Ctrl counts only without Alt. Ctrl+Tab and Ctrl+PageDown go forward, Ctrl+Shift+Tab and
    // Ctrl+PageUp go back, and Ctrl+Alt+V shows the module properties. Handled keys are zeroed;
    // every other key reaches TKtForm::KeyDown.
    const unsigned mods = a.shift & (kt::ssShift | kt::ssAlt | kt::ssCtrl);
    const bool ctrl = (mods & kt::ssCtrl) && !(mods & kt::ssAlt);
    switch (a.key) {
    case kt::VK_ESCAPE:
        a.key = 0;
        Close();
        return;
    case kt::VK_F1:
        a.key = 0;
        ShowHelp();
        return;
    case kt::VK_F2:
        a.key = 0;
        F2Lookup(kt::VK_F2, ActiveControl());
        return;
    case 'V':
        if (mods == (kt::ssCtrl | kt::ssAlt)) {
            a.key = 0;
            showModuleProperties();
            return;
        }
        break;
    case kt::VK_TAB:
        if (ctrl) {
            a.key = 0;
            NextPage(!(mods & kt::ssShift));
            return;
        }
        break;
    case kt::VK_PRIOR:
    case kt::VK_NEXT:
        if (ctrl) {
            const bool forward = a.key == kt::VK_NEXT;
            a.key = 0;
            NextPage(forward);
            return;
        }
        break;
    case kt::VK_RETURN: {
        QWidget* control = ActiveControl();
        if (!control) break;
        // In a memo whose caret line is below 2, Enter stays with the memo's normal handling.
        if (auto* memo = qobject_cast<TMemo*>(control); memo && memo->CaretLine() < 2) break;
        if (auto* grid = qobject_cast<TStringAlignGrid*>(control)) {
            a.key = 0;
            grid->MoveOnEnter();
            return;
        }
        // A control inside a select panel or a radio group is treated as that container when the
        // page end list is matched.
        QWidget* owner = control;
        QWidget* container = nullptr;
        if (IsInside(control, "TSelectPanel", &container) || IsInside(control, "TKtRadioGroup", &container))
            owner = container;
        bool pageEnd = false;
        for (const QPointer<QWidget>& p : PageEndControls)
            if (p && p.data() == owner) pageEnd = true;
        if (pageEnd) {
            // The last page keeps the key (the control may use it).
            TTabSheet* next = pgOption->FindNextPage(pgOption->ActivePage(), true, true);
            // A next page with an index no higher than the current one means the search wrapped
            // around from the last page.
            if (!next || next->PageIndex() <= pgOption->ActivePageIndex()) break;
            a.key = 0;
            NextPage(true);
        } else {
            a.key = 0;
            // Any other control passes Enter on to the next control in tab order.
            SelectNext(control, true, true);
        }
        return;
    }
    default: break;
    }
    TKtForm::KeyDown(a);
}

bool TfrmBaseGene::ShowHelp()
{
    const auto topic = kt::HelpTopicFor(S(ProgramCode));
    // A program with no help topic returns false without calling the host.
    if (!topic) return false;
    try {
        kt::Invoke(Environment, "CallHelp",
                   {kt::Variant::ArrayOf({kt::Variant(topic->system), kt::Variant(topic->topic)})});
    } catch (const std::exception& e) {
        RecordError(Q(e.what()));
        return false;
    }
    return true;
}

void TfrmBaseGene::showModuleProperties()
{
    const QFileInfo info(ModuleFileName);
    QString text = u"文件: "_s + ModuleFileName;
    // A missing module file is reported in the text instead of its size and time.
    if (info.exists()) {
        text += u"\r大小: "_s + QString::number(info.size()) + u" 字节"_s;
        text += u"\r修改时间: "_s + info.lastModified().toString(u"yyyy-MM-dd hh:mm:ss"_s);
    } else {
        text += u"\r(文件不存在)"_s;
    }
    text += u"\r版本: "_s + VersionText;
    kt::DialogRequest req;
    req.caption = S(info.fileName());
    req.text = S(text);
    req.type = kt::DialogType::Information;
    req.buttons = kt::mbOK;
    req.owner = this;
    kt::Dialogs().ShowMessage(req);
}

