/*
 * Implements the two glyph-strip buttons. Whenever the glyph or its cell count changes, TBitBtn
 * and TSpeedButton rebuild their icon and size it to one cell. TSpeedButton also picks its
 * tool-button style from whether it has a glyph and a caption. For grouped buttons, nextCheckState
 * chooses the new Down state on a click, SetDown releases the other down buttons of the group, and
 * Click lets the owning form refuse the click and undo that toggle.
 */
#include "controls/KtButtons.h"

#include "controls/KtForm.h"

#include <QIcon>

namespace {

// One cell of the strip, e.g. a 64x16 glyph with 4 cells gives 16x16; a null glyph gives an
// invalid size, so the callers keep the current icon size.
QSize cellSize(const QImage& glyph, int numGlyphs) {
    if (glyph.isNull() || numGlyphs < 1) return QSize();
    return QSize(glyph.width() / numGlyphs, glyph.height());
}

// Keeps the cell count within 1..4, e.g. 0 becomes 1 and 7 becomes 4.
int clampCells(int n) { return n < 1 ? 1 : n > 4 ? 4 : n; }

} // namespace

// ---- TBitBtn --------------------------------------------------------------------------------

TBitBtn::TBitBtn(QWidget* parent) : TButton(parent) {}

void TBitBtn::SetGlyph(const QImage& g) {
    glyph_ = g;
    updateIcon();
}

void TBitBtn::SetNumGlyphs(int n) {
    numGlyphs_ = clampCells(n);
    updateIcon();
}

void TBitBtn::updateIcon() {
    setIcon(kt::GlyphIcon(glyph_, numGlyphs_));
    const QSize s = cellSize(glyph_, numGlyphs_);
    if (s.isValid()) setIconSize(s);
}

// ---- TSpeedButton ---------------------------------------------------------------------------

TSpeedButton::TSpeedButton(QWidget* parent) : kt::Widget<QToolButton>(kt::Graphic, parent) {
    setClickOnRelease(false);
    resize(23, 22);
    connect(this, &QAbstractButton::clicked, this, [this] { Click(); });
    updateLook();
}

void TSpeedButton::SetCaption(const QString& c) {
    caption_ = c;
    setText(c);
    updateLook();
}

void TSpeedButton::SetGlyph(const QImage& g) {
    glyph_ = g;
    updateLook();
}

void TSpeedButton::SetNumGlyphs(int n) {
    numGlyphs_ = clampCells(n);
    updateLook();
}

void TSpeedButton::updateLook() {
    setIcon(kt::GlyphIcon(glyph_, numGlyphs_));
    const QSize s = cellSize(glyph_, numGlyphs_);
    if (s.isValid()) setIconSize(s);
    // The style is text beside icon with both a glyph and a caption, icon only with a glyph alone,
    // and text only otherwise.
    const bool hasGlyph = !glyph_.isNull() && glyph_.width() > 0;
    setToolButtonStyle(hasGlyph && !caption_.isEmpty() ? Qt::ToolButtonTextBesideIcon
                       : hasGlyph                      ? Qt::ToolButtonIconOnly
                                                       : Qt::ToolButtonTextOnly);
}

QPixmap TSpeedButton::CurrentGlyph() const {
    const bool disabled = !isEnabled();
    // Cell 1 is the disabled picture, used only when the strip has at least two cells; otherwise
    // cell 0 is shown in every state.
    return kt::GlyphCell(glyph_, numGlyphs_, disabled && numGlyphs_ >= 2 ? 1 : 0);
}

void TSpeedButton::SetGroupIndex(int g) {
    // A negative group counts as 0, and only grouped buttons are checkable; leaving the group
    // releases a down button.
    groupIndex_ = g < 0 ? 0 : g;
    setCheckable(groupIndex_ > 0);
    if (groupIndex_ == 0 && down_) SetDown(false);
}

void TSpeedButton::SetDown(bool on) {
    // A button outside any group can never be down, so SetDown(true) on it does nothing.
    if (groupIndex_ == 0) on = false;
    if (on == down_) return;
    down_ = on;
    setChecked(on);
    // Only direct children of the same parent are searched; releasing them cannot recurse back,
    // because SetDown(false) never walks the siblings.
    if (on && parentWidget()) {
        for (QObject* o : parentWidget()->children()) {
            auto* other = qobject_cast<TSpeedButton*>(o);
            if (other && other != this && other->groupIndex_ == groupIndex_ && other->down_) other->SetDown(false);
        }
    }
}

void TSpeedButton::Click() {
    // The flag is read and reset before the form is asked, so a later click that did not toggle
    // cannot restore a stale Down state.
    const bool toggled = toggledByClick_;
    toggledByClick_ = false;
    TKtForm* f = kt::FormOf(this);
    if (f && !f->ClickAllowed(this)) {
        if (toggled) SetDown(downBefore_);
        return;
    }
    kt::ControlBase::Click();
}

// On a click of a checkable button, Qt calls this before clicked, and this replaces Qt's own
// toggle. It records the old state for Click's undo, and it rechecks a down button without
// AllowAllUp so it stays down.
void TSpeedButton::nextCheckState() {
    if (groupIndex_ == 0) return;
    downBefore_ = down_;
    toggledByClick_ = true;
    if (!down_)
        SetDown(true);
    else if (allowAllUp_)
        SetDown(false);
    else
        setChecked(true);
}
