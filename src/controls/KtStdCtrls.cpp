/*
 * The standard controls built on Qt widgets: line edit, masked edit, label, panel, group box, push
 * button, check box, combo box and memo. Most setters store a field and then reapply it to the Qt
 * widget, or repaint from it. The combo box and the memo raise change events only for user
 * changes: a syncing_ flag guards every change they make themselves. The combo box puts off
 * creating its editor until polish or first use, and puts off font changes until its list or size
 * is needed. The memo keeps its text and its Lines list in step in both directions.
 */
#include "controls/KtStdCtrls.h"

#include "controls/KtForm.h"

#include <QAbstractItemView>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QValidator>

using namespace Qt::StringLiterals;

namespace {

// Limits typed text to a byte length of the interface code page.
class AnsiLengthValidator : public QValidator {
public:
    AnsiLengthValidator(int max, QObject* parent) : QValidator(parent), max_(max) {}
    State validate(QString& input, int&) const override {
        // A typed change is refused when the text's kt::AnsiLength would exceed the limit.
        return kt::AnsiLength(input) <= max_ ? Acceptable : Invalid;
    }

private:
    int max_;
};

} // namespace

// ---- TCustomEdit ----------------------------------------------------------------------------

TCustomEdit::TCustomEdit(QWidget* parent) : kt::Widget<QLineEdit>(parent) {
    setColorRole(QPalette::Base);
    initColor(kt::clWindow);
    setClickOnRelease(true);
    resize(121, 21);
    // Every text change, typed or written through SetText, runs the virtual Change, so subclasses
    // see changes made by code as well.
    connect(this, &QLineEdit::textChanged, this, [this] { Change(); });
}

void TCustomEdit::Change() { fire(kt::evChange); }

QString TCustomEdit::Text() const { return text(); }
void TCustomEdit::SetText(const QString& t) { setText(t); }

void TCustomEdit::SetMaxLength(int n) {
    // A negative length is stored as 0, which means no limit.
    maxLength_ = n < 0 ? 0 : n;
    // Any installed validator is detached and deleted before a new one is set, so repeated calls
    // leave at most one.
    if (QObject* old = const_cast<QValidator*>(validator())) {
        setValidator(nullptr);
        delete old;
    }
    if (maxLength_ > 0) setValidator(new AnsiLengthValidator(maxLength_, this));
}

void TCustomEdit::SetPasswordChar(const QString& c) {
    // Only the first character is kept. Empty or NUL means normal echo; any other character
    // switches to Qt's password echo, which draws its own mask character.
    passwordChar_ = c.left(1);
    setEchoMode(passwordChar_.isEmpty() || passwordChar_ == u"\0"_s ? QLineEdit::Normal : QLineEdit::Password);
}

TEdit::TEdit(QWidget* parent) : TCustomEdit(parent) {}

// ---- TMaskEdit ------------------------------------------------------------------------------

TMaskEdit::TMaskEdit(QWidget* parent) : TCustomEdit(parent) {}

// Splits the optional ";save;blank" fields off the mask and rewrites the rest in Qt's input-mask
// syntax.
QString TMaskEdit::TranslateMask(const QString& mask, bool* saveLiterals, QChar* blank) {
    QString body = mask;
    bool save = true;
    QChar blankChar = u'_';
    // Fields from the end: "...;save;blank" or "...;save". An escaped ";" belongs to the mask.
    auto lastSeparator = [](const QString& s) {
        // The backwards scan returns the rightmost ';' not preceded by a backslash.
        for (int i = s.size() - 1; i >= 0; --i)
            if (s[i] == u';' && (i == 0 || s[i - 1] != u'\\')) return i;
        return -1;
    };
    int sep = lastSeparator(body);
    if (sep >= 0) {
        const QString tail = body.mid(sep + 1);
        const QString head = body.left(sep);
        const int sep2 = lastSeparator(head);
        // Example: "!99/99;1;_" gives body "!99/99", save true and blank '_', which translates to
        // "00/00;_".
        if (sep2 >= 0) {
            // mask;save;blank
            if (!tail.isEmpty()) blankChar = tail[0];
            const QString saveText = head.mid(sep2 + 1);
            // Only exactly "0" turns saving off; any other text, even empty, keeps it on.
            save = saveText != u"0"_s;
            body = head.left(sep2);
        } else {
            // With one separator, the tail is the save flag and the blank stays '_'.
            save = tail != u"0"_s;
            body = head;
        }
    }
    if (saveLiterals) *saveLiterals = save;
    if (blank) *blank = blankChar;
    // An empty Qt mask switches masking off in the line edit.
    if (body.isEmpty()) return QString();

    // These are the characters Qt's masks treat as special; a literal among them must be escaped.
    static const QString qtMeta = u"AaNnXx90Dd#HhBb><!;[]{}\\"_s;
    QString out;
    for (int i = 0; i < body.size(); ++i) {
        const QChar c = body[i];
        // 0 and 9 swap to Qt's required and optional digits; L/l map to the letters A/a, A/a to
        // the alphanumerics N/n, and C/c to any character X/x.
        switch (c.unicode()) {
        case '0': out += u'9'; break;
        case '9': out += u'0'; break;
        case '#': out += u'#'; break;
        case 'L': out += u'A'; break;
        case 'l': out += u'a'; break;
        case 'A': out += u'N'; break;
        case 'a': out += u'n'; break;
        case 'C': out += u'X'; break;
        case 'c': out += u'x'; break;
        case '!': break;
        // '_' becomes a literal space.
        case '_': out += u' '; break;
        case '>': out += u'>'; break;
        // "<>" becomes Qt's '!', which turns case conversion off; a single '<' lowers the case.
        case '<':
            if (i + 1 < body.size() && body[i + 1] == u'>') {
                out += u'!';
                ++i;
            } else {
                out += u'<';
            }
            break;
        // An escaped character stays escaped; a lone trailing backslash is dropped.
        case '\\':
            if (i + 1 < body.size()) {
                ++i;
                out += u'\\';
                out += body[i];
            }
            break;
        default:
            // A plain literal that Qt would read as a mask character is escaped, so 'D' becomes
            // "\D".
            if (qtMeta.contains(c)) out += u'\\';
            out += c;
        }
    }
    out += u';';
    out += blankChar;
    return out;
}

void TMaskEdit::SetEditMask(const QString& mask) {
    editMask_ = mask;
    QChar blank;
    // saveLiterals_ is updated as a side effect of the translation.
    const QString qt = TranslateMask(mask, &saveLiterals_, &blank);
    setInputMask(qt);
    // A mask given as the field is entered (the date fields get theirs then): entered, the
    // text is selected; a click that entered it places the cursor afterwards.
    if (hasFocus() && IsMasked()) selectAll();
}

QString TMaskEdit::Text() const {
    if (!IsMasked()) return text();
    const QString shown = displayText();
    // The display text holds literals and blanks at their positions.
    if (saveLiterals_) return shown;
    // Without saved literals Text keeps only the editable positions.
    QString body = inputMask();
    // The ";blank" suffix is stripped before the walk.
    const int semi = body.lastIndexOf(u';');
    if (semi >= 0) body = body.left(semi);
    QString out;
    int pos = 0;
    for (int i = 0; i < body.size() && pos < shown.size(); ++i) {
        const QChar c = body[i];
        if (c == u'>' || c == u'<' || c == u'!') continue;
        if (c == u'\\') {
            ++i;
            ++pos; // a literal
            continue;
        }
        if (QStringView(u"AaNnXx90Dd#HhBb").contains(c)) out += shown[pos];
        ++pos;
    }
    return out;
}

void TMaskEdit::SetText(const QString& t) { setText(t); }

// This is true for a masked field whose display has no letters or digits, only blanks and
// literals.
bool TMaskEdit::HoldsNothing() const {
    if (!IsMasked()) return false;
    for (const QChar c : displayText())
        if (c.isLetterOrNumber()) return false;
    return true;
}

void TMaskEdit::focusInEvent(QFocusEvent* e) {
    TCustomEdit::focusInEvent(e);
    if (!IsMasked()) return;
    // Keyboard, shortcut and programmatic focus select the whole text; a mouse click leaves the
    // cursor to the mouse handlers.
    switch (e->reason()) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
    case Qt::OtherFocusReason: selectAll(); break;
    default: break;
    }
}

// The cursor is placed after the line edit has placed it where the click was.
void TMaskEdit::mousePressEvent(QMouseEvent* e) {
    TCustomEdit::mousePressEvent(e);
    // A click into an empty masked field puts the cursor at the start instead of at the click.
    if (e->button() == Qt::LeftButton && HoldsNothing()) setCursorPosition(0);
}

void TMaskEdit::mouseReleaseEvent(QMouseEvent* e) {
    TCustomEdit::mouseReleaseEvent(e);
    // Repeated on release because the base release handling can move the cursor again; skipped
    // when the mouse dragged a selection.
    if (e->button() == Qt::LeftButton && HoldsNothing() && !hasSelectedText()) setCursorPosition(0);
}

// ---- TLabel ---------------------------------------------------------------------------------

TLabel::TLabel(QWidget* parent) : kt::Widget<QLabel>(kt::Graphic, parent) {
    // Plain text keeps captions from being read as rich text.
    setTextFormat(Qt::PlainText);
    initColor(kt::clBtnFace);
    resize(65, 13);
    applyAlignment();
}

QString TLabel::DisplayText() const {
    // With accelerators shown, a single '&' is removed and "&&" becomes '&': "&Save && Exit"
    // displays as "Save & Exit"; a trailing '&' is dropped.
    if (!showAccel_) return caption_;
    QString out;
    for (int i = 0; i < caption_.size(); ++i) {
        if (caption_[i] == u'&') {
            if (i + 1 < caption_.size() && caption_[i + 1] == u'&') {
                out += u'&';
                ++i;
            }
            continue;
        }
        out += caption_[i];
    }
    return out;
}

void TLabel::SetCaption(const QString& c) {
    caption_ = c;
    setText(DisplayText());
    AdjustBounds();
}

void TLabel::SetAutoSize(bool on) {
    autoSize_ = on;
    AdjustBounds();
}

void TLabel::AdjustBounds() {
    // Auto-size applies only without word wrap. Width is the text advance (0 when empty) and
    // height is one font line.
    if (!autoSize_ || wordWrap()) return;
    const QFontMetrics fm(font());
    const QString t = DisplayText();
    const int w = t.isEmpty() ? 0 : fm.horizontalAdvance(t);
    resize(w, fm.height());
}

// Only stored here.
void TLabel::SetFocusControl(QWidget* c) { focusControl_ = c; }

void TLabel::SetAlignment(TAlignment a) {
    alignment_ = a;
    applyAlignment();
}

void TLabel::SetLayout(TTextLayout l) {
    layout_ = l;
    applyAlignment();
}

void TLabel::SetShowAccelChar(bool on) {
    showAccel_ = on;
    setText(DisplayText());
    AdjustBounds();
}

void TLabel::applyAlignment() {
    Qt::Alignment a = alignment_ == taCenter ? Qt::AlignHCenter
                      : alignment_ == taRightJustify ? Qt::AlignRight
                                                     : Qt::AlignLeft;
    // The vertical part comes from the layout: centre, bottom, otherwise top.
    a |= layout_ == tlCenter ? Qt::AlignVCenter : layout_ == tlBottom ? Qt::AlignBottom : Qt::AlignTop;
    setAlignment(a);
}

bool TLabel::event(QEvent* e) {
    // The base handles the event first, so AdjustBounds measures with the new font.
    const bool r = kt::Widget<QLabel>::event(e);
    if (e->type() == QEvent::FontChange) AdjustBounds();
    return r;
}

// ---- TPanel ---------------------------------------------------------------------------------

TPanel::TPanel(QWidget* parent) : kt::Widget<QFrame>(parent) {
    initColor(kt::clBtnFace);
    SetTabStop(false);
    // A panel never takes focus.
    setFocusPolicy(Qt::NoFocus);
    resize(185, 41);
}

void TPanel::SetCaption(const QString& c) {
    caption_ = c;
    update();
}
void TPanel::SetBevelOuter(TBevelCut b) {
    outer_ = b;
    update();
}
void TPanel::SetBevelInner(TBevelCut b) {
    inner_ = b;
    update();
}
void TPanel::SetBevelWidth(int w) {
    // Bevel width is at least 1; border width (below) is at least 0.
    bevelWidth_ = w < 1 ? 1 : w;
    update();
}
void TPanel::SetBorderWidth(int w) {
    borderWidth_ = w < 0 ? 0 : w;
    update();
}
void TPanel::SetBorderStyle(TBorderStyle s) {
    borderStyle_ = s;
    update();
}
void TPanel::SetAlignment(TAlignment a) {
    alignment_ = a;
    update();
}

void TPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QRect r = rect();
    const QColor face = kt::ColorToQColor(Color());
    // The background is filled, with the palette's Window colour, only when Color maps to a
    // visible colour.
    if (face.isValid() && face.alpha() > 0) p.fillRect(r, palette().color(QPalette::Window));
    const QColor hi = kt::ColorToQColor(kt::clBtnHighlight), sh = kt::ColorToQColor(kt::clBtnShadow);
    // Each bevel line shrinks r by one pixel on every side, so the next frame and the caption nest
    // inside; bvSpace takes the width without drawing.
    auto frame = [&](TBevelCut cut) {
        if (cut == bvNone) return;
        if (cut != bvSpace) {
            // Raised is light at top-left and dark at bottom-right; lowered is the reverse.
            const QColor tl = cut == bvRaised ? hi : sh, br = cut == bvRaised ? sh : hi;
            for (int i = 0; i < bevelWidth_; ++i) {
                p.setPen(tl);
                p.drawLine(r.left(), r.top(), r.right(), r.top());
                p.drawLine(r.left(), r.top(), r.left(), r.bottom());
                p.setPen(br);
                p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
                p.drawLine(r.right(), r.top(), r.right(), r.bottom());
                r.adjust(1, 1, -1, -1);
            }
        } else {
            r.adjust(bevelWidth_, bevelWidth_, -bevelWidth_, -bevelWidth_);
        }
    };
    // A single border draws one clWindowFrame ring first and takes a pixel from every side.
    if (borderStyle_ == bsSingle) {
        p.setPen(kt::ColorToQColor(kt::clWindowFrame));
        p.drawRect(r.adjusted(0, 0, -1, -1));
        r.adjust(1, 1, -1, -1);
    }
    frame(outer_);
    // Border width leaves a gap between the outer and inner bevels. On 185x41 with bevel width 1,
    // border 0 and both bevels set, the caption gets 181x37.
    r.adjust(borderWidth_, borderWidth_, -borderWidth_, -borderWidth_);
    frame(inner_);
    if (!caption_.isEmpty()) {
        p.setPen(palette().color(QPalette::WindowText));
        p.setFont(font());
        const int h = alignment_ == taCenter ? Qt::AlignHCenter : alignment_ == taRightJustify ? Qt::AlignRight : Qt::AlignLeft;
        // The caption is one line, vertically centred in what is left inside the bevels.
        p.drawText(r, h | Qt::AlignVCenter | Qt::TextSingleLine, caption_);
    }
}

// ---- TGroupBox ------------------------------------------------------------------------------

TGroupBox::TGroupBox(QWidget* parent) : kt::Widget<QGroupBox>(parent) {
    initColor(kt::clBtnFace);
    SetTabStop(false);
    setFocusPolicy(Qt::NoFocus);
    resize(185, 105);
}

// ---- TButton --------------------------------------------------------------------------------

TButton::TButton(QWidget* parent) : kt::Widget<QPushButton>(parent) {
    setClickOnRelease(false);
    setAutoDefault(true);
    resize(75, 25);
    // Qt's clicked signal routes into the virtual Click.
    connect(this, &QAbstractButton::clicked, this, [this] { Click(); });
}

void TButton::SetCaption(const QString& c) {
    caption_ = c;
    setText(c);
}

// The form can refuse the click; otherwise its modal result is set before the base click handling
// runs.
void TButton::Click() {
    TKtForm* f = kt::FormOf(this);
    if (f && !f->ClickAllowed(this)) return;
    if (f) f->SetModalResult(modalResult_);
    kt::ControlBase::Click();
}

// ---- TCheckBox ------------------------------------------------------------------------------

TCheckBox::TCheckBox(QWidget* parent) : kt::Widget<QCheckBox>(parent) {
    setClickOnRelease(false);
    resize(97, 17);
    // Any check-state change, including one from SetState, raises Click.
    connect(this, &QCheckBox::stateChanged, this, [this] { Click(); });
}

TCheckBox::TCheckBoxState TCheckBox::State() const {
    switch (checkState()) {
    case Qt::Checked: return cbChecked;
    case Qt::PartiallyChecked: return cbGrayed;
    default: return cbUnchecked;
    }
}

void TCheckBox::SetState(TCheckBoxState s) {
    // Grayed switches the box to three states, and it stays tristate afterwards.
    if (s == cbGrayed && !isTristate()) setTristate(true);
    setCheckState(s == cbChecked ? Qt::Checked : s == cbGrayed ? Qt::PartiallyChecked : Qt::Unchecked);
}

// ---- TComboBox ------------------------------------------------------------------------------

TComboBox::TComboBox(QWidget* parent) : kt::Widget<QComboBox>(parent), items_(new TStrings(this)) {
    setColorRole(QPalette::Base);
    initColor(kt::clWindow);
    setClickOnRelease(false);
    setInsertPolicy(QComboBox::NoInsert);
    resize(145, 21);
    items_->changed = [this] { itemsChanged(); };
    // A user choice raises Click and then OnChange; choices made by code are held back by
    // syncing_.
    connect(this, &QComboBox::activated, this, [this](int) {
        if (syncing_) return;
        Click();
        fire(kt::evChange);
    });
    connect(this, &QComboBox::editTextChanged, this, [this] {
        if (syncing_ || !isEditable()) return;
        // Only typing: a chosen line arrives through activated.
        if (lineEdit() && lineEdit()->isModified()) {
            // Clearing the flag keeps a later text change made by code from being taken for
            // typing.
            lineEdit()->setModified(false);
            fire(kt::evChange);
        }
    });
}

// Const because const getters such as Text call it; it makes the box editable and keeps the
// current line. syncing_ holds events back during the switch, and the new line edit gets the max
// length.
void TComboBox::makePendingEditor() const {
    if (!editorPending_) return;
    editorPending_ = false;
    auto* self = const_cast<TComboBox*>(this);
    self->syncing_ = true;
    const int index = currentIndex();
    self->setEditable(true);
    self->setInsertPolicy(QComboBox::NoInsert);
    // An editable box shows the text of its line, or nothing.
    self->setCurrentIndex(index);
    // With no line chosen, the edit text is blank.
    if (index < 0) self->setEditText(QString());
    self->syncing_ = false;
    self->SetMaxLength(maxLength_);
}

bool TComboBox::event(QEvent* e) {
    // The editor is made at polish, before the box is first shown.
    if (e->type() == QEvent::Polish) makePendingEditor();
    return kt::Widget<QComboBox>::event(e);
}

bool TComboBox::hasListWindow() const {
    // A child that is a top-level window counts as an existing list popup.
    for (const QObject* o : children())
        if (o->isWidgetType() && static_cast<const QWidget*>(o)->isWindow()) return true;
    return false;
}

void TComboBox::changeEvent(QEvent* e) {
    // The toolkit makes the list's window (a popup with its own view) only to give it the new
    // font: converting a form's fonts would make one for every box.
    if (e->type() == QEvent::FontChange && !lineEdit() && !hasListWindow()) {
        // The change is recorded, and only QWidget's handling runs, skipping the combo box's own.
        fontPending_ = true;
        QWidget::changeEvent(e);
        return;
    }
    kt::Widget<QComboBox>::changeEvent(e);
}

void TComboBox::applyPendingFont() const {
    if (!fontPending_) return;
    fontPending_ = false;
    QEvent changed(QEvent::FontChange);
    // The recorded font change is replayed through the normal handler.
    const_cast<TComboBox*>(this)->kt::Widget<QComboBox>::changeEvent(&changed);
}

void TComboBox::showPopup() {
    // A pending font is applied before the popup opens, and before the size hints below, so sizes
    // use the current font.
    applyPendingFont();
    kt::Widget<QComboBox>::showPopup();
}

QSize TComboBox::sizeHint() const {
    applyPendingFont();
    return kt::Widget<QComboBox>::sizeHint();
}

QSize TComboBox::minimumSizeHint() const {
    applyPendingFont();
    return kt::Widget<QComboBox>::minimumSizeHint();
}

void TComboBox::itemsChanged() {
    makePendingEditor();
    syncing_ = true;
    // An editable box keeps its typed text. A list box keeps its index, but index 5 after the list
    // shrinks to 3 becomes -1.
    const QString text = isEditable() ? currentText() : QString();
    const int index = currentIndex();
    clear();
    addItems(items_->ToList());
    if (isEditable()) {
        // Index -1 keeps the rebuilt list from replacing the typed text with a line's text.
        setCurrentIndex(-1);
        setEditText(text);
    } else {
        setCurrentIndex(index < count() ? index : -1);
    }
    syncing_ = false;
}

void TComboBox::SetItemIndex(int i) {
    makePendingEditor();
    syncing_ = true;
    // An out-of-range index, negative included, becomes -1, and an editable box then clears its
    // text.
    setCurrentIndex(i >= 0 && i < count() ? i : -1);
    if (isEditable() && currentIndex() < 0) setEditText(QString());
    syncing_ = false;
}

QString TComboBox::Text() const {
    makePendingEditor();
    return currentText();
}

void TComboBox::SetText(const QString& t) {
    makePendingEditor();
    syncing_ = true;
    if (isEditable()) {
        // MatchFixedString ignores case, so the line is selected only on an exact-case match. For
        // "apple" with a line "Apple", the index stays and the text shows "apple".
        const int i = findText(t, Qt::MatchFixedString);
        if (i >= 0 && itemText(i) == t) setCurrentIndex(i);
        setEditText(t);
    } else {
        // A list box selects only an exact match, otherwise -1.
        setCurrentIndex(findText(t, Qt::MatchExactly));
    }
    syncing_ = false;
}

void TComboBox::SetStyle(TComboBoxStyle s) {
    style_ = s;
    const bool editable = s == csDropDown || s == csSimple;
    if (editorPending_) {
        // Still no editor: a list style needs none, an editable one makes it when used.
        if (!editable) editorPending_ = false;
        return;
    }
    // Nothing happens when the editability does not change.
    if (editable == isEditable()) return;
    syncing_ = true;
    const int index = currentIndex();
    setEditable(editable);
    if (editable) setInsertPolicy(QComboBox::NoInsert);
    setCurrentIndex(index);
    syncing_ = false;
    // A newly made line edit receives the stored limit.
    SetMaxLength(maxLength_);
}

void TComboBox::SetMaxLength(int n) {
    maxLength_ = n < 0 ? 0 : n;
    // 0 maps to 32767, the line edit's default maximum.
    if (lineEdit()) lineEdit()->setMaxLength(maxLength_ > 0 ? maxLength_ : 32767);
}

// ---- TMemo ----------------------------------------------------------------------------------

TMemo::TMemo(QWidget* parent) : kt::Widget<QPlainTextEdit>(parent), lines_(new TStrings(this)) {
    setColorRole(QPalette::Base);
    initColor(kt::clWindow);
    resize(185, 89);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    SetScrollBars(ssNone);
    lines_->changed = [this] { linesChanged(); };
    connect(this, &QPlainTextEdit::textChanged, this, [this] { textEdited(); });
}

// Text uses CRLF; SetText accepts CRLF, CR or LF. "a\r\nb" is stored as "a\nb".
QString TMemo::Text() const { return toPlainText().replace(u'\n', u"\r\n"_s); }

void TMemo::SetText(const QString& t) {
    QString plain = t;
    plain.replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n');
    setPlainText(plain);
}

void TMemo::textEdited() {
    if (syncing_) return;
    QString plain = toPlainText();
    // Text over the limit reverts to lastText_; the revert's own textChanged is ignored through
    // syncing_.
    if (maxLength_ > 0 && kt::AnsiLength(plain) > maxLength_) {
        // Typed beyond the limit: the last state that fitted stays.
        syncing_ = true;
        setPlainText(lastText_);
        moveCursor(QTextCursor::End);
        syncing_ = false;
        return;
    }
    lastText_ = plain;
    syncing_ = true;
    // Empty text gives zero lines, not one empty line. syncing_ keeps linesChanged from writing
    // the text back.
    lines_->Assign(plain.isEmpty() ? QStringList() : plain.split(u'\n'));
    syncing_ = false;
    fire(kt::evChange);
}

// Edits to Lines rewrite the text joined with LF and reset lastText_, so a later revert goes back
// to this text; no length check is made here.
void TMemo::linesChanged() {
    if (syncing_) return;
    syncing_ = true;
    setPlainText(lines_->ToList().join(u'\n'));
    lastText_ = toPlainText();
    syncing_ = false;
    fire(kt::evChange);
}

void TMemo::SetWordWrap(bool on) { setLineWrapMode(on ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap); }

void TMemo::SetScrollBars(TScrollStyle s) {
    scrollBars_ = s;
    const bool h = s == ssHorizontal || s == ssBoth, v = s == ssVertical || s == ssBoth;
    setHorizontalScrollBarPolicy(h ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(v ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

// A zero-based block number counts paragraphs, not wrapped display lines.
int TMemo::CaretLine() const { return textCursor().blockNumber(); }

bool TMemo::viewportEvent(QEvent* e) {
    // Mouse events of a scroll area arrive at its viewport.
    if (beforeEvent(e)) return true;
    const bool r = QPlainTextEdit::viewportEvent(e);
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    // afterEvent runs only for mouse events, once the viewport has handled them.
    case QEvent::MouseMove: afterEvent(e); break;
    default: break;
    }
    return r;
}
