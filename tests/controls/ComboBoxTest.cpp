// Combo boxes make their editor only when an editable style is used or shown: a box given a list
// style at once never has one, and an editable box behaves as one whatever was done to it
// before it was shown.
#include "LookupForm.h"
#include "TestSupport.h"

#include "controls/KtForm.h"
#include "controls/KtProps.h"
#include "controls/KtStdCtrls.h"

#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Builds a form holding the combo box under test and a second edit, and counts every OnChange the
// box raises in `changes`. With setStyle false the style argument is ignored and SetStyle is never
// called, so the box keeps the style it was created with.
struct ComboForm {
    TKtForm* form = kt::CreateForm<TKtForm>();
    TComboBox* cbo = nullptr;
    TEdit* other = nullptr;
    int changes = 0;

    explicit ComboForm(TComboBox::TComboBoxStyle style, bool setStyle = true) {
        cbo = form->Create<TComboBox>(form, u"cbo"_s);
        if (setStyle) cbo->SetStyle(style);
        cbo->SetBounds(8, 8, 145, 21);
        // The handler captures `this`, so `changes` on this ComboForm is what each test reads;
        // every ComboForm starts at zero, so counts never carry over between cases.
        cbo->SetOnChange(kt::Handler([this](kt::EventArgs&) { ++changes; }));
        other = form->Create<TEdit>(form, u"other"_s);
        other->SetBounds(8, 40, 100, 21);
    }
    // The form made by CreateForm is released through Destroy when the ComboForm goes out of
    // scope, which ends each loop case with a fresh form.
    ~ComboForm() { form->Destroy(); }
    // Activates the form before giving the box focus, then processes pending events so the shown
    // state, and any editor made on showing, exists before the checks run.
    void show() {
        controlstest::activate(form);
        cbo->setFocus();
        QApplication::processEvents();
    }
};

} // namespace

// A list style set before showing leaves lineEdit() null. Key Down moves from no selection (-1) to
// item 0 and raises OnChange once. SetText with an item's text selects that item (index 1) but
// raises nothing, so the count stays at 1.
TEST(ComboBox, ListStyleGivenAtOnceNeverHasAnEditor) {
    ComboForm f(TComboBox::csDropDownList);
    f.cbo->Items()->Assign({u"工单"_s, u"生产计划"_s});
    f.show();
    EXPECT_EQ(f.cbo->lineEdit(), nullptr);
    EXPECT_EQ(f.cbo->ItemIndex(), -1);
    QTest::keyClick(f.cbo, Qt::Key_Down);
    EXPECT_EQ(f.cbo->ItemIndex(), 0);
    EXPECT_EQ(f.cbo->Text(), u"工单"_s);
    EXPECT_EQ(f.changes, 1);
    f.cbo->SetText(u"生产计划"_s);
    EXPECT_EQ(f.cbo->ItemIndex(), 1);
    EXPECT_EQ(f.changes, 1) << "code setting the text raises nothing";
}

// What code does to an editable box before anyone sees it holds when it is shown and typed in.
TEST(ComboBox, EditableBoxTakesWhatWasSetBeforeItWasShown) {
    // `before` runs on the box while it is still hidden; `text` and `index` are what Text() and
    // ItemIndex() must report once it is shown.
    struct Case {
        const char* what;
        std::function<void(TComboBox*)> before;
        QString text;   // Text once shown
        int index;      // ItemIndex once shown
    } cases[] = {
        {"nothing", [](TComboBox*) {}, QString(), -1},
        {"items", [](TComboBox* c) { c->Items()->Assign({u"一"_s, u"二"_s}); }, QString(), -1},
        {"items and a line", [](TComboBox* c) { c->Items()->Assign({u"一"_s, u"二"_s}); c->SetItemIndex(1); },
         u"二"_s, 1},
        {"a free text", [](TComboBox* c) { c->SetText(u"自定"_s); }, u"自定"_s, -1},
        {"a line by its text", [](TComboBox* c) { c->Items()->Assign({u"一"_s, u"二"_s}); c->SetText(u"一"_s); },
         u"一"_s, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh form with no style set by code, so only `before` differs between
        // cases.
        ComboForm f(TComboBox::csDropDown, false);
        c.before(f.cbo);
        f.show();
        ASSERT_NE(f.cbo->lineEdit(), nullptr);
        EXPECT_EQ(f.cbo->Text(), c.text);
        EXPECT_EQ(f.cbo->ItemIndex(), c.index);
        // End puts the caret after any text, so typing "X" appends: for "items and a line", "二"
        // becomes "二X". Only the typed key counts as a change, so the count is exactly 1 even when
        // `before` set items, an index or text.
        QTest::keyClick(f.cbo->lineEdit(), Qt::Key_End);
        QTest::keyClicks(f.cbo->lineEdit(), u"X"_s);
        EXPECT_EQ(f.cbo->Text(), c.text + u"X"_s);
        EXPECT_EQ(f.changes, 1) << "typing raises OnChange";
    }
}

// MaxLength is set while no editor exists, then the style is changed by name through SetProp to
// csSimple; after showing, typing "ABCDE" keeps only "ABC", so the stored limit reaches the editor
// made later.
TEST(ComboBox, MaxLengthSetBeforeTheEditorLimitsTyping) {
    ComboForm f(TComboBox::csDropDown, false);
    f.cbo->SetMaxLength(3);
    EXPECT_TRUE(kt::SetProp(f.cbo, u"Style"_s, u"csSimple"_s));
    f.show();
    ASSERT_NE(f.cbo->lineEdit(), nullptr);
    QTest::keyClicks(f.cbo->lineEdit(), u"ABCDE"_s);
    EXPECT_EQ(f.cbo->Text(), u"ABC"_s);
}

// After showing, switching to csDropDown makes an editor that takes the selected line (index 1,
// text "二"); switching to csOwnerDrawFixed removes the editor again while ItemIndex stays 1.
TEST(ComboBox, StyleChangesAfterShowingSwitchTheEditor) {
    ComboForm f(TComboBox::csDropDownList);
    f.cbo->Items()->Assign({u"一"_s, u"二"_s});
    f.cbo->SetItemIndex(1);
    f.show();
    EXPECT_EQ(f.cbo->lineEdit(), nullptr);
    f.cbo->SetStyle(TComboBox::csDropDown);
    ASSERT_NE(f.cbo->lineEdit(), nullptr);
    EXPECT_EQ(f.cbo->ItemIndex(), 1);
    EXPECT_EQ(f.cbo->Text(), u"二"_s);
    f.cbo->SetStyle(TComboBox::csOwnerDrawFixed);
    EXPECT_EQ(f.cbo->lineEdit(), nullptr);
    EXPECT_EQ(f.cbo->ItemIndex(), 1);
}
