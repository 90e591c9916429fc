// Self-drawn radio buttons and the radio group.
#include "TestSupport.h"

#include "controls/KtForm.h"
#include "controls/KtProps.h"
#include "controls/KtRadioGroup.h"

#include <QApplication>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The ASSERT inside this void helper only returns from the helper: the calling test keeps running
// even if the window never became active.
void activate(QWidget* w) {
    w->show();
    QApplication::setActiveWindow(w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
}

} // namespace

// Checking unchecks only buttons of the same class under the same parent. The native QRadioButton
// and the button under elsewhere stay checked. Checking a raises OnChange, then OnClick, and only
// the checked button keeps TabStop.
TEST(KtRadioButton, CheckingUnchecksOnlyItsOwnClassAmongSiblings) {
    QWidget parent, elsewhere;
    auto* a = new TKtRadioButton(&parent);
    auto* b = new TKtRadioButton(&parent);
    auto* native = new QRadioButton(&parent); // another class under the same parent
    native->setAutoExclusive(false);
    native->setChecked(true);
    auto* far = new TKtRadioButton(&elsewhere); // same class, other parent
    far->SetChecked(true);
    b->SetChecked(true);

    QStringList events;
    a->SetOnChange([&](kt::EventArgs&) { events << u"change"_s; });
    a->SetOnClick([&](kt::EventArgs&) { events << u"click"_s; });
    a->SetChecked(true);
    EXPECT_TRUE(a->Checked());
    EXPECT_FALSE(b->Checked());
    EXPECT_FALSE(b->isChecked()); // the native state follows
    EXPECT_TRUE(native->isChecked());
    EXPECT_TRUE(far->Checked());
    EXPECT_EQ(events, (QStringList{u"change"_s, u"click"_s}));
    // TabStop follows the checked state.
    EXPECT_TRUE(a->TabStop());
    EXPECT_FALSE(b->TabStop());

    // Checking again changes nothing and raises nothing.
    a->SetChecked(true);
    // events still has two entries.
    EXPECT_EQ(events.size(), 2);
}

// The caption's accelerator makes Alt+Q focus b without checking it or raising OnClick. A mouse
// click checks b, unchecks a and raises one click. Clicking the checked button again raises
// nothing, and a double click raises OnDblClick.
TEST(KtRadioButton, MouseClickChecksAndAcceleratorOnlyFocuses) {
    auto* form = kt::CreateForm<TKtForm>();
    auto* a = form->Create<TKtRadioButton>(form, u"rdoA"_s);
    auto* b = form->Create<TKtRadioButton>(form, u"rdoB"_s);
    b->move(0, 30);
    b->SetCaption(u"&Queue"_s);
    a->SetChecked(true);
    int clicks = 0, dbl = 0;
    b->SetOnClick([&](kt::EventArgs&) { ++clicks; });
    b->SetOnDblClick([&](kt::EventArgs&) { ++dbl; });
    activate(form);

    QTest::keyClick(form, Qt::Key_Q, Qt::AltModifier);
    EXPECT_TRUE(b->hasFocus());
    EXPECT_FALSE(b->Checked());
    EXPECT_EQ(clicks, 0);

    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, 8));
    EXPECT_TRUE(b->Checked());
    EXPECT_FALSE(a->Checked());
    EXPECT_EQ(clicks, 1);
    // A checked button stays checked when clicked again, without a second click event.
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, 8));
    EXPECT_TRUE(b->Checked());
    EXPECT_EQ(clicks, 1);
    QTest::mouseDClick(b, Qt::LeftButton, {}, QPoint(6, 8));
    EXPECT_EQ(dbl, 1);
    form->Destroy();
}

// The default size is 113 by 17. The offset where the caption starts grows with the font size in
// uneven steps, for example 17 at 8 points, 19 at 9 and 44 at 90. Each exact value is pinned.
TEST(KtRadioButton, CaptionOffsetFollowsTheFontSize) {
    TKtRadioButton r;
    EXPECT_EQ(r.size(), QSize(113, 17));
    struct Case {
        int points, offset;
    } cases[] = {{8, 17}, {9, 19}, {16, 20}, {20, 21}, {24, 23}, {30, 25}, {36, 27}, {42, 29}, {50, 31}, {70, 39}, {90, 44}};
    for (const Case& c : cases) {
        r.Font()->SetSize(c.points);
        EXPECT_EQ(r.CaptionOffset(), c.offset) << c.points;
    }
}

TEST(KtRadioButton, CaptionIsPaintedAtTheOffset) {
    TKtRadioButton r;
    r.Font()->SetSize(9); // offset 19
    // A caption of solid blocks in red makes the painted text easy to find by colour.
    r.SetCaption(u"██████"_s);
    r.Font()->SetColor(kt::clRed);
    const QImage shot = r.grab().toImage();
    // Counts the columns that contain at least one pure red pixel, stopping each column at its
    // first hit.
    auto redColumns = [&](int from, int to) {
        int n = 0;
        for (int x = from; x < to; ++x)
            for (int y = 0; y < shot.height(); ++y)
                if (shot.pixelColor(x, y) == QColor(Qt::red)) {
                    ++n;
                    break;
                }
        return n;
    };
    // No red appears before the 19 px offset, and more than 10 red columns appear just after it.
    EXPECT_EQ(redColumns(0, 19), 0);
    EXPECT_GT(redColumns(19, 40), 10);
}

// Five items in 2 columns need 3 rows, filled column by column: items 0 to 2 in column 0 and items
// 3 and 4 in column 1. Column width is (185 - 10) / 2 = 87. Below the caption height h, inner =
// 105 - h - 5 is split into rows, with the remainder halved into the top margin. If h were 13:
// inner = 87, row height 29, margin 0 + 14 = 14.
TEST(KtRadioGroup, FiveItemsInTwoColumns) {
    TKtRadioGroup g;
    g.resize(185, 105);
    g.SetColumns(2);
    g.Items()->SetCommaText(u"一,二,三,四,五"_s);
    ASSERT_EQ(g.ButtonCount(), 5);
    const int h = QFontMetrics(g.font()).height();
    const int rows = 3, width = (185 - 10) / 2, inner = 105 - h - 5, height = inner / rows;
    const int margin = (inner % rows) / 2 + h + 1;
    for (int i = 0; i < 5; ++i) {
        TKtGroupButton* b = g.Buttons(i);
        EXPECT_EQ(b->Caption(), g.Items()->Strings(i));
        EXPECT_FALSE(b->isHidden());
        const int column = i < 3 ? 0 : 1;
        EXPECT_EQ(b->geometry(), QRect(8 + column * width, margin + (i % rows) * height, width, height)) << i;
    }
    // A resize arranges again.
    g.SetBounds(0, 0, 305, 105);
    // The new width gives columns (305 - 10) / 2 = 147 px wide, so button 3 moves to x = 155.
    EXPECT_EQ(g.Buttons(3)->x(), 8 + (305 - 10) / 2);
}

// ItemIndex starts at -1 and Columns at 1. Columns is clamped to the range 1 to 16, also when
// written by name. ItemIndex above the last item clamps to it, and any negative value becomes -1
// and unchecks every button.
TEST(KtRadioGroup, ColumnsAndItemIndexAreClamped) {
    TKtRadioGroup g;
    EXPECT_EQ(g.ItemIndex(), -1);
    EXPECT_EQ(g.Columns(), 1);
    g.SetColumns(0);
    EXPECT_EQ(g.Columns(), 1);
    g.SetColumns(20);
    EXPECT_EQ(g.Columns(), 16);
    EXPECT_TRUE(kt::SetProp(&g, u"Columns"_s, 0));
    EXPECT_EQ(g.Columns(), 1);

    g.Items()->SetCommaText(u"a,b,c,d,e"_s);
    g.SetItemIndex(10);
    EXPECT_EQ(g.ItemIndex(), 4);
    EXPECT_TRUE(g.Buttons(4)->Checked());
    g.SetItemIndex(1);
    EXPECT_FALSE(g.Buttons(4)->Checked());
    EXPECT_TRUE(g.Buttons(1)->Checked());
    g.SetItemIndex(-5);
    EXPECT_EQ(g.ItemIndex(), -1);
    EXPECT_FALSE(g.Buttons(1)->Checked());

    // Deleting the checked last item moves ItemIndex to the new last item, 2, and checks that
    // button. Clear resets it to -1 and removes every button.
    g.SetItemIndex(4);
    g.Items()->Delete(4);
    g.Items()->Delete(3);
    EXPECT_EQ(g.ButtonCount(), 3);
    EXPECT_EQ(g.ItemIndex(), 2); // the last item
    EXPECT_TRUE(g.Buttons(2)->Checked());
    g.Items()->Clear();
    EXPECT_EQ(g.ItemIndex(), -1);
    EXPECT_EQ(g.ButtonCount(), 0);
}

// Clicking an item's button sets ItemIndex before the group's OnClick runs, with the group as
// sender. The button takes focus, and the characters typed into it arrive at the group's
// OnKeyPress.
TEST(KtRadioGroup, ButtonClickSetsItemIndexAndKeysReachTheGroup) {
    auto* form = kt::CreateForm<TKtForm>();
    auto* g = form->Create<TKtRadioGroup>(form, u"rgTime"_s);
    g->Items()->SetCommaText(u"立即,排队,定时"_s);
    QList<int> clicks;
    g->SetOnClick([&](kt::EventArgs& a) {
        EXPECT_EQ(a.sender, g);
        clicks.append(g->ItemIndex());
    });
    QString typed;
    g->SetOnKeyPress([&](kt::EventArgs& a) { typed += a.ch; });
    activate(form);

    TKtGroupButton* b = g->Buttons(2);
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
    EXPECT_EQ(g->ItemIndex(), 2);
    EXPECT_EQ(clicks, QList<int>{2});
    EXPECT_TRUE(b->hasFocus());
    QTest::keyClicks(b, u"xy"_s);
    EXPECT_EQ(typed, u"xy"_s);
    form->Destroy();
}
