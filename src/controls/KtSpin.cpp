/*
 * An integer edit with two auto-repeating arrow buttons on its right edge. Value parses the text.
 * UpClick, DownClick and the Up and Down keys step it by Increment through SetValue, which clamps
 * with CheckValue before writing the text, and DoExit applies the same clamp when focus leaves.
 * KeyPress filters typed characters, and placeButtons keeps the buttons and the text margin in
 * step with the size. TKtSpinEdit's Change passes the text through DropTypedSign and raises no
 * change for blank text.
 */
#include "controls/KtSpin.h"

#include "controls/CtlRules.h"

#include <QApplication>
#include <QLocale>
#include <QToolButton>

#include <limits>

using namespace Qt::StringLiterals;

// ---- TSpinEdit -----------------------------------------------------------------------------

TSpinEdit::TSpinEdit(QWidget* parent) : TCustomEdit(parent), up_(new QToolButton(this)), down_(new QToolButton(this)) {
    resize(121, 22);
    for (QToolButton* b : {up_, down_}) {
        // NoFocus keeps the keyboard focus in the edit while the buttons are clicked.
        b->setFocusPolicy(Qt::NoFocus);
        // Holding a button down repeats its clicked signal, so the value keeps stepping.
        b->setAutoRepeat(true);
        b->setCursor(Qt::ArrowCursor);
    }
    up_->setArrowType(Qt::UpArrow);
    down_->setArrowType(Qt::DownArrow);
    connect(up_, &QToolButton::clicked, this, [this] { UpClick(); });
    connect(down_, &QToolButton::clicked, this, [this] { DownClick(); });
    // The buttons are placed once here; resizeEvent places them after every later size change.
    placeButtons();
    SetText(u"0"_s);
}

int TSpinEdit::CheckValue(int v) const {
    // Equal bounds turn clamping off, so the default 0..0 sets no limit.
    if (maxValue_ == minValue_) return v;
    if (v < minValue_) return minValue_;
    if (v > maxValue_) return maxValue_;
    return v;
}

int TSpinEdit::Value() const {
    bool ok = false;
    const qlonglong n = Text().trimmed().toLongLong(&ok);
    // Text that is not a number, or lies outside int such as "3000000000", gives minValue_.
    if (!ok || n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max()) return minValue_;
    return int(n);
}

void TSpinEdit::SetValue(int v) { SetText(QString::number(CheckValue(v))); }

void TSpinEdit::UpClick() {
    // A read-only edit beeps and keeps its value.
    if (ReadOnly()) {
        QApplication::beep();
        return;
    }
    // The sum is formed in qlonglong and clamped to the int range, so INT_MAX + 1 stays INT_MAX
    // instead of wrapping; SetValue then applies CheckValue.
    SetValue(int(std::clamp<qlonglong>(qlonglong(Value()) + increment_, std::numeric_limits<int>::min(),
                                       std::numeric_limits<int>::max())));
}

void TSpinEdit::DownClick() {
    if (ReadOnly()) {
        QApplication::beep();
        return;
    }
    SetValue(int(std::clamp<qlonglong>(qlonglong(Value()) - increment_, std::numeric_limits<int>::min(),
                                       std::numeric_limits<int>::max())));
}

bool TSpinEdit::isValidChar(QChar c) const {
    // Control characters below 32 pass, except carriage return.
    const bool control = c.unicode() < 32 && c.unicode() != '\r';
    // Only the first character of the locale's decimal point is accepted.
    const QChar decimal = QLocale().decimalPoint().front();
    bool ok = control || c == u'+' || c == u'-' || c == decimal || (c >= u'0' && c <= u'9');
    // A closed editor still lets the dialog keys through, but not editing ones.
    if (!editorEnabled_ && ok && (!control || c.unicode() == 8 || c.unicode() == 127)) ok = false;
    return ok;
}

void TSpinEdit::KeyDown(kt::EventArgs& a) {
    // The base handler runs first; an arrow key then steps the value and is cleared so nothing
    // else handles it.
    TCustomEdit::KeyDown(a);
    if (a.key == kt::VK_UP) {
        UpClick();
        a.key = 0;
    } else if (a.key == kt::VK_DOWN) {
        DownClick();
        a.key = 0;
    }
}

void TSpinEdit::KeyPress(kt::EventArgs& a) {
    TCustomEdit::KeyPress(a);
    // A rejected character is cleared so it is not inserted, and the edit beeps.
    if (!a.ch.isNull() && !isValidChar(a.ch)) {
        a.ch = QChar();
        QApplication::beep();
    }
}

void TSpinEdit::DoExit() {
    TCustomEdit::DoExit();
    // The text is rewritten only when the value is out of range, so text that is already valid
    // stays as typed.
    const int v = Value();
    if (CheckValue(v) != v) SetValue(v);
}

void TSpinEdit::placeButtons() {
    // The button width is at most 15 and at most half the widget. For 121x22: w 15 and h 11, the
    // up button at x 105, y 1 sized 15x10, the down button at y 11 sized 15x10.
    const int w = std::max(0, std::min(15, width() / 2));
    const int h = height() / 2;
    up_->setGeometry(width() - w - 1, 1, w, std::max(0, h - 1));
    down_->setGeometry(width() - w - 1, h, w, std::max(0, height() - h - 1));
    // The right text margin keeps typed text from running under the buttons.
    setTextMargins(0, 0, w + 1, 0);
}

void TSpinEdit::resizeEvent(QResizeEvent* e) {
    TCustomEdit::resizeEvent(e);
    placeButtons();
}

// ---- TKtSpinEdit ---------------------------------------------------------------------------

TKtSpinEdit::TKtSpinEdit(QWidget* parent) : TSpinEdit(parent) {}

void TKtSpinEdit::Change() {
    const QString t = Text();
    const QString fixed = kt::rules::DropTypedSign(t);
    if (fixed != t) {
        // Writing the corrected text comes back here once more, for the text that stays.
        SetText(fixed);
        return;
    }
    // A blank or whitespace-only text raises no OnChange.
    if (!t.trimmed().isEmpty()) TSpinEdit::Change();
}
