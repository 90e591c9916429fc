/*
 * A radio button that keeps its own checked flag and mirrors it into Qt's state, unchecking
 * sibling TKtRadioButtons itself because Qt's auto-exclusivity is switched off. Every state change
 * goes through SetChecked: clicks reach it through nextCheckState, outside setChecked calls
 * through checkStateSet, and syncing_ keeps its own mirrored setChecked from coming back in.
 * paintEvent draws the caption at CaptionOffset over the base painting. updateShortcut registers
 * an Alt accelerator from the caption that only moves focus.
 */
#include "controls/KtRadioButton.h"

#include "controls/CtlRules.h"

#include <QKeySequence>
#include <QPainter>
#include <QShortcutEvent>

TKtRadioButton::TKtRadioButton(QWidget* parent) : kt::Widget<QRadioButton>(parent) {
    // Siblings are unchecked by class, not by Qt's exclusive groups.
    setAutoExclusive(false);
    setClickOnRelease(false);
    SetTabStop(false);
    resize(113, 17);
}

void TKtRadioButton::SetCaption(const QString& c) {
    // An unchanged caption returns early, so the accelerator is not released and grabbed again.
    if (c == caption_) return;
    caption_ = c;
    updateShortcut();
    update();
}

void TKtRadioButton::SetChecked(bool on) {
    if (on == checked_) return;
    checked_ = on;
    SetTabStop(on);
    // syncing_ marks the mirrored setChecked, so checkStateSet ignores the callback it causes.
    syncing_ = true;
    setChecked(on);
    syncing_ = false;
    // Unchecking ends here: no sibling walk and no OnChange or OnClick.
    if (!on) return;
    // Handlers reached from siblings or from OnChange may delete this button, so the QPointer is
    // checked before each later step.
    QPointer<TKtRadioButton> self(this);
    if (QWidget* p = parentWidget()) {
        for (QObject* o : p->children()) {
            auto* other = qobject_cast<TKtRadioButton*>(o);
            // A sibling's SetChecked(false) returns right after clearing its own state, so this
            // loop never recurses deeper than one level.
            if (other && other != this) other->SetChecked(false);
        }
    }
    if (!self) return;
    fire(kt::evChange);
    if (self) Click();
}

void TKtRadioButton::SetAlignment(TLeftRight a) {
    alignment_ = a;
    // taLeftJustify mirrors the widget so the indicator sits at the right, which matches the
    // mirrored rectangles in paintEvent.
    setLayoutDirection(a == taLeftJustify ? Qt::RightToLeft : Qt::LeftToRight);
    update();
}

void TKtRadioButton::nextCheckState() {
    // A click only ever checks; a checked button stays checked.
    SetChecked(true);
}

void TKtRadioButton::checkStateSet() {
    // Qt's state was set from outside (setChecked): follow it with our rules.
    if (!syncing_ && isChecked() != checked_) SetChecked(isChecked());
}

int TKtRadioButton::CaptionOffset() const { return kt::rules::RadioCaptionOffset(Font()->Size()); }

void TKtRadioButton::updateShortcut() {
    // The old accelerator is released first, so at most one is held; 0 means none.
    if (shortcutId_) releaseShortcut(shortcutId_);
    shortcutId_ = 0;
    const QChar ch = kt::rules::AccelChar(caption_);
    // The character is uppercased for the key code: a returned 'o' becomes Alt+O.
    if (!ch.isNull()) shortcutId_ = grabShortcut(QKeySequence(Qt::ALT | Qt::Key(ch.toUpper().unicode())));
}

bool TKtRadioButton::event(QEvent* e) {
    // Only this button's own shortcut id is handled here; other shortcut events go to the base
    // class.
    if (e->type() == QEvent::Shortcut && static_cast<QShortcutEvent*>(e)->shortcutId() == shortcutId_) {
        // The accelerator focuses the button; it does not check it.
        if (CanFocus()) SetFocus();
        // The event counts as handled even when the button cannot take focus.
        return true;
    }
    return kt::Widget<QRadioButton>::event(e);
}

void TKtRadioButton::paintEvent(QPaintEvent* e) {
    // The base class paints first; the caption area from RadioCaptionFill is then covered with the
    // window colour before the caption is drawn.
    kt::Widget<QRadioButton>::paintEvent(e);
    const int offset = CaptionOffset();
    const kt::rules::Edges fill = kt::rules::RadioCaptionFill(size(), offset);
    QRect fillRect = fill.toRect();
    QRect textRect(offset, 0, std::max(0, width() - offset), height());
    int align = Qt::AlignLeft;
    if (alignment_ == taLeftJustify) {
        // Mirrored: the button sits at the right edge, the caption ends before it.
        fillRect = QRect(-4, -4, width() - offset + 8, height() + 8);
        textRect = QRect(0, 0, std::max(0, width() - offset), height());
        align = Qt::AlignRight;
    }
    QPainter p(this);
    p.fillRect(fillRect, palette().color(QPalette::Window));
    p.setFont(font());
    // A disabled button draws its caption in clGrayText instead of the font colour.
    p.setPen(isEnabled() ? kt::ColorToQColor(Font()->Color()) : kt::ColorToQColor(kt::clGrayText));
    p.drawText(textRect, align | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic, caption_);
}
