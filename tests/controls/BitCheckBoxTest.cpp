// The bitmap check box: toggling, keys, glyph cells and painting.
#include "TestSupport.h"

#include "controls/BtChkBox.h"
#include "controls/BtChkBoxRes.h"
#include "controls/KtForm.h"
#include "controls/KtProps.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Shows and activates the window and waits until it is active; a failed ASSERT ends only this
// helper.
void activate(QWidget* w) {
    w->show();
    QApplication::setActiveWindow(w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
}

// A glyph strip of `cells` 14 x 14 cells on a magenta ground; cell i has a solid square of
// colours[i] in its middle.
QImage Strip(int cells, const QColor* colours) {
    // Two cells give a 28 x 14 image.
    QImage img(14 * cells, 14, QImage::Format_RGB32);
    img.fill(QColor(255, 0, 255));
    // Each cell's square covers pixels 4 to 9 both ways, so the cell's centre (7,7) shows
    // colours[c].
    for (int c = 0; c < cells; ++c)
        for (int y = 4; y < 10; ++y)
            for (int x = 4; x < 10; ++x) img.setPixelColor(c * 14 + x, y, colours[c]);
    return img;
}

// Colour at the middle of the glyph as painted.
QColor GlyphCentre(TBitCheckBox& box) {
    const QImage shot = box.grab().toImage();
    // The glyph is centred vertically: a height of 17 gives top 1 and centre row 8. Column 7 reads
    // the glyph's centre when it sits at the left.
    const int glyphTop = (box.height() - 14) / 2;
    return shot.pixelColor(7, glyphTop + 7);
}

} // namespace

TEST(BitCheckBox, Defaults) {
    TBitCheckBox box;
    EXPECT_EQ(box.size(), QSize(97, 17));
    EXPECT_EQ(box.State(), TBitCheckBox::cbUnchecked);
    EXPECT_EQ(box.Alignment(), TBitCheckBox::taRightJustify);
    EXPECT_TRUE(box.TabStop());
    // The default glyphs are 19 x 14, not a multiple of the 14-pixel cell.
    for (const QImage& g : {box.CheckedGlyph(), box.UncheckedGlyph(), box.GrayedGlyph()})
        EXPECT_EQ(g.size(), QSize(19, 14));
    EXPECT_EQ(box.CheckedNumGlyphs(), 1);
    // The three pictures differ from one another.
    EXPECT_NE(box.CheckedGlyph(), box.UncheckedGlyph());
    EXPECT_NE(box.CheckedGlyph(), box.GrayedGlyph());
    // An unknown resource name gives a null image.
    EXPECT_TRUE(kt::LoadCheckBoxResource(u"OTHER"_s).isNull());
}

TEST(BitCheckBox, PublishedByName) {
    TBitCheckBox box;
    struct Case {
        const char* name;
        kt::PropKind kind;
    } cases[] = {{"State", kt::PropKind::Enumeration},  {"checked", kt::PropKind::Enumeration},
                 {"AllowGrayed", kt::PropKind::Enumeration}, {"Alignment", kt::PropKind::Enumeration},
                 {"Caption", kt::PropKind::Text},       {"Color", kt::PropKind::Ordinal},
                 {"Font", kt::PropKind::Object},        {"Enabled", kt::PropKind::Enumeration},
                 {"TabStop", kt::PropKind::Enumeration}, {"OnClick", kt::PropKind::Event}};
    // "checked" in lower case is found too, so names are matched regardless of case.
    for (const Case& c : cases) EXPECT_EQ(kt::FindProperty(&box, QString::fromLatin1(c.name)).kind, c.kind) << c.name;

    // cbGrayed is set by its text and does not read as Checked.
    EXPECT_TRUE(kt::SetProp(&box, u"State"_s, u"cbGrayed"_s));
    EXPECT_EQ(box.State(), TBitCheckBox::cbGrayed);
    EXPECT_FALSE(box.Checked());
    EXPECT_TRUE(kt::SetProp(&box, u"Checked"_s, u"True"_s));
    EXPECT_EQ(box.State(), TBitCheckBox::cbChecked);
    EXPECT_EQ(kt::GetPropText(&box, u"Alignment"_s), u"taRightJustify"_s);
}

TEST(BitCheckBox, ClicksFollowTheToggleOrder) {
    // Starting unchecked: with grayed allowed the order is grayed, checked, unchecked; without it
    // the box alternates checked and unchecked.
    struct Case {
        bool allowGrayed;
        TBitCheckBox::TCheckBoxState after[3];
    } cases[] = {
        {true, {TBitCheckBox::cbGrayed, TBitCheckBox::cbChecked, TBitCheckBox::cbUnchecked}},
        {false, {TBitCheckBox::cbChecked, TBitCheckBox::cbUnchecked, TBitCheckBox::cbChecked}},
    };
    for (const Case& c : cases) {
        TBitCheckBox box;
        box.SetAllowGrayed(c.allowGrayed);
        QList<TBitCheckBox::TCheckBoxState> seen;
        box.SetOnClick([&](kt::EventArgs& a) {
            EXPECT_EQ(a.sender, &box);
            seen.append(box.State()); // the state has changed when the click event runs
        });
        for (int i = 0; i < 3; ++i) {
            kt::ClickControl(&box);
            EXPECT_EQ(box.State(), c.after[i]) << c.allowGrayed << " click " << i;
        }
        // One event per click, each seeing the state after that click.
        EXPECT_EQ(seen, QList<TBitCheckBox::TCheckBoxState>(std::begin(c.after), std::end(c.after)));
    }
}

TEST(BitCheckBox, ClickFocusesSpaceClicksAcceleratorTogglesSilently) {
    auto* form = kt::CreateForm<TKtForm>();
    auto* first = form->Create<TBitCheckBox>(form, u"chk1"_s);
    auto* box = form->Create<TBitCheckBox>(form, u"chk2"_s);
    box->move(0, 30);
    // The ampersand makes Alt+L the accelerator.
    box->SetCaption(u"&Load"_s);
    int clicks = 0;
    box->SetOnClick([&](kt::EventArgs&) { ++clicks; });
    activate(form);
    // The first box created takes the initial focus.
    ASSERT_TRUE(first->hasFocus());

    kt::ClickControl(box);
    EXPECT_TRUE(box->hasFocus());
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(box->Checked());

    // Space counts as a click: the event runs and the state goes back to unchecked.
    QTest::keyClick(box, Qt::Key_Space);
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(box->State(), TBitCheckBox::cbUnchecked);

    first->setFocus();
    ASSERT_TRUE(first->hasFocus());
    // Alt+L focuses the box and checks it without a click event; the other box stays unchanged.
    QTest::keyClick(form, Qt::Key_L, Qt::AltModifier);
    EXPECT_TRUE(box->hasFocus());
    EXPECT_TRUE(box->Checked());
    EXPECT_EQ(clicks, 2); // no click event for the accelerator
    EXPECT_EQ(first->State(), TBitCheckBox::cbUnchecked);
    form->Destroy();
}

TEST(BitCheckBox, GlyphWritingCountsCells) {
    TBitCheckBox box;
    const QColor two[] = {Qt::red, Qt::blue};
    // A 28-pixel-wide strip counts as 2 cells.
    box.SetCheckedGlyph(Strip(2, two));
    EXPECT_EQ(box.CheckedNumGlyphs(), 2);
    const QColor three[] = {Qt::red, Qt::blue, Qt::green};
    box.SetGrayedGlyph(Strip(3, three));
    // Cell counts stay between 1 and 2 here: a 3-cell strip and a count of 5 give 2, a count of 0
    // gives 1.
    EXPECT_EQ(box.GrayedNumGlyphs(), 2); // clamped
    box.SetUncheckedNumGlyphs(5);
    EXPECT_EQ(box.UncheckedNumGlyphs(), 2);
    box.SetUncheckedNumGlyphs(0);
    EXPECT_EQ(box.UncheckedNumGlyphs(), 1);
    // An absent bitmap brings the resource back; 19 x 14 is no multiple, the count stays.
    box.SetCheckedGlyph(QImage());
    EXPECT_EQ(box.CheckedGlyph().size(), QSize(19, 14));
    EXPECT_EQ(box.CheckedNumGlyphs(), 2);
}

TEST(BitCheckBox, DisabledShowsTheSecondCellOnlyWhenThereIsOne) {
    TBitCheckBox box;
    const QColor two[] = {Qt::red, Qt::blue};
    box.SetCheckedGlyph(Strip(2, two));
    box.SetUncheckedGlyph(Strip(1, two)); // one red cell
    box.SetChecked(true);

    // Enabled, cell 0, the red one, is painted.
    EXPECT_EQ(box.PaintedCell(), 0);
    EXPECT_EQ(GlyphCentre(box), QColor(Qt::red));
    box.SetEnabled(false);
    // Disabled with a 2-cell glyph, cell 1, the blue one, is painted.
    EXPECT_EQ(box.PaintedCell(), 1);
    EXPECT_EQ(GlyphCentre(box), QColor(Qt::blue));

    box.SetChecked(false);
    // The unchecked glyph has one cell, so cell 0 is painted even while disabled.
    EXPECT_EQ(box.PaintedCell(), 0);
    EXPECT_EQ(GlyphCentre(box), QColor(Qt::red));
    // The magenta ground is transparent: the box's colour shows there.
    EXPECT_EQ(box.grab().toImage().pixelColor(1, 2), box.palette().color(QPalette::Window));
}

TEST(BitCheckBox, GlyphAtTheRightWhenLeftJustified) {
    TBitCheckBox box;
    const QColor one[] = {Qt::red};
    box.SetCheckedGlyph(Strip(1, one));
    box.SetChecked(true);
    box.SetAlignment(TBitCheckBox::taLeftJustify);
    const QImage shot = box.grab().toImage();
    const int top = (box.height() - 14) / 2;
    // Left-justified text puts the glyph at the right edge, so its centre is 7 pixels from the
    // box's right side.
    EXPECT_EQ(shot.pixelColor(box.width() - 7, top + 7), QColor(Qt::red));
    EXPECT_NE(shot.pixelColor(7, top + 7), QColor(Qt::red));
    // With the glyph on the right, the text starts at x 1.
    EXPECT_EQ(box.TextRect().left(), 1);
}

TEST(BitCheckBox, AmpersandTakesNoWidth) {
    TBitCheckBox box;
    box.SetCaption(u"&A"_s);
    const QFontMetrics fm = box.fontMetrics();
    const QRect r = box.TextRect();
    // By default the text starts after the 19-pixel glyph and a 4-pixel gap, at 23.
    EXPECT_EQ(r.left(), 19 + 4);
    // The ampersand takes no width: only the "A" is measured.
    EXPECT_EQ(r.width(), fm.horizontalAdvance(u"&A"_s) - fm.horizontalAdvance(u'&'));
    // Centred on the box's height, then raised by 2, but never above 0.
    EXPECT_EQ(r.top(), std::max(0, (box.height() - fm.height()) / 2 - 2));
    box.SetCaption(u"A"_s);
    EXPECT_EQ(box.TextRect().width(), fm.horizontalAdvance(u"A"_s));
}
