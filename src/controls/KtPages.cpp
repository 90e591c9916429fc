/*
 * Implements a page control whose tab bar shows only the sheets with a visible tab. Switching
 * pages is controlled by the control itself rather than by the tab bar. TTabSheet and TPageControl
 * keep links to each other. A sheet joins through SetPageControl (or by being constructed with the
 * control as parent), which triggers insertPage. It leaves through SetPageControl or its
 * destructor, which trigger removePage. Every change to captions, visibility or order rebuilds all
 * tabs from visiblePages. Mouse and key input on the tab bar is intercepted by eventFilter and
 * passed to ChangeActivePage, which raises OnChanging and OnChange. SetActivePage only swaps the
 * visible sheet and raises OnHide and OnShow.
 */
#include "controls/KtPages.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionTab>

namespace {

// The tab strip; paints through the page control when its tabs are owner-drawn.
class PageTabBar : public QTabBar {
public:
    PageTabBar(TPageControl* pc) : QTabBar(pc), pc_(pc) {
        setFocusPolicy(Qt::NoFocus);
        setDrawBase(false);
        setExpanding(false);
        setUsesScrollButtons(true);
    }

protected:
    void paintEvent(QPaintEvent* e) override {
        // With owner drawing on, every tab is drawn by the page control's DrawTab, which a
        // subclass can override, using the tab's rectangle and whether it is the current tab.
        if (!pc_->OwnerDrawTabs()) {
            QTabBar::paintEvent(e);
            return;
        }
        QPainter p(this);
        for (int i = 0; i < count(); ++i) pc_->DrawTab(p, i, tabRect(i), i == currentIndex());
    }

private:
    TPageControl* pc_;
};

} // namespace

// ---- TTabSheet ------------------------------------------------------------------------------

TTabSheet::TTabSheet(QWidget* parent) : kt::Widget<QWidget>(parent) {
    SetTabStop(false);
    setFocusPolicy(Qt::NoFocus);
    // Construction with a page control as parent joins it as the last page; any other parent
    // leaves the sheet unattached.
    if (auto* pc = qobject_cast<TPageControl*>(parent)) SetPageControl(pc);
}

TTabSheet::~TTabSheet() {
    // Removal keeps the page list and the tabs from still showing a sheet that is being destroyed.
    if (pageControl_) pageControl_->removePage(this);
}

void TTabSheet::SetCaption(const QString& c) {
    caption_ = c;
    // Any caption change rebuilds the whole tab strip.
    if (pageControl_) pageControl_->rebuildTabs();
}

void TTabSheet::SetTabVisible(bool on) {
    if (tabVisible_ == on) return;
    tabVisible_ = on;
    if (!pageControl_) return;
    if (!on && pageControl_->ActivePage() == this) {
        // The active page lost its tab: the next page with a tab becomes active.
        TTabSheet* next = pageControl_->FindNextPage(this, true, true);
        // Since this sheet no longer has a tab, FindNextPage cannot return it. The check still
        // guarantees that a page is left empty rather than re-shown when no other page has a tab.
        pageControl_->SetActivePage(next != this ? next : nullptr);
    }
    pageControl_->rebuildTabs();
}

int TTabSheet::PageIndex() const {
    if (!pageControl_) return -1;
    // Position in the full page list, tabless pages included; -1 when the sheet is unattached.
    for (int i = 0; i < pageControl_->PageCount(); ++i)
        if (pageControl_->Pages(i) == this) return i;
    return -1;
}

void TTabSheet::SetPageIndex(int i) {
    if (pageControl_) pageControl_->movePage(this, i);
}

int TTabSheet::TabIndex() const {
    if (!pageControl_ || !tabVisible_) return -1;
    // Position among the pages that have tabs, which matches the tab bar's index.
    return int(pageControl_->visiblePages().indexOf(const_cast<TTabSheet*>(this)));
}

QObject* TTabSheet::PageControlObject() const { return pageControl_.data(); }

// Leaving the old control happens before the new one is set, so the sheet is never listed in two
// controls at once. It is reparented if needed and appended as the last page.
void TTabSheet::SetPageControl(TPageControl* pc) {
    if (pageControl_ == pc) return;
    if (pageControl_) pageControl_->removePage(this);
    pageControl_ = pc;
    if (pc) {
        if (parentWidget() != pc) setParent(pc);
        pc->insertPage(this);
    }
}

// ---- TPageControl ---------------------------------------------------------------------------

TPageControl::TPageControl(QWidget* parent) : kt::Widget<QWidget>(parent), tabBar_(new PageTabBar(this)) {
    resize(289, 193);
    // The filter intercepts clicks on the tab bar so that changing pages always goes through
    // ChangeActivePage.
    tabBar_->installEventFilter(this);
    layoutPages();
}

TPageControl::~TPageControl() {
    // Clears each sheet's back-link so that sheets destroyed later do not call removePage on this
    // control.
    for (auto& p : pages_)
        if (p) p->pageControl_ = nullptr;
}

// Returns null for an out-of-range index or a sheet that has been deleted.
TTabSheet* TPageControl::Pages(int i) const { return i >= 0 && i < pages_.size() ? pages_[i].data() : nullptr; }

QList<TTabSheet*> TPageControl::visiblePages() const {
    QList<TTabSheet*> out;
    for (const auto& p : pages_)
        if (p && p->tabVisible_) out.append(p.data());
    return out;
}

void TPageControl::insertPage(TTabSheet* p) {
    pages_.append(p);
    // New pages stay hidden until they become active.
    p->setVisible(false);
    rebuildTabs();
    layoutPages();
    // The first page with a visible tab becomes active automatically, which raises its OnShow.
    if (!active_ && p->tabVisible_) SetActivePage(p);
}

void TPageControl::removePage(TTabSheet* p) {
    const bool wasActive = active_ == p;
    // Also removes entries whose sheet has already been deleted.
    pages_.removeIf([p](const QPointer<TTabSheet>& x) { return !x || x == p; });
    if (wasActive) {
        // active_ is cleared first so that SetActivePage does not hide the removed page or raise
        // its OnHide; the first page with a tab becomes active.
        active_ = nullptr;
        const auto vis = visiblePages();
        if (!vis.isEmpty()) SetActivePage(vis.first());
    }
    rebuildTabs();
}

void TPageControl::movePage(TTabSheet* p, int index) {
    const int from = p->PageIndex();
    if (from < 0) return;
    // The target is clamped to the list. Example: with 5 pages, index 9 becomes 4 and -3 becomes
    // 0.
    index = std::clamp(index, 0, PageCount() - 1);
    if (index == from) return;
    pages_.move(from, index);
    rebuildTabs();
}

void TPageControl::rebuildTabs() {
    rebuilding_ = true;
    while (tabBar_->count() > 0) tabBar_->removeTab(0);
    const auto vis = visiblePages();
    for (TTabSheet* s : vis) tabBar_->addTab(s->caption_);
    // With no active page, or an active page without a tab, no tab is current.
    tabBar_->setCurrentIndex(active_ ? int(vis.indexOf(active_.data())) : -1);
    rebuilding_ = false;
    layoutPages();
}

QRect TPageControl::PageRect() const {
    // The tab bar takes its natural height only while it has tabs. Example: a 289x193 control
    // without tabs gives a page area of 285x189 at (2,2).
    const int th = tabBar_->count() > 0 ? tabBar_->sizeHint().height() : 0;
    return QRect(0, th, width(), height() - th).adjusted(2, 2, -2, -2);
}

void TPageControl::layoutPages() {
    const int th = tabBar_->count() > 0 ? tabBar_->sizeHint().height() : 0;
    tabBar_->setGeometry(0, 0, width(), th);
    const QRect r = PageRect();
    for (auto& p : pages_)
        if (p) p->setGeometry(r);
}

void TPageControl::resizeEvent(QResizeEvent* e) {
    kt::Widget<QWidget>::resizeEvent(e);
    layoutPages();
}

void TPageControl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The frame sits just outside the page area: highlight on the top and left, shadow on the
    // bottom and right, so the page looks raised.
    const QRect r = PageRect().adjusted(-2, -2, 1, 1);
    p.setPen(kt::ColorToQColor(kt::clBtnHighlight));
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(kt::ColorToQColor(kt::clBtnShadow));
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
}

void TPageControl::SetActivePage(TTabSheet* page) {
    // Pages of another control, or unattached ones, are ignored; null hides the current page.
    if (page && page->pageControl_ != this) return;
    if (page == active_) return;
    QPointer<TTabSheet> old = active_;
    active_ = page;
    // The old page is hidden and raises OnHide before the new page is shown.
    if (old) {
        old->setVisible(false);
        kt::EventArgs a;
        a.sender = old.data();
        old->FOnHide(a);
    }
    if (page) {
        // Geometry is set again because the page area may have changed while the page was hidden.
        page->setGeometry(PageRect());
        page->setVisible(true);
        page->raise();
    }
    rebuilding_ = true;
    tabBar_->setCurrentIndex(page ? int(visiblePages().indexOf(page)) : -1);
    rebuilding_ = false;
    // OnShow runs last, when the page is already visible and its tab selected.
    if (page) {
        kt::EventArgs a;
        a.sender = page;
        page->FOnShow(a);
    }
}

int TPageControl::ActivePageIndex() const { return active_ ? active_->PageIndex() : -1; }

void TPageControl::SetActivePageIndex(int i) { SetActivePage(Pages(i)); }

int TPageControl::TabIndex() const { return active_ ? active_->TabIndex() : -1; }

TTabSheet* TPageControl::FindNextPage(TTabSheet* current, bool forward, bool checkTabVisible) const {
    const int n = PageCount();
    if (n == 0) return nullptr;
    // When current is null or not in this control, the search starts so that the first step
    // reaches the first page going forward or the last page going backward.
    int start = current ? current->PageIndex() : -1;
    if (start < 0) start = forward ? n - 1 : 0;
    for (int step = 1; step <= n; ++step) {
        // Wraps in both directions. Example: n = 3, start = 0, going backward: ((0 - 1) % 3 + 3) %
        // 3 = 2. After n steps current itself is checked, so a lone page can return itself.
        const int i = ((forward ? start + step : start - step) % n + n) % n;
        TTabSheet* p = Pages(i);
        if (p && (!checkTabVisible || p->tabVisible_)) return p;
    }
    return nullptr;
}

bool TPageControl::ChangeActivePage(TTabSheet* page) {
    if (!page || page == active_ || page->pageControl_ != this) return false;
    kt::EventArgs a;
    // OnChanging receives the target's page index and can set accept to false to keep the current
    // page.
    a.value = page->PageIndex();
    fire(kt::evChanging, a);
    if (!a.accept) return false;
    SetActivePage(page);
    fire(kt::evChange);
    return true;
}

bool TPageControl::SelectNextPage(bool forward) {
    TTabSheet* next = FindNextPage(active_, forward, true);
    // next equals active_ when the active page is the only one with a tab, so nothing is raised.
    if (!next || next == active_) return false;
    return ChangeActivePage(next);
}

void TPageControl::SetOwnerDrawTabs(bool on) {
    ownerDraw_ = on;
    // Only a repaint is needed; PageTabBar checks the flag on every paint.
    tabBar_->update();
}

void TPageControl::DrawTab(QPainter& painter, int tabIndex, const QRect& rect, bool active) {
    // The default drawing fills the active tab with the button-face color and the others with the
    // inactive-caption color, then centers the caption on one line.
    painter.fillRect(rect, kt::ColorToQColor(active ? kt::clBtnFace : kt::clInactiveCaption));
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, tabBar_->tabText(tabIndex));
}

bool TPageControl::eventFilter(QObject* o, QEvent* e) {
    if (o != tabBar_) return kt::Widget<QWidget>::eventFilter(o, e);
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* me = static_cast<QMouseEvent*>(e);
        if (me->button() == Qt::LeftButton) {
            const int idx = tabBar_->tabAt(me->position().toPoint());
            const auto vis = visiblePages();
            // A click outside any tab, or on an index beyond the visible pages, changes nothing.
            if (idx >= 0 && idx < vis.size()) ChangeActivePage(vis[idx]);
        }
        return true; // the page control decides; the tab bar never switches by itself
    }
    case QEvent::MouseButtonRelease:
    case QEvent::Wheel:
    case QEvent::KeyPress:
        // Releases, wheel and keys are swallowed as well, so the tab bar never changes its current
        // tab on its own.
        return true;
    default:
        return false;
    }
}
