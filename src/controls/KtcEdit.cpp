/*
 * Keeps a caption label, and in TKtBtnDBEdit also a flat speed button, as sibling widgets of the
 * edit in the edit's own parent. Each satellite is created in a constructor, registered with
 * kt::InsertComponent, brought in line by FollowEdit and positioned by PlaceSatellites. event()
 * repeats FollowEdit for every widget component, then PlaceSatellites, on parent, enabled and
 * visibility changes, while moves and resizes only re-place. Satellites are held through QPointer,
 * so each use checks for one destroyed elsewhere.
 */
#include "controls/KtcEdit.h"

#include "controls/CtlRules.h"
#include "controls/KtForm.h"

using namespace Qt::StringLiterals;

// ---- TKtCustomLabeledEdit ------------------------------------------------------------------

TKtCustomLabeledEdit::TKtCustomLabeledEdit(QWidget* parent) : TEdit(parent) {
    // The label is created in the edit's current parent, which may still be null; FollowEdit then
    // keeps it hidden until a ParentChange event gives it the edit's new parent.
    auto* label = new TLabel(parentWidget());
    label->setObjectName(u"EditLabel"_s);
    label->SetFocusControl(this);
    kt::InsertComponent(this, label);
    label_ = label;
    FollowEdit(label);
    PlaceSatellites();
}

TKtCustomLabeledEdit::~TKtCustomLabeledEdit() {
    // The label is the edit's own component, whichever widget it sits in.
    delete label_.data();
}

// Once the label is gone, the value last passed to SetCaption is answered instead.
QString TKtCustomLabeledEdit::Caption() const { return label_ ? label_->Caption() : caption_; }

void TKtCustomLabeledEdit::SetCaption(const QString& c) {
    caption_ = c;
    if (label_) label_->SetCaption(c);
    PlaceSatellites();
}

void TKtCustomLabeledEdit::SetLabelPosition(TLabelPosition p) {
    labelPosition_ = p;
    PlaceSatellites();
}

void TKtCustomLabeledEdit::SetLabelSpacing(int s) {
    if (s < 0) return;
    labelSpacing_ = s;
    PlaceSatellites();
}

void TKtCustomLabeledEdit::PlaceSatellites() {
    if (!label_) return;
    // The position is passed as its integer value, so the order of TLabelPosition has to match
    // kt::rules::LabelPosition.
    label_->move(kt::rules::PlaceEditLabel(geometry(), label_->size(),
                                           kt::rules::LabelPosition(int(labelPosition_)), labelSpacing_));
}

void TKtCustomLabeledEdit::FollowEdit(QWidget* s) {
    if (!s) return;
    QWidget* p = parentWidget();
    // Only a real change of parent reparents, since setParent hides the widget; visibility is set
    // again below in either case.
    if (s->parentWidget() != p) s->setParent(p);
    s->setEnabled(Enabled());
    // A satellite without a parent would be a window of its own: it stays hidden then.
    s->setVisible(p && !isHidden());
}

void TKtCustomLabeledEdit::BoundsChanged() {
    TEdit::BoundsChanged();
    PlaceSatellites();
}

bool TKtCustomLabeledEdit::event(QEvent* e) {
    // The base class sees the event first, so the parent, state and geometry read below are
    // already the changed ones.
    const bool r = TEdit::event(e);
    switch (e->type()) {
    case QEvent::ParentChange:
    case QEvent::EnabledChange:
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
        for (QObject* c : components()) // the label and, in descendants, the button
            if (c->isWidgetType()) FollowEdit(static_cast<QWidget*>(c));
        PlaceSatellites();
        break;
    case QEvent::Move:
    case QEvent::Resize: PlaceSatellites(); break;
    default: break;
    }
    return r;
}

// ---- TKtEdit / TKtDBEdit -------------------------------------------------------------------

TKtEdit::TKtEdit(QWidget* parent) : TKtCustomLabeledEdit(parent) {}

TKtDBEdit::TKtDBEdit(QWidget* parent) : TKtCustomLabeledEdit(parent) {}

TField* TKtDBEdit::Field() const {
    if (!dataSource_ || !dataSource_->DataSet() || dataField_.isEmpty()) return nullptr;
    return dataSource_->DataSet()->FindField(dataField_);
}

// ---- TKtBtnDBEdit --------------------------------------------------------------------------

TKtBtnDBEdit::TKtBtnDBEdit(QWidget* parent) : TKtDBEdit(parent) {
    // Built the same way as the label, so event() keeps the button in step with the edit as one of
    // its widget components.
    auto* b = new TGSpeedButton(parentWidget());
    b->setObjectName(u"F2Button"_s);
    b->SetFlat(true);
    kt::InsertComponent(this, b);
    button_ = b;
    b->SetGlyphIndex(glyphIndex_);
    b->SetOnClick(kt::Handler::Method(this, &TKtBtnDBEdit::buttonClicked));
    FollowEdit(b);
    PlaceSatellites();
}

TKtBtnDBEdit::~TKtBtnDBEdit() { delete button_.data(); }

void TKtBtnDBEdit::SetButtonSpacing(int s) {
    buttonSpacing_ = s;
    PlaceSatellites();
}

int TKtBtnDBEdit::GlyphIndex() const { return button_ ? button_->GlyphIndex() : glyphIndex_; }

void TKtBtnDBEdit::SetGlyphIndex(int v) {
    glyphIndex_ = v;
    if (button_) button_->SetGlyphIndex(v);
}

QString TKtBtnDBEdit::ButtonHint() const { return button_ ? button_->Hint() : QString(); }

void TKtBtnDBEdit::SetButtonHint(const QString& h) {
    if (button_) button_->SetHint(h);
}

void TKtBtnDBEdit::PlaceSatellites() {
    TKtDBEdit::PlaceSatellites();
    // The button is placed after the label, from the same edit geometry.
    if (button_) button_->setGeometry(kt::rules::PlaceEditButton(geometry(), buttonSpacing_));
}

QList<QWidget*> TKtBtnDBEdit::DisabledGlyphTargets() const {
    if (!button_) return {};
    return {button_.data()};
}

void TKtBtnDBEdit::buttonClicked(kt::EventArgs&) { ButtonClick(); }

void TKtBtnDBEdit::ButtonClick() {
    if (FOnDialog) {
        kt::EventArgs a;
        a.sender = this;
        // A copy is called, so the handler may reassign or clear OnDialog while it runs; the
        // default lookup is skipped whenever OnDialog is set.
        const kt::Handler h = FOnDialog;
        h(a);
        return;
    }
    if (CanFocus()) SetFocus();
    // Focused is checked after the attempt, so an edit that could not take the focus sends no
    // lookup request.
    if (Focused()) kt::SendLookupRequest(this);
}
