// The select panel on a shown form: real focus changes, clicks and keys.
#include "controls/SelectPnl.h"

#include "controls/KtForm.h"
#include "controls/KtProps.h"
#include "lib/DateFormat.h"
#include "lib/LibStrs.h"
#include "TestSupport.h"

#include <QApplication>
#include <QHeaderView>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// A form that records the lookup requests it gets.
class LookupForm : public TKtForm {
public:
    // Controls passed to WMF2Key, in the order the requests came.
    std::vector<QWidget*> lookups;
    // Optional shared log, so a test can see the lookup request between other events.
    std::vector<QString>* trail = nullptr;

protected:
    void WMF2Key(QWidget* control) override {
        lookups.push_back(control);
        if (trail) trail->push_back(u"lookup:"_s + control->objectName());
    }
};

// Each test gets a shown, active form holding the panel at its default size and a plain edit far
// below it that takes the focus when it leaves the panel.
class SelectPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        form = kt::CreateForm<LookupForm>();
        form->resize(640, 400);
        panel = form->Create<TSelectPanel>(form, u"sp01"_s);
        panel->SetBounds(8, 8, 353, 45);
        other = form->Create<TEdit>(form, u"edOther"_s);
        other->SetBounds(8, 300, 121, 21);
        // Every exit from the panel is counted and its sender kept.
        panel->SetOnExit([this](kt::EventArgs& a) {
            ++exits;
            exitSender = a.sender;
        });
        form->show();
        // The window is made active and awaited, so SetFocus calls produce real focus-in and
        // focus-out events.
        QApplication::setActiveWindow(form);
        ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    }
    // Deleting the form also frees the panel and the edit it holds.
    void TearDown() override { delete form; }

    // Focus into the begin edit, then out of the panel, as the user tabs through.
    void enterAndLeave() {
        // Events are processed after each focus change, so the exit check runs before the next
        // step.
        panel->BeginEdit->SetFocus();
        QApplication::processEvents();
        other->SetFocus();
        QApplication::processEvents();
    }

    LookupForm* form = nullptr;
    TSelectPanel* panel = nullptr;
    TEdit* other = nullptr;
    int exits = 0;
    QObject* exitSender = nullptr;
};

// Centre of a row's first cell in viewport coordinates, where the mouse is clicked.
QPoint rowCentre(TSelListView* v, int row) { return v->visualRect(v->Model()->index(row, 0)).center(); }

} // namespace

TEST_F(SelectPanelTest, NewPanelDefaults) {
    // A panel without a parent, owned by the unique_ptr.
    auto* p = new TSelectPanel;
    std::unique_ptr<TSelectPanel> owner(p);
    EXPECT_EQ(p->size(), QSize(353, 45));
    EXPECT_EQ(p->Style(), sp_Range);
    EXPECT_TRUE(p->UserChoice());
    EXPECT_FALSE(p->ChoiceBox->Checked()); // until a form writes UserChoice after Style
    EXPECT_EQ(p->HintWord(), u"区间选择"_s);
    EXPECT_EQ(p->BeginWords()->ToList(), (QStringList{u"起"_s, u"起"_s}));
    EXPECT_EQ(p->FinalWords()->ToList(), (QStringList{u"止"_s, u"止"_s}));
    EXPECT_EQ(p->ChildHints()->Count(), 9);
    EXPECT_EQ(p->ChildHints()->Strings(5), u"多选-己选择的信息"_s);
    EXPECT_EQ(p->BeginEdit->Hint(), QString()); // defaults arrive when a form assigns them
    EXPECT_EQ(p->DateSign(), u"/"_s);
    EXPECT_EQ(p->GlyphIndex(), 8);
    EXPECT_EQ(p->OtherWidth(), 200);
    EXPECT_EQ(p->OtherHeight(), 105);
    EXPECT_TRUE(p->ColumnsAutoSize());
    EXPECT_FALSE(p->ShowColumnHeader());
    EXPECT_EQ(p->DeleteButton->GlyphIndex(), 47);
    EXPECT_EQ(p->ClearButton->GlyphIndex(), 4);
    EXPECT_EQ(p->ClearButton->NumGlyphs(), 2);
    EXPECT_FALSE(p->RangePanel->isHidden());
    EXPECT_TRUE(p->ListPanel->isHidden());
    EXPECT_TRUE(p->ChoiceBox->isHidden());
    // One-row geometry inside the frame.
    const int caption = QFontMetrics(p->font()).height();
    // The range panel sits 3 below the caption and leaves 3 below it: its height is 45 - caption -
    // 6.
    EXPECT_EQ(p->RangePanel->geometry(), QRect(2, caption + 3, 348, 45 - caption - 6));
    EXPECT_EQ(p->BeginEdit->Height(), 24);
    // The one-row spacing seen in LayoutOneRow: the edit 1 after the label, each button 2 after
    // its edit.
    EXPECT_EQ(p->BeginEdit->Left(), 2 + p->BeginLabel->Width() + 1);
    EXPECT_EQ(p->BeginButton->Left(), p->BeginEdit->Left() + p->BeginEdit->Width() + 2);
    EXPECT_EQ(p->EndEdit->Width(), p->BeginEdit->Width());
    EXPECT_EQ(p->EndButton->Left(), p->EndEdit->Left() + p->EndEdit->Width() + 2);
}

TEST_F(SelectPanelTest, LeavingThePanelSwapsReversedBoundsThenRaisesOnExitOnce) {
    panel->BeginEdit->SetFocus();
    QApplication::processEvents();
    // The begin gets "B" and the end "A", so the bounds are reversed.
    QTest::keyClicks(panel->BeginEdit, u"B"_s);
    // Moving between the panel's own children is no exit.
    panel->EndEdit->SetFocus();
    QApplication::processEvents();
    QTest::keyClicks(panel->EndEdit, u"A"_s);
    // Focus moving between the panel's own children raises no exit.
    EXPECT_EQ(exits, 0);
    QTest::keyClick(panel->EndEdit, Qt::Key_Tab);
    QApplication::processEvents();
    ASSERT_TRUE(other->hasFocus());
    // Leaving the panel swapped the texts before raising OnExit once, with the panel, not the
    // edit, as sender.
    EXPECT_EQ(panel->BeginEdit->Text(), u"A"_s);
    EXPECT_EQ(panel->EndEdit->Text(), u"B"_s);
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(exitSender, panel);
}

TEST_F(SelectPanelTest, ExitCheckPerValueType) {
    struct Case {
        TValueType type;
        TDateType dateType;
        QString begin, end, wantBegin, wantEnd;
    } cases[] = {
        {vt_String, dt_NoneCare, u" B "_s, u"A"_s, u"A"_s, u"B"_s},
        {vt_String, dt_NoneCare, u"A"_s, u"B"_s, u"A"_s, u"B"_s},
        {vt_String, dt_NoneCare, u"B"_s, QString(), u"B"_s, QString()}, // an empty bound is never ordered
        {vt_Number, dt_NoneCare, u"10"_s, u"9"_s, u"9"_s, u"10"_s},
        {vt_Number, dt_NoneCare, u"x"_s, u"5"_s, u"x"_s, u"5"_s}, // x counts as 0
        {vt_Time, dt_NoneCare, u"12:30"_s, u"08:00"_s, u"08:00"_s, u"12:30"_s},
        // year and month only: read as the first of the month, later than the end
        {vt_Date, dt_YYYYMMDD, u"2004/03"_s, u"2004/02/15"_s, u"2004/02/15"_s, u"2004/03"_s},
        {vt_Date, dt_YYYMMDD, u"093/01/06"_s, u"093/01/05"_s, u"093/01/05"_s, u"093/01/06"_s},
        {vt_Date, dt_MMDDYYYY, u"03/2004"_s, u"02/15/2004"_s, u"02/15/2004"_s, u"03/2004"_s},
        {vt_Date, dt_DDMMYYYY, u"01/03/2004"_s, u"31/01/2004"_s, u"31/01/2004"_s, u"01/03/2004"_s},
        // a bound that is no date counts as the earliest
        {vt_Date, dt_YYYYMMDD, u"2004/02/30"_s, u"2004/01/01"_s, u"2004/02/30"_s, u"2004/01/01"_s},
        {vt_Date, dt_NoneCare, u"2004/03"_s, u"2004/02/15"_s, u"2004/02/15"_s, u"2004/03"_s},
        {vt_Float, dt_NoneCare, u" 1 2.50"_s, u"007.05"_s, u"7.05"_s, u"12.5"_s},
        {vt_Float, dt_NoneCare, u"abc"_s, u"1"_s, u"abc"_s, u"1"_s}, // not a number: kept as typed
        {vt_OtherMask, dt_NoneCare, u"B"_s, u"A"_s, u"B"_s, u"A"_s},
    };
    // Each case sets the value and date type, writes both bounds and tabs in and out once; every
    // case must raise exactly one exit.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.type) << " " << c.begin.toStdString() << " / "
                                        << c.end.toStdString());
        panel->SetValueType(c.type);
        panel->SetDateType(c.dateType);
        panel->BeginEdit->SetText(c.begin);
        panel->EndEdit->SetText(c.end);
        const int before = exits;
        enterAndLeave();
        EXPECT_EQ(panel->BeginEdit->Text(), c.wantBegin);
        EXPECT_EQ(panel->EndEdit->Text(), c.wantEnd);
        EXPECT_EQ(exits, before + 1);
    }
}

TEST_F(SelectPanelTest, ADateWithoutTheRepublicEraIsReadAsTheEraYear) {
    // A three-digit year is read as an era year and converted, so the expected value is encoded
    // from the converted year.
    EXPECT_EQ(kt::ReadBoundAsDate("093/01/05", kt::PanelDateType::YYYMMDD, "/", ""), kt::EncodeDate(2004, 1, 5));
}

TEST_F(SelectPanelTest, PlaceholdersAreNeverOrdered) {
    // With discards on, a bound equal to the discard text stays where it is for both value types.
    panel->SetUseDiscard(true);
    panel->SetDiscard(u"*"_s);
    for (TValueType t : {vt_String, vt_Date}) {
        panel->SetValueType(t);
        panel->BeginEdit->SetText(u"*"_s);
        panel->EndEdit->SetText(u"A"_s);
        enterAndLeave();
        EXPECT_EQ(panel->BeginEdit->Text(), u"*"_s);
        EXPECT_EQ(panel->EndEdit->Text(), u"A"_s);
    }
    // An untouched date mask: the begin shows the mask's blank text.
    panel->SetUseDiscard(false);
    panel->SetValueType(vt_Date);
    panel->SetDateType(dt_YYYYMMDD);
    panel->SetEditMask(QString::fromStdString(kt::GetDateMask(1, "/")));
    // EmptyMaskText matches the blank date that the library builds for the same format and
    // separator.
    EXPECT_EQ(panel->EmptyMaskText(), QString::fromStdString(kt::GetBlankDate(1, "/")));
    panel->BeginEdit->SetText(QString());
    panel->EndEdit->SetText(u"2004/01/01"_s);
    enterAndLeave();
    EXPECT_EQ(panel->EndEdit->Text(), u"2004/01/01"_s);
    EXPECT_EQ(panel->BeginEdit->Text().trimmed(), u"/  /"_s);
}

TEST_F(SelectPanelTest, AMaskBeginningWithBangKeepsTheBlanks) {
    panel->SetEditMask(u"!cccc;1; "_s);
    panel->BeginEdit->SetText(u" B"_s);
    panel->EndEdit->SetText(u" A"_s);
    // The texts are read back after the mask has shaped them, and the begin must still start with
    // a blank.
    const QString begin = panel->BeginEdit->Text(), end = panel->EndEdit->Text();
    ASSERT_TRUE(begin.startsWith(u' '));
    enterAndLeave();
    // Not trimmed, and " B" > " A", so only swapped.
    EXPECT_EQ(panel->BeginEdit->Text(), end);
    EXPECT_EQ(panel->EndEdit->Text(), begin);
}

TEST_F(SelectPanelTest, EditMaskRaisesNoChangeAndKeepsTheBeginText) {
    int changes = 0;
    panel->BeginEdit->SetText(u"2004"_s);
    panel->BeginEdit->SetOnChange([&](kt::EventArgs&) { ++changes; });
    panel->EndEdit->SetOnChange([&](kt::EventArgs&) { ++changes; });
    panel->SetEditMask(u"9999;1; "_s);
    // Setting the mask raises no OnChange in either edit and keeps the begin's text; EmptyMaskText
    // is four blanks for four digit places with a blank as fill.
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(panel->EmptyMaskText(), u"    "_s);
    EXPECT_EQ(panel->BeginEdit->Text(), u"2004"_s);
    EXPECT_EQ(panel->EditMask(), u"9999;1; "_s);
    // The handlers are back afterwards.
    panel->BeginEdit->SetText(u"2005"_s);
    EXPECT_EQ(changes, 1);
}

TEST_F(SelectPanelTest, SizeSwapsWithStyleAndUseVertical) {
    // The current size and the stored other size change places when the style moves between
    // sp_Range and a tall style.
    EXPECT_EQ(panel->size(), QSize(353, 45));
    panel->SetStyle(sp_Discrete);
    EXPECT_EQ(panel->size(), QSize(200, 105));
    EXPECT_EQ(panel->OtherWidth(), 353);
    EXPECT_EQ(panel->OtherHeight(), 45);
    EXPECT_FALSE(panel->ListPanel->isHidden());
    EXPECT_TRUE(panel->RangePanel->isHidden());
    // UseVertical belongs to sp_Range only.
    panel->SetUseVertical(true);
    EXPECT_FALSE(panel->UseVertical());
    EXPECT_EQ(panel->size(), QSize(200, 105));
    // sp_Discrete -> sp_UserChoice keeps the tall size.
    panel->SetStyle(sp_UserChoice);
    EXPECT_EQ(panel->size(), QSize(200, 105));
    panel->SetStyle(sp_Range);
    EXPECT_EQ(panel->size(), QSize(353, 45));
    EXPECT_EQ(panel->OtherWidth(), 200);

    // Turning on two rows in sp_Range swaps to the tall size as well.
    panel->SetUseVertical(true);
    EXPECT_EQ(panel->size(), QSize(200, 105));
    // Two rows: the end edit sits below the begin edit, the buttons share a column.
    EXPECT_EQ(panel->EndEdit->Left(), panel->BeginEdit->Left());
    EXPECT_GT(panel->EndEdit->Top(), panel->BeginEdit->Top());
    EXPECT_EQ(panel->EndButton->Left(), panel->BeginButton->Left());
    // With two rows a style change keeps the size.
    panel->SetStyle(sp_Discrete);
    EXPECT_EQ(panel->size(), QSize(200, 105));
}

TEST_F(SelectPanelTest, NoSwapWhileTheFormIsBeingBuilt) {
    // A form made without CreateForm counts as still being built, and during that no size swap
    // happens: the panel keeps 200 by 60.
    auto* f = new TKtForm; // not created yet: its controls are still being set up
    std::unique_ptr<TKtForm> owner(f);
    auto* p = f->Create<TSelectPanel>(f, u"sp03"_s);
    p->SetBounds(0, 0, 200, 60);
    p->SetUseVertical(true);
    p->SetStyle(sp_Discrete);
    EXPECT_EQ(p->size(), QSize(200, 60));
}

TEST_F(SelectPanelTest, UserChoiceBelongsToUserChoiceStyle) {
    int typeClicks = 0;
    panel->FOnTypeClick = [&](kt::EventArgs& a) {
        ++typeClicks;
        EXPECT_EQ(a.sender, panel);
    };
    // Outside sp_UserChoice the write is ignored: UserChoice stays true and no type click is
    // raised.
    panel->SetUserChoice(false);
    EXPECT_TRUE(panel->UserChoice());
    EXPECT_EQ(typeClicks, 0);

    panel->SetStyle(sp_UserChoice);
    // In sp_UserChoice each write raised one type click with the panel as sender and switches
    // between range and list inputs.
    panel->SetUserChoice(true);
    EXPECT_EQ(typeClicks, 1);
    EXPECT_TRUE(panel->ChoiceBox->Checked());
    EXPECT_TRUE(panel->IsRangeInput());
    EXPECT_FALSE(panel->ChoiceBox->isHidden());
    EXPECT_FALSE(panel->RangePanel->isHidden());
    panel->SetUserChoice(false);
    EXPECT_EQ(typeClicks, 2);
    EXPECT_FALSE(panel->IsRangeInput());
    EXPECT_TRUE(panel->RangePanel->isHidden());
    EXPECT_FALSE(panel->ListPanel->isHidden());

    // A click on the box switches the inputs back.
    QTest::mouseClick(panel->ChoiceBox, Qt::LeftButton, {}, QPoint(5, panel->ChoiceBox->height() / 2));
    EXPECT_EQ(typeClicks, 3);
    EXPECT_TRUE(panel->UserChoice());
    EXPECT_FALSE(panel->RangePanel->isHidden());
    // The user-choice range always has two rows and the box sits under the caption.
    EXPECT_EQ(panel->ChoiceBox->Left(), 16);
    EXPECT_EQ(panel->EndEdit->Left(), panel->BeginEdit->Left());
    EXPECT_GT(panel->EndEdit->Top(), panel->BeginEdit->Top());
}

TEST_F(SelectPanelTest, StyleEventsMayVetoAndRedirect) {
    std::vector<std::pair<int, int>> changes;
    TSelectStyle storedDuringChange = sp_UserChoice;
    // The changing event vetoes by clearing accept and redirects by rewriting value.
    panel->FOnStyleChanging = [&](kt::EventArgs& a) {
        if (a.value.toInt() == sp_Discrete) a.accept = false;
        if (a.value.toInt() == sp_UserChoice) a.value = int(sp_Discrete); // redirected
    };
    // The change event gets the old style in x and the new one in value.
    panel->FOnStyleChange = [&](kt::EventArgs& a) {
        changes.emplace_back(a.x, a.value.toInt());
        storedDuringChange = panel->Style();
    };
    panel->SetStyle(sp_Discrete);
    EXPECT_EQ(panel->Style(), sp_Range);
    EXPECT_TRUE(changes.empty());
    // The redirect is to sp_Discrete, which the veto does not see a second time.
    panel->SetStyle(sp_UserChoice);
    EXPECT_EQ(panel->Style(), sp_Discrete);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0], std::make_pair(int(sp_Range), int(sp_Discrete)));
    EXPECT_EQ(storedDuringChange, sp_Range); // stored after the event
}

TEST_F(SelectPanelTest, CaseInsensitiveDuplicatesSortTheList) {
    panel->SetStyle(sp_Discrete);
    // The case-insensitive rule also turns sorting of the list on.
    panel->SetCheckDuplicate(cd_CaseInsensitive);
    EXPECT_TRUE(panel->SortListBox());
    EXPECT_TRUE(panel->ListView->AddRow({u"abc"_s}));
    // A duplicate is dropped, yet AddRow still reports true; the row that was there first stays.
    EXPECT_TRUE(panel->ListView->AddRow({u"ABC"_s}));
    ASSERT_EQ(panel->ListView->RowCount(), 1);
    EXPECT_EQ(panel->ListView->Caption(0), u"abc"_s);
    panel->SetCheckDuplicate(cd_CheckCase);
    // With cd_CheckCase the other case is a different caption and is kept.
    EXPECT_TRUE(panel->ListView->AddRow({u"ABC"_s}));
    EXPECT_EQ(panel->ListView->RowCount(), 2);
}

TEST_F(SelectPanelTest, WritingTheRuleInListUseRemovesDuplicatesAtOnce) {
    panel->SetStyle(sp_Discrete);
    for (const QString& s : {u"b"_s, u"a"_s, u"b"_s, u"A"_s}) panel->ListView->AddRow({s});
    EXPECT_EQ(panel->ListView->RowCount(), 4);
    // Writing the rule while in list style sorts the rows and removes duplicates at once, the
    // earlier row of each pair staying.
    panel->SetCheckDuplicate(cd_CaseInsensitive);
    ASSERT_EQ(panel->ListView->RowCount(), 2);
    EXPECT_EQ(panel->ListView->Caption(0), u"a"_s);
    EXPECT_EQ(panel->ListView->Caption(1), u"b"_s);
}

TEST_F(SelectPanelTest, AddRowMakesDataColumnsPadsAndSizes) {
    TSelListView* v = panel->ListView;
    // A row with no values is refused.
    EXPECT_FALSE(v->AddRow({}));
    ASSERT_TRUE(v->AddRow({u"WC01"_s, u"装配中心"_s, u"x"_s}));
    // The first row creates one column per value, captioned Data1, Data2 and so on.
    EXPECT_EQ(v->ColumnCaptions(), (QStringList{u"Data1"_s, u"Data2"_s, u"Data3"_s}));
    ASSERT_TRUE(v->AddRow({u"WC02"_s}));
    // A shorter row is padded with empty sub items.
    EXPECT_EQ(v->SubItems(1), (QStringList{QString(), QString()}));
    const int w = v->fontMetrics().horizontalAdvance(u'W');
    const int m = v->TextMargin();
    // Column widths are the longest text in characters, double-byte ones counting 2, times the
    // width of 'W', plus the text margin; the header caption "Data1" counts too.
    EXPECT_EQ(v->ColumnWidth(0), 5 * w + m); // "Data1" is longer than the captions
    EXPECT_EQ(v->ColumnWidth(1), 8 * w + m); // four double-byte characters
    EXPECT_EQ(v->ColumnWidth(2), 5 * w + m);
    auto* captions = new TStrings;
    std::unique_ptr<TStrings> own(captions);
    captions->Assign(QStringList{u"编号"_s, u"名称"_s});
    // New captions replace the header captions, keep the rows and widen column 1 to fit its
    // longest text.
    panel->SetColumnCaptions(captions);
    EXPECT_EQ(panel->ColumnCaptions()->ToList(), (QStringList{u"编号"_s, u"名称"_s}));
    EXPECT_EQ(v->RowCount(), 2); // the rows stay
    EXPECT_GT(v->ColumnWidth(1), v->fontMetrics().horizontalAdvance(u"装配中心"_s));
}

TEST_F(SelectPanelTest, DeleteAsksFirstClearEmptiesAndFocusesTheList) {
    panel->SetStyle(sp_Discrete);
    TSelListView* v = panel->ListView;
    for (const QString& s : {u"a"_s, u"b"_s, u"c"_s, u"d"_s}) v->AddRow({s});
    v->SetSelected(1, true);
    v->SetSelected(2, true);
    bool accept = false;
    QObject* sender = nullptr;
    // The delete handler gets accept already true and the button as sender; the value it leaves
    // decides whether the selected rows go.
    panel->FOnDeleteClick = [&](kt::EventArgs& a) {
        sender = a.sender;
        EXPECT_TRUE(a.accept);
        a.accept = accept;
    };
    QTest::mouseClick(panel->DeleteButton, Qt::LeftButton);
    EXPECT_EQ(sender, panel->DeleteButton);
    EXPECT_EQ(v->RowCount(), 4);
    accept = true;
    QTest::mouseClick(panel->DeleteButton, Qt::LeftButton);
    // Accepted, the selected rows 1 and 2 are removed and the others keep their order.
    ASSERT_EQ(v->RowCount(), 2);
    EXPECT_EQ(v->Caption(0), u"a"_s);
    EXPECT_EQ(v->Caption(1), u"d"_s);

    int clears = 0;
    // The clear handler runs after the rows are emptied, and the list gets the focus afterwards.
    panel->FOnClearClick = [&](kt::EventArgs& a) {
        ++clears;
        EXPECT_EQ(a.sender, panel->ClearButton);
        EXPECT_EQ(v->RowCount(), 0);
    };
    QTest::mouseClick(panel->ClearButton, Qt::LeftButton);
    EXPECT_EQ(clears, 1);
    QApplication::processEvents();
    EXPECT_TRUE(v->hasFocus());
}

TEST_F(SelectPanelTest, HeaderClicksSortWithFallbacks) {
    panel->SetStyle(sp_Discrete);
    panel->SetShowColumnHeader(true);
    TSelListView* v = panel->ListView;
    v->AddRow({u"b"_s, u"x"_s, u"k"_s});
    v->AddRow({u"a"_s, u"y"_s, u"k"_s});
    v->AddRow({u"a"_s, u"x"_s, u"k"_s});
    v->AddRow({u"c"_s, u"z"_s, u"m"_s});
    QApplication::processEvents();
    // Clicks the middle of a header section in viewport coordinates.
    auto clickHeader = [&](int column) {
        QHeaderView* h = v->header();
        const QPoint at(h->sectionViewportPosition(column) + h->sectionSize(column) / 2, h->height() / 2);
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, at);
    };
    auto captions = [&] {
        QStringList out;
        // Each entry joins the caption and the first sub item, which tells the tied rows apart.
        for (int r = 0; r < v->RowCount(); ++r) out << v->Caption(r) + v->SubItems(r).at(0);
        return out;
    };
    // A first click on a column sorts ascending on it, then by column 0, then by column 1.
    clickHeader(2);
    EXPECT_EQ(panel->SortColumn(), 2);
    EXPECT_TRUE(panel->SortAscending());
    EXPECT_EQ(captions(), (QStringList{u"ax"_s, u"ay"_s, u"bx"_s, u"cz"_s}));
    // A second click on the same column reverses the direction.
    clickHeader(2);
    EXPECT_FALSE(panel->SortAscending());
    // k ties fall back to the caption, then to column 1, all descending.
    EXPECT_EQ(captions(), (QStringList{u"cz"_s, u"bx"_s, u"ay"_s, u"ax"_s}));
    // A click on another column starts ascending again: x rows ordered by caption, then y, then z.
    clickHeader(1);
    EXPECT_TRUE(panel->SortAscending());
    EXPECT_EQ(captions(), (QStringList{u"ax"_s, u"bx"_s, u"ay"_s, u"cz"_s}));
    EXPECT_FALSE(panel->SortListBox()); // a header sort is a one-off
    // A header sort does not keep the list sorted, so the new row goes to the end.
    v->AddRow({u"0"_s, u"0"_s});
    EXPECT_EQ(v->Caption(v->RowCount() - 1), u"0"_s);
}

TEST_F(SelectPanelTest, EnabledReachesEveryDescendant) {
    // Two children are disabled on their own before the panel is.
    panel->BeginEdit->SetEnabled(false);
    panel->ListView->SetEnabled(false);
    panel->SetEnabled(false);
    for (QWidget* w : panel->findChildren<QWidget*>())
        if (auto* c = dynamic_cast<kt::ControlBase*>(w)) {
            EXPECT_FALSE(c->Enabled()) << w->objectName().toStdString();
        }
    // Enabling the panel enables every descendant again, including the two disabled earlier.
    panel->SetEnabled(true);
    for (QWidget* w : panel->findChildren<QWidget*>())
        if (auto* c = dynamic_cast<kt::ControlBase*>(w)) {
            EXPECT_TRUE(c->Enabled()) << w->objectName().toStdString();
        }
    EXPECT_TRUE(panel->BeginEdit->isEnabled());
    // The published property goes the same way.
    ASSERT_TRUE(kt::SetProp(panel, u"enabled"_s, u"False"_s));
    EXPECT_FALSE(panel->ClearButton->Enabled());
}

TEST_F(SelectPanelTest, LookupButtonsFocusTheirControlAskTheFormThenReport) {
    std::vector<QString> trail;
    form->trail = &trail;
    // The open-window event gets the focused edit as sender and the panel as target.
    panel->FOnOpenWinClick = [&](kt::EventArgs& a) {
        trail.push_back(u"open:"_s + a.sender->objectName());
        EXPECT_EQ(a.target, panel);
        EXPECT_TRUE(static_cast<QWidget*>(a.sender)->hasFocus());
    };
    QTest::mouseClick(panel->EndButton, Qt::LeftButton);
    ASSERT_EQ(form->lookups.size(), 1u);
    EXPECT_EQ(form->lookups[0], panel->EndEdit);
    // The trail shows the form's lookup request comes before the panel's event.
    EXPECT_EQ(trail, (std::vector<QString>{u"lookup:EndEdit"_s, u"open:EndEdit"_s}));

    panel->SetStyle(sp_Discrete);
    // In list style the list button looks up the list view and gives it the focus.
    QTest::mouseClick(panel->ListButton, Qt::LeftButton);
    ASSERT_EQ(form->lookups.size(), 2u);
    EXPECT_EQ(form->lookups[1], panel->ListView);
    EXPECT_TRUE(panel->ListView->hasFocus());
}

TEST_F(SelectPanelTest, CanOpenWinAndGlyphIndex) {
    // Without lookup windows the range and list buttons are hidden and the edits take their room.
    panel->SetCanOpenWin(false);
    EXPECT_TRUE(panel->BeginButton->isHidden());
    EXPECT_TRUE(panel->ListButton->isHidden());
    // The edits take the buttons' room: w = P - 2 - labels - 4.
    const int p = panel->RangePanel->Width();
    const int w = p - 2 - panel->BeginLabel->Width() - panel->EndLabel->Width() - 4;
    EXPECT_EQ(panel->BeginEdit->Width(), w / 2 - 1);
    panel->SetCanOpenWin(true);
    EXPECT_FALSE(panel->EndButton->isHidden());

    // The glyph index reaches the range and list buttons, which load a glyph for it.
    panel->SetGlyphIndex(78);
    EXPECT_EQ(panel->GlyphIndex(), 78);
    EXPECT_EQ(panel->EndButton->GlyphIndex(), 78);
    EXPECT_EQ(panel->ListButton->GlyphIndex(), 78);
    EXPECT_FALSE(panel->ListButton->Glyph().isNull());
}

TEST_F(SelectPanelTest, AGlyphThatCannotBeReadFallsBackToNone) {
    const kt::GlyphLibrary linked = kt::CurrentGlyphLibrary();
    // Library that throws for glyph 50 and loads every other glyph from the linked library.
    const kt::GlyphLibrary broken{linked.GetMaxBmpID, [linked](QImage* image, int id) -> bool {
                                      if (id == 50) throw std::runtime_error("unreadable");
                                      return linked.LoadBmp(image, id);
                                  }};
    kt::SetGlyphLibrary(&broken);
    // Puts the library back when the test ends, also after an early return.
    struct Restore {
        ~Restore() { kt::SetGlyphLibrary(nullptr); }
    } restore;
    panel->SetGlyphIndex(50);
    // The read error shows one message dialog.
    EXPECT_EQ(kttest::Dialogs().texts(), (std::vector<std::string>{"读取 BMP 发生错误"}));
    // The panel keeps its earlier index, while each button is reset to no glyph.
    EXPECT_EQ(panel->GlyphIndex(), 8); // the stored index stays
    for (TF2Button* b : {panel->BeginButton, panel->EndButton, panel->ListButton}) {
        EXPECT_EQ(b->GlyphIndex(), 0);
        EXPECT_TRUE(b->Glyph().isNull());
    }
    // A number past the library is no error: the buttons show it.
    const int past = linked.GetMaxBmpID() + 1;
    panel->SetGlyphIndex(past);
    EXPECT_EQ(panel->GlyphIndex(), past);
    EXPECT_EQ(panel->ListButton->GlyphIndex(), past);
    EXPECT_EQ(panel->ListButton->Caption(), QString::number(past));
}

TEST_F(SelectPanelTest, ListPressIsIgnoredWhenTheFocusIsHeldElsewhere) {
    panel->SetStyle(sp_Discrete);
    TSelListView* v = panel->ListView;
    v->AddRow({u"a"_s});
    v->AddRow({u"b"_s});
    QApplication::processEvents();
    // An exit check that keeps the focus in its edit.
    other->SetOnExit([this](kt::EventArgs&) { other->SetFocus(); });
    other->SetFocus();
    QApplication::processEvents();
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, rowCentre(v, 1));
    EXPECT_FALSE(v->Selected(1));
    EXPECT_TRUE(other->hasFocus());
    // An empty handler removes the exit check.
    other->SetOnExit(kt::Handler());
    int clicks = 0, selects = 0;
    panel->SetOnClick([&](kt::EventArgs& a) {
        ++clicks;
        EXPECT_EQ(a.sender, v);
    });
    // Only selections count here; events with value false are skipped.
    panel->FOnItemSelect = [&](kt::EventArgs& a) {
        if (a.value.toBool()) {
            ++selects;
            EXPECT_EQ(a.x, 1);
        }
    };
    // Now the press focuses the list, selects row 1 and raises one click with the list view as
    // sender and one selection with the row in x.
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, rowCentre(v, 1));
    EXPECT_TRUE(v->Selected(1));
    EXPECT_TRUE(v->hasFocus());
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(selects, 1);
}

TEST_F(SelectPanelTest, KeysOfTheInputsArriveAsThePanelsWithTheChildAsSender) {
    std::vector<QObject*> senders;
    // Keys typed in the child edits arrive through the panel's OnKeyPress, each with its edit as
    // sender.
    panel->SetOnKeyPress([&](kt::EventArgs& a) { senders.push_back(a.sender); });
    panel->BeginEdit->SetFocus();
    QApplication::processEvents();
    QTest::keyClick(panel->BeginEdit, Qt::Key_A);
    panel->EndEdit->SetFocus();
    QApplication::processEvents();
    QTest::keyClick(panel->EndEdit, Qt::Key_B);
    EXPECT_EQ(senders, (std::vector<QObject*>{panel->BeginEdit, panel->EndEdit}));
    // Key_B is sent without Shift, so the edit receives a lower-case b.
    EXPECT_EQ(panel->EndEdit->Text(), u"b"_s);
}

TEST_F(SelectPanelTest, SetFocusGoesToTheListInListUse) {
    panel->SetStyle(sp_Discrete);
    other->SetFocus();
    QApplication::processEvents();
    // In list style focusing the panel puts the focus on the list view.
    panel->SetFocus();
    QApplication::processEvents();
    EXPECT_TRUE(panel->ListView->hasFocus());
}

TEST_F(SelectPanelTest, WordsHintsAndChildHints) {
    auto* words = new TStrings;
    std::unique_ptr<TStrings> own(words);
    words->Assign(QStringList{u"自"_s, u"开始"_s, u"ignored"_s});
    // Only the first two entries are kept; the one-row layout shows entry 0.
    panel->SetBeginWords(words);
    EXPECT_EQ(panel->BeginWords()->ToList(), (QStringList{u"自"_s, u"开始"_s}));
    EXPECT_EQ(panel->BeginLabel->Caption(), u"自"_s); // one-row layout uses entry 0
    // In-place changes lay the panel out again.
    panel->SetStyle(sp_UserChoice);
    EXPECT_EQ(panel->BeginLabel->Caption(), u"开始"_s);
    panel->BeginWords()->SetStrings(1, u"从"_s);
    EXPECT_EQ(panel->BeginLabel->Caption(), u"从"_s);
    EXPECT_EQ(panel->BeginEdit->Left(), 2 + panel->BeginLabel->Width() + 2);
    // One entry serves both layouts; none leaves the label empty.
    words->Assign(QStringList{u"甲"_s});
    // A single entry serves both layouts; an empty list leaves the label blank.
    panel->SetBeginWords(words);
    EXPECT_EQ(panel->BeginLabel->Caption(), u"甲"_s);
    words->Clear();
    panel->SetBeginWords(words);
    EXPECT_EQ(panel->BeginWords()->Count(), 0);
    EXPECT_EQ(panel->BeginLabel->Caption(), QString());

    panel->SetHintWord(u"范围"_s);
    EXPECT_EQ(panel->ChoiceBox->Caption(), u"范围"_s);
    // The choice box is as wide as its caption plus 24.
    EXPECT_EQ(panel->ChoiceBox->Width(), panel->ChoiceBox->fontMetrics().horizontalAdvance(u"范围"_s) + 24);

    // Writing the panel's own list back hands the default hints to the children.
    panel->SetChildHints(panel->ChildHints()); // a form assigning the defaults
    EXPECT_EQ(panel->ChoiceBox->Hint(), u"用户自定输入方式"_s);
    EXPECT_EQ(panel->ClearButton->Hint(), u"多选-删除己选信息"_s);
    auto* hints = new TStrings;
    std::unique_ptr<TStrings> ownHints(hints);
    hints->Assign(QStringList{u"h0"_s, u"[F2]h1"_s});
    panel->SetChildHints(hints);
    // A shorter list sets hints by position, entry 1 going to the begin edit; children past its
    // end keep the hints they had.
    EXPECT_EQ(panel->BeginEdit->Hint(), u"[F2]h1"_s);
    EXPECT_EQ(panel->ListView->Hint(), u"多选-己选择的信息"_s); // missing entries keep theirs
    // Passing null leaves the stored list as it was.
    panel->SetChildHints(nullptr);
    EXPECT_EQ(panel->ChildHints()->Count(), 2);
}
