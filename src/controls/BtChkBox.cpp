/*
 * Draws a check box from three state glyphs (unchecked, checked, grayed) with a caption beside it.
 * Setters store a new value and repaint only when it changed. layout() passes size, glyph, cell
 * count, alignment and caption metrics to kt::rules::LayoutCheckBox, and paintEvent, PaintedCell
 * and TextRect all read that one result. Click and the space key toggle the box and then raise the
 * control's click. The Alt accelerator taken from the caption toggles it without a click.
 */
#include "controls/BtChkBox.h"

#include "controls/BtChkBoxRes.h"
#include "controls/KtGlyph.h"

#include <QKeySequence>
#include <QPainter>
#include <QPen>
#include <QShortcutEvent>

using namespace Qt::StringLiterals;

namespace {

// Indexed by TCheckBoxState; these resources are loaded when a state is given a null image.
const QString kResource[3] = {u"UNCHECKED"_s, u"CHECKED"_s, u"GRAYED"_s};

// Converts by number, so both enums must keep the same order of states.
kt::rules::CheckState ToRule(TBitCheckBox::TCheckBoxState s) { return kt::rules::CheckState(int(s)); }

} // namespace

TBitCheckBox::TBitCheckBox(QWidget* parent) : kt::Widget<QWidget>(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setClickOnRelease(true);
    resize(97, 17);
    // A null image makes setGlyph load the resource glyph, so every state starts with its built-in
    // picture.
    for (int s = 0; s < 3; ++s) setGlyph(TCheckBoxState(s), QImage());
}

void TBitCheckBox::SetCaption(const QString& c) {
    if (c == caption_) return;
    caption_ = c;
    updateShortcut();
    update();
}

void TBitCheckBox::SetState(TCheckBoxState s) {
    if (s == state_) return;
    state_ = s;
    update();
}

void TBitCheckBox::SetAlignment(TLeftRight a) {
    if (a == alignment_) return;
    alignment_ = a;
    update();
}

void TBitCheckBox::SetCtl3D(bool on) {
    if (on == ctl3D_) return;
    ctl3D_ = on;
    update();
}

void TBitCheckBox::setGlyph(TCheckBoxState s, const QImage& g) {
    // The cell count comes from the image's size and the state's previous count.
    QImage img = g.isNull() ? kt::LoadCheckBoxResource(kResource[s]) : g.copy();
    cells_[s] = kt::rules::GlyphCellsFor(img.width(), img.height(), cells_[s]);
    glyphs_[s] = img;
    update();
}

void TBitCheckBox::setCells(TCheckBoxState s, int n) {
    cells_[s] = kt::rules::ClampGlyphCells(n);
    update();
}

void TBitCheckBox::Toggle() {
    // allowGrayed_ decides whether the grayed state is part of the cycle.
    SetState(TCheckBoxState(int(kt::rules::NextCheckState(ToRule(state_), allowGrayed_))));
}

void TBitCheckBox::Click() {
    Toggle();
    // The click handler may destroy the box; the guard keeps SetFocus off a deleted widget.
    QPointer<TBitCheckBox> self(this);
    kt::ControlBase::Click();
    if (self && isVisible() && CanFocus()) SetFocus();
}

void TBitCheckBox::KeyPress(kt::EventArgs& a) {
    kt::ControlBase::KeyPress(a);
    if (a.ch == u' ') {
        // Clearing the character stops the space from being handled again after this.
        a.ch = QChar();
        Click();
    }
}

void TBitCheckBox::updateShortcut() {
    // The old grab is released first, so a caption without an accelerator leaves no shortcut at
    // all.
    if (shortcutId_) releaseShortcut(shortcutId_);
    shortcutId_ = 0;
    const QChar ch = kt::rules::AccelChar(caption_);
    if (ch.isNull()) return;
    shortcutId_ = grabShortcut(QKeySequence(Qt::ALT | Qt::Key(ch.toUpper().unicode())));
}

bool TBitCheckBox::event(QEvent* e) {
    if (e->type() == QEvent::Shortcut && static_cast<QShortcutEvent*>(e)->shortcutId() == shortcutId_) {
        // The accelerator focuses the box and toggles it without a click event.
        if (CanFocus()) SetFocus();
        // Toggles only when focus actually arrived, so a box that cannot take focus ignores its
        // accelerator.
        if (Focused()) Toggle();
        return true;
    }
    return kt::Widget<QWidget>::event(e);
}

void TBitCheckBox::changeEvent(QEvent* e) {
    switch (e->type()) {
    case QEvent::EnabledChange:
    case QEvent::FontChange:
    // These changes alter the colours or the text metrics used by layout, so the box is repainted.
    case QEvent::PaletteChange: update(); break;
    default: break;
    }
    kt::Widget<QWidget>::changeEvent(e);
}

void TBitCheckBox::focusInEvent(QFocusEvent* e) {
    kt::Widget<QWidget>::focusInEvent(e);
    // Repaints so that the focus rectangle appears or disappears.
    update();
}

void TBitCheckBox::focusOutEvent(QFocusEvent* e) {
    kt::Widget<QWidget>::focusOutEvent(e);
    update();
}

kt::rules::CheckBoxPaint TBitCheckBox::layout() const {
    const QFontMetrics fm = fontMetrics();
    kt::rules::CheckBoxPaintInput in;
    in.client = size();
    in.glyph = glyphs_[state_].size();
    in.cells = cells_[state_];
    in.rightJustify = alignment_ == taRightJustify;
    in.enabled = isEnabled();
    in.captionWidth = fm.horizontalAdvance(caption_);
    in.ampWidth = fm.horizontalAdvance(u'&');
    in.captionHasAmp = caption_.contains(u'&');
    in.textHeight = fm.height();
    return kt::rules::LayoutCheckBox(in);
}

int TBitCheckBox::PaintedCell() const { return layout().sourceCell; }
QRect TBitCheckBox::TextRect() const { return layout().text.toRect(); }

void TBitCheckBox::paintEvent(QPaintEvent*) {
    const kt::rules::CheckBoxPaint p = layout();
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));

    const QRect text = p.text.toRect();
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic;
    painter.setFont(font());
    if (!isEnabled()) {
        // A highlight copy one pixel down and right, under the gray text, gives the disabled
        // caption an embossed look.
        if (ctl3D_) {
            painter.setPen(kt::ColorToQColor(kt::clBtnHighlight));
            painter.drawText(text.translated(1, 1), flags, caption_);
        }
        painter.setPen(kt::ColorToQColor(kt::clGrayText));
    } else {
        painter.setPen(kt::ColorToQColor(Font()->Color()));
    }
    painter.drawText(text, flags, caption_);

    if (hasFocus()) {
        const QRect f = p.focus.toRect();
        // The layout may give an empty focus rectangle; nothing is drawn then.
        if (f.width() > 0 && f.height() > 0) {
            painter.setPen(QPen(palette().color(QPalette::WindowText), 1, Qt::DotLine));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(f.adjusted(0, 0, -1, -1));
        }
    }

    const QImage& g = glyphs_[state_];
    if (!g.isNull() && p.cellWidth > 0) {
        // Cuts the cell chosen by the layout out of the state's glyph strip.
        const QPixmap cell = kt::GlyphCell(g, kt::rules::ClampGlyphCells(cells_[state_]), p.sourceCell);
        painter.drawPixmap(QPoint(p.glyph.left, p.glyph.top), cell);
    }
}
