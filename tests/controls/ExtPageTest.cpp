// The page control with self-drawn tabs.
#include "TestSupport.h"

#include "controls/ExtPage.h"
#include "controls/KtProps.h"

#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Tests the page control whose tab bar lists only sheets with a visible tab and paints those tabs
// itself. Each test builds a fresh Pages fixture: a 300×200 control with three sheets, the middle
// one hidden from the tab bar. Because of that hidden sheet, tab numbers and page numbers differ,
// so tab 1 is page 2. The tests cover the tab-to-page mapping, pixel colours grabbed from the
// painted tab bar, an OnDrawTab handler taking over the painting, and a tab click that OnChanging
// can refuse before OnChange fires.
struct Pages {
    TExtPageControl pc;
    TTabSheet* s[3];
    Pages() {
        pc.resize(300, 200);
        const QString captions[] = {u"条件"_s, u"隐藏"_s, u"选项"_s};
        for (int i = 0; i < 3; ++i) {
            s[i] = new TTabSheet(&pc);
            s[i]->SetCaption(captions[i]);
        }
        // Hiding the middle sheet is what makes tab index and page index diverge, which every test
        // below relies on.
        s[1]->SetTabVisible(false);
    }
};

// grab() renders the tab bar into a pixmap without showing the window, so the tests read the
// painted pixels directly.
QImage TabStrip(TExtPageControl& pc) { return pc.TabBar()->grab().toImage(); }

} // namespace

TEST(ExtPageControl, HiddenPagesHaveNoTab) {
    Pages p;
    EXPECT_EQ(p.pc.TabBar()->count(), 2);
    EXPECT_EQ(p.pc.PageOfTab(0), p.s[0]);
    EXPECT_EQ(p.pc.PageOfTab(1), p.s[2]);
    // Only two tabs exist, so tab 2 is out of range and maps to no page.
    EXPECT_EQ(p.pc.PageOfTab(2), nullptr);
    EXPECT_EQ(p.s[2]->TabIndex(), 1);
    // No page was activated explicitly, yet the first sheet is active.
    EXPECT_EQ(p.pc.ActivePage(), p.s[0]);
    EXPECT_EQ(kt::FindProperty(&p.pc, u"OnDrawTab"_s).kind, kt::PropKind::Event);
}

TEST(ExtPageControl, TabsAreDrawnInCaptionColours) {
    Pages p;
    p.pc.SetActivePage(p.s[2]);
    const QImage shot = TabStrip(p.pc);
    // With sheet 2 active its tab is tab 1, since the hidden sheet has no tab; tab 0 is the
    // inactive one.
    const QRect active = p.pc.TabBar()->tabRect(1), inactive = p.pc.TabBar()->tabRect(0);
    // Active: shrunk by 2, so its outer ring keeps the strip's ground.
    EXPECT_EQ(shot.pixelColor(active.left() + 3, active.top() + 3), kt::ColorToQColor(kt::clActiveCaption));
    // The corner pixel lies outside the fill shrunk by 2, so it must differ from the active
    // caption colour.
    EXPECT_NE(shot.pixelColor(active.left(), active.top()), kt::ColorToQColor(kt::clActiveCaption));
    EXPECT_EQ(shot.pixelColor(inactive.left(), inactive.top()), kt::ColorToQColor(kt::clInactiveCaption));

    // The active caption is bold in the caption-text colour, the other in its own colour.
    // Text pixels: near the text colour (glyph edges are smoothed).
    auto count = [&](const QRect& r, const QColor& c) {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const QColor p = shot.pixelColor(x, y);
                // A pixel counts as near when its summed channel differences stay under 48; for
                // example (10,10,20) against black sums to 40 and counts, while the bool result
                // adds 1 or 0.
                n += std::abs(p.red() - c.red()) + std::abs(p.green() - c.green()) + std::abs(p.blue() - c.blue()) < 48;
            }
        return n;
    };
    // More than ten near pixels inside a tab shows caption text was drawn in that colour, not just
    // a lone stray pixel.
    EXPECT_GT(count(active, kt::ColorToQColor(kt::clCaptionText)), 10);
    EXPECT_GT(count(inactive, kt::ColorToQColor(kt::clInactiveCaptionText)), 10);
}

TEST(ExtPageControl, OnDrawTabReplacesTheDrawing) {
    Pages p;
    QList<std::pair<int, bool>> calls;
    p.pc.FOnDrawTab = [&](kt::EventArgs& a) {
        EXPECT_EQ(a.sender, &p.pc);
        const auto d = a.value.value<kt::DrawTabArgs>();
        ASSERT_NE(d.painter, nullptr);
        d.painter->fillRect(d.rect, Qt::green);
        calls.append({d.tabIndex, d.active});
    };
    const QImage shot = TabStrip(p.pc);
    // The handler runs once per visible tab in tab order, and only tab 0 is active because sheet 0
    // is the default active page.
    EXPECT_EQ(calls, (QList<std::pair<int, bool>>{{0, true}, {1, false}}));
    const QRect r = p.pc.TabBar()->tabRect(0);
    // The centre of tab 0 is green, so the handler's painting is what ends up in the strip.
    EXPECT_EQ(shot.pixelColor(r.center()), QColor(Qt::green));
}

TEST(ExtPageControl, TabClickAsksOnChangingFirst) {
    Pages p;
    bool allow = false;
    int changes = 0;
    p.pc.SetOnChanging([&](kt::EventArgs& a) { a.accept = allow; });
    p.pc.SetOnChange([&](kt::EventArgs&) { ++changes; });
    const QPoint second = p.pc.TabBar()->tabRect(1).center();
    // Clicking the centre of tab 1 while allow is false makes the OnChanging handler refuse, so
    // neither the page nor the change count moves.
    QTest::mouseClick(p.pc.TabBar(), Qt::LeftButton, {}, second);
    EXPECT_EQ(p.pc.ActivePageIndex(), 0);
    EXPECT_EQ(changes, 0);
    allow = true;
    QTest::mouseClick(p.pc.TabBar(), Qt::LeftButton, {}, second);
    EXPECT_EQ(p.pc.ActivePage(), p.s[2]); // the hidden page is skipped
    // ActivePageIndex counts every sheet, hidden ones included, so a click on tab 1 reports page
    // index 2.
    EXPECT_EQ(p.pc.ActivePageIndex(), 2);
    EXPECT_EQ(changes, 1);
}
