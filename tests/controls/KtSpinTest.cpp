// The spin edit that drops a typed sign.
#include "TestSupport.h"

#include "controls/KtForm.h"
#include "controls/KtProps.h"
#include "controls/KtSpin.h"

#include <QApplication>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Tests a spin edit that refuses letters and drops a sign typed after the first character. The
// SpinForm fixture creates a form holding one spin edit and records the text at every OnChange. It
// also shows, activates and focuses the form so key clicks reach the edit. The tests cover dropped
// and kept signs, empty or blank text raising no change, clamping to MinValue and MaxValue by
// value, arrow keys and the up button, and access to the properties by name.
struct SpinForm {
    TKtForm* form = kt::CreateForm<TKtForm>();
    // Members are initialised in declaration order, so form exists before spin is created on it.
    TKtSpinEdit* spin = form->Create<TKtSpinEdit>(form, u"seDay1"_s);
    QStringList changes;
    SpinForm() {
        spin->SetOnChange([this](kt::EventArgs&) { changes << spin->Text(); });
        form->show();
        QApplication::setActiveWindow(form);
        EXPECT_TRUE(QTest::qWaitForWindowActive(form));
        spin->setFocus();
    }
    // The destructor destroys the form even when an assertion in the test body failed.
    ~SpinForm() { form->Destroy(); }
    void type(const QString& keys) { QTest::keyClicks(spin, keys); }
};

} // namespace

TEST(KtSpinEdit, TypedSignAfterTheFirstCharacterIsDropped) {
    SpinForm f;
    f.spin->SetText(QString());
    f.changes.clear();
    f.type(u"12+"_s);
    EXPECT_EQ(f.spin->Text(), u"12"_s);
    // The dropped '+' still raises OnChange with the unchanged "12", so three keys give three
    // change entries.
    EXPECT_EQ(f.changes, (QStringList{u"1"_s, u"12"_s, u"12"_s}));
    f.type(u"-"_s);
    // A '-' after the first character is dropped the same way, and Value parses the remaining
    // "12".
    EXPECT_EQ(f.spin->Text(), u"12"_s);
    EXPECT_EQ(f.spin->Value(), 12);
}

TEST(KtSpinEdit, SignAloneStaysAndEmptyTextRaisesNothing) {
    SpinForm f;
    f.spin->SetText(u"5"_s);
    f.changes.clear();
    f.spin->SetText(QString());
    QTest::keyClick(f.spin, Qt::Key_Backspace);
    f.spin->SetText(u"  "_s);
    // Clearing, backspace on empty text and whitespace-only text raised no OnChange at all.
    EXPECT_TRUE(f.changes.isEmpty());
    f.spin->SetText(QString());
    f.type(u"+"_s);
    // A sign typed as the first character is kept and does raise OnChange.
    EXPECT_EQ(f.spin->Text(), u"+"_s);
    EXPECT_EQ(f.changes, QStringList{u"+"_s});
    f.type(u"7"_s);
    EXPECT_EQ(f.spin->Text(), u"+7"_s);
    EXPECT_EQ(f.spin->Value(), 7);
}

TEST(KtSpinEdit, LettersAreRefusedAndArrowsStep) {
    SpinForm f;
    f.spin->SetMinValue(1);
    f.spin->SetMaxValue(31);
    f.spin->SetText(QString());
    f.type(u"3a"_s);
    // The letter is refused while the digit before it stays.
    EXPECT_EQ(f.spin->Text(), u"3"_s);
    QTest::keyClick(f.spin, Qt::Key_Up);
    EXPECT_EQ(f.spin->Value(), 4);
    f.spin->SetValue(31);
    QTest::keyClick(f.spin, Qt::Key_Up);
    // Up at MaxValue leaves the value at 31.
    EXPECT_EQ(f.spin->Text(), u"31"_s);
    f.spin->SetValue(-8);
    // SetValue below MinValue clamps to 1, and Down from there stays at 1.
    EXPECT_EQ(f.spin->Text(), u"1"_s);
    QTest::keyClick(f.spin, Qt::Key_Down);
    EXPECT_EQ(f.spin->Value(), 1);
    f.spin->UpButton()->click();
    // Clicking the up button steps by one like the Up key.
    EXPECT_EQ(f.spin->Value(), 2);
    // A text that is no number reads as MinValue.
    f.spin->SetText(u"+"_s);
    EXPECT_EQ(f.spin->Value(), 1);
}

TEST(KtSpinEdit, PublishedByName) {
    TKtSpinEdit spin;
    EXPECT_EQ(spin.Text(), u"0"_s);
    EXPECT_TRUE(kt::SetProp(&spin, u"MaxValue"_s, 99));
    // Property lookup matches "value" regardless of case, and 150 is clamped to the MaxValue of
    // 99, as the Text read shows.
    EXPECT_TRUE(kt::SetProp(&spin, u"value"_s, 150));
    EXPECT_EQ(kt::GetPropText(&spin, u"Text"_s), u"99"_s);
    EXPECT_EQ(kt::FindProperty(&spin, u"MaxLength"_s).kind, kt::PropKind::Ordinal);
    EXPECT_EQ(kt::FindProperty(&spin, u"MinValue"_s).kind, kt::PropKind::Ordinal);
}
