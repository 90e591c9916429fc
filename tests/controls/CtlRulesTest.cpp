// Geometry and state rules of the check box, radio, spin, labelled-edit and page controls.
#include "controls/CtlRules.h"

#include <gtest/gtest.h>

using namespace kt::rules;

// With grayed allowed the state cycles Unchecked, Grayed, Checked and back to Unchecked; without
// it, Unchecked and Checked swap.
TEST(CtlRules, CheckToggleOrder)
{
    CheckState s = CheckState::Unchecked;
    const CheckState grayedWay[] = {CheckState::Grayed, CheckState::Checked, CheckState::Unchecked};
    for (CheckState expected : grayedWay) {
        s = NextCheckState(s, true);
        EXPECT_EQ(s, expected);
    }
    EXPECT_EQ(NextCheckState(CheckState::Unchecked, false), CheckState::Checked);
    EXPECT_EQ(NextCheckState(CheckState::Checked, false), CheckState::Unchecked);
    // A grayed box reached without AllowGrayed (State written) still goes to checked.
    EXPECT_EQ(NextCheckState(CheckState::Grayed, false), CheckState::Checked);
}

TEST(CtlRules, GlyphCells)
{
    // As these cases show, a width that is an exact multiple of the height gives width/height
    // cells (28x14 gives 2, 14x14 gives 1), three or more is held at 2 (42x14), a width that is no
    // multiple keeps the current count, and a zero size keeps the current count clamped to 2, or
    // gives 1 when the current count is 0.
    struct Case { int w, h, current, expected; } cases[] = {
        {19, 14, 1, 1},  // not a multiple: kept
        {28, 14, 1, 2},  // two cells
        {14, 14, 2, 1},  // one square cell
        {42, 14, 1, 2},  // three would be too many
        {19, 14, 2, 2},  // kept
        {0, 0, 2, 2},    // empty glyph keeps the count
        {0, 0, 7, 2},    // and clamps it
        {20, 0, 0, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GlyphCellsFor(c.w, c.h, c.current), c.expected) << c.w << "x" << c.h;
}

// One 19x14 cell in a 97x17 client: the glyph is centred vertically at top (17-14)/2 = 1. Text
// starts at 23, four pixels right of the glyph, and ends at 23 + 40 - 6 = 57 because the "&" width
// is taken off the caption; without it, 23 + 40 = 63. The focus rectangle is one pixel larger on
// each side, clipped to 0 at the top.
TEST(CtlRules, CheckBoxLayoutRightJustified)
{
    CheckBoxPaintInput in;
    in.client = QSize(97, 17);
    in.glyph = QSize(19, 14);
    in.cells = 1;
    in.captionWidth = 40;
    in.ampWidth = 6;
    in.captionHasAmp = true;
    in.textHeight = 13;
    const CheckBoxPaint p = LayoutCheckBox(in);
    EXPECT_EQ(p.cellWidth, 19);
    EXPECT_EQ(p.text, (Edges{23, 0, 57, 16})); // top (17-13)/2-2 = 0, "&" not counted
    EXPECT_EQ(p.focus, (Edges{22, 0, 58, 17})); // clipped at the top
    EXPECT_EQ(p.glyph, (Edges{0, 1, 19, 15}));
    EXPECT_EQ(p.sourceCell, 0);

    in.captionHasAmp = false;
    EXPECT_EQ(LayoutCheckBox(in).text.right, 63);
}

// The 28x14 glyph split into two cells gives a cell width of 14, placed at the right edge: left 60
// - 14 = 46, top (30 - 14)/2 = 8. The 100-pixel caption is cut at the client's right edge (60),
// and so is its focus rectangle. Disabled with two cells paints from cell 1; with one cell it
// falls back to cell 0.
TEST(CtlRules, CheckBoxLayoutLeftJustifiedAndClipped)
{
    CheckBoxPaintInput in;
    in.client = QSize(60, 30);
    in.glyph = QSize(28, 14);
    in.cells = 2;
    in.rightJustify = false;
    in.captionWidth = 100; // wider than the control
    in.textHeight = 13;
    CheckBoxPaint p = LayoutCheckBox(in);
    EXPECT_EQ(p.cellWidth, 14);
    EXPECT_EQ(p.text, (Edges{1, 6, 60, 22}));
    EXPECT_EQ(p.focus, (Edges{0, 5, 60, 23}));
    EXPECT_EQ(p.glyph, (Edges{46, 8, 60, 22}));
    EXPECT_EQ(p.sourceCell, 0);
    in.enabled = false;
    EXPECT_EQ(LayoutCheckBox(in).sourceCell, 1);
    in.cells = 1;
    EXPECT_EQ(LayoutCheckBox(in).sourceCell, 0);
}

TEST(CtlRules, RadioCaptionOffsets)
{
    // The offset rises in steps with the point size; 0, negative sizes and sizes above 80 all give
    // 44.
    struct Case { int pt, offset; } cases[] = {
        {0, 44},  {1, 17},  {8, 17},  {9, 19},  {15, 19}, {16, 20}, {17, 20}, {18, 21},
        {23, 21}, {24, 23}, {29, 23}, {30, 25}, {35, 25}, {36, 27}, {41, 27}, {42, 29},
        {43, 29}, {44, 31}, {60, 31}, {61, 39}, {80, 39}, {81, 44}, {-3, 44},
    };
    for (const Case& c : cases) EXPECT_EQ(RadioCaptionOffset(c.pt), c.offset) << c.pt;
    // The fill reaches four pixels past the 113x17 client on the top, right and bottom, and starts
    // at 19 - 4 = 15 on the left.
    EXPECT_EQ(RadioCaptionFill(QSize(113, 17), 19), (Edges{15, -4, 117, 21}));
}

TEST(CtlRules, RadioGroupFiveItemsTwoColumns)
{
    // 5 items, 2 columns, group 185 x 105, text height 13.
    const auto r = ArrangeRadioGroup(5, 2, QSize(185, 105), 13);
    ASSERT_EQ(r.size(), 5u);
    // rows 3; width (185-10)/2 = 87; inner 105-13-5 = 87, height 29, margin 0/2+14 = 14
    const QRect expected[] = {
        {8, 14, 87, 29}, {8, 43, 87, 29}, {8, 72, 87, 29}, {95, 14, 87, 29}, {95, 43, 87, 29},
    };
    for (int i = 0; i < 5; ++i) EXPECT_EQ(r[size_t(i)], expected[i]) << i;

    // Half the remainder goes above: inner 89 mod 3 = 2 -> margin 1 + 14.
    EXPECT_EQ(ArrangeRadioGroup(5, 2, QSize(185, 107), 13)[0].top(), 15);

    // Mirrored layout: each rectangle's left becomes width - left - item width, so the first
    // column moves from 8 to 185 - 8 - 87 = 90.
    const auto m = ArrangeRadioGroup(5, 2, QSize(185, 105), 13, true);
    EXPECT_EQ(m[0].left(), 185 - 8 - 87);
    EXPECT_EQ(m[3].left(), 185 - 95 - 87);
    // Zero items give no rectangles at all.
    EXPECT_TRUE(ArrangeRadioGroup(0, 2, QSize(185, 105), 13).empty());
}

TEST(CtlRules, RadioGroupClamps)
{
    // Columns are held to 1..16; an item index below zero becomes -1, one past the end becomes the
    // last item, and any index over an empty list becomes -1.
    EXPECT_EQ(ClampColumns(0), 1);
    EXPECT_EQ(ClampColumns(20), 16);
    EXPECT_EQ(ClampColumns(16), 16);
    EXPECT_EQ(ClampColumns(-5), 1);
    EXPECT_EQ(ClampItemIndex(-7, 3), -1);
    EXPECT_EQ(ClampItemIndex(5, 3), 2);
    EXPECT_EQ(ClampItemIndex(1, 3), 1);
    EXPECT_EQ(ClampItemIndex(0, 0), -1);
}

TEST(CtlRules, SpinSign)
{
    // A sign survives only as the first character; a sign typed after digits cuts the text at that
    // point, so "1+2" becomes "1" and "--" becomes "-".
    struct Case { const char* in; const char* out; } cases[] = {
        {"12+", "12"}, {"+", "+"},   {"-", "-"},   {"-12", "-12"}, {"12-", "12"},
        {"+1-", "+1"}, {"1+2", "1"}, {"", ""},     {"123", "123"}, {"--", "-"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DropTypedSign(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(CtlRules, EditLabelPositions)
{
    // With a gap of 4: Above puts the label at y = 50 - 13 - 4 = 33, Below at 50 + 21 + 4 = 75,
    // Left at x = 100 - 30 - 4 = 66, and Right at 100 + 80 + 4 = 184; the side positions centre
    // the label vertically at 50 + (21 - 13)/2 = 54.
    const QRect edit(100, 50, 80, 21);
    const QSize label(30, 13);
    EXPECT_EQ(PlaceEditLabel(edit, label, LabelPosition::Above, 4), QPoint(100, 33));
    EXPECT_EQ(PlaceEditLabel(edit, label, LabelPosition::Below, 4), QPoint(100, 75));
    EXPECT_EQ(PlaceEditLabel(edit, label, LabelPosition::Left, 4), QPoint(66, 54));
    EXPECT_EQ(PlaceEditLabel(edit, label, LabelPosition::Right, 4), QPoint(184, 54));
    // The button is a square as tall as the edit, set 2 pixels right of the edit's right edge at
    // 180.
    EXPECT_EQ(PlaceEditButton(edit, 2), QRect(182, 50, 21, 21));
}

TEST(CtlRules, TabsSkipHiddenPages)
{
    // Page 1 is hidden, so tab 1 is page 2 and tab 2 is page 3; with three visible pages tab 3
    // does not exist (-1), and a hidden page has no tab.
    const std::vector<bool> visible{true, false, true, true};
    EXPECT_EQ(PageOfTab(visible, 0), 0);
    EXPECT_EQ(PageOfTab(visible, 1), 2);
    EXPECT_EQ(PageOfTab(visible, 2), 3);
    EXPECT_EQ(PageOfTab(visible, 3), -1);
    EXPECT_EQ(TabOfPage(visible, 1), -1);
    EXPECT_EQ(TabOfPage(visible, 3), 2);

    // The active tab fills its rectangle inset by 2 on each side and draws bold; an inactive tab
    // fills the whole rectangle and moves its text down by 2.
    const TabPaint a = LayoutTab(QRect(0, 0, 60, 20), true);
    EXPECT_EQ(a.fill, QRect(2, 2, 56, 16));
    EXPECT_TRUE(a.bold);
    const TabPaint i = LayoutTab(QRect(60, 0, 60, 20), false);
    EXPECT_EQ(i.fill, QRect(60, 0, 60, 20));
    EXPECT_EQ(i.text, QRect(60, 2, 60, 20));
    EXPECT_FALSE(i.bold);
}
