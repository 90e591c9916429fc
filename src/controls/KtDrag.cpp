// The drag manager: drag and dock inside the application, on plain mouse events.
//
// While a drag is armed or running the manager filters the application's events (installed
// last, so it sees them before the key preview of the forms). Qt sends the moves and the release
// to the widget that took the press, wherever the pointer is; the pointer's global position is
// all the manager needs to find the control under it.
#include "controls/KtControl.h"
#include "controls/KtHub.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QRect>

#include <cstdlib>
#include <optional>

namespace kt {

namespace {
std::optional<QPoint> g_lastMouse;
const QEvent* g_replay = nullptr;
} // namespace

namespace detail {
void NoteMousePos(const QPoint& globalPos) {
    g_lastMouse = globalPos;
}
bool IsDragReplay(const QEvent* e) {
    return e && e == g_replay;
}
} // namespace detail

class DragManager final : public QObject {
public:
    static DragManager* instance() {
        if (!current()) current() = new DragManager(qApp);
        return current();
    }
    static DragManager* ifAny() { return current(); }

    bool idle() const { return phase_ == Phase::Idle; }
    bool active() const { return phase_ == Phase::Active; }
    bool armedFor(const QWidget* w) const { return phase_ == Phase::Pending && source_ == w; }
    QWidget* source() const { return source_.data(); }

    void arm(ControlBase* src, const QPoint& global, int threshold) {
        if (!idle()) return;
        setUp(src, global);
        threshold_ = threshold < 0 ? QApplication::startDragDistance() : threshold;
        phase_ = Phase::Pending;
        qApp->installEventFilter(this);
    }

    void start(ControlBase* src, const QPoint& global) {
        if (!armedFor(src->widget())) {
            if (!idle()) return;
            setUp(src, global);
            qApp->installEventFilter(this);
        }
        activate();
    }

    void disarm() {
        phase_ = Phase::Idle;
        source_ = nullptr;
        target_ = nullptr;
        qApp->removeEventFilter(this);
        if (cursorSet_) QGuiApplication::restoreOverrideCursor();
        cursorSet_ = false;
    }

    // Ends the running drag: leave, then drop (or not), then the source's end event. The drag is
    // over before the first handler runs, so a handler may start the next one.
    void finish(bool drop) {
        if (!active()) return;
        const QPointer<QWidget> src = source_, tgt = target_;
        const bool dropIt = drop && tgt && accepted_;
        const TDragKind kind = kind_;
        const QPoint pos = pos_, grab = grab_;
        disarm();
        if (tgt) over(kind, tgt, src, pos, dsDragLeave);
        QWidget* dropTarget = nullptr;
        if (kind == dkDrag) {
            if (dropIt && tgt && src) {
                EventArgs a = argsAt(tgt, src, pos);
                AsControl(tgt)->fire(evDragDrop, a);
                dropTarget = tgt;
            }
        } else if (dropIt && tgt && src && dockInto(src, tgt, pos, grab)) {
            dropTarget = tgt;
        }
        if (!src) return;
        EventArgs a;
        a.sender = src;
        a.target = dropTarget;
        if (dropTarget) setPoint(a, src, pos);
        AsControl(src)->fire(kind == dkDrag ? evEndDrag : evEndDock, a);
    }

    // A control on its way out is neither source nor target any more (its control part is
    // already gone while its widget still gets events).
    void forget(const QWidget* w) {
        if (w == source_) disarm();
        if (w == target_) {
            target_ = nullptr;
            accepted_ = false;
        }
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (idle() || !o->isWidgetType()) return false; // window-level copies go their way
        if (e == g_replay) return false;
        if (!source_) { // the source is gone: nobody is left to tell
            disarm();
            return false;
        }
        auto* w = static_cast<QWidget*>(o);
        switch (e->type()) {
        case QEvent::MouseMove: {
            auto* me = static_cast<QMouseEvent*>(e);
            pos_ = me->globalPosition().toPoint();
            if (phase_ == Phase::Pending) {
                if (!(me->buttons() & Qt::LeftButton)) { // the release went past us
                    disarm();
                    return false;
                }
                const QPoint d = pos_ - start_;
                if (std::abs(d.x()) < threshold_ && std::abs(d.y()) < threshold_) return false;
                takeBackPress(w, me);
                activate();
                return true;
            }
            takeBackPress(w, me);
            dragTo(pos_);
            return true;
        }
        case QEvent::MouseButtonRelease: {
            auto* me = static_cast<QMouseEvent*>(e);
            if (phase_ == Phase::Pending) {
                if (me->button() == Qt::LeftButton) disarm(); // never moved far enough: a click
                return false;
            }
            pos_ = me->globalPosition().toPoint();
            takeBackPress(w, me);
            if (me->button() == Qt::LeftButton) {
                if (pos_ != over_) dragTo(pos_); // released elsewhere than the last move
                if (active()) finish(true);
            }
            return true;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            if (phase_ == Phase::Pending) return false;
            auto* me = static_cast<QMouseEvent*>(e);
            if (me->button() != Qt::LeftButton) finish(false);
            return true;
        }
        case QEvent::KeyPress:
            if (active() && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
                finish(false);
                return true;
            }
            return false;
        default:
            return false;
        }
    }

private:
    enum class Phase { Idle, Pending, Active };

    static QPointer<DragManager>& current() {
        static QPointer<DragManager> m;
        return m;
    }

    explicit DragManager(QObject* parent) : QObject(parent) {}

    void setUp(ControlBase* src, const QPoint& global) {
        source_ = src->widget();
        kind_ = src->DragKind();
        start_ = pos_ = global;
        grab_ = source_->mapFromGlobal(global);
        target_ = nullptr;
        accepted_ = false;
        pressHeld_ = true;
    }

    void activate() {
        phase_ = Phase::Active;
        ControlBase* c = AsControl(source_);
        c->pressed_ = false; // a drag is no click
        QGuiApplication::setOverrideCursor(QCursor(Qt::ForbiddenCursor));
        cursorSet_ = true;
        EventArgs a;
        c->fire(kind_ == dkDrag ? evStartDrag : evStartDock, a);
        if (active() && source_) dragTo(pos_);
    }

    // The widget that took the press still holds it; the drag has the mouse now, so it lets go
    // without a click (released outside itself).
    void takeBackPress(QWidget* holder, QMouseEvent* me) {
        if (!pressHeld_) return;
        pressHeld_ = false;
        const bool held = (me->buttons() & Qt::LeftButton) ||
                          (me->type() == QEvent::MouseButtonRelease && me->button() == Qt::LeftButton);
        if (!held) return;
        const QPointF outside(-1, -1);
        QMouseEvent release(QEvent::MouseButtonRelease, outside, holder->mapToGlobal(outside), Qt::LeftButton,
                            Qt::NoButton, me->modifiers(), me->pointingDevice());
        const QEvent* saved = g_replay;
        g_replay = &release;
        QCoreApplication::sendEvent(holder, &release);
        g_replay = saved;
        // A BeginDrag(true) from OnMouseDown came before the layer noted the press.
        if (source_) AsControl(source_)->pressed_ = false;
    }

    static void setPoint(EventArgs& a, QWidget* receiver, const QPoint& global) {
        const QPoint p = receiver->mapFromGlobal(global);
        a.x = p.x();
        a.y = p.y();
    }

    static EventArgs argsAt(QWidget* receiver, QWidget* src, const QPoint& global) {
        EventArgs a;
        a.sender = receiver;
        a.target = src;
        setPoint(a, receiver, global);
        return a;
    }

    // The nearest enabled control at a global position, in the window there.
    static QWidget* controlAt(const QPoint& global) {
        for (QWidget* w = QApplication::widgetAt(global); w; w = w->isWindow() ? nullptr : w->parentWidget())
            if (AsControl(w) && w->isEnabled()) return w;
        return nullptr;
    }

    // The first dock site from the control under the pointer up that takes the source there.
    QWidget* siteAt(const QPoint& global) {
        QPointer<QWidget> w = controlAt(global);
        while (w && source_) {
            ControlBase* c = AsControl(w);
            if (c && c->isWindowed() && c->DockSite() && w != source_ && !source_->isAncestorOf(w)) {
                EventArgs a = argsAt(w, source_, global);
                a.value = QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
                c->fire(evGetSiteInfo, a);
                if (!w) return nullptr;
                if (a.accept && a.value.toRect().contains(global)) return w;
            }
            w = w->isWindow() ? nullptr : w->parentWidget();
        }
        return nullptr;
    }

    // OnDragOver / OnDockOver; the answer is whether the receiver would take a drop.
    static bool over(TDragKind kind, QWidget* receiver, QWidget* src, const QPoint& global,
                     TDragState state) {
        ControlBase* c = AsControl(receiver);
        EventArgs a = argsAt(receiver, src, global);
        a.value = int(state);
        if (kind == dkDrag) {
            if (!c->OnDragOver()) return false;
            c->fire(evDragOver, a);
        } else {
            c->fire(evDockOver, a);
        }
        return a.accept;
    }

    void dragTo(const QPoint& global) {
        over_ = global;
        QPointer<QWidget> now = kind_ == dkDrag ? controlAt(global) : siteAt(global);
        if (!active() || !source_) return;
        if (now != target_) {
            const QPointer<QWidget> old = target_;
            target_ = nullptr;
            accepted_ = false;
            if (old) over(kind_, old, source_, global, dsDragLeave);
            if (!active() || !source_ || !now) return;
            target_ = now;
            const bool ok = over(kind_, now, source_, global, dsDragEnter);
            if (active() && target_ == now) accepted_ = ok;
        } else if (now) {
            const bool ok = over(kind_, now, source_, global, dsDragMove);
            if (active() && target_ == now) accepted_ = ok;
        }
        if (active() && cursorSet_) {
            const TCursor shape = accepted_ && source_ ? AsControl(source_)->DragCursor() : crNoDrop;
            QGuiApplication::changeOverrideCursor(QCursor(CursorShape(shape)));
        }
    }

    // Undocks the source from its host site (which may refuse) and puts it into the site, its
    // top-left where the pointer, holding it at `grab`, left it.
    static bool dockInto(QWidget* src, QWidget* site, const QPoint& global, const QPoint& grab) {
        const QPointer<QWidget> s(src), t(site);
        if (QWidget* host = AsControl(src)->ParentControl();
            host && AsControl(host)->isWindowed() && AsControl(host)->DockSite()) {
            EventArgs a;
            a.sender = host;
            a.target = src;
            a.value = QVariant::fromValue<QObject*>(site);
            AsControl(host)->fire(evUnDock, a);
            if (!a.accept || !s || !t) return false;
        }
        const QPoint topLeft = t->mapFromGlobal(global) - grab;
        const bool shown = !s->isHidden();
        s->setParent(t);
        AsControl(s)->SetBounds(topLeft.x(), topLeft.y(), s->width(), s->height());
        if (shown) s->show();
        EventArgs a = argsAt(t, s, global);
        AsControl(t)->fire(evDockDrop, a);
        return t;
    }

    Phase phase_ = Phase::Idle;
    QPointer<QWidget> source_;
    TDragKind kind_ = dkDrag;
    QPoint start_, pos_, grab_;
    QPoint over_; // where the targets last heard of the pointer
    int threshold_ = 0;
    QPointer<QWidget> target_;
    bool accepted_ = false;
    bool pressHeld_ = false;
    bool cursorSet_ = false;
};

void ControlBase::BeginDrag(bool immediate, int threshold) {
    DragManager* m = DragManager::instance();
    const QPoint at = g_lastMouse.value_or(QCursor::pos());
    if (immediate)
        m->start(this, at);
    else
        m->arm(this, at, threshold);
}

void ControlBase::beginAutoDrag(const QPoint& globalPos) {
    if (dragMode_ != dmAutomatic) return;
    g_lastMouse = globalPos;
    BeginDrag(false);
}

void ControlBase::EndDrag(bool drop) {
    DragManager* m = DragManager::ifAny();
    if (!m) return;
    if (m->armedFor(self_))
        m->disarm();
    else if (Dragging())
        m->finish(drop);
}

bool ControlBase::Dragging() const {
    const DragManager* m = DragManager::ifAny();
    return m && m->active() && m->source() == self_;
}

namespace detail {
void ForgetDragControl(const QWidget* w) {
    if (DragManager* m = DragManager::ifAny()) m->forget(w);
}
} // namespace detail

} // namespace kt
