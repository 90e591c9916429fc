// Edits with their own caption label and lookup button.
#include "LookupForm.h"
#include "TestSupport.h"

#include "controls/DBLabel.h"
#include "controls/KtForm.h"
#include "controls/KtProps.h"
#include "controls/KtcEdit.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

using controlstest::LookupForm;
using controlstest::activate;

namespace {


} // namespace

// The caption label is created by SetCaption as a sibling under the edit's parent, while kt::Owner
// still reports the edit, so it moves with the parent's layout but belongs to the edit. The
// defaults are lpLeft and a spacing of 4.
TEST(KtEdit, LabelOnEverySide) {
    QWidget parent;
    auto* ed = new TKtEdit(&parent);
    ed->SetBounds(100, 50, 80, 21);
    ed->SetCaption(u"编号"_s);
    TLabel* l = ed->EditLabel();
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->objectName(), u"EditLabel"_s);
    EXPECT_EQ(l->FocusControl(), ed);
    EXPECT_EQ(l->parentWidget(), &parent);
    EXPECT_EQ(kt::Owner(l), ed);
    // The label sizes itself to the caption, so w and h are read only after SetCaption. Every
    // expected position below is built from them.
    const int w = l->width(), h = l->height();
    ASSERT_GT(w, 0);
    EXPECT_EQ(ed->LabelPosition(), TKtEdit::lpLeft);
    EXPECT_EQ(ed->LabelSpacing(), 4);

    // Each point comes from the edit bounds (100, 50, 80, 21) and spacing 4. lpAbove puts the
    // label's bottom 4 px over the edit's top, at y = 50 - h - 4. lpBelow gives y = 50 + 21 + 4 =
    // 75. Left and right centre the label vertically: with h = 13, y = 50 + 4 = 54.
    struct Case {
        TKtEdit::TLabelPosition pos;
        QPoint at;
    } cases[] = {
        {TKtEdit::lpAbove, {100, 50 - h - 4}},
        {TKtEdit::lpBelow, {100, 50 + 21 + 4}},
        {TKtEdit::lpLeft, {100 - w - 4, 50 + (21 - h) / 2}},
        {TKtEdit::lpRight, {100 + 80 + 4, 50 + (21 - h) / 2}},
    };
    // The same label object is moved on each change rather than replaced, so the pointer l stays
    // valid through the loop.
    for (const Case& c : cases) {
        ed->SetLabelPosition(c.pos);
        EXPECT_EQ(l->pos(), c.at) << int(c.pos);
    }
    // The named enumeration value goes through the property system and has the same effect as
    // SetLabelPosition.
    EXPECT_TRUE(kt::SetProp(ed, u"LabelPosition"_s, u"lpAbove"_s));
    EXPECT_EQ(l->pos(), QPoint(100, 50 - h - 4));
}

TEST(KtEdit, LabelFollowsTheEdit) {
    QWidget parent, other;
    auto* ed = new TKtEdit(&parent);
    ed->SetCaption(u"页脚一"_s);
    ed->SetBounds(100, 50, 80, 21);
    TLabel* l = ed->EditLabel();
    const int w = l->width();

    ed->SetLabelSpacing(-3); // ignored
    EXPECT_EQ(ed->LabelSpacing(), 4);
    // After the rejected negative value, spacing 10 is accepted, so the left label sits at x = 100
    // - w - 10.
    ed->SetLabelSpacing(10);
    EXPECT_EQ(l->x(), 100 - w - 10);
    // Moving the edit with SetLeft moves the label too and keeps the 10 px gap: x = 200 - w - 10.
    ed->SetLeft(200);
    EXPECT_EQ(l->x(), 200 - w - 10);
    // A longer caption widens the label, and its x moves left so the right edge stays 10 px from
    // the edit.
    ed->SetCaption(u"页脚一二三"_s);
    EXPECT_GT(l->width(), w);
    EXPECT_EQ(l->x(), 200 - l->width() - 10);

    // Enabled and visible states are copied onto the label whenever they change on the edit.
    ed->SetEnabled(false);
    EXPECT_FALSE(l->Enabled());
    ed->SetEnabled(true);
    EXPECT_TRUE(l->Enabled());
    ed->SetVisible(false);
    EXPECT_TRUE(l->isHidden());
    ed->SetVisible(true);
    EXPECT_FALSE(l->isHidden());

    // Reparenting the edit carries the label to the new parent as well.
    ed->setParent(&other);
    EXPECT_EQ(l->parentWidget(), &other);
    EXPECT_FALSE(l->isHidden()) << "a reparented edit shows with its new parent";
    other.show();
    // other.show() first makes the edit really visible. The label then follows even a setGeometry
    // call that bypasses SetBounds: x = 30 - width - 10, y = 60 + (21 - height) / 2.
    ed->setGeometry(30, 60, 80, 21); // a direct Qt move of a visible edit
    EXPECT_EQ(l->pos(), QPoint(30 - l->width() - 10, 60 + (21 - l->height()) / 2));
}

// After its label is deleted from outside, EditLabel reports null. Later caption, bounds and
// position calls neither crash nor create a new label, and the caption is still kept by the edit
// itself.
TEST(KtEdit, LabelDestroyedElsewhereIsForgotten) {
    QWidget parent;
    auto* ed = new TKtDBEdit(&parent);
    ed->SetCaption(u"编号"_s);
    delete ed->EditLabel();
    EXPECT_EQ(ed->EditLabel(), nullptr);
    ed->SetCaption(u"名称"_s);
    ed->SetBounds(10, 10, 80, 21);
    ed->SetLabelPosition(TKtEdit::lpBelow);
    EXPECT_EQ(ed->Caption(), u"名称"_s);
    // The edit no longer lists any owned component once its label is gone.
    EXPECT_TRUE(kt::Components(ed).isEmpty());
    delete ed; // and the edit goes without touching it
    EXPECT_TRUE(parent.children().isEmpty());
}

// The button sits on the edit's right as a square as high as the edit: x = 124 + 86 + 2 = 212.
// After spacing 5 and height 25 this becomes x = 124 + 86 + 5 = 215, with a size of 25 by 25.
TEST(KtBtnDBEdit, ButtonBesideTheEdit) {
    QWidget parent;
    auto* ed = new TKtBtnDBEdit(&parent);
    ed->SetBounds(124, 11, 86, 21);
    TGSpeedButton* b = ed->F2Button();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->objectName(), u"F2Button"_s);
    EXPECT_TRUE(b->Flat());
    EXPECT_EQ(b->GlyphIndex(), 8);
    // The edit reports its button's glyph index, here the default 8.
    EXPECT_EQ(ed->GlyphIndex(), 8);
    EXPECT_EQ(ed->ButtonSpacing(), 2);
    EXPECT_EQ(b->parentWidget(), &parent);
    EXPECT_EQ(b->geometry(), QRect(212, 11, 21, 21));
    ed->SetButtonSpacing(5);
    ed->SetHeight(25);
    EXPECT_EQ(b->geometry(), QRect(215, 11, 25, 25));
    ed->SetEnabled(false);
    EXPECT_FALSE(b->Enabled());
    ed->SetVisible(false);
    EXPECT_TRUE(b->isHidden());
    // The hint is passed through to the button.
    ed->SetButtonHint(u"[F2]工厂"_s);
    EXPECT_EQ(b->Hint(), u"[F2]工厂"_s);
    // An integer written by property name reaches the button's glyph too.
    EXPECT_TRUE(kt::SetProp(ed, u"GlyphIndex"_s, 63));
    EXPECT_EQ(b->GlyphIndex(), 63);
}

// LookupForm records every lookup request in requests. A click moves focus from other to the edit
// and sends exactly one request, naming the edit.
TEST(KtBtnDBEdit, ClickSendsTheLookupRequestOrRunsOnDialog) {
    auto* form = kt::CreateForm<LookupForm>();
    auto* other = form->Create<TEdit>(form, u"edOther"_s);
    auto* ed = form->Create<TKtBtnDBEdit>(form, u"edFactory"_s);
    ed->SetBounds(20, 40, 86, 21);
    activate(form);
    ASSERT_TRUE(other->hasFocus());

    kt::ClickControl(ed->F2Button());
    EXPECT_TRUE(ed->hasFocus());
    EXPECT_EQ(form->requests, QList<QWidget*>{ed});

    QObject* sender = nullptr;
    // With FOnDialog set, the handler receives the edit as sender, and no request is added.
    ed->FOnDialog = [&](kt::EventArgs& a) { sender = a.sender; };
    other->setFocus();
    kt::ClickControl(ed->F2Button());
    EXPECT_EQ(sender, ed);
    EXPECT_EQ(form->requests.size(), 1);
    EXPECT_TRUE(other->hasFocus()); // OnDialog replaces the whole lookup gesture

    // Assigning an empty Handler clears FOnDialog, so the request path applies again before the
    // disabled check. ButtonClick is called directly here.
    ed->FOnDialog = kt::Handler();
    ed->SetEnabled(false);
    ed->ButtonClick();
    EXPECT_EQ(form->requests.size(), 1); // a disabled edit gets no request
    form->Destroy();
}

TEST(KtBtnDBEdit, FormCreationAddsTheDisabledGlyph) {
    struct F : TKtForm {
        TKtBtnDBEdit* ed = Create<TKtBtnDBEdit>(this, u"edWork"_s);
    };
    // unique_ptr frees this form at scope end, unlike the Destroy calls used elsewhere.
    std::unique_ptr<F> f(kt::CreateForm<F>());
    TGSpeedButton* b = f->ed->F2Button();
    EXPECT_EQ(b->NumGlyphs(), 2);
    EXPECT_EQ(b->Glyph().width(), 2 * b->Glyph().height());
}

// DataField is written in lower case while the field is MB001, so the name match ignores case.
// DataField is set before DataSource, yet Field() still resolves once the source is assigned. A
// TDBLabel bound afterwards takes the field's DisplayLabel as its caption.
TEST(KtDBEdit, DataFieldGivesABoundLabelItsCaption) {
    QWidget parent;
    TDataSet data;
    data.AddField(u"MB001"_s, u"工单编号"_s);
    TDataSource source;
    source.SetDataSet(&data);
    auto* ed = new TKtDBEdit(&parent);
    EXPECT_TRUE(kt::SetProp(ed, u"DataField"_s, u"mb001"_s));
    ed->SetDataSource(&source);
    ASSERT_NE(ed->Field(), nullptr);
    EXPECT_EQ(ed->Field()->DisplayLabel(), u"工单编号"_s);
    auto* l = new TDBLabel(&parent);
    l->SetFocusControl(ed);
    EXPECT_EQ(l->Caption(), u"工单编号"_s);
}
