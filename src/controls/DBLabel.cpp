/*
 * A small data model of data sets holding named fields with display labels, plus the TDBLabel that
 * binds to an input control. SetFocusControl refuses a control that another TDBLabel already
 * holds. Every setter then calls Align, which first pulls the caption through the control's
 * DataSource and DataField and then moves the label beside the control.
 */
#include "controls/DBLabel.h"

#include "controls/KtData.h"
#include "controls/KtProps.h"
#include "platform/DialogService.h"

#include <stdexcept>

using namespace Qt::StringLiterals;

// ---- the data model -------------------------------------------------------------------------

TField* TDataSet::AddField(const QString& name, const QString& displayLabel) {
    auto* f = new TField(this);
    f->SetFieldName(name);
    f->SetDisplayLabel(displayLabel);
    fields_.append(f);
    return f;
}

TField* TDataSet::FindField(const QString& name) const {
    // Names compare case-insensitively, and the first match in insertion order wins.
    for (TField* f : fields_)
        if (f->FieldName().compare(name, Qt::CaseInsensitive) == 0) return f;
    return nullptr;
}

TField* TDataSet::FieldByName(const QString& name) const {
    if (TField* f = FindField(name)) return f;
    throw std::runtime_error("Field '" + name.toStdString() + "' not found");
}

// ---- TDBLabel -------------------------------------------------------------------------------

TDBLabel::TDBLabel(QWidget* parent) : TLabel(parent) { SetCaption(u"挂靠标签"_s); }

void TDBLabel::SetFocusControl(QWidget* control) {
    if (!control) {
        TLabel::SetFocusControl(nullptr);
        return;
    }
    // Finding this label itself with the control means it is bound already, so nothing changes and
    // no box appears.
    for (QObject* o : kt::Components(parentWidget())) {
        auto* other = qobject_cast<TDBLabel*>(o);
        if (!other || other->FocusControl() != control) continue;
        if (other != this) {
            kt::DialogRequest req;
            req.text = QString::fromUtf16(kDBLabelTwice).toStdString();
            req.type = kt::DialogType::Error;
            req.buttons = kt::mbOK;
            req.owner = window();
            kt::Dialogs().ShowMessage(req);
        }
        return;
    }
    TLabel::SetFocusControl(control);
    Align();
}

void TDBLabel::SetAutoAlign(bool on) {
    autoAlign_ = on;
    Align();
}

void TDBLabel::SetAutoCaption(bool on) {
    autoCaption_ = on;
    Align();
}

void TDBLabel::SetPos(TPos p) {
    pos_ = p;
    Align();
}

void TDBLabel::SetGap(int gap) {
    // Only the low byte is kept: 260 becomes 4 and -1 becomes 255.
    gap_ = gap & 0xFF;
    Align();
}

void TDBLabel::captionFromField() {
    QWidget* c = FocusControl();
    if (!c) return;
    // DataSource and DataField are read by property name, so any control type that exposes them
    // can supply a caption.
    try {
        auto* source = qobject_cast<TDataSource*>(kt::GetObjectPropByName(c, u"DataSource"_s));
        if (!source || !source->DataSet()) return;
        const QString field = kt::GetStrPropByName(c, u"DataField"_s);
        SetCaption(source->DataSet()->FieldByName(field)->DisplayLabel());
    } catch (...) {
        // No such field: the caption stays as the form gave it.
    }
}

void TDBLabel::Align() {
    QWidget* c = FocusControl();
    if (autoCaption_ && c) captionFromField();
    if (!autoAlign_ || !c) return;
    const QRect r = c->geometry();
    const int lw = width(), lh = height();
    // Equal heights align the tops; otherwise the centres line up. For example, control top 10 and
    // height 21 with label height 13 give 10 + 10 - 6 = 14.
    const int centred = lh == r.height() ? r.y() : r.y() + r.height() / 2 - lh / 2;
    int left = 0, top = 0;
    switch (pos_) {
    case psTop:
        left = r.x();
        top = r.y() - lh - gap_;
        break;
    case psBottom:
        left = r.x();
        top = r.y() + r.height() + gap_;
        break;
    case psLeft:
        left = r.x() - lw - gap_;
        top = centred;
        break;
    case psRight:
        left = r.x() + r.width() + gap_;
        top = centred;
        break;
    }
    if (top < 0) top = 0;
    // Left is clamped only for the two side positions.
    if ((pos_ == psLeft || pos_ == psRight) && left < 0) left = 0;
    move(left, top);
}
