/*
 * A lookup button that binds to one input control and keeps itself square at the control's right
 * edge through Align. A click becomes focus on the control followed by a lookup request.
 */
#include "controls/F2Button.h"

#include "controls/KtForm.h"
#include "platform/DialogService.h"

TF2Button::TF2Button(QWidget* parent) : TGSpeedButton(parent) {
    SetFlat(true);
    SetGlyphIndex(8);
}

void TF2Button::SetF2Control(QWidget* control) {
    if (!control) {
        f2Control_ = nullptr;
        return;
    }
    for (QObject* o : kt::Components(parentWidget())) {
        auto* other = qobject_cast<TF2Button*>(o);
        if (!other || other->F2Control() != control) continue;
        if (other != this) {
            kt::DialogRequest req;
            req.text = QString::fromUtf16(kF2ButtonTwice).toStdString();
            req.type = kt::DialogType::Error;
            req.buttons = kt::mbOK;
            req.owner = window();
            kt::Dialogs().ShowMessage(req);
        }
        return;
    }
    f2Control_ = control;
    Align();
}

void TF2Button::SetAutoAlign(bool on) {
    autoAlign_ = on;
    Align();
}

void TF2Button::SetGap(int gap) {
    gap = gap & 0xFF;
    if (gap == gap_) return;
    gap_ = gap;
    Align();
}

void TF2Button::Align() {
    if (!autoAlign_ || !f2Control_) return;
    const QRect c = f2Control_->geometry();
    // Example: a control at 10, 20 sized 100 x 21 with gap 2 gives bounds 112, 20, 21 x 21.
    SetBounds(c.x() + c.width() + gap_, c.y(), c.height(), c.height());
}

void TF2Button::Click() {
    // OnClick may destroy the button; the QPointer shows this before any member is used.
    QPointer<TF2Button> self(this);
    TGSpeedButton::Click();
    if (!self || !f2Control_) return;
    kt::ControlBase* c = kt::AsControl(f2Control_);
    const bool enabled = c ? c->Enabled() : f2Control_->isEnabled();
    if (!enabled) return;
    const bool canFocus = c ? c->CanFocus() : f2Control_->isVisible() && f2Control_->isEnabled();
    if (canFocus) f2Control_->setFocus(Qt::OtherFocusReason);
    // Taking the focus runs other code, and the focus can be refused, so both pointers and the
    // focus are checked again.
    if (!self || !f2Control_) return;
    const bool focused = c ? c->Focused() : f2Control_->hasFocus();
    if (focused) kt::SendLookupRequest(f2Control_);
}
