/*
 * Implements the control layer that every control shares: a component-to-owner registry, cached
 * casts from QObject to the layer's bases, tab-order bookkeeping, ControlBase's published values
 * and event routing, and translation of keys and modifiers between Qt and virtual-key codes.
 * Ownership is kept in two places at once, each ComponentOwner's ordered list and a file-wide map
 * from component to owner, and InsertComponent/RemoveComponent update both. Widget<B>::event calls
 * beforeEvent before Qt handles an event and afterEvent after it. In that pass, mouse input is
 * raised as the layer's mouse events, then accepted, and a left release inside the control becomes
 * OnClick. A windowed control's tab order is a number, and all windowed siblings under the same
 * parent are renumbered whenever a control joins, leaves or sets its order.
 */
#include "controls/KtControl.h"

#include "controls/KtForm.h"
#include "controls/KtHub.h"

#include <QApplication>
#include <QFont>
#include <QHash>
#include <QMouseEvent>

#include <algorithm>
#include <mutex>
#include <string>
#include <typeinfo>
#include <unordered_map>

using namespace Qt::StringLiterals;

namespace kt {

// ---- ownership ------------------------------------------------------------------------------

namespace {
// Maps each component registered through InsertComponent to its owner. The map is a function-local
// static, so it is built on first use. The QPointer value reads as null once the owner object is
// destroyed.
QHash<const QObject*, QPointer<QObject>>& ownerMap() {
    static QHash<const QObject*, QPointer<QObject>> map;
    return map;
}

// dynamic_cast from QObject to a base of the control layer, remembered per dynamic type: in one
// most derived class the base always sits at the same place, and a cast across the hierarchy is
// slow (forms ask it for every control many times while they open). The type's name is checked
// too: a class of an unloaded library may leave its type information's address to another.
template <class To> To* crossCast(const QObject* object) {
    if (!object) return nullptr;
    auto* o = const_cast<QObject*>(object);
    // offset is the address of the To subobject minus the address of the QObject for one dynamic
    // type; -1 caches a failed cast, so repeated misses also skip dynamic_cast.
    struct Entry {
        std::string name;
        std::ptrdiff_t offset; // -1: not a To
    };
    static std::mutex mu;
    static std::unordered_map<const std::type_info*, Entry> known;
    // typeid of the dereferenced polymorphic object gives its most derived type, which serves as
    // the cache key.
    const std::type_info& type = typeid(*o);
    {
        std::lock_guard<std::mutex> lock(mu);
        // A cache hit needs both the type_info address and its name to match. The lock covers only
        // the lookup, so the slow cast below runs unlocked.
        if (auto it = known.find(&type); it != known.end() && it->second.name == type.name())
            return it->second.offset < 0 ? nullptr
                                         : reinterpret_cast<To*>(reinterpret_cast<char*>(o) + it->second.offset);
    }
    // On a miss the cast runs outside the lock. Two threads may both compute and store the entry
    // for one type; both store the same offset.
    To* to = dynamic_cast<To*>(o);
    const std::ptrdiff_t offset = to ? reinterpret_cast<char*>(to) - reinterpret_cast<char*>(o) : -1;
    std::lock_guard<std::mutex> lock(mu);
    known[&type] = Entry{type.name(), offset};
    return to;
}

// Returns nullptr when the object's class does not derive from ComponentOwner.
ComponentOwner* asOwner(const QObject* o) { return crossCast<ComponentOwner>(o); }
} // namespace

// Drops this owner's live components from the map, so Owner() stops naming it for components that
// outlive it.
ComponentOwner::~ComponentOwner() {
    for (const auto& c : components_)
        if (c) ownerMap().remove(c.data());
}

QList<QObject*> ComponentOwner::components() const {
    QList<QObject*> out;
    out.reserve(components_.size());
    for (const auto& c : components_)
        if (c) out.append(c.data());
    return out;
}

// Inserting a component that is already listed does nothing, so it keeps its first place in
// creation order.
void ComponentOwner::insertComponent(QObject* c) {
    for (const auto& e : components_)
        if (e == c) return;
    components_.append(c);
}

void ComponentOwner::removeComponent(QObject* c) {
    // Also sweeps out entries whose component has already been destroyed.
    components_.removeIf([c](const QPointer<QObject>& p) { return !p || p == c; });
}

// Does nothing unless owner derives from ComponentOwner; in that case the component keeps its
// previous owner. A component that moves leaves its previous owner's list first.
void InsertComponent(QObject* owner, QObject* component) {
    if (!owner || !component || owner == component) return;
    ComponentOwner* o = asOwner(owner);
    if (!o) return;
    if (QObject* old = Owner(component)) RemoveComponent(old, component);
    o->insertComponent(component);
    // The destroyed connection is made only when the component had no map entry. The lambda
    // captures the raw address because it only uses it as a key when the object is going away.
    const bool known = ownerMap().contains(component);
    ownerMap().insert(component, owner);
    if (!known) {
        const QObject* key = component;
        QObject::connect(component, &QObject::destroyed, [key] { ownerMap().remove(key); });
    }
}

void RemoveComponent(QObject* owner, QObject* component) {
    if (!owner || !component) return;
    if (ComponentOwner* o = asOwner(owner)) o->removeComponent(component);
    auto it = ownerMap().find(component);
    // The map entry is erased only when it names this owner, so calling this with a wrong owner
    // leaves the recorded ownership alone.
    if (it != ownerMap().end() && it.value() == owner) ownerMap().erase(it);
}

QList<QObject*> Components(const QObject* owner) {
    if (ComponentOwner* o = asOwner(owner)) return o->components();
    return {};
}

QObject* Owner(const QObject* component) {
    auto it = ownerMap().constFind(component);
    return it == ownerMap().constEnd() ? nullptr : it.value().data();
}

QObject* FindComponent(const QObject* owner, const QString& name) {
    // An empty name never matches, not even unnamed components. Otherwise the first
    // case-insensitive match in creation order wins.
    if (name.isEmpty()) return nullptr;
    for (QObject* c : Components(owner))
        if (c->objectName().compare(name, Qt::CaseInsensitive) == 0) return c;
    return nullptr;
}

// ---- lookups --------------------------------------------------------------------------------

ControlBase* AsControl(const QObject* obj) { return crossCast<ControlBase>(obj); }

QWidget* NearestControl(QWidget* w) {
    // Starts at w itself, whereas ParentControl starts at the parent.
    for (QWidget* p = w; p; p = p->parentWidget())
        if (AsControl(p)) return p;
    return nullptr;
}

TKtForm* FormOf(const QWidget* w) { return w ? qobject_cast<TKtForm*>(w->window()) : nullptr; }

TKtForm* OwnerForm(const QObject* component) {
    // The component itself may be the form. A widget with no form on its owner chain falls back to
    // the form of its window.
    for (const QObject* o = component; o; o = Owner(o))
        if (auto* f = qobject_cast<TKtForm*>(const_cast<QObject*>(o))) return f;
    if (component && component->isWidgetType()) return FormOf(static_cast<const QWidget*>(component));
    return nullptr;
}

int AnsiLength(const QString& s) {
    int n = 0;
    // ASCII counts 1 and any other UTF-16 unit counts 2, except a low surrogate, which counts 0; a
    // surrogate pair therefore totals 2. Example: "a中" gives 1 + 2 = 3.
    for (QChar c : s) n += c.unicode() < 0x80 ? 1 : (c.isLowSurrogate() ? 0 : 2);
    return n;
}

void InstallFontSubstitutions() {
    // A plain static flag: the first ControlBase constructor registers the substitutions, and
    // every later call returns here.
    static bool done = false;
    if (done) return;
    done = true;
    const QStringList cjk = {u"AR PL UMing CN"_s, u"WenQuanYi Zen Hei"_s, u"Noto Sans CJK SC"_s};
    for (const QString& f : {u"宋体"_s, u"SimSun"_s, u"新宋体"_s, u"NSimSun"_s, u"细明体"_s,
                             u"MingLiU"_s, u"PMingLiU"_s, u"新細明體"_s})
        QFont::insertSubstitutions(f, cjk);
    QFont::insertSubstitutions(u"Tahoma"_s, {u"DejaVu Sans"_s, u"WenQuanYi Zen Hei"_s});
}

// ---- tab order ------------------------------------------------------------------------------

namespace {
// Windowed controls whose control parent is `parent`, looking through plain Qt widgets.
void collectChildControls(QWidget* parent, QWidget* w, QList<QWidget*>& out, const QWidget* skip) {
    // Looks inside non-control widgets, so controls nested in plain Qt widgets still count as
    // children of parent. It does not descend into controls, whose children are their own, and it
    // skips top-level windows and the widget being removed.
    for (QObject* o : w->children()) {
        if (!o || !o->isWidgetType() || o == skip) continue;
        auto* cw = static_cast<QWidget*>(o);
        if (cw->isWindow()) continue;
        if (ControlBase* c = AsControl(cw)) {
            if (c->isWindowed()) out.append(cw);
        } else {
            collectChildControls(parent, cw, out, skip);
        }
    }
}

QList<QWidget*> tabListExcept(QWidget* parent, const QWidget* skip) {
    QList<QWidget*> out;
    if (!parent) return out;
    collectChildControls(parent, parent, out, skip);
    // stable_sort keeps child order among equal TabOrder values. AsControl is non-null here
    // because only controls were collected.
    std::stable_sort(out.begin(), out.end(), [](QWidget* a, QWidget* b) {
        return AsControl(a)->TabOrder() < AsControl(b)->TabOrder();
    });
    return out;
}

} // namespace

QList<QWidget*> TabList(QWidget* parent) { return tabListExcept(parent, nullptr); }

// Depth first, each control followed by its own descendants: a panel P (order 0) holding E1 and
// E2, then a button B (order 1), yields P, E1, E2, B.
QList<QWidget*> TabOrderList(QWidget* container) {
    QList<QWidget*> out;
    for (QWidget* w : TabList(container)) {
        out.append(w);
        out.append(TabOrderList(w));
    }
    return out;
}

QWidget* FindNextControl(QWidget* container, QWidget* current, bool forward, bool checkTabStop) {
    const QList<QWidget*> list = TabOrderList(container);
    if (list.isEmpty()) return nullptr;
    const int n = list.size();
    int start = list.indexOf(current);
    // When current is not in the list, the first step lands on list[0] going forward (start n-1)
    // or on list[n-1] going backward (start 0).
    if (start < 0) start = forward ? n - 1 : 0;
    for (int step = 1; step <= n; ++step) {
        // The double modulo keeps backward indices non-negative: n = 4, start = 0, step = 1 gives
        // ((-1) % 4 + 4) % 4 = 3. The n steps end on current itself, so a sole focusable current
        // is returned.
        const int i = ((forward ? start + step : start - step) % n + n) % n;
        QWidget* w = list[i];
        ControlBase* c = AsControl(w);
        if ((!checkTabStop || c->TabStop()) && c->CanFocus()) return w;
    }
    return nullptr;
}

// ---- ControlBase ----------------------------------------------------------------------------

ControlBase::ControlBase(QWidget* self, ControlKind kind) : self_(self), kind_(kind) {
    // Font substitutions are registered before any font of the control is resolved.
    InstallFontSubstitutions();
    detail::EnsureHub();
    if (kind_ == Graphic) self_->setFocusPolicy(Qt::NoFocus);
    // Gives the control its initial tab order, last among its siblings, when it is made with a
    // parent. Later reparenting arrives as ParentChange in afterEvent.
    parentChanged();
}

ControlBase::~ControlBase() {
    detail::ForgetDragControl(self_);
    // Leave the parent's tab order with the others renumbered.
    if (tabParent_ && kind_ == Windowed) {
        int i = 0;
        for (QWidget* w : tabListExcept(tabParent_, self_)) AsControl(w)->tabOrder_ = i++;
    }
}

void ControlBase::fire(EventId id, EventArgs& args) {
    if (!args.sender) args.sender = self_;
    // Because a copy is called, the running function object stays alive even if events_[id] is
    // reassigned during the call.
    const Handler h = events_[id]; // a handler may replace itself while it runs
    h(args);
}

void ControlBase::fire(EventId id) {
    EventArgs a;
    fire(id, a);
}

void ControlBase::DoEnter() { fire(evEnter); }
void ControlBase::DoExit() { fire(evExit); }
void ControlBase::Click() { fire(evClick); }
void ControlBase::KeyDown(EventArgs& a) { fire(evKeyDown, a); }
void ControlBase::KeyPress(EventArgs& a) { fire(evKeyPress, a); }
void ControlBase::KeyUp(EventArgs& a) { fire(evKeyUp, a); }

int ControlBase::Left() const { return self_->x(); }
int ControlBase::Top() const { return self_->y(); }
int ControlBase::Width() const { return self_->width(); }
int ControlBase::Height() const { return self_->height(); }
void ControlBase::SetLeft(int v) { SetBounds(v, Top(), Width(), Height()); }
void ControlBase::SetTop(int v) { SetBounds(Left(), v, Width(), Height()); }
void ControlBase::SetWidth(int v) { SetBounds(Left(), Top(), v, Height()); }
void ControlBase::SetHeight(int v) { SetBounds(Left(), Top(), Width(), v); }

void ControlBase::SetBounds(int left, int top, int width, int height) {
    // Negative sizes are clamped to 0. BoundsChanged runs even when the geometry did not change.
    self_->setGeometry(left, top, std::max(0, width), std::max(0, height));
    BoundsChanged();
}

// WA_ForceDisabled is set only by setEnabled(false) on this widget itself, not inherited from a
// disabled parent.
bool ControlBase::Enabled() const { return !self_->testAttribute(Qt::WA_ForceDisabled); }
void ControlBase::SetEnabled(bool on) { self_->setEnabled(on); }
// For a child, isHidden reflects only its own flag; a window reports actual visibility.
bool ControlBase::Visible() const { return self_->isWindow() ? self_->isVisible() : !self_->isHidden(); }
void ControlBase::SetVisible(bool on) { self_->setVisible(on); }

void ControlBase::SetHint(const QString& h) {
    hint_ = h;
    applyHint();
}

void ControlBase::SetShowHint(bool on) {
    showHint_ = on;
    applyHint();
}

void ControlBase::applyHint() {
    // The short hint is the part before "|".
    const int bar = hint_.indexOf(u'|');
    // "Save|Saves the file" shows "Save" as the tooltip; text without a bar is shown whole;
    // ShowHint off clears the tooltip, and beforeEvent also swallows ToolTip events.
    self_->setToolTip(showHint_ ? (bar < 0 ? hint_ : hint_.left(bar)) : QString());
}

// Leaves colorSet_ untouched.
void ControlBase::initColor(TColor c) { color_ = c; }

void ControlBase::setColorRole(QPalette::ColorRole r) { colorRole_ = r; }

void ControlBase::SetColor(TColor c) {
    color_ = c;
    colorSet_ = true;
    applyColor();
}

void ControlBase::applyColor() {
    const QColor q = ColorToQColor(color_);
    // When ColorToQColor yields an invalid colour, the palette stays as it is.
    if (!q.isValid()) return;
    QPalette p = self_->palette();
    p.setColor(colorRole_, q);
    // With the Window role the Button role gets the same colour too.
    if (colorRole_ == QPalette::Window) p.setColor(QPalette::Button, q);
    self_->setPalette(p);
    if (colorRole_ == QPalette::Window) self_->setAutoFillBackground(color_ != clNone);
}

TFont* ControlBase::Font() const {
    // Created lazily on first read; TFont(QWidget*) makes it a child of the widget.
    if (!font_) font_ = new TFont(self_);
    return font_;
}

void ControlBase::SetCursor(TCursor c) {
    cursor_ = c;
    // Unsetting the cursor lets the widget show its parent's cursor.
    if (c == crDefault)
        self_->unsetCursor();
    else
        self_->setCursor(QCursor(CursorShape(c)));
}

QString ControlBase::Name() const { return self_->objectName(); }
void ControlBase::SetName(const QString& n) { self_->setObjectName(n); }

// Graphic controls report -1 and ignore SetTabOrder.
int ControlBase::TabOrder() const { return kind_ == Windowed ? tabOrder_ : -1; }

void ControlBase::SetTabOrder(int order) {
    if (kind_ != Windowed) return;
    // Example: siblings A0, B1, C2 and C.SetTabOrder(0) give list A, B; inserting C at 0 renumbers
    // them C0, A1, B2. A negative or too large order puts the control last.
    QList<QWidget*> list = tabListExcept(tabParent_, self_);
    if (order < 0 || order > list.size()) order = int(list.size());
    list.insert(order, self_);
    int i = 0;
    for (QWidget* w : list) {
        ControlBase* c = (w == self_) ? this : AsControl(w);
        c->tabOrder_ = i++;
    }
}

void ControlBase::SetTabStop(bool on) { tabStop_ = on; }

void ControlBase::parentChanged() {
    // Runs from the constructor and on ParentChange. Leaving the old parent renumbers the siblings
    // left behind; joining a new parent appends the control after the other windowed children.
    QWidget* p = self_->parentWidget();
    if (p == tabParent_) return;
    if (tabParent_ && kind_ == Windowed) {
        int i = 0;
        for (QWidget* w : tabListExcept(tabParent_, self_)) AsControl(w)->tabOrder_ = i++;
    }
    tabParent_ = p;
    if (p && kind_ == Windowed) tabOrder_ = int(tabListExcept(p, self_).size());
}

QWidget* ControlBase::ParentControl() const {
    for (QWidget* p = self_->parentWidget(); p; p = p->parentWidget())
        if (AsControl(p)) return p;
    return nullptr;
}

bool ControlBase::CanFocus() const {
    if (kind_ != Windowed) return false;
    // The walk stops at the window, which is checked apart: it must be enabled, and a control that
    // is itself a window must not be hidden.
    for (const QWidget* w = self_; w; w = w->parentWidget()) {
        if (w->isWindow()) break;
        if (w->isHidden() || w->testAttribute(Qt::WA_ForceDisabled)) return false;
    }
    const QWidget* win = self_->window();
    return win->isEnabled() && !(self_->isWindow() && self_->isHidden());
}

bool ControlBase::Focused() const {
    QWidget* f = QApplication::focusWidget();
    // Focus on an inner widget of this control, such as a viewport, also counts, via
    // NearestControl.
    return f && (f == self_ || NearestControl(f) == self_);
}

void ControlBase::SetFocus() { self_->setFocus(Qt::OtherFocusReason); }

bool ControlBase::beforeEvent(QEvent* e) {
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
        // Replayed drag events skip the layer's mouse events and go straight to Qt.
        if (detail::IsDragReplay(e)) return false;
        auto* me = static_cast<QMouseEvent*>(e);
        detail::NoteMousePos(me->globalPosition().toPoint());
        EventArgs a;
        // Button code: 1 right, 2 middle, 0 for left and for no button, as in a move.
        a.button = me->button() == Qt::RightButton ? 1 : me->button() == Qt::MiddleButton ? 2 : 0;
        a.x = int(me->position().x());
        a.y = int(me->position().y());
        // shift also carries the mouse buttons held during the event.
        a.shift = ShiftFromQt(me->modifiers(), me->buttons());
        if (e->type() == QEvent::MouseButtonPress) {
            fire(evMouseDown, a);
            if (me->button() == Qt::LeftButton) {
                // pressed_ records a left press for the click-on-release test in afterEvent.
                pressed_ = true;
                beginAutoDrag(me->globalPosition().toPoint());
            }
        } else if (e->type() == QEvent::MouseButtonRelease) {
            fire(evMouseUp, a);
        } else if (e->type() == QEvent::MouseButtonDblClick) {
            // A double click keeps the button state and adds ssDouble.
            a.shift |= ssDouble;
            fire(evDblClick, a);
            if (me->button() == Qt::LeftButton) beginAutoDrag(me->globalPosition().toPoint());
        } else {
            fire(evMouseMove, a);
        }
        return false;
    }
    case QEvent::ToolTip:
        // Returning true swallows the tooltip while ShowHint is off.
        return !showHint_;
    default:
        return false;
    }
}

void ControlBase::afterEvent(QEvent* e) {
    switch (e->type()) {
    case QEvent::ParentChange:
        parentChanged();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        // Mouse messages belong to the control under the pointer: no parent sees them again.
        e->accept();
        break;
    case QEvent::MouseButtonRelease: {
        auto* me = static_cast<QMouseEvent*>(e);
        e->accept();
        // Only a left release that is not a drag replay can produce a click; pressed_ is cleared
        // in either case.
        if (me->button() != Qt::LeftButton || detail::IsDragReplay(e)) break;
        const bool wasPressed = pressed_;
        pressed_ = false;
        // Needs a press seen by this control and a release inside its rect, so a press dragged off
        // the control gives no click.
        if (clickOnRelease_ && wasPressed && self_->rect().contains(me->position().toPoint())) Click();
        break;
    }
    default:
        break;
    }
}

// ---- keys -----------------------------------------------------------------------------------

int VirtualKeyFromQt(int k, Qt::KeyboardModifiers mods) {
    const bool keypad = mods.testFlag(Qt::KeypadModifier);
    // Qt's codes for digits and letters equal the ASCII values used as virtual keys; keypad digits
    // go to VK_NUMPAD0..9.
    if (k >= Qt::Key_0 && k <= Qt::Key_9) return keypad ? VK_NUMPAD0 + (k - Qt::Key_0) : k;
    if (k >= Qt::Key_A && k <= Qt::Key_Z) return k;
    if (k >= Qt::Key_F1 && k <= Qt::Key_F24) return VK_F1 + (k - Qt::Key_F1);
    switch (k) {
    case Qt::Key_Return: case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Tab: case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Pause: return VK_PAUSE;
    case Qt::Key_CapsLock: return VK_CAPITAL;
    case Qt::Key_Print: return VK_SNAPSHOT;
    case Qt::Key_Help: return VK_HELP;
    case Qt::Key_Clear: return VK_CLEAR;
    case Qt::Key_NumLock: return VK_NUMLOCK;
    case Qt::Key_ScrollLock: return VK_SCROLL;
    case Qt::Key_Asterisk: return keypad ? int(VK_MULTIPLY) : int('8');
    case Qt::Key_Plus: return keypad ? VK_ADD : VK_OEM_PLUS;
    case Qt::Key_Minus: return keypad ? VK_SUBTRACT : VK_OEM_MINUS;
    case Qt::Key_Period: return keypad ? VK_DECIMAL : VK_OEM_PERIOD;
    case Qt::Key_Slash: return keypad ? VK_DIVIDE : VK_OEM_2;
    // Shifted symbols give the virtual key of the key they share, so ':' and ';' both give
    // VK_OEM_1.
    case Qt::Key_Semicolon: case Qt::Key_Colon: return VK_OEM_1;
    case Qt::Key_Equal: return VK_OEM_PLUS;
    case Qt::Key_Comma: case Qt::Key_Less: return VK_OEM_COMMA;
    case Qt::Key_Greater: return VK_OEM_PERIOD;
    case Qt::Key_Question: return VK_OEM_2;
    case Qt::Key_QuoteLeft: case Qt::Key_AsciiTilde: return VK_OEM_3;
    case Qt::Key_BracketLeft: case Qt::Key_BraceLeft: return VK_OEM_4;
    case Qt::Key_Backslash: case Qt::Key_Bar: return VK_OEM_5;
    case Qt::Key_BracketRight: case Qt::Key_BraceRight: return VK_OEM_6;
    case Qt::Key_Apostrophe: case Qt::Key_QuoteDbl: return VK_OEM_7;
    case Qt::Key_Underscore: return VK_OEM_MINUS;
    // Keys without a mapping give 0.
    default: return 0;
    }
}

int QtKeyFromVirtual(int vk) {
    // Covers only a subset: numpad digits come back as plain digits, so the keypad distinction is
    // lost, and OEM and operator keys give Key_unknown.
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) return vk;
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) return Qt::Key_0 + (vk - VK_NUMPAD0);
    if (vk >= VK_F1 && vk <= VK_F1 + 23) return Qt::Key_F1 + (vk - VK_F1);
    switch (vk) {
    case VK_RETURN: return Qt::Key_Return;
    case VK_ESCAPE: return Qt::Key_Escape;
    case VK_TAB: return Qt::Key_Tab;
    case VK_BACK: return Qt::Key_Backspace;
    case VK_SPACE: return Qt::Key_Space;
    case VK_PRIOR: return Qt::Key_PageUp;
    case VK_NEXT: return Qt::Key_PageDown;
    case VK_END: return Qt::Key_End;
    case VK_HOME: return Qt::Key_Home;
    case VK_LEFT: return Qt::Key_Left;
    case VK_UP: return Qt::Key_Up;
    case VK_RIGHT: return Qt::Key_Right;
    case VK_DOWN: return Qt::Key_Down;
    case VK_INSERT: return Qt::Key_Insert;
    case VK_DELETE: return Qt::Key_Delete;
    default: return Qt::Key_unknown;
    }
}

unsigned ShiftFromQt(Qt::KeyboardModifiers mods, Qt::MouseButtons buttons) {
    // Modifier keys and held mouse buttons merge into one shift set; Meta and other buttons are
    // not mapped.
    unsigned s = 0;
    if (mods & Qt::ShiftModifier) s |= ssShift;
    if (mods & Qt::AltModifier) s |= ssAlt;
    if (mods & Qt::ControlModifier) s |= ssCtrl;
    if (buttons & Qt::LeftButton) s |= ssLeft;
    if (buttons & Qt::RightButton) s |= ssRight;
    if (buttons & Qt::MiddleButton) s |= ssMiddle;
    return s;
}

} // namespace kt
