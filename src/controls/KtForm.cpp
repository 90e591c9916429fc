/*
 * Implements the form base: private control messages, lifecycle hooks and events, modal showing,
 * the focus exit/enter chain, key preview and text conversion. An application-wide filter object
 * (Hub) sees key and mouse events before any widget; keys go to the previewing form, then to the
 * focused control, then to DialogKey, and focus changes go to the form's FocusArrived, which
 * raises the exits and enters. Closing from the close box and from a modal result both go through
 * closeQuery and closeAction. Release posts a private event that event() turns into the destroy
 * chain and deleteLater. CreateForm must run RunCreate after construction, so FormCreate sees
 * every control.
 */
#include "controls/KtForm.h"

#include "controls/KtButtons.h"
#include "controls/KtGlyph.h"
#include "controls/KtHub.h"
#include "controls/KtProps.h"
#include "controls/KtStdCtrls.h"
#include "controls/FormConversion.h"
#ifndef KT_STANDALONE
#include "controls/LanguageController.h"
#endif
#include "lang/CodeConverter.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QMetaObject>
#include <QScopeGuard>
#include <QScreen>
#include <QTextEdit>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace kt {

// ---- messages -------------------------------------------------------------------------------

QEvent::Type ControlMessageEvent::eventType() {
    // The type is registered once per process, so every ControlMessageEvent and the check in
    // TKtForm::event use the same value.
    static const auto t = QEvent::Type(QEvent::registerEventType());
    return t;
}

ControlMessageEvent::ControlMessageEvent(int m, QWidget* c, qintptr w)
    : QEvent(eventType()), message(m), control(c), wparam(w) {
    // Starting unaccepted lets SendFormMessage tell a handled message from an ignored one; only a
    // receiver's accept() changes it.
    setAccepted(false);
}

// sendEvent is synchronous and the event lives on this stack, so the accepted flag read after it
// is the receiver's answer; a null form gives false.
bool SendFormMessage(QWidget* form, int message, QWidget* control, qintptr wparam) {
    if (!form) return false;
    ControlMessageEvent e(message, control, wparam);
    QCoreApplication::sendEvent(form, &e);
    return e.isAccepted();
}

// The result only says that a form exists: whether the form handled WM_F2KEY is not returned.
bool SendLookupRequest(QWidget* control) {
    TKtForm* form = OwnerForm(control);
    if (!form) return false;
    SendFormMessage(form, WM_F2KEY, control, 0);
    return true;
}

// ---- the hub --------------------------------------------------------------------------------

namespace {

// A private event posted by TKtForm::Release; TKtForm::event answers it with the destroy chain and
// deleteLater.
QEvent::Type releaseEventType() {
    static const auto t = QEvent::Type(QEvent::registerEventType());
    return t;
}

class Hub : public QObject {
public:
    // Parented to qApp, so the application deletes it; the filter on qApp sees events for every
    // object.
    explicit Hub(QObject* parent) : QObject(parent) {
        qApp->installEventFilter(this);
        // The widget gaining focus is reported as its nearest control, or as the form when there
        // is none; focus leaving the application (null) or landing outside any form is ignored.
        connect(qApp, &QApplication::focusChanged, this, [](QWidget*, QWidget* now) {
            if (!now) return;
            TKtForm* form = FormOf(now);
            if (!form) return;
            QWidget* c = NearestControl(now);
            form->FocusArrived(c ? c : form);
        });
    }

    bool eventFilter(QObject* o, QEvent* e) override {
        const auto t = e->type();
        if ((t == QEvent::MouseButtonPress || t == QEvent::MouseButtonDblClick) && o->isWidgetType()) {
            // Qt moves the focus before it delivers the press: when leaving the old control
            // refused that move, the press must not reach the control (a button would click).
            auto* w = static_cast<QWidget*>(o);
            // TakeRefusedPress clears its mark, so only the first press after a refused change is
            // eaten.
            if (TKtForm* form = FormOf(w))
                if (QWidget* c = NearestControl(w); c && form->TakeRefusedPress(c)) return true;
            return false;
        }
        // Every other event type passes through untouched.
        if (t != QEvent::KeyPress && t != QEvent::KeyRelease) return false;
        // The copy that dispatch sends itself must reach the widget without a second round of
        // handlers.
        if (!o->isWidgetType() || e == redispatched_) return false;
        auto* w = static_cast<QWidget*>(o);
        QWidget* fw = QApplication::focusWidget();
        // Qt passes an unaccepted key event on to the parents; only the delivery to the focus
        // widget runs the handlers, so each key is handled once. With no focus widget any receiver
        // passes.
        if (fw && w != fw) return false; // a copy travelling up to the parents
        return dispatch(w, static_cast<QKeyEvent*>(e));
    }

private:
    // True swallows the event. Order: form (with KeyPreview), control, dialog keys, then the
    // character phase. The QPointers notice a handler deleting the target, control or form.
    bool dispatch(QWidget* w, QKeyEvent* ke) {
        QPointer<QWidget> target(w);
        QPointer<QWidget> ctlW(NearestControl(w));
        QPointer<TKtForm> form(FormOf(w));
        const bool preview = form && form->KeyPreview();
        auto control = [&]() -> ControlBase* {
            if (!ctlW) return nullptr;
            // When the focus widget has no control below the form, NearestControl gives the form
            // itself, which preview has already served.
            if (preview && ctlW.data() == form.data()) return nullptr; // already seen as the form
            return AsControl(ctlW);
        };
        EventArgs a;
        a.shift = ShiftFromQt(ke->modifiers());
        if (ke->type() == QEvent::KeyRelease) {
            a.key = VirtualKeyFromQt(ke->key(), ke->modifiers());
            // A key without a virtual-key code runs no KeyUp and goes through.
            if (!a.key) return false;
            if (preview) {
                a.sender = form;
                form->KeyUp(a);
                if (!a.key || !target) return true;
            }
            if (ControlBase* c = control()) {
                a.sender = ctlW;
                c->KeyUp(a);
            }
            // Swallowed when a handler zeroed the key or the target widget is gone.
            return !a.key || !target;
        }
        // A key without a virtual-key code skips the key phase and goes straight to the character
        // phase.
        a.key = VirtualKeyFromQt(ke->key(), ke->modifiers());
        if (a.key) {
            if (preview) {
                a.sender = form;
                form->KeyDown(a);
                if (!a.key || !target) return true;
            }
            if (ControlBase* c = control()) {
                a.sender = ctlW;
                c->KeyDown(a);
                if (!a.key || !target) return true;
            }
            // Return and Escape may click a Default or Cancel button; the key is then swallowed.
            if (form && form->DialogKey(a.key, target)) return true;
            if (!target) return true;
        }
        const QString text = ke->text();
        // Only one-character text runs OnKeyPress: a function key (empty text) or a
        // multi-character text passes on as is.
        if (text.size() != 1) return false;
        a.ch = text[0];
        if (preview && form) {
            a.sender = form;
            form->KeyPress(a);
            if (a.ch.isNull() || !target) return true;
        }
        if (ControlBase* c = control()) {
            a.sender = ctlW;
            c->KeyPress(a);
            if (a.ch.isNull() || !target) return true;
        }
        // Example: a handler turns 'a' into 'A'; the original is swallowed and a copy carrying "A"
        // is sent. Saving and restoring redispatched_ keeps nested copies apart.
        if (a.ch != text[0]) {
            // A changed character is what the control receives.
            QKeyEvent copy(QEvent::KeyPress, ke->key(), ke->modifiers(), QString(a.ch), ke->isAutoRepeat(),
                           ushort(ke->count()));
            QEvent* previous = redispatched_;
            redispatched_ = &copy;
            QCoreApplication::sendEvent(target, &copy);
            redispatched_ = previous;
            return true;
        }
        return false;
    }

    QEvent* redispatched_ = nullptr;
};

} // namespace

namespace detail {
// One hub at most; the static QPointer turns null when qApp deletes the hub, so a later
// application gets a new one. Without qApp nothing happens.
void EnsureHub() {
    static QPointer<QObject> hub;
    if (hub || !qApp) return;
    hub = new Hub(qApp);
}
} // namespace detail

} // namespace kt

// ---- TKtForm --------------------------------------------------------------------------------

TKtForm::TKtForm(QWidget* owner) : kt::Widget<QWidget>(kt::Windowed, owner, Qt::Window) {
    initColor(kt::clBtnFace);
    resize(400, 191);
    QFont f(u"宋体"_s);
    f.setPixelSize(13);
    setFont(f);
    Font()->SetCharset(kt::DEFAULT_CHARSET);
    Font()->SetColor(kt::clWindowText);
    // Both helpers are inserted as components, so Components() and FindComponent see them by these
    // object names.
    converter_ = new TCodeConverter(this);
    converter_->setObjectName(u"KtConverter"_s);
    kt::InsertComponent(this, converter_);
#ifndef KT_STANDALONE
    langController_ = new TKtLangController(this);
    langController_->setObjectName(u"LangController"_s);
    kt::InsertComponent(this, langController_);
#endif
}

// destroying_ comes first so FocusArrived ignores focus notices during teardown. In a base
// destructor the derived parts are already destroyed, so the virtual FormDestroy cannot reach an
// override.
TKtForm::~TKtForm() {
    destroying_ = true;
    if (!destroyRun_) {
        // Deleted directly: only the base can still be told.
        destroyRun_ = true;
        kt::EventArgs a;
        a.sender = this;
        FOnDestroy(a);
    }
    // Ends a running modal loop; ShowModal then finds its QPointer null and returns mrCancel.
    if (modalLoop_) modalLoop_->exit();
}

void TKtForm::RunCreate() {
    // A second call does nothing; the FormCreate chain runs before OnCreate, so outside handlers
    // see the finished form.
    if (created_) return;
    created_ = true;
    FormCreate();
    kt::EventArgs a;
    a.sender = this;
    FOnCreate(a);
}

void TKtForm::FormCreate() {
    textsConverted_ = false;
#ifdef KT_STANDALONE
    // Without language files the designed texts and glyphs stay as they are.
    applyLanguageOnShow_ = false;
#else
    applyLanguageOnShow_ = true;
    // When the UI code page reads "437", each component with a Font property gets Tahoma with the
    // GB2312 charset.
    const bool english = UICodePage() == u"437"_s;
    for (QObject* c : Components()) {
        // No input method is forced on the user.
        if (kt::HasProperty(c, u"ImeName"_s)) kt::SetStrPropByName(c, u"ImeName"_s, QString());
        if (english)
            if (auto* font = qobject_cast<TFont*>(kt::GetObjectPropByName(c, u"Font"_s))) {
                font->SetCharset(kt::GB2312_CHARSET);
                font->SetName(u"Tahoma"_s);
            }
        // Glyph buttons among the components, and those a control reports as disabled-glyph
        // targets, get a disabled glyph.
        if (auto* g = dynamic_cast<kt::GlyphButton*>(c)) kt::AddDisabledGlyph(g);
        if (kt::ControlBase* cb = kt::AsControl(c))
            for (QWidget* t : cb->DisabledGlyphTargets())
                if (auto* g = dynamic_cast<kt::GlyphButton*>(t)) kt::AddDisabledGlyph(g);
    }
#endif
}

void TKtForm::FormShow() {
    // Runs on every show, not only the first.
    if (applyLanguageOnShow_) ApplyLanguageFiles(this);
}

void TKtForm::FormHide() {}
void TKtForm::FormCloseQuery(bool&) {}
void TKtForm::FormClose(int&) {}
void TKtForm::FormDestroy() {}
void TKtForm::ActiveControlChanging(QWidget*, QWidget*) {}
void TKtForm::WMF2Key(QWidget*) {}
void TKtForm::WMF3Key(QWidget*) {}
void TKtForm::WMF4Key(QWidget*) {}

void TKtForm::ControlMessage(kt::ControlMessageEvent& msg) {
    switch (msg.message) {
    case kt::WM_F2KEY: WMF2Key(msg.control); break;
    case kt::WM_F3KEY: WMF3Key(msg.control); break;
    case kt::WM_F4KEY: WMF4Key(msg.control); break;
    // Other messages return unaccepted, so SendFormMessage reports false; an override can handle
    // more and accept them.
    default: return;
    }
    msg.accept();
}

bool TKtForm::event(QEvent* e) {
    if (e->type() == kt::ControlMessageEvent::eventType()) {
        ControlMessage(*static_cast<kt::ControlMessageEvent*>(e));
        return true;
    }
    if (e->type() == kt::releaseEventType()) {
        // Destroy may already have run the chain; deleteLater defers deletion until the current
        // event processing returns.
        if (!destroyRun_) runDestroy();
        deleteLater();
        return true;
    }
    // Activate and deactivate raise the handlers and then fall through to the base processing.
    if (e->type() == QEvent::WindowActivate) {
        kt::EventArgs a;
        a.sender = this;
        FOnActivate(a);
    } else if (e->type() == QEvent::WindowDeactivate) {
        kt::EventArgs a;
        a.sender = this;
        FOnDeactivate(a);
    }
    return kt::Widget<QWidget>::event(e);
}

void TKtForm::showEvent(QShowEvent* e) {
    kt::Widget<QWidget>::showEvent(e);
    // A spontaneous show (the window system restoring the window) runs no hooks; only show() calls
    // do.
    if (e->spontaneous()) return;
    if (!shownOnce_) {
        shownOnce_ = true;
        // Centred once, on the available geometry of its screen. Example: a 400x191 form on a
        // 1920x1040 area: (959,519) - (199,95) = (760,424).
        if (!parentWidget() || isWindow())
            if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
    }
    FormShow();
    kt::EventArgs a;
    a.sender = this;
    FOnShow(a);
    QWidget* target = activeControl_.data();
    // The control recorded by SetActiveControl before showing wins; else the first control in tab
    // order; focus is set only when it can take it.
    if (!target) target = kt::FindNextControl(this, nullptr, true, true);
    if (target)
        if (kt::ControlBase* c = kt::AsControl(target); c && c->CanFocus()) target->setFocus(Qt::OtherFocusReason);
}

void TKtForm::hideEvent(QHideEvent* e) {
    kt::Widget<QWidget>::hideEvent(e);
    if (e->spontaneous()) return;
    FormHide();
    kt::EventArgs a;
    a.sender = this;
    FOnHide(a);
    if (modalLoop_) {
        // Hiding ends a modal loop; a result still 0 becomes mrCancel, so ShowModal never returns
        // 0 from here.
        if (modalResult_ == 0) modalResult_ = kt::mrCancel;
        modalLoop_->exit();
    }
}

// The virtual decides first; the handler receives its verdict in accept and may overturn it.
bool TKtForm::closeQuery() {
    bool can = true;
    FormCloseQuery(can);
    kt::EventArgs a;
    a.sender = this;
    a.accept = can;
    FOnCloseQuery(a);
    return a.accept;
}

// Same chain for the action, starting from caHide.
int TKtForm::closeAction() {
    int action = kt::caHide;
    FormClose(action);
    kt::EventArgs a;
    a.sender = this;
    a.action = action;
    FOnClose(a);
    return a.action;
}

void TKtForm::closeEvent(QCloseEvent* e) {
    // A modal form is not closed by Qt: the close box means mrCancel unless a result is set, and
    // checkModal runs the query, the action and the hide itself.
    if (modalLoop_) {
        e->ignore();
        if (modalResult_ == 0) modalResult_ = kt::mrCancel;
        checkModal();
        return;
    }
    if (!closeQuery()) {
        e->ignore();
        return;
    }
    // caHide and any unknown value accept, so Qt hides the form; caFree also posts the release.
    switch (closeAction()) {
    case kt::caNone: e->ignore(); break;
    case kt::caMinimize:
        e->ignore();
        showMinimized();
        break;
    case kt::caFree:
        e->accept();
        Release();
        break;
    default: e->accept(); break;
    }
}

bool TKtForm::Close() { return QWidget::close(); }

void TKtForm::PostClose() {
    // Queued, so a handler can ask for the close without the form closing under its own caller.
    QMetaObject::invokeMethod(this, [this] { Close(); }, Qt::QueuedConnection);
}

void TKtForm::Release() { QCoreApplication::postEvent(this, new QEvent(kt::releaseEventType())); }

void TKtForm::runDestroy() {
    // Marked first, so the destructor does not raise OnDestroy a second time.
    destroyRun_ = true;
    destroying_ = true;
    FormDestroy();
    kt::EventArgs a;
    a.sender = this;
    FOnDestroy(a);
    if (modalLoop_) modalLoop_->exit();
}

void TKtForm::Destroy() {
    if (!destroyRun_) runDestroy();
    delete this;
}

int TKtForm::ShowModal() {
    // Also refuses a nested call while a modal loop is running.
    if (isVisible() || modalLoop_) throw std::logic_error("Cannot make a visible window modal");
    modalResult_ = 0;
    pendingFree_ = false;
    setWindowModality(Qt::ApplicationModal);
    QPointer<TKtForm> self(this);
    QEventLoop loop;
    modalLoop_ = &loop;
    show();
    // show() runs FormShow and OnShow, which may hide or delete the form; exit() before exec() has
    // no effect, so a loop started then would never end.
    if (self && modalLoop_ && isVisible()) loop.exec(QEventLoop::DialogExec);
    // The form was deleted during the loop: its members can no longer be read.
    if (!self) return kt::mrCancel;
    const int result = modalResult_;
    modalLoop_ = nullptr;
    if (isVisible()) hide();
    setWindowModality(Qt::NonModal);
    // A caFree chosen inside the loop waits until the loop has unwound, then the release is
    // posted.
    if (pendingFree_) {
        pendingFree_ = false;
        Release();
    }
    return result;
}

void TKtForm::SetModalResult(int r) {
    modalResult_ = r;
    // Queued, so the check runs after the current handler (a button's OnClick) returns; setting 0
    // only clears the result.
    if (modalLoop_ && r != 0)
        QMetaObject::invokeMethod(this, [this] { checkModal(); }, Qt::QueuedConnection);
}

void TKtForm::checkModal() {
    if (!modalLoop_ || modalResult_ == 0) return;
    // A refused query or caNone resets the result to 0 and the loop keeps running.
    if (!closeQuery()) {
        modalResult_ = 0;
        return;
    }
    const int action = closeAction();
    if (action == kt::caNone) {
        modalResult_ = 0;
        return;
    }
    if (action == kt::caFree) pendingFree_ = true;
    QEventLoop* loop = modalLoop_;
    // hide() runs hideEvent and its handlers, which may change the result; the value checked here
    // is restored.
    const int keep = modalResult_;
    hide();
    modalResult_ = keep;
    loop->exit();
}

// ---- focus ----------------------------------------------------------------------------------

namespace {
// The parent for the focus walks: the ControlBase parent, else the form; null for the form itself,
// which ends a walk.
QWidget* controlParent(QWidget* w, TKtForm* form) {
    if (!w || w == form) return nullptr;
    if (kt::ControlBase* c = kt::AsControl(w))
        if (QWidget* p = c->ParentControl()) return p;
    return form;
}
// True for the same widget or any Qt ancestor of it.
bool contains(QWidget* outer, QWidget* inner) { return outer == inner || (outer && outer->isAncestorOf(inner)); }
} // namespace

void TKtForm::SetActiveControl(QWidget* control) {
    if (control == this) control = nullptr;
    // A control of another window is ignored; null clears the record.
    if (control && control->window() != this) return;
    if (!control) {
        activeControl_ = nullptr;
        return;
    }
    kt::ControlBase* c = kt::AsControl(control);
    // On a visible, active form setFocus leads to FocusArrived, which records the control;
    // otherwise it is stored for the next show.
    if (isVisible() && c && c->CanFocus()) {
        control->setFocus(Qt::OtherFocusReason);
        if (isActiveWindow()) return;
    }
    activeControl_ = control;
}

void TKtForm::FocusArrived(QWidget* control) {
    if (destroying_ || !control) return;
    // A hidden form is not being used: a late activation of it moves no focus.
    if (!isVisible()) return;
    if (focusing_.contains(control)) return; // the change to it is still running
    QWidget* target = control == this ? nullptr : control;
    QWidget* focused = focusedControl_ ? focusedControl_.data() : this;
    // Focus back from another window: the record and the focused chain already point here, so no
    // exit or enter runs.
    if (target == activeControl_ && focused == control) return; // back from another window
    refusedTarget_ = nullptr;
    // Each change takes a number; a handler that moves the focus starts a nested change with a
    // higher one. Example: this change takes 5, the old control's exit sets focus back (6); here 5
    // != 6, so this change stops as refused.
    const unsigned mine = ++focusCount_;
    QPointer<TKtForm> self(this);
    // The hook may move the focus or delete the form, hence the check after it.
    ActiveControlChanging(activeControl_, target);
    if (!self || mine != focusCount_) return;
    activeControl_ = target;
    // Repeated notices for this control while its change runs are ignored; the guard removes the
    // mark on every return.
    focusing_.append(control);
    auto done = qScopeGuard([&] {
        if (self) focusing_.removeOne(control);
    });
    if (!focusedControl_) focusedControl_ = this;
    // Leave every control and container that does not contain the new control, innermost first.
    while (focusedControl_ && !contains(focusedControl_, control)) {
        QPointer<QWidget> leaving = focusedControl_.data();
        // Skips the exit of a control marked by SetExitAlreadyRun (or inside it), and of one whose
        // exit is already running higher up the stack.
        const bool checked = exitAlreadyRun_ && contains(exitAlreadyRun_, leaving);
        if (!checked && !exiting_.contains(leaving.data())) {
            exiting_.append(leaving.data());
            if (kt::ControlBase* c = kt::AsControl(leaving)) c->DoExit();
            if (self) exiting_.removeOne(leaving.data());
        }
        if (!self) return;
        if (mine != focusCount_) {
            // The exit handler sent the focus elsewhere: this change was refused.
            refusedTarget_ = control;
            return;
        }
        // When the handler destroyed the control left, the walk goes on from the form.
        focusedControl_ = leaving ? controlParent(leaving, this) : this;
    }
    if (!focusedControl_) focusedControl_ = this;
    // Enter the containers on the way down, outermost first, then the control.
    while (focusedControl_ != control) {
        QWidget* next = control;
        while (next && controlParent(next, this) != focusedControl_) next = controlParent(next, this);
        if (!next) break;
        focusedControl_ = next;
        if (kt::ControlBase* c = kt::AsControl(next)) c->DoEnter();
        if (!self || mine != focusCount_) return;
    }
}

void TKtForm::SelectNext(QWidget* current, bool forward, bool checkTabStop) {
    if (QWidget* next = kt::FindNextControl(this, current, forward, checkTabStop))
        next->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

bool TKtForm::focusNextPrevChild(bool next) {
    // Tab starts from the form's record, else from the control holding Qt's focus; false lets Qt
    // move the focus itself.
    QWidget* current = activeControl_.data();
    if (!current) current = kt::NearestControl(focusWidget());
    QWidget* n = kt::FindNextControl(this, current, next, true);
    if (!n) return false;
    n->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

bool TKtForm::ClickAllowed(QWidget*) { return true; }

bool TKtForm::TakeRefusedPress(QWidget* control) {
    if (!control || refusedTarget_ != control) return false;
    refusedTarget_ = nullptr;
    return true;
}

bool TKtForm::DialogKey(int vk, QWidget* focused) {
    if (vk != kt::VK_RETURN && vk != kt::VK_ESCAPE) return false;
    if (vk == kt::VK_RETURN) {
        // Return stays with a focused button or a multi-line editor, also when the focus is a
        // child of a QPlainTextEdit.
        if (qobject_cast<QAbstractButton*>(focused) || qobject_cast<QPlainTextEdit*>(focused) ||
            qobject_cast<QTextEdit*>(focused))
            return false;
        if (focused && qobject_cast<QPlainTextEdit*>(focused->parentWidget())) return false;
    }
    // The first match in findChildren order wins; buttons of other windows and buttons that cannot
    // take focus are passed over.
    for (TButton* b : findChildren<TButton*>()) {
        if (b->window() != this || !b->CanFocus()) continue;
        if ((vk == kt::VK_RETURN && b->Default()) || (vk == kt::VK_ESCAPE && b->Cancel())) {
            b->Click();
            return true;
        }
    }
    return false;
}

// ---- texts and code pages -------------------------------------------------------------------

void TKtForm::ConvertTexts() {
    // The flag makes later calls do nothing; FormCreate resets it.
    if (textsConverted_) return;
    kt::ConvertFormTexts(*converter_, this, true);
    textsConverted_ = true;
}

int TKtForm::ShowMessageDlg(const QString& text, kt::DialogType type, unsigned buttons) {
    return kt::ConvertedMessageDlg(*converter_, text, type, buttons);
}

QString TKtForm::SystemCodePage() const { return converter_->SystemCodePage(); }
QString TKtForm::UICodePage() const { return converter_->UICodePage(); }
int TKtForm::UIConvertMode() const { return converter_->UIConvertMode(); }
int TKtForm::DBConvertMode() const { return converter_->DBConvertMode(); }

void TKtForm::ApplyLanguageFiles(QObject* target) {
#ifdef KT_STANDALONE
    Q_UNUSED(target); // no language files: the designed texts stay
#else
    if (!target) return;
    QStringList chain;
    // Walks up from target's class, stopping at the first class named Q plus a capital or after
    // TKtForm; prepend makes the order base first. Example: TfrmX derived from TKtForm gives
    // [TKtForm, TfrmX].
    for (const QMetaObject* m = target->metaObject(); m; m = m->superClass()) {
        const char* n = m->className();
        if (n[0] == 'Q' && n[1] >= 'A' && n[1] <= 'Z') break;
        chain.prepend(QString::fromLatin1(n));
        if (m == &TKtForm::staticMetaObject) break;
    }
    for (const QString& name : chain) {
        langController_->SetLangPackageName(name);
        // A class without a language file is skipped.
        if (langController_->FileName().isEmpty() || !QFile::exists(langController_->FileName())) continue;
        try {
            langController_->SetActive(true);
            if (langController_->Active()) langController_->LoadComponent(target);
        } catch (const LanguageControllerError&) {
            // A file that does not parse is skipped like a missing one; the form keeps its texts.
        }
    }
#endif
}

void TKtForm::GetLangText(const QString& className, const QString& key, QString& text, bool convertDefault,
                          const QString& defaultText) {
    // Without language files the (possibly converted) default is the text.
    const QString def = convertDefault ? ToUITextSafe(defaultText) : defaultText;
#ifdef KT_STANDALONE
    text = def;
#else
    text = kt::GetLangMsg(langController_->DesignType(), className, key, def);
#endif
}

// Only the latest failure is kept.
void TKtForm::ConversionFailed(const QString& what) { lastConversionError_ = what; }

namespace {
// A failing language library must never take the host down: these run inside event handlers.
template <class T, class Convert, class Report> T convertedSafely(const T& value, Convert convert, Report report) {
    try {
        // A std::exception returns the input unchanged and reports its message; other exception
        // types pass on.
        return convert(value);
    } catch (const std::exception& e) {
        report(QString::fromStdString(e.what()));
        return value;
    }
}
} // namespace

QString TKtForm::ToUITextSafe(const QString& text) {
    return convertedSafely(
        text, [this](const QString& t) { return converter_->ToUIText(t); },
        [this](const QString& why) { ConversionFailed(why); });
}

QString TKtForm::DBToUITextSafe(const QString& text) {
    return convertedSafely(
        text, [this](const QString& t) { return converter_->DBToUIText(t); },
        [this](const QString& why) { ConversionFailed(why); });
}

kt::Variant TKtForm::DBToUITextSafe(const kt::Variant& value) {
    return convertedSafely(
        value, [this](const kt::Variant& v) { return converter_->DBToUIText(v); },
        [this](const QString& why) { ConversionFailed(why); });
}
