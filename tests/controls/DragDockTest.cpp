// Drag and dock inside the application, driven by real mouse and key events on a shown form.
#include "TestSupport.h"
#include "controls/KtForm.h"
#include "controls/KtProps.h"
#include "controls/KtStdCtrls.h"
#include "controls/SelectPnl.h"

#include <QApplication>
#include <QCursor>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;
using Trail = std::vector<std::string>;

namespace {

// Gives each recorded event id the name used in the log lines; any other id shows as "?".
const char* eventName(kt::EventId id) {
    switch (id) {
    case kt::evStartDrag:
        return "StartDrag";
    case kt::evDragOver:
        return "DragOver";
    case kt::evDragDrop:
        return "DragDrop";
    case kt::evEndDrag:
        return "EndDrag";
    case kt::evStartDock:
        return "StartDock";
    case kt::evEndDock:
        return "EndDock";
    case kt::evDockOver:
        return "DockOver";
    case kt::evDockDrop:
        return "DockDrop";
    case kt::evGetSiteInfo:
        return "GetSiteInfo";
    case kt::evUnDock:
        return "UnDock";
    case kt::evMouseDown:
        return "MouseDown";
    case kt::evMouseMove:
        return "MouseMove";
    case kt::evMouseUp:
        return "MouseUp";
    case kt::evClick:
        return "Click";
    case kt::evKeyDown:
        return "KeyDown";
    default:
        return "?";
    }
}

std::string nameOf(const QObject* o) {
    return o ? o->objectName().toStdString() : "nil";
}

// "sender Event [state] x,y target [-> new site]"
std::string describe(kt::EventId id, const kt::EventArgs& a) {
    // Builds one log line as sender, event name, then for over events the state, then the point
    // and the target, with null objects written as "nil".
    std::string s = nameOf(a.sender) + ' ' + eventName(id);
    if (id == kt::evDragOver || id == kt::evDockOver) {
        // The event's value is read as an index into this order: 0 enter, 1 leave, 2 move.
        static const char* const states[] = {" enter", " leave", " move"};
        s += states[a.value.toInt()];
    }
    s += ' ' + std::to_string(a.x) + ',' + std::to_string(a.y) + ' ' + nameOf(a.target);
    // For UnDock the value holds the site the control is moving to.
    if (id == kt::evUnDock) s += " -> " + nameOf(a.value.value<QObject*>());
    return s;
}

// Builds an expected line whose point depends on the drag threshold, so the trails hold for any
// platform value.
std::string at(const char* head, QPoint p, const char* tail) {
    return std::string(head) + ' ' + std::to_string(p.x()) + ',' + std::to_string(p.y()) + ' ' + tail;
}

// Logs the events of a control; `then` (optional) answers for it after the log line is written.
void record(QWidget* w, Trail& log, std::initializer_list<kt::EventId> ids,
            std::function<void(kt::EventId, kt::EventArgs&)> then = {}) {
    // The lambda keeps `log` by reference, so the trail must outlive the control's handlers; the
    // fixture's own member does. `then` runs after the line is logged, so answers it gives cannot
    // change the logged text.
    for (kt::EventId id : ids)
        kt::AsControl(w)->setHandler(id, [&log, id, then](kt::EventArgs& a) {
            log.push_back(describe(id, a));
            if (then) then(id, a);
        });
}

const std::initializer_list<kt::EventId> kDragEvents = {kt::evStartDrag, kt::evDragOver, kt::evDragDrop,
                                                        kt::evEndDrag};
const std::initializer_list<kt::EventId> kDockEvents = {kt::evStartDock, kt::evEndDock,     kt::evDockOver,
                                                        kt::evDockDrop,  kt::evGetSiteInfo, kt::evUnDock};

// The position, in `receiver`'s coordinates, of point p of `over`: Qt sends the moves of a
// pressed button to the widget that took the press, wherever the pointer is.
QPoint via(QWidget* receiver, QWidget* over, QPoint p) {
    return receiver->mapFromGlobal(over->mapToGlobal(p));
}

// Every pointer position that must cross or just miss the start of a drag is derived from this
// threshold.
int dragDistance() {
    return QApplication::startDragDistance();
}

Qt::CursorShape overrideShape() {
    const QCursor* c = QGuiApplication::overrideCursor();
    return c ? c->shape() : Qt::BitmapCursor; // BitmapCursor: none set
}

// ed2 lies 50 pixels below ed1, so a drop point on ed2 reads 50 larger in y when reported in ed1's
// terms, e.g. (20, 9) on ed2 is (20, 59) on ed1.
class DragTest : public ::testing::Test {
protected:
    void SetUp() override {
        form = kt::CreateForm<TKtForm>();
        form->setObjectName(u"form"_s);
        form->resize(400, 300);
        ed1 = form->Create<TEdit>(form, u"ed1"_s);
        ed1->SetBounds(10, 10, 121, 21);
        ed2 = form->Create<TEdit>(form, u"ed2"_s);
        ed2->SetBounds(10, 60, 121, 21);
        ed1->SetDragMode(dmAutomatic);
        form->show();
        QApplication::setActiveWindow(form);
        // Waiting for the active window ensures the simulated mouse and key events reach this
        // form.
        ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    }
    void TearDown() override {
        // Each test must end with no override cursor left behind by a drag.
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr); // every drag gave its cursor back
        delete form;
    }

public:
    // Presses on ed1 at (5, 5) and moves just far enough to start its automatic drag.
    void startOnEd1() {
        // The move is exactly the threshold, the smallest distance that starts the drag.
        QTest::mousePress(ed1, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseMove(ed1, QPoint(5 + dragDistance(), 5));
    }
    void moveOver(QWidget* source, QWidget* over, QPoint p) {
        QTest::mouseMove(source, via(source, over, p));
    }
    void releaseOver(QWidget* source, QWidget* over, QPoint p) {
        QTest::mouseRelease(source, Qt::LeftButton, {}, via(source, over, p));
    }

    TKtForm* form = nullptr;
    TEdit* ed1 = nullptr;
    TEdit* ed2 = nullptr;
    Trail log;
};

} // namespace

TEST_F(DragTest, AutomaticDragFromOneEditDropsOnAnother) {
    // MouseUp and Click are recorded but must not appear: a started drag swallows the release and
    // the click, and the move that starts the drag is not logged as a MouseMove either.
    record(ed1, log,
           {kt::evMouseDown, kt::evMouseMove, kt::evMouseUp, kt::evClick, kt::evStartDrag, kt::evEndDrag});
    record(ed2, log, {kt::evDragOver, kt::evDragDrop});

    QTest::mousePress(ed1, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseMove(ed1, QPoint(4 + dragDistance(), 5)); // one pixel short of the threshold
    EXPECT_FALSE(ed1->Dragging());
    QTest::mouseMove(ed1, QPoint(5 + dragDistance(), 5));
    EXPECT_TRUE(ed1->Dragging());
    // While still over ed1 the cursor shows the drag is refused, because ed1 has no OnDragOver.
    EXPECT_EQ(overrideShape(), Qt::ForbiddenCursor); // over itself, and it takes nothing
    moveOver(ed1, ed2, QPoint(7, 8));
    EXPECT_EQ(overrideShape(), Qt::DragMoveCursor); // DragCursor crDrag over an accepting target
    moveOver(ed1, ed2, QPoint(20, 9));
    // Releasing over ed2 first sends it a leave and then the drop, as the expected trail shows.
    releaseOver(ed1, ed2, QPoint(20, 9));

    EXPECT_FALSE(ed1->Dragging());
    // ed2 lies 50 pixels below ed1: the source's end event has the drop point in its own terms.
    EXPECT_EQ(log, (Trail{
                       "ed1 MouseDown 5,5 nil",
                       at("ed1 MouseMove", QPoint(4 + dragDistance(), 5), "nil"),
                       "ed1 StartDrag 0,0 nil",
                       "ed2 DragOver enter 7,8 ed1",
                       "ed2 DragOver move 20,9 ed1",
                       "ed2 DragOver leave 20,9 ed1",
                       "ed2 DragDrop 20,9 ed1",
                       "ed1 EndDrag 20,59 ed2",
                   }));
}

TEST_F(DragTest, PressThatDoesNotMoveFarEnoughStaysAClick) {
    record(ed1, log, {kt::evMouseDown, kt::evMouseUp, kt::evClick, kt::evStartDrag, kt::evEndDrag});
    QTest::mousePress(ed1, Qt::LeftButton, {}, QPoint(5, 5));
    // The vertical move stops one pixel short of the threshold, so the press remains an ordinary
    // click.
    QTest::mouseMove(ed1, QPoint(5, 4 + dragDistance()));
    QTest::mouseRelease(ed1, Qt::LeftButton, {}, QPoint(5, 4 + dragDistance()));
    EXPECT_FALSE(ed1->Dragging());
    EXPECT_EQ(log, (Trail{"ed1 MouseDown 5,5 nil", at("ed1 MouseUp", QPoint(5, 4 + dragDistance()), "nil"),
                          "ed1 Click 0,0 nil"}));
}

TEST_F(DragTest, DraggedButtonLetsGoOfItsPressWithoutAClick) {
    auto* btn = form->Create<TButton>(form, u"btn"_s);
    btn->SetBounds(200, 10, 75, 25);
    btn->SetDragMode(dmAutomatic);
    record(btn, log, {kt::evClick, kt::evStartDrag, kt::evEndDrag});
    QTest::mousePress(btn, Qt::LeftButton, {}, QPoint(10, 10));
    // The button shows pressed while the mouse is held and stops showing it once the drag takes
    // over.
    EXPECT_TRUE(btn->isDown());
    QTest::mouseMove(btn, QPoint(10 + dragDistance(), 10));
    EXPECT_FALSE(btn->isDown()); // the drag has the mouse now
    // Back over the button and released there: a drop nobody takes, still no click.
    QTest::mouseMove(btn, QPoint(12, 12));
    QTest::mouseRelease(btn, Qt::LeftButton, {}, QPoint(12, 12));
    EXPECT_FALSE(btn->isDown());
    EXPECT_EQ(log, (Trail{"btn StartDrag 0,0 nil", "btn EndDrag 0,0 nil"}));
}

TEST_F(DragTest, TheTargetsLastAnswerDecidesTheDrop) {
    using Answer = std::function<bool(int x)>; // OnDragOver's accept for a pointer at x; empty: no handler
    // Each case sets ed2's answer; the drag enters at x = 7 and ends at x = 25, so only the answer
    // at 25 decides the drop.
    struct Case {
        const char* name;
        Answer answer;
        bool dropped;
    } cases[] = {
        {"handler leaves accept as it is", [](int) { return true; }, true},
        {"handler refuses", [](int) { return false; }, false},
        {"no OnDragOver handler", {}, false},
        {"refuses on entering, accepts where it is dropped", [](int x) { return x >= 20; }, true},
        {"accepts on entering, refuses where it is dropped", [](int x) { return x < 20; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        record(ed1, log, {kt::evClick, kt::evStartDrag, kt::evEndDrag});
        record(ed2, log, {kt::evDragDrop});
        if (c.answer) {
            // The handler captures the loop's case by reference, which is fine because the drag
            // finishes inside this iteration.
            ed2->SetOnDragOver([&](kt::EventArgs& a) {
                EXPECT_TRUE(a.accept); // an assigned handler starts from accept
                a.accept = c.answer(a.x);
            });
        } else {
            // Clearing the handler leaves ed2 with no OnDragOver, which counts as refusing.
            ed2->SetOnDragOver({});
        }
        startOnEd1();
        moveOver(ed1, ed2, QPoint(7, 8));
        moveOver(ed1, ed2, QPoint(25, 8));
        // The cursor already shows the last answer before the release.
        EXPECT_EQ(overrideShape(), c.dropped ? Qt::DragMoveCursor : Qt::ForbiddenCursor);
        releaseOver(ed1, ed2, QPoint(25, 8));
        if (c.dropped)
            EXPECT_EQ(log,
                      (Trail{"ed1 StartDrag 0,0 nil", "ed2 DragDrop 25,8 ed1", "ed1 EndDrag 25,58 ed2"}));
        else
            EXPECT_EQ(log, (Trail{"ed1 StartDrag 0,0 nil", "ed1 EndDrag 0,0 nil"}));
        EXPECT_FALSE(ed1->Dragging());
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
}

TEST_F(DragTest, WaysADragEnds) {
    struct Case {
        const char* name;
        std::function<void(DragTest&)> end; // the mouse is over ed2 (30, 8), left button held
        bool dropped;
    } cases[] = {
        {"left button released", [](DragTest& t) { t.releaseOver(t.ed1, t.ed2, QPoint(30, 8)); }, true},
        {"Escape",
         [](DragTest& t) {
             // Escape is sent to ed1, yet no KeyDown is logged: the drag takes the key and ends
             // without a drop; the later release then does nothing.
             QTest::keyClick(t.ed1, Qt::Key_Escape);
             t.releaseOver(t.ed1, t.ed2, QPoint(30, 8));
         },
         false},
        {"EndDrag(true)",
         [](DragTest& t) {
             // EndDrag(true) drops where the pointer is, on ed2 at (30, 8), just like a release.
             t.ed1->EndDrag(true);
             t.releaseOver(t.ed1, t.ed2, QPoint(30, 8));
         },
         true},
        {"EndDrag(false)",
         [](DragTest& t) {
             t.ed1->EndDrag(false);
             t.releaseOver(t.ed1, t.ed2, QPoint(30, 8));
         },
         false},
        {"right button pressed",
         [](DragTest& t) {
             const QPoint p = via(t.ed1, t.ed2, QPoint(30, 8));
             // Pressing the right button while dragging cancels the drag; neither that button's
             // release nor the left button's adds any event.
             QTest::mousePress(t.ed1, Qt::RightButton, {}, p);
             QTest::mouseRelease(t.ed1, Qt::RightButton, {}, p);
             QTest::mouseRelease(t.ed1, Qt::LeftButton, {}, p);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        // ed1 holds the focus so a key it does not log would show whether the drag or the edit
        // took Escape.
        ed1->SetFocus();
        record(ed1, log, {kt::evClick, kt::evKeyDown, kt::evStartDrag, kt::evEndDrag});
        record(ed2, log, {kt::evDragOver, kt::evDragDrop});
        startOnEd1();
        moveOver(ed1, ed2, QPoint(30, 8));
        c.end(*this);
        Trail want{"ed1 StartDrag 0,0 nil", "ed2 DragOver enter 30,8 ed1", "ed2 DragOver leave 30,8 ed1"};
        if (c.dropped) {
            want.push_back("ed2 DragDrop 30,8 ed1");
            want.push_back("ed1 EndDrag 30,58 ed2");
        } else {
            want.push_back("ed1 EndDrag 0,0 nil");
        }
        // No click, and Escape belongs to the drag, not to the focused edit.
        EXPECT_EQ(log, want);
        EXPECT_FALSE(ed1->Dragging());
    }
}

TEST_F(DragTest, BeginDragFromMouseDownStartsAtOnce) {
    // In manual mode no threshold applies: BeginDrag(true) inside OnMouseDown starts the drag at
    // the press itself.
    ed1->SetDragMode(dmManual);
    record(ed1, log, {kt::evStartDrag, kt::evEndDrag});
    ed1->SetOnMouseDown([&](kt::EventArgs&) {
        log.push_back("ed1 MouseDown");
        ed1->BeginDrag(true);
    });
    record(ed2, log, {kt::evDragOver, kt::evDragDrop});
    QTest::mousePress(ed1, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(ed1->Dragging());
    releaseOver(ed1, ed2, QPoint(3, 4)); // no move in between: the release itself finds ed2
    EXPECT_EQ(log, (Trail{"ed1 MouseDown", "ed1 StartDrag 0,0 nil", "ed2 DragOver enter 3,4 ed1",
                          "ed2 DragOver leave 3,4 ed1", "ed2 DragDrop 3,4 ed1", "ed1 EndDrag 3,54 ed2"}));
}

// ---- docking ----------------------------------------------------------------------------------

namespace {

// siteA at (10, 100) holds pnl at (10, 10); siteB at (200, 10) holds siteC at (20, 100). All three
// are dock sites and pnl is dragged by the mouse as a dock.
class DockTest : public DragTest {
protected:
    void SetUp() override {
        DragTest::SetUp();
        siteA = form->Create<TPanel>(form, u"siteA"_s);
        siteA->SetBounds(10, 100, 150, 120);
        pnl = form->Create<TPanel>(siteA, u"pnl"_s);
        pnl->SetBounds(10, 10, 60, 40);
        siteB = form->Create<TPanel>(form, u"siteB"_s);
        siteB->SetBounds(200, 10, 180, 280);
        siteC = form->Create<TPanel>(siteB, u"siteC"_s);
        siteC->SetBounds(20, 100, 140, 80);
        for (TPanel* s : {siteA, siteB, siteC})
            s->SetDockSite(true);
        pnl->SetDragKind(dkDock);
        pnl->SetDragMode(dmAutomatic);
    }

    // Grabs pnl at (5, 5), takes it over `over` to its point p and lets go there.
    void dockOnto(QWidget* over, QPoint p) {
        // The two moves, the first 3 pixels left of p, let the target see an enter and then a move
        // before the release.
        QTest::mousePress(pnl, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseMove(pnl, QPoint(5 + dragDistance(), 5));
        moveOver(pnl, over, p - QPoint(3, 0));
        moveOver(pnl, over, p);
        releaseOver(pnl, over, p);
    }

public:
    TPanel *siteA = nullptr, *pnl = nullptr, *siteB = nullptr, *siteC = nullptr;
};

} // namespace

TEST_F(DockTest, PanelDocksIntoASiteOnceItsHostLetsItGo) {
    int undocks = 0;
    for (QWidget* w :
         {static_cast<QWidget*>(pnl), static_cast<QWidget*>(siteA), static_cast<QWidget*>(siteB)})
        record(w, log, kDockEvents, [&](kt::EventId id, kt::EventArgs& a) {
            if (id == kt::evUnDock && ++undocks == 1) a.accept = false;
        });
    const QPoint onPnl(5 + dragDistance(), 5);
    // pnl is a child of siteA, so the starting point in siteA's terms is the point on pnl plus
    // pnl's position.
    const QPoint onSiteA = onPnl + pnl->pos();
    // siteB's first point is (30, 20) - (3, 0) = (27, 20); in siteA's terms that is (200 + 27 -
    // 10, 10 + 20 - 100) = (217, -70).
    const Trail untilUnDock{
        "pnl StartDock 0,0 nil",
        at("siteA GetSiteInfo", onSiteA, "pnl"), // the pointer is over pnl itself: its host is the site
        at("siteA DockOver enter", onSiteA, "pnl"),
        "siteB GetSiteInfo 27,20 pnl",
        "siteA DockOver leave 217,-70 pnl",
        "siteB DockOver enter 27,20 pnl",
        "siteB GetSiteInfo 30,20 pnl",
        "siteB DockOver move 30,20 pnl",
        "siteB DockOver leave 30,20 pnl",
        "siteA UnDock 0,0 pnl -> siteB",
    };

    dockOnto(siteB, QPoint(30, 20));
    Trail want = untilUnDock;
    want.push_back("pnl EndDock 0,0 nil");
    EXPECT_EQ(log, want);
    // The refused UnDock keeps pnl in siteA at its old bounds and the EndDock has no target.
    EXPECT_EQ(pnl->parentWidget(), siteA);
    EXPECT_EQ(pnl->geometry(), QRect(10, 10, 60, 40));

    log.clear();
    dockOnto(siteB, QPoint(30, 20));
    want = untilUnDock;
    want.push_back("siteB DockDrop 30,20 pnl");
    want.push_back("pnl EndDock 5,5 siteB");
    EXPECT_EQ(log, want);
    EXPECT_EQ(pnl->parentWidget(), siteB);
    // The grabbed point (5, 5) sits at the drop point (30, 20), so pnl's top-left is (25, 15).
    EXPECT_EQ(pnl->geometry(), QRect(25, 15, 60, 40)); // where the grabbed point was let go
    EXPECT_TRUE(pnl->isVisible());
    EXPECT_EQ(QApplication::widgetAt(siteB->mapToGlobal(QPoint(30, 20))), pnl);
}

TEST_F(DockTest, WhichSiteTakesTheDock) {
    // The drop point lies in siteC, which lies in siteB.
    struct Case {
        const char* name;
        std::function<void(kt::EventId, kt::EventArgs&)> siteC;
        // A pointer to a fixture member, read through `this` after SetUp has created the panels.
        TPanel* DockTest::*parent;
        QPoint topLeft;
    } cases[] = {
        {"the inner site", {}, &DockTest::siteC, QPoint(25, 15)},
        {"inner CanDock false: the outer site",
         [](kt::EventId id, kt::EventArgs& a) {
             if (id == kt::evGetSiteInfo) a.accept = false;
         },
         &DockTest::siteB, QPoint(45, 115)},
        {"inner influence rect misses the pointer: the outer site",
         [](kt::EventId id, kt::EventArgs& a) {
             // The influence rectangle shrinks to 10x10 at its own top-left, so the pointer at
             // (30, 20) falls outside it.
             if (id == kt::evGetSiteInfo) a.value = QRect(a.value.toRect().topLeft(), QSize(10, 10));
         },
         &DockTest::siteB, QPoint(45, 115)},
        {"inner DockOver refuses: no dock",
         [](kt::EventId id, kt::EventArgs& a) {
             // A refusal in DockOver stops the dock entirely; siteB is not tried and pnl stays in
             // siteA at (10, 10).
             if (id == kt::evDockOver) a.accept = false;
         },
         &DockTest::siteA, QPoint(10, 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        // Each case puts pnl back in siteA at its starting bounds, since an earlier case may have
        // moved it.
        pnl->setParent(siteA);
        pnl->SetBounds(10, 10, 60, 40);
        pnl->show();
        record(pnl, log, {kt::evEndDock});
        record(siteB, log, {kt::evDockDrop});
        record(siteC, log, {kt::evDockDrop, kt::evGetSiteInfo, kt::evDockOver}, c.siteC);
        dockOnto(siteC, QPoint(30, 20));
        TPanel* parent = this->*c.parent;
        EXPECT_EQ(pnl->parentWidget(), parent);
        EXPECT_EQ(pnl->pos(), c.topLeft);
        const Trail& l = log;
        const std::string last = l.empty() ? std::string() : l.back();
        EXPECT_EQ(last, parent == siteA ? "pnl EndDock 0,0 nil" : "pnl EndDock 5,5 " + nameOf(parent));
        const bool siteCDropped = std::find(l.begin(), l.end(), "siteC DockDrop 30,20 pnl") != l.end();
        // siteC lies at (20, 100) in siteB, so (30, 20) in siteC is (50, 120) in siteB and pnl
        // lands at (50 - 5, 120 - 5) = (45, 115).
        const bool siteBDropped = std::find(l.begin(), l.end(), "siteB DockDrop 50,120 pnl") != l.end();
        EXPECT_EQ(siteCDropped, parent == siteC);
        EXPECT_EQ(siteBDropped, parent == siteB);
    }
}

// ---- the select panel -------------------------------------------------------------------------

namespace {

// Puts a select panel at (8, 120) and moves ed2 below it to (8, 240); the panel's drag events are
// recorded from the start.
class SelectPanelDragTest : public DragTest {
protected:
    void SetUp() override {
        DragTest::SetUp();
        panel = form->Create<TSelectPanel>(form, u"sp01"_s);
        panel->SetBounds(8, 120, 353, 45);
        ed2->SetBounds(8, 240, 121, 21);
        record(panel, log, kDragEvents);
    }
    // Where point p of a child of RangePanel lies in the panel, added up by hand.
    QPoint inPanel(QWidget* child, QPoint p) const { return panel->RangePanel->pos() + child->pos() + p; }

    TSelectPanel* panel = nullptr;
};

} // namespace

TEST_F(SelectPanelDragTest, DropOnBeginEditComesFromThePanel) {
    record(ed1, log, {kt::evEndDrag});
    startOnEd1();
    moveOver(ed1, panel->BeginEdit, QPoint(6, 7));
    moveOver(ed1, panel->BeginEdit, QPoint(9, 7));
    releaseOver(ed1, panel->BeginEdit, QPoint(9, 7));
    // The drop point in the form is the panel's position plus the point inside it; taking off
    // ed1's (10, 10) gives ed1's terms.
    const QPoint dropInEd1 = QPoint(8, 120) + inPanel(panel->BeginEdit, QPoint(9, 7)) - QPoint(10, 10);
    EXPECT_EQ(log, (Trail{
                       at("sp01 DragOver enter", inPanel(panel->BeginEdit, QPoint(6, 7)), "ed1"),
                       at("sp01 DragOver move", inPanel(panel->BeginEdit, QPoint(9, 7)), "ed1"),
                       at("sp01 DragOver leave", inPanel(panel->BeginEdit, QPoint(9, 7)), "ed1"),
                       at("sp01 DragDrop", inPanel(panel->BeginEdit, QPoint(9, 7)), "ed1"),
                       at("ed1 EndDrag", dropInEd1, "BeginEdit"), // the source learns the real target
                   }));

    // Without the panel's own OnDragOver its children take nothing, as the panel would not.
    log.clear();
    // The handler set by `record` left accept as it was; with the panel's OnDragOver cleared, its
    // children refuse and the drag ends with no target.
    panel->SetOnDragOver({});
    startOnEd1();
    moveOver(ed1, panel->BeginEdit, QPoint(6, 7));
    releaseOver(ed1, panel->BeginEdit, QPoint(6, 7));
    EXPECT_EQ(log, (Trail{"ed1 EndDrag 0,0 nil"}));
}

TEST_F(SelectPanelDragTest, ButtonsSpeakForThemselvesAndChildSourcesThroughThePanel) {
    // Over BeginButton the panel hears only that the pointer left BeginEdit.
    record(ed1, log, {kt::evEndDrag});
    startOnEd1();
    moveOver(ed1, panel->BeginEdit, QPoint(6, 7));
    // BeginButton has no recorded handler and takes nothing, so the drop ends with no target.
    moveOver(ed1, panel->BeginButton, QPoint(5, 5));
    releaseOver(ed1, panel->BeginButton, QPoint(5, 5));
    EXPECT_EQ(log, (Trail{
                       at("sp01 DragOver enter", inPanel(panel->BeginEdit, QPoint(6, 7)), "ed1"),
                       at("sp01 DragOver leave", inPanel(panel->BeginButton, QPoint(5, 5)), "ed1"),
                       "ed1 EndDrag 0,0 nil",
                   }));

    // EndEdit as the source: the panel starts and ends the drag, in its own coordinates.
    log.clear();
    // Only EndEdit drags now, so any events come from that drag alone.
    ed1->SetDragMode(dmManual);
    panel->EndEdit->SetDragMode(dmAutomatic);
    record(ed2, log, {kt::evDragOver, kt::evDragDrop});
    QTest::mousePress(panel->EndEdit, Qt::LeftButton, {}, QPoint(4, 4));
    QTest::mouseMove(panel->EndEdit, QPoint(4 + dragDistance(), 4));
    moveOver(panel->EndEdit, ed2, QPoint(11, 6));
    releaseOver(panel->EndEdit, ed2, QPoint(11, 6));
    EXPECT_FALSE(panel->EndEdit->Dragging());
    EXPECT_EQ(
        log, (Trail{
                 "sp01 StartDrag 0,0 nil",
                 // the pointer starts over the source, a child of the panel
                 at("sp01 DragOver enter", inPanel(panel->EndEdit, QPoint(4 + dragDistance(), 4)), "EndEdit"),
                 "sp01 DragOver leave 11,126 EndEdit",
                 "ed2 DragOver enter 11,6 EndEdit",
                 "ed2 DragOver leave 11,6 EndEdit",
                 "ed2 DragDrop 11,6 EndEdit",
                 // ed2 at (8, 240) and the panel at (8, 120) in the form
                 "sp01 EndDrag 11,126 ed2",
             }));
}

TEST(DragProperties, PublishedByName) {
    TPanel panel;
    TLabel label;
    EXPECT_EQ(kt::GetPropText(&panel, u"DragMode"_s), u"dmManual"_s);
    EXPECT_EQ(kt::GetPropText(&panel, u"DragKind"_s), u"dkDrag"_s);
    EXPECT_EQ(kt::GetPropText(&panel, u"DragCursor"_s), u"crDrag"_s);
    EXPECT_EQ(kt::GetPropText(&panel, u"DockSite"_s), u"False"_s);
    // The lower-case name is accepted, so property lookup by name ignores case here.
    EXPECT_TRUE(kt::SetProp(&panel, u"dragmode"_s, u"dmAutomatic"_s));
    EXPECT_TRUE(kt::SetProp(&panel, u"DragKind"_s, u"dkDock"_s));
    EXPECT_TRUE(kt::SetProp(&panel, u"DockSite"_s, u"True"_s));
    EXPECT_EQ(panel.DragMode(), dmAutomatic);
    EXPECT_EQ(panel.DragKind(), dkDock);
    EXPECT_TRUE(panel.DockSite());

    const QString anyControl[] = {u"OnStartDrag"_s, u"OnDragOver"_s,  u"OnDragDrop"_s,
                                  u"OnEndDrag"_s,   u"OnStartDock"_s, u"OnEndDock"_s};
    const QString windowedOnly[] = {u"OnDockOver"_s, u"OnDockDrop"_s, u"OnGetSiteInfo"_s, u"OnUnDock"_s,
                                    u"DockSite"_s};
    TSelectPanel select;
    for (const QString& n : anyControl) {
        // Drag events are published on the select panel and on the label alike.
        EXPECT_EQ(kt::FindProperty(&select, n).kind, kt::PropKind::Event) << n.toStdString();
        EXPECT_TRUE(kt::HasProperty(&label, n)) << n.toStdString();
    }
    for (const QString& n : windowedOnly) {
        EXPECT_TRUE(kt::HasProperty(&select, n)) << n.toStdString();
        // The dock-site events and DockSite exist on the select panel but not on the label.
        EXPECT_FALSE(kt::HasProperty(&label, n)) << n.toStdString(); // a label is no dock site
    }
    // A handler set by name is the one the control raises.
    int raised = 0;
    // Setting a handler by name makes it the one raised, so firing the event once runs it exactly
    // once.
    kt::SetMethodPropByName(&select, u"OnGetSiteInfo"_s, kt::Handler([&](kt::EventArgs&) { ++raised; }));
    select.fire(kt::evGetSiteInfo);
    EXPECT_EQ(raised, 1);
}
