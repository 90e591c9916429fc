#pragma once
// The control layer: what every control and form of the system shares on top of Qt widgets.
//
// How to write a control on this layer
// -------------------------------------
//   class TMyEdit : public kt::Widget<QLineEdit> {      // global namespace, the system's name
//       Q_OBJECT
//       KT_PUBLISH_CONTROL                               // Left Top Width Height Enabled Visible
//                                                        // Hint ShowHint Color Font Cursor Tag
//                                                        // Name + OnClick OnDblClick OnMouse*
//       KT_PUBLISH_WINCONTROL                            // TabOrder TabStop + OnEnter OnExit
//                                                        // OnKeyDown OnKeyPress OnKeyUp
//       Q_PROPERTY(QString Text READ Text WRITE SetText)  // the class's own published values
//       Q_PROPERTY(kt::Handler OnChange READ OnChange WRITE SetOnChange)
//   public:
//       explicit TMyEdit(QWidget* parent = nullptr);   // kt::Widget<Base>(parent) first
//   };
// - Published properties are Q_PROPERTYs of our own classes (Qt's own properties such as
//   QWidget::enabled are not published: the by-name accessor of KtProps.h ignores classes whose
//   name starts with "Q"). Enumerations are Q_ENUMs with the system's identifiers (csDropDown),
//   sets are Q_FLAGs. Object-valued properties (Font, Items, Lines) are QObject pointers.
// - Accessors use the system's spelling: getter = property name (`Caption()`), setter = "Set" +
//   name (`SetCaption()`), so they never collide with Qt's lower-case API (`setEnabled`...).
// - Events are kt::Handler properties (KtEvents.h). Raise them with `fire(kt::evChange)`; the
//   form raises OnEnter/OnExit (it arbitrates focus) and OnKeyDown/OnKeyPress/OnKeyUp (after its
//   own key preview); this layer raises mouse events and OnClick for non-button controls. An
//   event of your own: `Q_PROPERTY(kt::Handler OnTypeClick MEMBER FOnTypeClick)` and call it.
// - Override DoEnter()/DoExit() for behaviour on focus arrival/leaving (call the base, which
//   raises the event); Click() for a click (base raises OnClick).
// - A control that owns inner components (the buttons of a select panel, the label of an edit)
//   creates them with itself as owner: `kt::InsertComponent(this, child)`. Controls whose
//   buttons should get disabled glyphs at form creation return them from DisabledGlyphTargets().
// - Drag and dock (KtDrag.cpp) come with the layer: DragMode/DragKind/DockSite and the drag and
//   dock events need nothing from a control class. A control whose mouse events arrive at an
//   inner widget (a viewport) calls beginAutoDrag() from its own left press.
// - Windowed controls (those that take the focus) have TabOrder/TabStop; graphic ones (labels,
//   speed buttons) pass `kt::Graphic` to the ControlBase constructor and never take the focus.
//
// How to write a form: see KtForm.h.
#include "controls/KtClasses.h"
#include "controls/KtEvents.h"
#include "controls/KtIdents.h"

#include <QEvent>
#include <QList>
#include <QPalette>
#include <QPointer>
#include <QWidget>

#include <array>
#include <type_traits>
#include <utility>

class TKtForm;

// The drag and dock enumerations of the component library (ordinals in this order, 0 first).
namespace Controls {
Q_NAMESPACE
enum TDragMode { dmManual, dmAutomatic };
Q_ENUM_NS(TDragMode)
enum TDragKind { dkDrag, dkDock };
Q_ENUM_NS(TDragKind)
enum TDragState { dsDragEnter, dsDragLeave, dsDragMove };
Q_ENUM_NS(TDragState)
} // namespace Controls

using Controls::TDragKind;
using Controls::TDragMode;
using Controls::TDragState;
using Controls::dkDock;
using Controls::dkDrag;
using Controls::dmAutomatic;
using Controls::dmManual;
using Controls::dsDragEnter;
using Controls::dsDragLeave;
using Controls::dsDragMove;

namespace kt {

// Standard events every control may publish.
enum EventId : int {
    evClick, evDblClick, evMouseDown, evMouseUp, evMouseMove,
    evEnter, evExit, evKeyDown, evKeyPress, evKeyUp,
    evChange, evChanging,
    evStartDrag, evDragOver, evDragDrop, evEndDrag,
    evStartDock, evEndDock, evDockOver, evDockDrop, evGetSiteInfo, evUnDock,
    evCount
};

enum ControlKind { Windowed, Graphic };

// Components a control or form owns, in creation order (language files and text conversion
// walk this order). Registration is explicit; a component leaves its owner's list when it is
// destroyed or removed.
class ComponentOwner {
public:
    virtual ~ComponentOwner();
    QList<QObject*> components() const;
    void insertComponent(QObject* c);
    void removeComponent(QObject* c);

private:
    QList<QPointer<QObject>> components_;
};

void InsertComponent(QObject* owner, QObject* component); // owner must be a ComponentOwner
void RemoveComponent(QObject* owner, QObject* component);
QList<QObject*> Components(const QObject* owner);        // empty for non-owners
QObject* Owner(const QObject* component);                // nullptr when unowned
QObject* FindComponent(const QObject* owner, const QString& name); // case-insensitive

class ControlBase : public ComponentOwner {
public:
    explicit ControlBase(QWidget* self, ControlKind kind = Windowed);
    ~ControlBase() override;

    QWidget* widget() const { return self_; }
    bool isWindowed() const { return kind_ == Windowed; }

    // ---- events ----
    Handler handler(EventId id) const { return events_[id]; }
    void setHandler(EventId id, const Handler& h) { events_[id] = h; }
    // Raises the event with sender = this control (unless args.sender is set).
    void fire(EventId id, EventArgs& args);
    void fire(EventId id);

#define KT_EVENT_ACCESSORS(Name)                                                                   \
    Handler On##Name() const { return events_[ev##Name]; }                                         \
    void SetOn##Name(const Handler& h) { events_[ev##Name] = h; }
    KT_EVENT_ACCESSORS(Click)
    KT_EVENT_ACCESSORS(DblClick)
    KT_EVENT_ACCESSORS(MouseDown)
    KT_EVENT_ACCESSORS(MouseUp)
    KT_EVENT_ACCESSORS(MouseMove)
    KT_EVENT_ACCESSORS(Enter)
    KT_EVENT_ACCESSORS(Exit)
    KT_EVENT_ACCESSORS(KeyDown)
    KT_EVENT_ACCESSORS(KeyPress)
    KT_EVENT_ACCESSORS(KeyUp)
    KT_EVENT_ACCESSORS(Change)
    KT_EVENT_ACCESSORS(Changing)
    KT_EVENT_ACCESSORS(StartDrag)
    KT_EVENT_ACCESSORS(DragOver)
    KT_EVENT_ACCESSORS(DragDrop)
    KT_EVENT_ACCESSORS(EndDrag)
    KT_EVENT_ACCESSORS(StartDock)
    KT_EVENT_ACCESSORS(EndDock)
    KT_EVENT_ACCESSORS(DockOver)
    KT_EVENT_ACCESSORS(DockDrop)
    KT_EVENT_ACCESSORS(GetSiteInfo)
    KT_EVENT_ACCESSORS(UnDock)
#undef KT_EVENT_ACCESSORS

    // Behaviour the form and the layer call; overrides call the base.
    virtual void DoEnter(); // raises OnEnter
    virtual void DoExit();  // raises OnExit
    virtual void Click();   // raises OnClick
    // Key events after the form's preview; set a.key / a.ch to 0 to swallow the key.
    virtual void KeyDown(EventArgs& a);  // raises OnKeyDown
    virtual void KeyPress(EventArgs& a); // raises OnKeyPress
    virtual void KeyUp(EventArgs& a);    // raises OnKeyUp

    // ---- published values ----
    int Left() const;
    void SetLeft(int v);
    int Top() const;
    void SetTop(int v);
    int Width() const;
    void SetWidth(int v);
    int Height() const;
    void SetHeight(int v);
    void SetBounds(int left, int top, int width, int height);
    // Called after SetBounds (also for a hidden control, whose Qt move/resize events wait until
    // it is shown); controls with satellites (an edit's label) place them here.
    virtual void BoundsChanged() {}
    bool Enabled() const; // the control's own flag (not its parents')
    void SetEnabled(bool on);
    bool Visible() const; // the control's own flag
    void SetVisible(bool on);
    QString Hint() const { return hint_; }
    void SetHint(const QString& h);
    bool ShowHint() const { return showHint_; }
    void SetShowHint(bool on);
    TColor Color() const { return color_; }
    void SetColor(TColor c);
    TFont* Font() const;
    TCursor Cursor() const { return cursor_; }
    void SetCursor(TCursor c);
    int Tag() const { return tag_; }
    void SetTag(int t) { tag_ = t; }
    QString Name() const;
    void SetName(const QString& n);
    // Position among the windowed sibling controls of the same parent (0 first); writing moves
    // the control there and renumbers the others, as the component library does.
    int TabOrder() const;
    void SetTabOrder(int order);
    bool TabStop() const { return tabStop_; }
    void SetTabStop(bool on);

    // ---- drag and dock (one drag at a time, application-wide; KtDrag.cpp) ----
    //
    // A drag follows plain mouse events inside the application (no platform drag and drop). The
    // control under the pointer is the nearest enabled control at the pointer's position; the
    // drag source may be its own target. What the events pass (kt::EventArgs), x and y always in
    // the client coordinates of the control that receives the event:
    //   OnStartDrag   sender = source; when the drag starts (DragKind dkDrag)
    //   OnDragOver    sender = target, target = source, x/y, value = TDragState (int), accept:
    //                 raised only when assigned, and then accept starts true; a target without
    //                 a handler refuses. Enter/move while the pointer is over it, leave when the
    //                 pointer leaves it and once more when the drag ends over it (before the drop)
    //   OnDragDrop    sender = target, target = source, x/y; the last answer of OnDragOver was
    //                 accept and the left button was released (or EndDrag(true))
    //   OnEndDrag     sender = source, target = the target it was dropped on or nullptr; x/y the
    //                 drop point (0, 0 without a target)
    //   OnStartDock   sender = source; when the drag starts (DragKind dkDock)
    //   OnGetSiteInfo sender = a windowed DockSite control, from the one under the pointer up its
    //                 parents (the source and what it contains never dock into themselves);
    //                 target = source, x/y, value = influence rect (QRect, global coordinates,
    //                 initially the site's own), accept = CanDock (initially true). The first
    //                 site that can dock and whose influence rect holds the pointer is the site.
    //   OnDockOver    sender = site, target = source, x/y, value = TDragState, accept (initially
    //                 true); states as OnDragOver's
    //   OnUnDock      sender = the source's parent control when that is a DockSite, target =
    //                 source, value = the new site (QObject*), accept = Allow (initially true);
    //                 false leaves the source where it is and ends the dock without a site
    //   OnDockDrop    sender = site, target = source, x/y; the source has been moved into the
    //                 site, its top-left where the pointer put it
    //   OnEndDock     sender = source, target = the site or nullptr, x/y as OnEndDrag's
    // Escape or another mouse button cancels a drag; a drop where nobody accepts is no drop.
    TDragMode DragMode() const { return dragMode_; }
    void SetDragMode(TDragMode m) { dragMode_ = m; }
    TDragKind DragKind() const { return dragKind_; }
    void SetDragKind(TDragKind k) { dragKind_ = k; }
    TCursor DragCursor() const { return dragCursor_; } // over an accepting target
    void SetDragCursor(TCursor c) { dragCursor_ = c; }
    bool DockSite() const { return dockSite_; } // windowed controls only
    void SetDockSite(bool on) { dockSite_ = on; }
    // Starts a drag now (immediate) or once the pointer, with the left button held, has moved
    // `threshold` pixels (negative: QApplication::startDragDistance()) from where it is. Ignored
    // while another drag runs. dmAutomatic calls BeginDrag(false) on a left press: a press that
    // does not move that far stays a click.
    void BeginDrag(bool immediate, int threshold = -1);
    // Ends this control's drag: dropped on the current target when it accepts, else cancelled.
    void EndDrag(bool drop);
    // The drag of this control has started and not ended.
    bool Dragging() const;

    // The control's parent in the control tree (the nearest ancestor that is a control or form).
    QWidget* ParentControl() const;
    // Visible and enabled up to its window, and windowed: it can take the focus now.
    bool CanFocus() const;
    bool Focused() const;
    void SetFocus();
    // Buttons inside this control whose glyphs the form completes at creation (see KtForm.h).
    virtual QList<QWidget*> DisabledGlyphTargets() const { return {}; }

protected:
    // Background role that Color paints (Base for inputs, Window for the rest).
    void setColorRole(QPalette::ColorRole r);
    // OnClick on a left press and release inside the control (labels, panels, edits); buttons
    // turn it off and call Click() from their own click.
    void setClickOnRelease(bool on) { clickOnRelease_ = on; }
    // Default Color without marking it as set (clWindow for inputs, clBtnFace otherwise).
    void initColor(TColor c);

    // A left press that starts a dmAutomatic control's drag (the layer calls it for presses it
    // sees itself).
    void beginAutoDrag(const QPoint& globalPos);

    // Called from kt::Widget<B>::event: true = swallow the event.
    bool beforeEvent(QEvent* e);
    void afterEvent(QEvent* e);

    template <class B> friend class Widget;
    friend class DragManager;

private:
    void applyColor();
    void applyHint();
    void parentChanged();

    QWidget* self_;
    ControlKind kind_;
    std::array<Handler, evCount> events_{};
    QString hint_;
    bool showHint_ = true;
    TColor color_ = clBtnFace;
    bool colorSet_ = false;
    QPalette::ColorRole colorRole_ = QPalette::Window;
    mutable TFont* font_ = nullptr;
    TCursor cursor_ = crDefault;
    int tag_ = 0;
    int tabOrder_ = 0;
    bool tabStop_ = true;
    bool clickOnRelease_ = true;
    bool pressed_ = false;
    QPointer<QWidget> tabParent_;
    TDragMode dragMode_ = dmManual;
    TDragKind dragKind_ = dkDrag;
    TCursor dragCursor_ = crDrag;
    bool dockSite_ = false;
};

// The base of every control class: a Qt widget class B with the layer mixed in.
template <class B> class Widget : public B, public ControlBase {
public:
    // Constrained so that the class never looks copyable to Qt's meta-type machinery.
    template <class... A>
        requires std::is_constructible_v<B, A...>
    explicit Widget(ControlKind kind, A&&... args) : B(std::forward<A>(args)...), ControlBase(this, kind) {}
    template <class... A>
        requires(std::is_constructible_v<B, A...> && !(std::is_base_of_v<Widget, std::decay_t<A>> || ...))
    explicit Widget(A&&... args) : B(std::forward<A>(args)...), ControlBase(this, Windowed) {}

protected:
    bool event(QEvent* e) override {
        if (ControlBase::beforeEvent(e)) return true;
        // The widget is gone after a deferred delete: nothing of it may be touched.
        if (e->type() == QEvent::DeferredDelete) return B::event(e);
        const bool r = B::event(e);
        ControlBase::afterEvent(e);
        return r;
    }
};

// The control object of a widget: itself or its nearest ancestor that is a control.
ControlBase* AsControl(const QObject* obj);
QWidget* NearestControl(QWidget* w);
// The form the widget sits in (its window), or nullptr.
TKtForm* FormOf(const QWidget* w);
// The owner form of a component: the first TKtForm up its owner chain, else the form of its
// window.
TKtForm* OwnerForm(const QObject* component);

// Windowed child controls of `parent` in tab order.
QList<QWidget*> TabList(QWidget* parent);
// All windowed controls below `container` in tab order, depth first (a container before its
// children).
QList<QWidget*> TabOrderList(QWidget* container);
// The next (or previous) control after `current` below `container` that can take the focus;
// with checkTabStop only controls with TabStop. Wraps around. nullptr when none.
QWidget* FindNextControl(QWidget* container, QWidget* current, bool forward, bool checkTabStop);

// Byte length of a text in the double-byte interface code page (a character above U+007F
// counts two); used by MaxLength.
int AnsiLength(const QString& s);

// Registers the family substitutions for the designed fonts (宋体/SimSun/新宋体 -> the installed
// CJK fonts). Called when the first control is made; idempotent.
void InstallFontSubstitutions();

} // namespace kt

// ---- publishing macros (moc expands them) ----

#define KT_PUBLISH_CONTROL                                                                         \
    Q_PROPERTY(QString Name READ Name WRITE SetName)                                               \
    Q_PROPERTY(int Left READ Left WRITE SetLeft)                                                   \
    Q_PROPERTY(int Top READ Top WRITE SetTop)                                                      \
    Q_PROPERTY(int Width READ Width WRITE SetWidth)                                                \
    Q_PROPERTY(int Height READ Height WRITE SetHeight)                                             \
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)                                         \
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)                                         \
    Q_PROPERTY(QString Hint READ Hint WRITE SetHint)                                               \
    Q_PROPERTY(bool ShowHint READ ShowHint WRITE SetShowHint)                                      \
    Q_PROPERTY(int Color READ Color WRITE SetColor)                                                \
    Q_PROPERTY(TFont* Font READ Font)                                                              \
    Q_PROPERTY(int Cursor READ Cursor WRITE SetCursor)                                             \
    Q_PROPERTY(int Tag READ Tag WRITE SetTag)                                                      \
    Q_PROPERTY(Controls::TDragMode DragMode READ DragMode WRITE SetDragMode)                       \
    Q_PROPERTY(Controls::TDragKind DragKind READ DragKind WRITE SetDragKind)                       \
    Q_PROPERTY(int DragCursor READ DragCursor WRITE SetDragCursor)                                 \
    Q_PROPERTY(kt::Handler OnClick READ OnClick WRITE SetOnClick)                                  \
    Q_PROPERTY(kt::Handler OnDblClick READ OnDblClick WRITE SetOnDblClick)                         \
    Q_PROPERTY(kt::Handler OnMouseDown READ OnMouseDown WRITE SetOnMouseDown)                      \
    Q_PROPERTY(kt::Handler OnMouseUp READ OnMouseUp WRITE SetOnMouseUp)                            \
    Q_PROPERTY(kt::Handler OnMouseMove READ OnMouseMove WRITE SetOnMouseMove)                      \
    Q_PROPERTY(kt::Handler OnStartDrag READ OnStartDrag WRITE SetOnStartDrag)                      \
    Q_PROPERTY(kt::Handler OnDragOver READ OnDragOver WRITE SetOnDragOver)                         \
    Q_PROPERTY(kt::Handler OnDragDrop READ OnDragDrop WRITE SetOnDragDrop)                         \
    Q_PROPERTY(kt::Handler OnEndDrag READ OnEndDrag WRITE SetOnEndDrag)                            \
    Q_PROPERTY(kt::Handler OnStartDock READ OnStartDock WRITE SetOnStartDock)                      \
    Q_PROPERTY(kt::Handler OnEndDock READ OnEndDock WRITE SetOnEndDock)

#define KT_PUBLISH_WINCONTROL                                                                      \
    Q_PROPERTY(int TabOrder READ TabOrder WRITE SetTabOrder)                                       \
    Q_PROPERTY(bool TabStop READ TabStop WRITE SetTabStop)                                         \
    Q_PROPERTY(bool DockSite READ DockSite WRITE SetDockSite)                                      \
    Q_PROPERTY(kt::Handler OnDockOver READ OnDockOver WRITE SetOnDockOver)                         \
    Q_PROPERTY(kt::Handler OnDockDrop READ OnDockDrop WRITE SetOnDockDrop)                         \
    Q_PROPERTY(kt::Handler OnGetSiteInfo READ OnGetSiteInfo WRITE SetOnGetSiteInfo)                \
    Q_PROPERTY(kt::Handler OnUnDock READ OnUnDock WRITE SetOnUnDock)                               \
    Q_PROPERTY(kt::Handler OnEnter READ OnEnter WRITE SetOnEnter)                                  \
    Q_PROPERTY(kt::Handler OnExit READ OnExit WRITE SetOnExit)                                     \
    Q_PROPERTY(kt::Handler OnKeyDown READ OnKeyDown WRITE SetOnKeyDown)                            \
    Q_PROPERTY(kt::Handler OnKeyPress READ OnKeyPress WRITE SetOnKeyPress)                         \
    Q_PROPERTY(kt::Handler OnKeyUp READ OnKeyUp WRITE SetOnKeyUp)

#define KT_PUBLISH_ONCHANGE Q_PROPERTY(kt::Handler OnChange READ OnChange WRITE SetOnChange)
