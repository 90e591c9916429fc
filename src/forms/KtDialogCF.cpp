/*
 * A dialog base form that sends F2, F3 and F4, from the keyboard or from the matching window
 * messages, to the virtual hooks F2Key, F3Key and F4Key. By default those hooks only focus the
 * control. Enter is turned into a move to the next control. FormCreate converts the texts and then
 * copies the window title of the owner's top-level window.
 */
#include "forms/KtDialogCF.h"

#include "controls/Aligrid.h"
#include "controls/KtStdCtrls.h"

#include <QPlainTextEdit>

TfrmKtDialog::TfrmKtDialog(QWidget* owner) : TKtForm(owner) {
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setObjectName(QStringLiteral("frmKtDialog"));
    resize(394, 322);
}

void TfrmKtDialog::FormCreate() {
    TKtForm::FormCreate();
    ConvertTexts();
    // window() climbs from the owner to its top-level window, so an owner that is itself a child
    // control still gives the form's title. Without an owner the title stays as it was.
    if (QWidget* owner = parentWidget()) setWindowTitle(owner->window()->windowTitle());
}

void TfrmKtDialog::KeyDown(kt::EventArgs& a) {
    QWidget* control = ActiveControl();
    switch (a.key) {
    case kt::VK_F2:
        // The key is zeroed and the method returns before the hook result matters, so
        // TKtForm::KeyDown never sees the F-key.
        a.key = 0;
        F2Key(control);
        return;
    case kt::VK_F3:
        a.key = 0;
        F3Key(control);
        return;
    case kt::VK_F4:
        a.key = 0;
        F4Key(control);
        return;
    case kt::VK_RETURN:
        // A memo keeps its line breaks and a grid its own Enter.
        if (control && !qobject_cast<TMemo*>(control) && !qobject_cast<QPlainTextEdit*>(control) &&
            !qobject_cast<TStringAlignGrid*>(control)) {
            a.key = 0;
            SelectNext(control, true, true);
            return;
        }
        // With no active control, or in a memo or grid, Enter falls through to TKtForm::KeyDown
        // unchanged.
        break;
    default: break;
    }
    TKtForm::KeyDown(a);
}

// Messages go through the same virtual hooks as the keys, so one override in a descendant serves
// both.
void TfrmKtDialog::WMF2Key(QWidget* control) { F2Key(control); }
void TfrmKtDialog::WMF3Key(QWidget* control) { F3Key(control); }
void TfrmKtDialog::WMF4Key(QWidget* control) { F4Key(control); }

namespace {
void focusIfPossible(QWidget* control) {
    // A widget that AsControl does not recognise, or one that cannot take the focus, is left
    // alone.
    if (kt::ControlBase* c = kt::AsControl(control); c && c->CanFocus()) c->SetFocus();
}
} // namespace

void TfrmKtDialog::F2Key(QWidget* control) { focusIfPossible(control); }
void TfrmKtDialog::F3Key(QWidget* control) { focusIfPossible(control); }
void TfrmKtDialog::F4Key(QWidget* control) { focusIfPossible(control); }
