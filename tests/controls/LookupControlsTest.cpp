// Glyph buttons, lookup buttons and bound labels.
#include "LookupForm.h"
#include "TestSupport.h"

#include "controls/DBLabel.h"
#include "controls/F2Button.h"
#include "controls/GSpdBtn.h"
#include "controls/KtData.h"
#include "controls/KtForm.h"
#include "controls/KtProps.h"

#include <MnResD5.h>

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using namespace Qt::StringLiterals;

using controlstest::LookupForm;
using controlstest::activate;

namespace {

// A glyph library that counts its calls and answers with a picture of a given size.
struct FakeLibrary {
    // maxCalls counts queries for the highest id and loadCalls counts picture loads. calls() adds
    // them so a test can detect any library traffic at all.
    int maxCalls = 0, loadCalls = 0;
    // Ids above maxId are outside the library. With 81, index 82 is the first invalid one.
    int maxId = 81;
    // One 23 by 23 cell. A wider picture of the same height counts as several cells.
    QSize size{23, 23};
    // When set, the loader throws instead of returning a picture, which drives the error-box path.
    bool fail = false;
    // The first lambda answers the highest id. The second ignores the id it is given, so every
    // accepted index gets the same white picture of size.
    kt::GlyphLibrary lib{[this] {
                             ++maxCalls;
                             return maxId;
                         },
                         [this](QImage* img, int) {
                             ++loadCalls;
                             if (fail) throw std::runtime_error("broken resource");
                             *img = QImage(size, QImage::Format_RGB32);
                             img->fill(Qt::white);
                             return true;
                         }};
    // The library is installed globally for this object's lifetime. The destructor passes nullptr,
    // so the fake never outlives the test that declared it.
    FakeLibrary() { kt::SetGlyphLibrary(&lib); }
    ~FakeLibrary() { kt::SetGlyphLibrary(nullptr); }
    int calls() const { return maxCalls + loadCalls; }
};


} // namespace

// 82 is above maxId 81, so the button shows the number as its caption and never asks the loader.
// Index 8 is in range, loads a picture and clears the caption.
TEST(GlyphButton, NumberAboveTheMaximumShowsTheNumber) {
    FakeLibrary fake;
    TGSpeedButton b;
    b.SetGlyphIndex(82);
    EXPECT_EQ(b.Caption(), u"82"_s);
    EXPECT_TRUE(b.Glyph().isNull());
    EXPECT_EQ(fake.loadCalls, 0);
    b.SetGlyphIndex(8);
    EXPECT_EQ(b.Caption(), QString());
    EXPECT_FALSE(b.Glyph().isNull());
    b.SetGlyphIndex(0); // 0 = no glyph, the number shows
    EXPECT_EQ(b.Caption(), u"0"_s);
    EXPECT_TRUE(b.Glyph().isNull());
}

// after > 0 proves the first set reached the library. Repeating the same index returns before any
// query or load.
TEST(GlyphButton, SameIndexTwiceCallsNothing) {
    FakeLibrary fake;
    TGSpeedButton b;
    b.SetGlyphIndex(9);
    const int after = fake.calls();
    EXPECT_GT(after, 0);
    b.SetGlyphIndex(9);
    EXPECT_EQ(fake.calls(), after);
}

// A 69 by 23 picture holds 69 / 23 = 3 cells, and the whole strip is kept as the glyph.
TEST(GlyphButton, CellCountIsWidthByHeight) {
    FakeLibrary fake;
    fake.size = QSize(69, 23);
    TGSpeedButton b;
    b.SetGlyphIndex(12);
    EXPECT_EQ(b.NumGlyphs(), 3);
    EXPECT_EQ(b.Glyph().width(), 69);
}

// The loader's exception is caught and turned into one OK-only message box recorded by
// kttest::Dialogs. The index is still stored as 8, but the button falls back to showing the number
// with no glyph.
TEST(GlyphButton, LibraryFailureShowsTheBox) {
    FakeLibrary fake;
    fake.fail = true;
    TGSpeedButton b;
    b.SetGlyphIndex(8);
    ASSERT_EQ(kttest::Dialogs().count(), 1u);
    const auto req = kttest::Dialogs().requests()[0];
    EXPECT_EQ(req.text, "读取 BMP 发生错误");
    EXPECT_EQ(req.buttons, unsigned(kt::mbOK));
    EXPECT_EQ(b.GlyphIndex(), 8);
    EXPECT_EQ(b.Caption(), u"8"_s);
    EXPECT_TRUE(b.Glyph().isNull());
}

// Uses the real library, with no FakeLibrary installed. Each id the forms use loads as 23 px high
// cells, and id 4 holds two cells, 46 px wide.
TEST(GlyphLibrary, HoldsThePicturesTheFormsUse) {
    EXPECT_GE(GetMaxBmpID(), 81);
    struct Case {
        int id, cells;
    } cases[] = {{4, 2}, {8, 1}, {9, 1}, {39, 1}, {47, 1}, {63, 1}, {78, 1}, {81, 1}};
    for (const auto& c : cases) {
        QImage img;
        ASSERT_TRUE(LoadBmp(&img, c.id)) << c.id;
        EXPECT_EQ(img.height(), 23) << c.id;
        EXPECT_EQ(img.width(), 23 * c.cells) << c.id;
        // A real picture: the transparent corner plus drawn pixels of other colours.
        const QRgb t = img.pixel(0, img.height() - 1);
        int drawn = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < 23; ++x) drawn += img.pixel(x, y) != t;
        EXPECT_GT(drawn, 40) << c.id;
    }
    // Id 5 is not in the library, so LoadBmp returns false and leaves the image alone: it still
    // has width 5. Ids 0 and 82 are out of range, and a null image pointer is refused.
    QImage untouched(5, 5, QImage::Format_RGB32);
    EXPECT_FALSE(LoadBmp(&untouched, 5));
    EXPECT_EQ(untouched.width(), 5);
    EXPECT_FALSE(LoadBmp(&untouched, 0));
    EXPECT_FALSE(LoadBmp(&untouched, 82));
    EXPECT_FALSE(LoadBmp(nullptr, 8));
}

// A new F2Button is flat with glyph 8. Binding it replaces its 30 by 30 bounds with a square as
// high as the control at the control's right: x = 124 + 86 + 2 = 212, top 11.
TEST(F2Button, AlignsSquareBesideItsControl) {
    LookupForm form;
    auto* ed = form.Create<TEdit>(&form, u"ed01"_s);
    ed->SetBounds(124, 11, 86, 21);
    auto* b = form.Create<TF2Button>(&form, u"btn01"_s);
    EXPECT_TRUE(b->Flat());
    EXPECT_EQ(b->GlyphIndex(), 8);
    b->SetBounds(0, 0, 30, 30);
    b->SetF2Control(ed);
    EXPECT_EQ(b->geometry(), QRect(212, 11, 21, 21));
    // Later moves of the control do not move the button; writing Gap does.
    ed->SetLeft(10);
    EXPECT_EQ(b->Left(), 212);
    // Writing Gap realigns to the control's current left of 10: x = 10 + 86 + 5 = 101.
    b->SetGap(5);
    EXPECT_EQ(b->geometry(), QRect(101, 11, 21, 21));
    // With AutoAlign off, writing Gap no longer moves the button, so its top stays 11 although the
    // control is now at 50.
    b->SetAutoAlign(false);
    ed->SetTop(50);
    b->SetGap(2);
    EXPECT_EQ(b->Top(), 11);
}

// Binding the same button to the same control again does nothing and shows no box. A second button
// pointing at a control that is already taken is refused with one box and stays unbound. Once b1
// unbinds, the control is free for b2.
TEST(F2Button, SecondButtonForTheSameControlIsRefused) {
    LookupForm form;
    auto* ed = form.Create<TEdit>(&form, u"ed01"_s);
    auto* b1 = form.Create<TF2Button>(&form, u"b1"_s);
    auto* b2 = form.Create<TF2Button>(&form, u"b2"_s);
    b1->SetF2Control(ed);
    b1->SetF2Control(ed); // itself again: refused quietly
    EXPECT_EQ(kttest::Dialogs().count(), 0u);
    b2->SetF2Control(ed);
    EXPECT_EQ(b2->F2Control(), nullptr);
    ASSERT_EQ(kttest::Dialogs().count(), 1u);
    EXPECT_EQ(kttest::Dialogs().texts()[0], "不能同时有两个 F2Button 指到同一个 Edit.");
    EXPECT_EQ(b1->F2Control(), ed);
    b1->SetF2Control(nullptr); // unbinding always works
    b2->SetF2Control(ed);
    EXPECT_EQ(b2->F2Control(), ed);
}

// OnClick fires on every click. With the control disabled there is no focus change and no request.
// With it enabled, the click focuses the control, makes it the form's ActiveControl and sends one
// request.
TEST(F2Button, ClickFocusesTheControlAndSendsTheRequest) {
    LookupForm form;
    auto* other = form.Create<TEdit>(&form, u"edOther"_s);
    auto* ed = form.Create<TEdit>(&form, u"ed01"_s);
    ed->SetBounds(10, 40, 86, 21);
    auto* b = form.Create<TF2Button>(&form, u"btn01"_s);
    b->SetF2Control(ed);
    int clicks = 0;
    b->SetOnClick(kt::Handler([&](kt::EventArgs&) { ++clicks; }));
    activate(&form);
    other->setFocus();
    ASSERT_TRUE(other->hasFocus());

    ed->SetEnabled(false);
    kt::ClickControl(b);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(form.requests.isEmpty());

    ed->SetEnabled(true);
    kt::ClickControl(b);
    EXPECT_EQ(clicks, 2);
    EXPECT_TRUE(ed->hasFocus());
    EXPECT_EQ(form.requests, QList<QWidget*>{ed});
    EXPECT_EQ(form.ActiveControl(), ed);

    // A button without a control only raises OnClick.
    b->SetF2Control(nullptr);
    kt::ClickControl(b);
    EXPECT_EQ(clicks, 3);
    EXPECT_EQ(form.requests.size(), 1);
}

// Derivations with gap 4 and a 52 by 13 label. psLeft: x = 100 - 52 - 4 = 44, y = 8 + 21/2 - 13/2
// = 8 + 10 - 6 = 12. psTop: y = 5 - 13 - 4. psRight: x = 100 + 86 + 4 = 190. psBottom with gap 3:
// y = 8 + 21 + 3 = 32. The last case clamps x = 20 - 52 - 4 = -36 to 0.
TEST(DBLabel, PositionsBesideTheControl) {
    struct Case {
        TDBLabel::TPos pos;
        QRect control;
        QSize label;
        int gap;
        QPoint expected;
    } cases[] = {
        {TDBLabel::psLeft, {100, 8, 86, 21}, {52, 13}, 4, {44, 12}},
        {TDBLabel::psTop, {60, 5, 86, 21}, {52, 13}, 4, {60, 0}},   // -12 becomes 0
        {TDBLabel::psRight, {100, 8, 86, 21}, {52, 21}, 4, {190, 8}}, // same height: same top
        {TDBLabel::psBottom, {100, 8, 86, 21}, {52, 13}, 3, {100, 32}},
        {TDBLabel::psLeft, {20, 2, 86, 10}, {52, 13}, 4, {0, 1}}, // left clamped, 2+5-6 = 1
    };
    for (const auto& c : cases) {
        // Each case gets a fresh form, so the rule of one label per control never refuses a later
        // case.
        LookupForm form;
        auto* ed = form.Create<TEdit>(&form, u"ed"_s);
        ed->setGeometry(c.control);
        auto* l = form.Create<TDBLabel>(&form, u"lbl"_s);
        // A new TDBLabel starts with a fixed default caption. AutoSize is switched off so the
        // resize below is kept.
        EXPECT_EQ(l->Caption(), u"挂靠标签"_s);
        l->SetAutoSize(false);
        l->resize(c.label);
        l->SetGap(c.gap);
        l->SetPos(c.pos);
        l->SetFocusControl(ed);
        EXPECT_EQ(l->pos(), c.expected) << int(c.pos);
    }
}

// The second label is refused with one message box and left with no focus control. The first
// binding is kept.
TEST(DBLabel, SecondLabelIsRefused) {
    LookupForm form;
    auto* ed = form.Create<TEdit>(&form, u"ed"_s);
    auto* l1 = form.Create<TDBLabel>(&form, u"l1"_s);
    auto* l2 = form.Create<TDBLabel>(&form, u"l2"_s);
    l1->SetFocusControl(ed);
    l2->SetFocusControl(ed);
    EXPECT_EQ(l2->FocusControl(), nullptr);
    ASSERT_EQ(kttest::Dialogs().count(), 1u);
    EXPECT_EQ(kttest::Dialogs().texts()[0], "不能同时有两个 DBLabel 指到同一个 Control.");
}

namespace {
// An edit that shows a data field.
class TFieldEdit : public TEdit {
    Q_OBJECT
    Q_PROPERTY(TDataSource* DataSource READ DataSource WRITE SetDataSource)
    Q_PROPERTY(QString DataField READ DataField WRITE SetDataField)
public:
    using TEdit::TEdit;
    // These accessors only back the Q_PROPERTY declarations. No field lookup happens in this
    // class, so TDBLabel must reach the field through these two properties by name.
    TDataSource* DataSource() const { return source_; }
    void SetDataSource(TDataSource* s) { source_ = s; }
    QString DataField() const { return field_; }
    void SetDataField(const QString& f) { field_ = f; }

private:
    // Not owned. The test's TDataSource outlives the edit.
    TDataSource* source_ = nullptr;
    QString field_;
};
} // namespace

// The lower-case mb001 still finds MB001. For an unknown field, and for an edit without data
// properties, the label keeps the caption it was given.
TEST(DBLabel, CaptionComesFromTheDataField) {
    LookupForm form;
    TDataSet ds;
    ds.AddField(u"MB001"_s, u"工作中心"_s);
    TDataSource src;
    src.SetDataSet(&ds);
    auto* ed = form.Create<TFieldEdit>(&form, u"ed"_s);
    ed->SetDataSource(&src);
    ed->SetDataField(u"mb001"_s);
    auto* l = form.Create<TDBLabel>(&form, u"l"_s);
    l->SetFocusControl(ed);
    EXPECT_EQ(l->Caption(), u"工作中心"_s);

    auto* ed2 = form.Create<TFieldEdit>(&form, u"ed2"_s);
    ed2->SetDataSource(&src);
    ed2->SetDataField(u"NoSuchField"_s);
    auto* l2 = form.Create<TDBLabel>(&form, u"l2"_s);
    l2->SetCaption(u"编号"_s);
    l2->SetFocusControl(ed2);
    EXPECT_EQ(l2->Caption(), u"编号"_s);

    auto* plain = form.Create<TEdit>(&form, u"ed3"_s); // no data properties
    auto* l3 = form.Create<TDBLabel>(&form, u"l3"_s);
    l3->SetCaption(u"页脚一"_s);
    l3->SetFocusControl(plain);
    EXPECT_EQ(l3->Caption(), u"页脚一"_s);
}

#include "LookupControlsTest.moc"
