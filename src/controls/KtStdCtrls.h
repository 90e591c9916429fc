#pragma once
// Standard controls as thin subclasses of Qt widgets, publishing what the system's forms use.
// Default sizes are the component library's (an edit 121 x 21, a button 75 x 25 ...).
#include "controls/KtControl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

// ---- edits ----------------------------------------------------------------------------------

// Common base of TEdit and TMaskEdit. OnChange follows every change of Text, also from code.
// MaxLength counts bytes of the double-byte interface code page (0 = no limit) and limits what
// the user types; code may set longer texts.
class TCustomEdit : public kt::Widget<QLineEdit> {
    Q_OBJECT
    KT_PUBLISH_CONTROL
    KT_PUBLISH_WINCONTROL
    KT_PUBLISH_ONCHANGE
    Q_PROPERTY(QString Text READ Text WRITE SetText)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
    Q_PROPERTY(int MaxLength READ MaxLength WRITE SetMaxLength)
    Q_PROPERTY(QString ImeName READ ImeName WRITE SetImeName)
    Q_PROPERTY(QString PasswordChar READ PasswordChar WRITE SetPasswordChar)
public:
    explicit TCustomEdit(QWidget* parent = nullptr);

    virtual QString Text() const;
    virtual void SetText(const QString& t);
    bool ReadOnly() const { return isReadOnly(); }
    void SetReadOnly(bool on) { setReadOnly(on); }
    int MaxLength() const { return maxLength_; }
    void SetMaxLength(int n);
    QString ImeName() const { return imeName_; }
    void SetImeName(const QString& n) { imeName_ = n; }
    QString PasswordChar() const { return passwordChar_; }
    void SetPasswordChar(const QString& c);
    void SelectAll() { selectAll(); }
    void Clear() { SetText(QString()); }

protected:
    // Every change of Text; raises OnChange. Descendants (the spin edit) filter here.
    virtual void Change();

private:
    int maxLength_ = 0;
    QString imeName_;
    QString passwordChar_;
};

class TEdit : public TCustomEdit {
    Q_OBJECT
public:
    explicit TEdit(QWidget* parent = nullptr);
};

// An edit with an edit mask in the component library's notation: "mask;save;blank".
//   mask   0 required digit        9 optional digit        # optional digit or sign
//          L required letter       l optional letter
//          A required letter/digit a optional letter/digit
//          C required character    c optional character
//          > upper case from here  < lower case from here  <> no case conversion
//          \x the character x as a literal                  _ a literal blank
//          ! accepted, no effect   every other character is a literal (":" and "/" included)
//   save   "1" (or absent): literals are part of Text; "0": Text leaves the literals out
//   blank  the character shown in empty positions (default "_")
// Text is what the edit shows, blanks included ("    /  /  " for an empty "9999/99/99;1; ").
// An empty mask makes a plain edit. Required positions are not enforced when leaving the edit.
class TMaskEdit : public TCustomEdit {
    Q_OBJECT
    Q_PROPERTY(QString EditMask READ EditMask WRITE SetEditMask)
    Q_PROPERTY(QString EditText READ EditText WRITE SetEditText)
public:
    explicit TMaskEdit(QWidget* parent = nullptr);

    QString EditMask() const { return editMask_; }
    void SetEditMask(const QString& mask);
    bool IsMasked() const { return !editMask_.isEmpty(); }
    QString EditText() const { return displayText(); }
    void SetEditText(const QString& t) { setText(t); }
    QString Text() const override;
    void SetText(const QString& t) override;

    // The Qt input mask for a mask in the component library's notation ("" for none).
    static QString TranslateMask(const QString& mask, bool* saveLiterals = nullptr, QChar* blank = nullptr);
    // Masked and holding nothing: only the mask's blanks and literals are shown.
    bool HoldsNothing() const;

protected:
    // With a mask: entering the field (not by the mouse) selects its text; a click into a field
    // that holds nothing puts the cursor at the start of the mask, where typing begins.
    void focusInEvent(QFocusEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QString editMask_;
    bool saveLiterals_ = true;
};

// ---- label ----------------------------------------------------------------------------------

// A caption; "&" marks an accelerator and is not shown ("&&" shows "&"). With AutoSize the label
// is as wide and high as its text. Transparent unless Color is set.
class TLabel : public kt::Widget<QLabel> {
    Q_OBJECT
    KT_PUBLISH_CONTROL
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)
    Q_PROPERTY(QWidget* FocusControl READ FocusControl WRITE SetFocusControl)
    Q_PROPERTY(TAlignment Alignment READ Alignment WRITE SetAlignment)
    Q_PROPERTY(TTextLayout Layout READ Layout WRITE SetLayout)
    Q_PROPERTY(bool WordWrap READ WordWrap WRITE SetWordWrap)
    Q_PROPERTY(bool ShowAccelChar READ ShowAccelChar WRITE SetShowAccelChar)
public:
    enum TAlignment { taLeftJustify, taRightJustify, taCenter };
    Q_ENUM(TAlignment)
    enum TTextLayout { tlTop, tlCenter, tlBottom };
    Q_ENUM(TTextLayout)

    explicit TLabel(QWidget* parent = nullptr);

    QString Caption() const { return caption_; }
    virtual void SetCaption(const QString& c);
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool on);
    QWidget* FocusControl() const { return focusControl_.data(); }
    virtual void SetFocusControl(QWidget* c);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment a);
    TTextLayout Layout() const { return layout_; }
    void SetLayout(TTextLayout l);
    bool WordWrap() const { return wordWrap(); }
    void SetWordWrap(bool on) { setWordWrap(on); }
    bool ShowAccelChar() const { return showAccel_; }
    void SetShowAccelChar(bool on);
    // The caption as shown.
    QString DisplayText() const;
    // Sizes the label to its text (when AutoSize).
    void AdjustBounds();

protected:
    bool event(QEvent* e) override;

private:
    void applyAlignment();
    QString caption_;
    bool autoSize_ = true;
    bool showAccel_ = true;
    QPointer<QWidget> focusControl_;
    TAlignment alignment_ = taLeftJustify;
    TTextLayout layout_ = tlTop;
};

// ---- containers -----------------------------------------------------------------------------

// A panel with bevels and a centred caption.
class TPanel : public kt::Widget<QFrame> {
    Q_OBJECT
    KT_PUBLISH_CONTROL
    KT_PUBLISH_WINCONTROL
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(TBevelCut BevelOuter READ BevelOuter WRITE SetBevelOuter)
    Q_PROPERTY(TBevelCut BevelInner READ BevelInner WRITE SetBevelInner)
    Q_PROPERTY(int BevelWidth READ BevelWidth WRITE SetBevelWidth)
    Q_PROPERTY(int BorderWidth READ BorderWidth WRITE SetBorderWidth)
    Q_PROPERTY(TBorderStyle BorderStyle READ BorderStyle WRITE SetBorderStyle)
    Q_PROPERTY(TAlignment Alignment READ Alignment WRITE SetAlignment)
public:
    enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };
    Q_ENUM(TBevelCut)
    enum TBorderStyle { bsNone, bsSingle };
    Q_ENUM(TBorderStyle)
    enum TAlignment { taLeftJustify, taRightJustify, taCenter };
    Q_ENUM(TAlignment)

    explicit TPanel(QWidget* parent = nullptr);

    QString Caption() const { return caption_; }
    void SetCaption(const QString& c);
    TBevelCut BevelOuter() const { return outer_; }
    void SetBevelOuter(TBevelCut b);
    TBevelCut BevelInner() const { return inner_; }
    void SetBevelInner(TBevelCut b);
    int BevelWidth() const { return bevelWidth_; }
    void SetBevelWidth(int w);
    int BorderWidth() const { return borderWidth_; }
    void SetBorderWidth(int w);
    TBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TBorderStyle s);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment a);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QString caption_;
    TBevelCut outer_ = bvRaised, inner_ = bvNone;
    int bevelWidth_ = 1, borderWidth_ = 0;
    TBorderStyle borderStyle_ = bsNone;
    TAlignment alignment_ = taCenter;
};

class TGroupBox : public kt::Widget<QGroupBox> {
    Q_OBJECT
    KT_PUBLISH_CONTROL
    KT_PUBLISH_WINCONTROL
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
public:
    explicit TGroupBox(QWidget* parent = nullptr);
    QString Caption() const { return title(); }
    void SetCaption(const QString& c) { setTitle(c); }
};

// ---- buttons --------------------------------------------------------------------------------

// A push button. A click first sets the ModalResult of its form (so a modal form closes after
// the click with it; a handler may set the form's ModalResult back to 0), then raises OnClick.
// Enter clicks the focused button; Enter elsewhere clicks the form's Default button, Esc its
// Cancel button.
class TButton : public kt::Widget<QPushButton> {
    Q_OBJECT
    KT_PUBLISH_CONTROL
    KT_PUBLISH_WINCONTROL
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(int ModalResult READ ModalResult WRITE SetModalResult)
    Q_PROPERTY(bool Default READ Default WRITE SetDefault)
    Q_PROPERTY(bool Cancel READ Cancel WRITE SetCancel)
public:
    explicit TButton(QWidget* parent = nullptr);

    QString Caption() const { return caption_; }
    virtual void SetCaption(const QString& c);
    int ModalResult() const { return modalResult_; }
    void SetModalResult(int r) { modalResult_ = r; }
    bool Default() const { return default_; }
    void SetDefault(bool on) { default_ = on; }
    bool Cancel() const { return cancel_; }
    void SetCancel(bool on) { cancel_ = on; }
    void Click() override;

private:
    QString caption_;
    int modalResult_ = 0;
    bool default_ = false;
    bool cancel_ = false;
};

// The standard check box. OnClick follows every change of the state, also from code.
class TCheckBox : public kt::Widget<QCheckBox> {
    Q_OBJECT
    KT_PUBLISH_CONTROL
    KT_PUBLISH_WINCONTROL
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(bool Checked READ Checked WRITE SetChecked)
    Q_PROPERTY(TCheckBoxState State READ State WRITE SetState)
    Q_PROPERTY(bool AllowGrayed READ AllowGrayed WRITE SetAllowGrayed)
public:
    enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };
    Q_ENUM(TCheckBoxState)

    explicit TCheckBox(QWidget* parent = nullptr);
    QString Caption() const { return text(); }
    void SetCaption(const QString& c) { setText(c); }
    bool Checked() const { return checkState() == Qt::Checked; }
    void SetChecked(bool on) { SetState(on ? cbChecked : cbUnchecked); }
    TCheckBoxState State() const;
    void SetState(TCheckBoxState s);
    bool AllowGrayed() const { return isTristate(); }
    void SetAllowGrayed(bool on) { setTristate(on); }
};

// ---- lists ----------------------------------------------------------------------------------

// A combo box. Items is the list; ItemIndex the selected line (-1 none). OnChange follows what
// the user does (choosing a line, typing); code setting ItemIndex or Text raises nothing.
// The editor of an editable style is made when the box is first used or shown: most boxes get
// their list style right after creation, and an editor made and torn down again costs more
// than the rest of the box. Likewise the window of its list, which the toolkit makes to hand
// it a new font, is made when the list is shown or the box measured.
class TComboBox : public kt::Widget<QComboBox> {
    Q_OBJECT
    KT_PUBLISH_CONTROL
    KT_PUBLISH_WINCONTROL
    KT_PUBLISH_ONCHANGE
    Q_PROPERTY(TStrings* Items READ Items)
    Q_PROPERTY(int ItemIndex READ ItemIndex WRITE SetItemIndex)
    Q_PROPERTY(QString Text READ Text WRITE SetText)
    Q_PROPERTY(TComboBoxStyle Style READ Style WRITE SetStyle)
    Q_PROPERTY(int DropDownCount READ DropDownCount WRITE SetDropDownCount)
    Q_PROPERTY(int MaxLength READ MaxLength WRITE SetMaxLength)
    Q_PROPERTY(QString ImeName READ ImeName WRITE SetImeName)
public:
    enum TComboBoxStyle { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };
    Q_ENUM(TComboBoxStyle)

    explicit TComboBox(QWidget* parent = nullptr);

    TStrings* Items() const { return items_; }
    int ItemIndex() const { return currentIndex(); }
    void SetItemIndex(int i);
    QString Text() const;
    void SetText(const QString& t);
    TComboBoxStyle Style() const { return style_; }
    void SetStyle(TComboBoxStyle s);
    int DropDownCount() const { return maxVisibleItems(); }
    void SetDropDownCount(int n) { setMaxVisibleItems(n); }
    int MaxLength() const { return maxLength_; }
    void SetMaxLength(int n);
    QString ImeName() const { return imeName_; }
    void SetImeName(const QString& n) { imeName_ = n; }

    void showPopup() override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void itemsChanged();
    // Makes the editor that the style asks for and that was put off.
    void makePendingEditor() const;
    // Hands a changed font on to the list's window, made for that (see changeEvent).
    void applyPendingFont() const;
    bool hasListWindow() const;
    TStrings* items_;
    TComboBoxStyle style_ = csDropDown;
    int maxLength_ = 0;
    QString imeName_;
    bool syncing_ = false;
    mutable bool editorPending_ = true;
    mutable bool fontPending_ = false;
};

// A multi-line edit. Lines and Text stay in step ("\r\n" between lines in Text).
class TMemo : public kt::Widget<QPlainTextEdit> {
    Q_OBJECT
    KT_PUBLISH_CONTROL
    KT_PUBLISH_WINCONTROL
    KT_PUBLISH_ONCHANGE
    Q_PROPERTY(TStrings* Lines READ Lines)
    Q_PROPERTY(QString Text READ Text WRITE SetText)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
    Q_PROPERTY(int MaxLength READ MaxLength WRITE SetMaxLength)
    Q_PROPERTY(bool WordWrap READ WordWrap WRITE SetWordWrap)
    Q_PROPERTY(TScrollStyle ScrollBars READ ScrollBars WRITE SetScrollBars)
    Q_PROPERTY(bool WantReturns READ WantReturns WRITE SetWantReturns)
    Q_PROPERTY(QString ImeName READ ImeName WRITE SetImeName)
public:
    enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };
    Q_ENUM(TScrollStyle)

    explicit TMemo(QWidget* parent = nullptr);

    TStrings* Lines() const { return lines_; }
    QString Text() const;
    void SetText(const QString& t);
    bool ReadOnly() const { return isReadOnly(); }
    void SetReadOnly(bool on) { setReadOnly(on); }
    int MaxLength() const { return maxLength_; }
    void SetMaxLength(int n) { maxLength_ = n < 0 ? 0 : n; }
    bool WordWrap() const { return lineWrapMode() != QPlainTextEdit::NoWrap; }
    void SetWordWrap(bool on);
    TScrollStyle ScrollBars() const { return scrollBars_; }
    void SetScrollBars(TScrollStyle s);
    bool WantReturns() const { return wantReturns_; }
    void SetWantReturns(bool on) { wantReturns_ = on; }
    QString ImeName() const { return imeName_; }
    void SetImeName(const QString& n) { imeName_ = n; }
    // Line of the caret (0 first).
    int CaretLine() const;

protected:
    bool viewportEvent(QEvent* e) override;

private:
    void textEdited();
    void linesChanged();
    TStrings* lines_;
    int maxLength_ = 0;
    TScrollStyle scrollBars_ = ssNone;
    bool wantReturns_ = true;
    bool syncing_ = false;
    QString imeName_;
    QString lastText_;
};
