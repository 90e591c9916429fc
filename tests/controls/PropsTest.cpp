// Published properties by name, identifiers, walkable objects and single-handler events.
#include "controls/KtButtons.h"
#include "controls/KtProps.h"
#include "controls/KtStdCtrls.h"

#include <gtest/gtest.h>

#include <QPalette>
#include <memory>

using namespace Qt::StringLiterals;

// Property names are matched without regard to case, as the lower-case text shows. A boolean such
// as Enabled is reported as an enumeration, and the font's Style as a set.
TEST(Props, KindsAreReportedAndQtPropertiesAreNotPublished) {
    TEdit e;
    TComboBox c;
    TLabel l;
    struct Case {
        QObject* obj;
        const char* name;
        kt::PropKind kind;
    } cases[] = {
        {&e, "text", kt::PropKind::Text},          {&e, "MaxLength", kt::PropKind::Ordinal},
        {&e, "Enabled", kt::PropKind::Enumeration}, {&e, "Font", kt::PropKind::Object},
        {&e, "OnExit", kt::PropKind::Event},        {&c, "Style", kt::PropKind::Enumeration},
        {&c, "Items", kt::PropKind::Object},        {&l, "FocusControl", kt::PropKind::Object},
        {e.Font(), "Style", kt::PropKind::Set},     {e.Font(), "Color", kt::PropKind::Ordinal},
    };
    for (const auto& k : cases) {
        const kt::PropRef r = kt::FindProperty(k.obj, QString::fromLatin1(k.name));
        ASSERT_TRUE(bool(r)) << k.name;
        EXPECT_EQ(r.kind, k.kind) << k.name;
    }
    // QWidget's own "enabled", QPushButton's "checked" and "text" are not the system's.
    TButton b;
    // TButton publishes Caption but not the Checked or Text that its Qt base has.
    EXPECT_FALSE(kt::HasProperty(&b, u"Checked"_s));
    EXPECT_FALSE(kt::HasProperty(&b, u"Text"_s));
    EXPECT_TRUE(kt::HasProperty(&b, u"Caption"_s));
    EXPECT_FALSE(kt::HasProperty(&l, u"OnEnter"_s)); // a label takes no focus
    // A null object or an empty name is simply reported as absent.
    EXPECT_FALSE(kt::HasProperty(nullptr, u"Text"_s));
    EXPECT_FALSE(kt::HasProperty(&e, QString()));
}

// The names TEXT, text and maxlength all resolve. The string 12 is converted to an ordinal.
// Enabled accepts false and reads back as False, and the ordinal 1 sets it true.
TEST(Props, GettersAndSettersConvert) {
    TEdit e;
    kt::SetStrPropByName(&e, u"TEXT"_s, u"abc"_s);
    EXPECT_EQ(e.Text(), u"abc"_s);
    EXPECT_EQ(kt::GetStrPropByName(&e, u"text"_s), u"abc"_s);
    kt::SetStrPropByName(&e, u"MaxLength"_s, u"12"_s);
    EXPECT_EQ(e.MaxLength(), 12);
    EXPECT_EQ(kt::GetOrdPropByName(&e, u"maxlength"_s), 12);
    kt::SetStrPropByName(&e, u"Enabled"_s, u"false"_s);
    EXPECT_FALSE(e.Enabled());
    EXPECT_EQ(kt::GetStrPropByName(&e, u"Enabled"_s), u"False"_s);
    kt::SetOrdPropByName(&e, u"Enabled"_s, 1);
    EXPECT_TRUE(e.Enabled());
    // Unknown names change nothing and read as empty.
    kt::SetStrPropByName(&e, u"NoSuch"_s, u"x"_s);
    EXPECT_EQ(kt::GetStrPropByName(&e, u"NoSuch"_s), QString());
    EXPECT_EQ(kt::GetOrdPropByName(&e, u"NoSuch"_s), 0);
    EXPECT_FALSE(kt::GetMethodPropByName(&e, u"NoSuch"_s));
    // Asking for an object from a text property gives null.
    EXPECT_EQ(kt::GetObjectPropByName(&e, u"Text"_s), nullptr);
    // A text that is not a number is refused, the value stays.
    EXPECT_FALSE(kt::SetProp(&e, u"MaxLength"_s, u"many"_s));
    EXPECT_EQ(e.MaxLength(), 12);

    TComboBox c;
    // Surrounding spaces are trimmed before the enumeration name is looked up. An unknown name is
    // refused and the old style stays.
    EXPECT_TRUE(kt::SetProp(&c, u"Style"_s, u"  csDropDownList "_s));
    EXPECT_EQ(c.Style(), TComboBox::csDropDownList);
    EXPECT_EQ(kt::GetStrPropByName(&c, u"Style"_s), u"csDropDownList"_s);
    EXPECT_FALSE(kt::SetProp(&c, u"Style"_s, u"csNoSuchStyle"_s));
    EXPECT_EQ(c.Style(), TComboBox::csDropDownList);
}

// A dotted path descends into sub-objects, so Font.Color sets the font's colour. clRed becomes the
// palette Text colour (255, 0, 0). Path parts also ignore case, as in font.charset.
TEST(Props, PropertyPathWalksObjectsAndConvertsIdentifiers) {
    TEdit e;
    kt::SetPropertyPath(&e, u"Font.Color"_s, u"clRed"_s);
    EXPECT_EQ(e.Font()->Color(), kt::clRed);
    EXPECT_EQ(e.palette().color(QPalette::Text), QColor(255, 0, 0));
    EXPECT_EQ(kt::GetStrPropByName(e.Font(), u"Color"_s), u"clRed"_s);
    kt::SetPropertyPath(&e, u"font.charset"_s, u"GB2312_CHARSET"_s);
    EXPECT_EQ(e.Font()->Charset(), 134);
    // The set literal is accepted with a space after the comma and reads back without one.
    kt::SetPropertyPath(&e, u"Font.Style"_s, u"[fsBold, fsItalic]"_s);
    EXPECT_TRUE(e.font().bold());
    EXPECT_TRUE(e.font().italic());
    EXPECT_EQ(kt::GetStrPropByName(e.Font(), u"Style"_s), u"[fsBold,fsItalic]"_s);
    kt::SetPropertyPath(&e, u"Color"_s, u"clBtnFace"_s);
    EXPECT_EQ(e.Color(), kt::clBtnFace);
    EXPECT_EQ(e.palette().color(QPalette::Base), kt::ColorToQColor(kt::clBtnFace));
    kt::SetPropertyPath(&e, u"Cursor"_s, u"crHandPoint"_s);
    EXPECT_EQ(e.Cursor(), kt::crHandPoint);
    EXPECT_EQ(e.cursor().shape(), Qt::PointingHandCursor);
    // The hex form is in BGR order, so $00FF0000 is blue.
    kt::SetPropertyPath(&e, u"Color"_s, u"$00FF0000"_s);
    EXPECT_EQ(e.Color(), kt::clBlue);

    // An unknown leaf, an unknown middle object or an unparsable value throws PropertyError.
    // TrySetPropertyPath reports the same failure as false and leaves the colour at clRed.
    EXPECT_THROW(kt::SetPropertyPath(&e, u"Font.NoSuch"_s, u"1"_s), kt::PropertyError);
    EXPECT_THROW(kt::SetPropertyPath(&e, u"NoSuch.Color"_s, u"1"_s), kt::PropertyError);
    EXPECT_THROW(kt::SetPropertyPath(&e, u"Font.Color"_s, u"clNotAColour"_s), kt::PropertyError);
    EXPECT_FALSE(kt::TrySetPropertyPath(&e, u"Font.Color"_s, u"clNotAColour"_s));
    EXPECT_EQ(e.Font()->Color(), kt::clRed);
    // Hint is stored as the widget's tool tip.
    EXPECT_TRUE(kt::TrySetPropertyPath(&e, u"Hint"_s, u"[F2]日期快手"_s));
    EXPECT_EQ(e.toolTip(), u"[F2]日期快手"_s);
}

// Each identifier maps to its number and back. System colours such as clWindow carry the high bit
// 0x80000000 with an index in the low bits. clRed is 0x0000FF because colour ints are BGR. Cursors
// are negative numbers.
TEST(Props, IdentifierTablesRoundTrip) {
    struct Case {
        kt::IdentKind kind;
        const char* ident;
        int value;
    } cases[] = {
        {kt::IdentKind::Color, "clRed", 0x0000FF},
        {kt::IdentKind::Color, "clWindow", int(0x80000005u)},
        {kt::IdentKind::Color, "clBtnFace", int(0x8000000Fu)},
        {kt::IdentKind::Cursor, "crHourGlass", -11},
        {kt::IdentKind::Cursor, "crHandPoint", -21},
        {kt::IdentKind::Charset, "DEFAULT_CHARSET", 1},
        {kt::IdentKind::Charset, "GB2312_CHARSET", 134},
        {kt::IdentKind::Charset, "CHINESEBIG5_CHARSET", 136},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kt::IdentToInt(c.kind, QString::fromLatin1(c.ident)), c.value) << c.ident;
        EXPECT_EQ(kt::IntToIdent(c.kind, c.value), QString::fromLatin1(c.ident));
    }
    // A colour with no name formats as $ plus eight hex digits and parses back to the same number.
    EXPECT_EQ(kt::ColorToString(0x123456), u"$00123456"_s);
    EXPECT_EQ(kt::IdentToColor(u"$00123456"_s), 0x123456);
    // 0x00AFFFFF: the low byte FF is red, the next FF is green and AF is blue. For the same
    // reason, QColor (0x11, 0x22, 0x33) becomes 0x332211.
    EXPECT_EQ(kt::ColorToQColor(0x00AFFFFF), QColor(0xFF, 0xFF, 0xAF)); // BGR order
    EXPECT_EQ(kt::QColorToColor(QColor(0x11, 0x22, 0x33)), 0x332211);
    // An unknown cursor name gives an empty optional rather than a number.
    EXPECT_FALSE(kt::IdentToCursor(u"crNothing"_s).has_value());
}

TEST(Props, EventsAreSavedReplacedAndChained) {
    TEdit e;
    std::vector<std::string> calls;
    e.SetOnExit(kt::Handler([&](kt::EventArgs&) { calls.push_back("original"); }));
    // A hook saves the current handler, installs its own, and calls the saved one.
    const kt::Handler saved = kt::GetMethodPropByName(&e, u"OnExit"_s);
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved == e.OnExit());
    kt::SetMethodPropByName(&e, u"OnExit"_s, kt::Handler([&, saved](kt::EventArgs& a) {
                                calls.push_back("hook");
                                saved(a);
                            }));
    // After replacement the current handler differs from the saved one. DoExit then runs the hook
    // first and the original second.
    EXPECT_FALSE(saved == e.OnExit());
    e.DoExit();
    EXPECT_EQ(calls, (std::vector<std::string>{"hook", "original"}));

    // Method handlers of the same object and member compare equal: "already hooked".
    struct Hooker : QObject {
        int n = 0;
        void onExit(kt::EventArgs&) { ++n; }
    } h;
    // Two Method handlers built from the same object and member compare equal. data() returns the
    // object, and another object makes them unequal.
    const auto m1 = kt::Handler::Method(&h, &Hooker::onExit);
    const auto m2 = kt::Handler::Method(&h, &Hooker::onExit);
    EXPECT_TRUE(m1 == m2);
    EXPECT_EQ(m1.data(), &h);
    Hooker other;
    EXPECT_FALSE(m1 == kt::Handler::Method(&other, &Hooker::onExit));
    e.SetOnExit(m1);
    e.DoExit();
    EXPECT_EQ(h.n, 1);

    // A handler of a destroyed object is skipped, not called.
    auto gone = std::make_unique<Hooker>();
    e.SetOnExit(kt::Handler::Method(gone.get(), &Hooker::onExit));
    gone.reset();
    // No assertion follows. The test passes as long as this call returns without reaching the
    // freed object.
    e.DoExit();

    // Handlers change arguments in place.
    kt::EventArgs a;
    a.key = kt::VK_F2;
    kt::Handler swallow([](kt::EventArgs& x) { x.key = 0; });
    swallow(a);
    EXPECT_EQ(a.key, 0);
}

// SetText splits on both CRLF and LF, and Text joins with CRLF plus a trailing CRLF. One SetText
// is one change. BeginUpdate and EndUpdate fold the Add and Delete into a single notification,
// taking changes from 1 to 2. The remaining three items leave the added one at index 2.
TEST(Props, StringListsNotifyTheirOwner) {
    TComboBox c;
    int changes = 0;
    c.Items()->SetOnChange(kt::Handler([&](kt::EventArgs&) { ++changes; }));
    c.Items()->SetText(u"甲\r\n乙\n丙"_s);
    EXPECT_EQ(c.Items()->Count(), 3);
    EXPECT_EQ(c.count(), 3);
    EXPECT_EQ(c.Items()->Text(), u"甲\r\n乙\r\n丙\r\n"_s);
    EXPECT_EQ(changes, 1);
    c.Items()->BeginUpdate();
    c.Items()->Add(u"丁"_s);
    c.Items()->Delete(0);
    c.Items()->EndUpdate();
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(c.itemText(0), u"乙"_s);
    EXPECT_EQ(c.Items()->IndexOf(u"丁"_s), 2);
    EXPECT_EQ(kt::GetOrdPropByName(c.Items(), u"Count"_s), 3);

    TStrings s;
    // Quoted items keep their spaces, a doubled quote becomes one quote, and nothing between two
    // commas is an empty item. Writing back quotes that empty item.
    s.SetCommaText(u"a,\"b c\",\"d\"\"e\",,f"_s);
    EXPECT_EQ(s.ToList(), (QStringList{u"a"_s, u"b c"_s, u"d\"e"_s, QString(), u"f"_s}));
    EXPECT_EQ(s.CommaText(), u"a,\"b c\",\"d\"\"e\",\"\",f"_s);
    s.Assign(QStringList{u"Sys001=2"_s, u"Sys002=-"_s});
    // The name before = in Values is matched without regard to case.
    EXPECT_EQ(s.Values(u"sys002"_s), u"-"_s);

    TMemo m;
    // Lines use CRLF while the Qt widget text uses LF. setPlainText on the widget flows back into
    // Lines.
    m.Lines()->SetText(u"line1\r\nline2"_s);
    EXPECT_EQ(m.toPlainText(), u"line1\nline2"_s);
    EXPECT_EQ(m.Text(), u"line1\r\nline2"_s);
    m.setPlainText(u"x\ny\nz"_s);
    EXPECT_EQ(m.Lines()->Count(), 3);
    EXPECT_EQ(m.Lines()->Strings(2), u"z"_s);
}

// A child font takes the panel's name, colour and size until it is set itself. Height -13 reads as
// size 10, and size 9 writes height -12. Setting the child leaves the panel at -13.
TEST(Props, FontsFollowTheParentUntilSet) {
    TPanel panel;
    auto* e = new TEdit(&panel);
    panel.Font()->SetName(u"宋体"_s);
    panel.Font()->SetHeight(-13);
    panel.Font()->SetColor(kt::clNavy);
    EXPECT_EQ(e->Font()->Name(), u"宋体"_s);
    EXPECT_EQ(e->Font()->Size(), 10);
    EXPECT_EQ(e->Font()->Color(), kt::clNavy);
    e->Font()->SetSize(9);
    EXPECT_EQ(e->Font()->Height(), -12);
    EXPECT_EQ(panel.Font()->Height(), -13);
}

TEST(Props, MaskEditShowsBlanksAndLiterals) {
    TMaskEdit m;
    // The mask has three parts: the pattern, a flag of 1 that keeps literals in Text, and a blank
    // character (space). An empty value shows blanks with the slashes. Digits typed without
    // slashes fill the digit places.
    m.SetEditMask(u"9999/99/99;1; "_s);
    EXPECT_EQ(m.Text(), u"    /  /  "_s);
    m.SetText(u"2024/01/31"_s);
    EXPECT_EQ(m.Text(), u"2024/01/31"_s);
    m.SetText(u"20240131"_s);
    EXPECT_EQ(m.Text(), u"2024/01/31"_s);
    // With flag 0, EditText shows the slash but Text leaves it out. An empty mask accepts any
    // text.
    m.SetEditMask(u"0000/00;0;_"_s);
    m.SetText(u"202401"_s);
    EXPECT_EQ(m.EditText(), u"2024/01"_s);
    EXPECT_EQ(m.Text(), u"202401"_s); // literals not saved
    m.SetEditMask(QString());
    m.SetText(u"free text"_s);
    EXPECT_EQ(m.Text(), u"free text"_s);
    // Mask characters that Qt would read as its own become literals.
    EXPECT_EQ(TMaskEdit::TranslateMask(u"99:99 H;1;_"_s), u"00:00 \\H;_"_s);
    EXPECT_EQ(TMaskEdit::TranslateMask(u">LL<ll;0"_s), u">AA<aa;_"_s);
}

// Labels take no tab position, so a, b and c get 0, 1 and 2. Moving c to 0 shifts the others up.
// Deleting a closes the gap, and 99 is clamped to the last place, 1.
TEST(Props, TabOrderRenumbersSiblings) {
    QWidget parent;
    auto* a = new TEdit(&parent);
    auto* b = new TEdit(&parent);
    auto* c = new TEdit(&parent);
    new TLabel(&parent); // graphic controls have no tab order
    EXPECT_EQ(a->TabOrder(), 0);
    EXPECT_EQ(b->TabOrder(), 1);
    EXPECT_EQ(c->TabOrder(), 2);
    c->SetTabOrder(0);
    EXPECT_EQ(kt::TabList(&parent), (QList<QWidget*>{c, a, b}));
    delete a;
    EXPECT_EQ(c->TabOrder(), 0);
    EXPECT_EQ(b->TabOrder(), 1);
    b->SetTabOrder(99);
    EXPECT_EQ(b->TabOrder(), 1);
}

// Group index 1 makes a and b mutually exclusive. A down button clicked again stays down unless
// AllowAllUp is set. Pressing b lifts a, and with AllowAllUp b can go up. Speed buttons take no
// focus.
TEST(Props, SpeedButtonGroupsToggle) {
    QWidget parent;
    auto* a = new TSpeedButton(&parent);
    auto* b = new TSpeedButton(&parent);
    a->SetGroupIndex(1);
    b->SetGroupIndex(1);
    int clicks = 0;
    a->SetOnClick(kt::Handler([&](kt::EventArgs&) { ++clicks; }));
    a->click();
    EXPECT_TRUE(a->Down());
    EXPECT_EQ(clicks, 1);
    a->click(); // without AllowAllUp it stays down
    EXPECT_TRUE(a->Down());
    b->click();
    EXPECT_TRUE(b->Down());
    EXPECT_FALSE(a->Down());
    b->SetAllowAllUp(true);
    b->click();
    EXPECT_FALSE(b->Down());
    EXPECT_EQ(a->focusPolicy(), Qt::NoFocus);
}
