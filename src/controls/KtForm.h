#pragma once
// TKtForm, the base of every window of the system.
//
// How to write a form
// -------------------
//   class TfrmX : public TKtForm {
//       Q_OBJECT
//   public:
//       explicit TfrmX(QWidget* owner = nullptr) : TKtForm(owner) { buildPage1(); ... }
//   protected:
//       void FormCreate() override { TKtForm::FormCreate(); ... }  // base first
//       void FormShow() override { TKtForm::FormShow(); ... }
//   private:
//       void buildPage1() {
//           edDate = Create<TMaskEdit>(tsOption1, u"edDate"_s);       // owned by the form
//           edDate->SetBounds(60, 8, 85, 21);
//       }
//       TMaskEdit* edDate = nullptr;
//   };
//   auto* f = kt::CreateForm<TfrmX>(owner);  // constructs, then runs the FormCreate chain
//
// - Controls are created with Create<C>(parent, name): parent = the container widget, owner =
//   the form (it keeps them in creation order: Components()).
// - Lifecycle hooks are virtual and chained base first: FormCreate (after construction, when
//   every control exists), FormShow (every show), FormHide, FormCloseQuery, FormClose (choose
//   the close action: caFree frees the form), FormDestroy (while the form is intact). Beside
//   them the single-handler events OnCreate, OnShow, OnHide, OnCloseQuery, OnClose, OnDestroy,
//   OnActivate, OnDeactivate are left to outside controllers, which save and chain them.
// - Focus: the form raises OnExit of the old control and of every container the focus leaves
//   (innermost first), then OnEnter of the containers entered (outermost first) and of the new
//   control. A handler may move the focus elsewhere; the later request wins and the rest of the
//   earlier change is dropped. Focus that goes to another window (a message box) and comes back
//   causes no exit and no enter. ActiveControl is the form's own record of its focused control;
//   ActiveControlChanging() is called before each change (LastFocus bookkeeping). A mouse press
//   whose focus change an exit handler refused (it kept the focus: a failed field check) is not
//   delivered, so the button pressed does not click.
// - Buttons ask ClickAllowed() before they raise OnClick: a form may refuse a click (the
//   condition forms refuse the acting buttons while a field check fails).
// - Keys: with KeyPreview (on by default) the form's KeyDown/KeyPress/KeyUp (virtual, raising
//   OnKeyDown...) see every key before the focused control; setting the key or character to 0
//   swallows it. A changed character is what the control receives.
// - Messages: WM_F2KEY/WM_F3KEY/WM_F4KEY arrive as kt::ControlMessageEvent, sent synchronously,
//   and are dispatched to WMF2Key/WMF3Key/WMF4Key(control).
#include "controls/KtControl.h"
#include "platform/DialogService.h"

#include <QEvent>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <utility>

class TCodeConverter;
class TKtLangController;
class QEventLoop;
namespace kt {
class Variant;
}

namespace kt {

constexpr int WM_USER = 0x400;
constexpr int WM_F2KEY = WM_USER + 10; // 1034
constexpr int WM_F3KEY = WM_USER + 11; // 1035
constexpr int WM_F4KEY = WM_USER + 12; // 1036

// A private window message with a control as its second parameter.
class ControlMessageEvent : public QEvent {
public:
    static QEvent::Type eventType();
    ControlMessageEvent(int message, QWidget* control, qintptr wparam = 0);
    int message;
    QPointer<QWidget> control;
    qintptr wparam;
    qintptr result = 0;
};

// Sends `message` synchronously to `form` (any widget; TKtForm dispatches it). True when the
// receiver handled it.
bool SendFormMessage(QWidget* form, int message, QWidget* control, qintptr wparam = 0);
// The lookup request: WM_F2KEY for `control`, sent to the control's owner form. False when the
// control has no form.
bool SendLookupRequest(QWidget* control);

} // namespace kt

class TKtForm : public kt::Widget<QWidget> {
    Q_OBJECT
    KT_PUBLISH_CONTROL
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(bool KeyPreview READ KeyPreview WRITE SetKeyPreview)
    Q_PROPERTY(QWidget* ActiveControl READ ActiveControl WRITE SetActiveControl)
    Q_PROPERTY(int ModalResult READ ModalResult WRITE SetModalResult)
    Q_PROPERTY(kt::Handler OnCreate MEMBER FOnCreate)
    Q_PROPERTY(kt::Handler OnShow MEMBER FOnShow)
    Q_PROPERTY(kt::Handler OnHide MEMBER FOnHide)
    Q_PROPERTY(kt::Handler OnCloseQuery MEMBER FOnCloseQuery)
    Q_PROPERTY(kt::Handler OnClose MEMBER FOnClose)
    Q_PROPERTY(kt::Handler OnDestroy MEMBER FOnDestroy)
    Q_PROPERTY(kt::Handler OnActivate MEMBER FOnActivate)
    Q_PROPERTY(kt::Handler OnDeactivate MEMBER FOnDeactivate)
    Q_PROPERTY(kt::Handler OnKeyDown READ OnKeyDown WRITE SetOnKeyDown)
    Q_PROPERTY(kt::Handler OnKeyPress READ OnKeyPress WRITE SetOnKeyPress)
    Q_PROPERTY(kt::Handler OnKeyUp READ OnKeyUp WRITE SetOnKeyUp)
public:
    // A top-level window; `owner` (optional) keeps it above the owner and frees it with it.
    explicit TKtForm(QWidget* owner = nullptr);
    ~TKtForm() override;

    // ---- components ----
    template <class C, class... A> C* Create(QWidget* parent, const QString& name, A&&... args) {
        C* c = new C(std::forward<A>(args)..., parent ? parent : this);
        c->setObjectName(name);
        kt::InsertComponent(this, c);
        // Controls are visible unless told otherwise, also when made into a form on screen.
        if (QWidget* p = c->parentWidget(); p && p->isVisible() && !c->isWindow() &&
                                            !c->testAttribute(Qt::WA_WState_ExplicitShowHide))
            c->show();
        return c;
    }
    QList<QObject*> Components() const { return components(); }
    QObject* FindComponent(const QString& name) const { return kt::FindComponent(this, name); }

    TCodeConverter* KtConverter() const { return converter_; }
    TKtLangController* LangController() const { return langController_; }

    // ---- lifecycle ----
    // Runs the creation chain once (CreateForm calls it).
    void RunCreate();
    bool Created() const { return created_; }
    // Shows modally: a local event loop until ModalResult is set (a button with a ModalResult,
    // SetModalResult, or closing: mrCancel). Returns the ModalResult. A visible form cannot be
    // shown modally (std::logic_error).
    int ShowModal();
    int ModalResult() const { return modalResult_; }
    void SetModalResult(int r);
    bool InModal() const { return modalLoop_ != nullptr; }
    // Close now (close query, OnClose and the close action), as the close box does.
    bool Close();
    // The close request: a queued Close.
    void PostClose();
    // Frees the form after pending events: FormDestroy and OnDestroy run first.
    void Release();
    // Frees the form now (FormDestroy, OnDestroy, then delete). Not from inside its own events.
    void Destroy();

    // ---- published values ----
    QString Caption() const { return windowTitle(); }
    void SetCaption(const QString& c) { setWindowTitle(c); }
    bool KeyPreview() const { return keyPreview_; }
    void SetKeyPreview(bool on) { keyPreview_ = on; }
    QWidget* ActiveControl() const { return activeControl_.data(); }
    // Focuses the control when the form can; otherwise it becomes the control focused at show.
    void SetActiveControl(QWidget* control);
    // The exit check of `control` (and of everything inside it) has already run for the focus
    // change that follows (a page change runs it first): leaving it then runs no exit. nullptr
    // forgets the mark.
    void SetExitAlreadyRun(QWidget* control) { exitAlreadyRun_ = control; }
    // Focus to the next/previous control in tab order (wrapping).
    void SelectNext(QWidget* current, bool forward, bool checkTabStop);

    // ---- texts and code pages ----
    bool TextsConverted() const { return textsConverted_; }
    bool ApplyLanguageOnShow() const { return applyLanguageOnShow_; }
    void SetApplyLanguageOnShow(bool on) { applyLanguageOnShow_ = on; }
    // Converts every text of the form to the user's code page, once per form.
    void ConvertTexts();
    int ShowMessageDlg(const QString& text, kt::DialogType type, unsigned buttons);
    QString SystemCodePage() const;
    QString UICodePage() const;
    int UIConvertMode() const;
    int DBConvertMode() const;
    // Applies the language files of target's class chain, from TKtForm down to its own class.
    void ApplyLanguageFiles(QObject* target);
    // Text of `key` in the language file of `className` (default when there is none);
    // convertDefault passes the default through the converter's ToUIText first (a default the
    // language library refuses is given as it is).
    void GetLangText(const QString& className, const QString& key, QString& text, bool convertDefault,
                     const QString& defaultText);
    // The converter's display conversions without raising: a text the language library refuses
    // (or cannot convert at all, its data missing) stays as it is, and ConversionFailed is told.
    QString ToUITextSafe(const QString& text);
    QString DBToUITextSafe(const QString& text);
    kt::Variant DBToUITextSafe(const kt::Variant& value);
    // The last conversion failure ("" when none happened).
    QString LastConversionError() const { return lastConversionError_; }

    // ---- called by the control layer ----
    // The focus arrived at `control` (a control of this form, or the form).
    void FocusArrived(QWidget* control);
    // Key preview and dialog keys; true = the key was swallowed.
    bool DialogKey(int vk, QWidget* focused);
    // Asked by a push or speed button before it raises OnClick; false drops the click. The base
    // allows every click.
    virtual bool ClickAllowed(QWidget* button);
    // True (once) when `control` is the target of the last focus change and an exit handler
    // refused it: the mouse press that asked for it is not delivered.
    bool TakeRefusedPress(QWidget* control);

    kt::Handler FOnCreate, FOnShow, FOnHide, FOnCloseQuery, FOnClose, FOnDestroy, FOnActivate,
        FOnDeactivate;

protected:
    virtual void FormCreate();
    virtual void FormShow();
    virtual void FormHide();
    virtual void FormCloseQuery(bool& canClose);
    virtual void FormClose(int& action); // kt::TCloseAction, caHide by default
    virtual void FormDestroy();
    // Before each focus change (oldControl may be null).
    virtual void ActiveControlChanging(QWidget* oldControl, QWidget* newControl);
    // Private messages; the base does nothing.
    virtual void WMF2Key(QWidget* control);
    virtual void WMF3Key(QWidget* control);
    virtual void WMF4Key(QWidget* control);
    // Every private message; the base dispatches the three above.
    virtual void ControlMessage(kt::ControlMessageEvent& msg);
    // A display conversion failed (see ToUITextSafe); the base keeps the text.
    virtual void ConversionFailed(const QString& what);

    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool focusNextPrevChild(bool next) override;

private:
    bool closeQuery();
    int closeAction();
    void checkModal();
    void runDestroy();
    void disabledGlyphs();

    TCodeConverter* converter_ = nullptr;
    TKtLangController* langController_ = nullptr;
    bool created_ = false;
    bool destroyRun_ = false;
    bool destroying_ = false;
    bool keyPreview_ = true;
    bool textsConverted_ = false;
    bool applyLanguageOnShow_ = true;
    bool shownOnce_ = false;
    bool pendingFree_ = false;
    int modalResult_ = 0;
    QEventLoop* modalLoop_ = nullptr;
    QPointer<QWidget> activeControl_;
    QPointer<QWidget> focusedControl_;
    unsigned focusCount_ = 0;
    QList<QWidget*> focusing_;
    QList<QWidget*> exiting_;
    QPointer<QWidget> exitAlreadyRun_;
    QPointer<QWidget> refusedTarget_;
    QString lastConversionError_;
};

namespace kt {

// Two-phase creation: construct, then run the FormCreate chain (which needs every control of
// every class of the chain). An exception during creation frees the form and passes on.
template <class F, class... A> F* CreateForm(A&&... args) {
    F* f = new F(std::forward<A>(args)...);
    try {
        f->RunCreate();
    } catch (...) {
        delete f;
        throw;
    }
    return f;
}

} // namespace kt
