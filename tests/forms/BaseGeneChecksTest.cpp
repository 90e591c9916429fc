// Field checks of the base condition form, driven through real focus changes, keys and clicks
// under the offscreen platform: date and year-month fields in the company's format, the hooks
// in front of the controls' own handlers, required fields and their colours, the validator,
// counter and lookup window (recording stand-ins and the demo host's real objects).
#include "ChecksTestForm.h"
#include "TestSupport.h"

#include "controls/ExtPage.h"
#include "controls/KtPages.h"
#include "controls/KtProps.h"
#include "lib/CondText.h"

#include <QDate>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace checkstest;

namespace {

// Converts to std::string (UTF-8) so gtest can compare the result with char literals and print
// both sides when a check fails.
std::string S(const QString& s) { return s.toStdString(); }

// Ignores the order and number of recorded dialogs. Checks that only need to know a message
// appeared use this instead of indexing DialogTexts().
bool AnyDialogContains(const std::string& fragment) {
    for (const std::string& t : DialogTexts())
        if (t.find(fragment) != std::string::npos) return true;
    return false;
}

// Counts entries whose key matches exactly. The hook checks use it to prove a control-event key is
// registered once, neither missing nor doubled by repeated Set calls.
int HookCount(const HookList& list, const QString& key) {
    int n = 0;
    for (const HookEntry& e : list) n += e.key == key;
    return n;
}

// Each test gets a fresh environment. Every form it creates is kept so TearDown can dispose of it
// whatever the test did to it.
class ChecksTest : public ::testing::Test {
protected:
    // Install runs before any form exists, so each form is created in the prepared environment.
    void SetUp() override { formtest::Install(); }
    // Destroys each form still alive, then pumps events so deferred deletions and queued handlers
    // finish before the next test starts.
    void TearDown() override {
        for (auto& f : forms)
            if (f) f->Destroy();
        Pump();
    }
    // The company decides the date format the form reads from the host, and withPeriod adds the
    // period button. The form is not shown, so no focus-driven hook fires until the test shows it.
    TfrmChecksTest* Form(const std::string& company = "DEMO02", bool withPeriod = false) {
        TfrmChecksTest* f = NewForm(company, withPeriod);
        forms.append(f);
        return f;
    }
    // Dialogs are cleared after showing, so a message raised while the form appears never counts
    // in a test's dialog checks.
    TfrmChecksTest* Shown(const std::string& company = "DEMO02", bool withPeriod = false) {
        TfrmChecksTest* f = Form(company, withPeriod);
        ShowActive(f);
        kttest::Dialogs().clear();
        return f;
    }
    // Home puts the cursor at the mask's first position whatever the focus left. keyClicks then
    // sends one key per character, so the mask adds the separators: "01312024" becomes
    // "01-31-2024".
    static void Type(QWidget* w, const QString& text) {
        QTest::keyClick(w, Qt::Key_Home);
        QTest::keyClicks(w, text);
    }
    // A QPointer turns null when its form deletes itself (as Cancel does), which is why TearDown
    // tests each entry before calling Destroy.
    QList<QPointer<TfrmBaseGene>> forms;
};

// ---- the company date format -----------------------------------------------------------------

struct FormatCase {
    // Value written as Sys001; the cases show it selects how the date is read.
    const char* type;
    // Value written as Sys002, the separator between the date parts.
    const char* sep;
    // Text as the field would hold it.
    const char* shown;
    // Expected ToStoredDate result: year, month, day with no separators, or empty for a blank
    // field.
    const char* stored;
};

// One form covers every format because the cached settings are swapped before each case. Type 2
// reads month-day-year, type 3 day.month.year, and type 1 year/month/day with a one-digit month
// padded. Types 4 and 5 read "113/01/31" as 20240131. A blank mask or empty text gives "". A part
// that is not a number returns the text unchanged. "2024/13/01" still gives 20241301, because no
// date check happens here.
TEST_F(ChecksTest, StoredDatesInEveryFormat) {
    TfrmChecksTest* f = Form();
    const FormatCase cases[] = {
        {"2", "-", "01-31-2024", "20240131"}, {"4", "/", "113/01/31", "20240131"},
        {"5", "/", "113/01/31", "20240131"},  {"3", ".", "31.01.2024", "20240131"},
        {"1", "/", "2024/1/31", "20240131"},  {"2", "-", "  -  -    ", ""},
        {"1", "/", "", ""},                   {"1", "/", "2024/x/31", "2024/x/31"},
        {"1", "/", "2024/13/01", "20241301"}, // read but no date: the check reports it
    };
    for (const FormatCase& c : cases) {
        // The whole cache is replaced, so no setting carries over from the previous case.
        f->SysInfoCache = {u"Sys001="_s + QLatin1StringView(c.type), u"Sys002="_s + QLatin1StringView(c.sep)};
        // The type and shown text are streamed so a failure names its case.
        EXPECT_EQ(S(f->ToStoredDate(QString::fromUtf8(c.shown))), c.stored) << c.type << " " << c.shown;
    }
    // With type 2 and "-", the masks follow the part order and the separator. The blank forms are
    // the same layouts with spaces in the digit positions.
    f->SysInfoCache = {u"Sys001=2"_s, u"Sys002=-"_s};
    EXPECT_EQ(f->GetDateMask(), u"99-99-9999;1; "_s);
    EXPECT_EQ(f->GetYearMonthMask(), u"99-9999;1; "_s);
    EXPECT_EQ(f->GetBlankDate(), u"  -  -    "_s);
    EXPECT_EQ(f->GetBlankYearMonth(), u"  -    "_s);
    EXPECT_EQ(f->ToStoredYearMonth(u"01-2024"_s), u"202401"_s);
    // No Sys002 here: type 5 still gets "/" and a three-digit year first. "113/01" is stored as
    // 202401.
    f->SysInfoCache = {u"Sys001=5"_s};
    EXPECT_EQ(f->DateSeparator(), u"/"_s);
    EXPECT_EQ(f->GetDateMask(), u"999/99/99;1; "_s);
    EXPECT_EQ(f->ToStoredYearMonth(u"113/01"_s), u"202401"_s);
    // An empty cache falls back to type 1.
    f->SysInfoCache.clear();
    EXPECT_EQ(f->DateType(), 1);
}

// The company settings arrive through the host's counter at initialisation.
TEST_F(ChecksTest, CompanyFormatFromTheHost) {
    // Two companies give two masks, so the format comes from each company's settings through the
    // host, not from a fixed default.
    EXPECT_EQ(Form("DEMO02")->GetDateMask(), u"99-99-9999;1; "_s);
    EXPECT_EQ(Form("DEMO03")->GetDateMask(), u"999/99/99;1; "_s);
    TfrmChecksTest* f = Form("DEMO02");
    // The list built at initialisation names the panel and both date edits. The panel itself
    // receives the date type and separator.
    EXPECT_EQ(f->DateFieldList, u"sp03,edDate,edPrintDate"_s);
    EXPECT_EQ(f->sp03->DateType(), dt_MMDDYYYY);
    EXPECT_EQ(f->sp03->DateSign(), u"-"_s);
}

// ---- date fields through the focus -------------------------------------------------------------

TEST_F(ChecksTest, TypedDateInMonthDayYearFormatIsStoredYearFirst) {
    // Giving edDate the focus runs the enter hook, which sets the mask. Typing only works once
    // that has happened.
    TfrmChecksTest* f = Shown("DEMO02");
    f->edDate->SetFocus();
    EXPECT_EQ(f->edDate->EditMask(), u"99-99-9999;1; "_s); // the enter hook set it
    Type(f->edDate, u"01312024"_s);
    EXPECT_EQ(f->edDate->Text(), u"01-31-2024"_s);
    // Tab runs the exit check. A valid date lets the focus move on with no dialog and CheckFailed
    // left false.
    QTest::keyClick(f->edDate, Qt::Key_Tab);
    EXPECT_NE(f->ActiveControl(), f->edDate);
    EXPECT_FALSE(f->CheckFailed);
    EXPECT_TRUE(DialogTexts().empty());
    EXPECT_EQ(f->ToStoredDate(f->edDate->Text()), u"20240131"_s);
}

// A click into the blank area of an empty masked date edit starts the typing at the beginning
// of the mask; entering a filled one by the keyboard selects its text, so typing replaces it.
TEST_F(ChecksTest, MaskedDateEditTakesTheTypingAfterAClickOrATab) {
    // This company uses a year-first mask with "/". edMonth is clicked first so that edDate gets
    // its focus from a real mouse click.
    TfrmChecksTest* f = Shown("SDTest60");
    QTest::mouseClick(f->edMonth, Qt::LeftButton); // the focus starts in another field
    // The click lands near the right end of the empty field. Typing must still start at the first
    // mask position, or "20240131" would not fill the mask.
    QTest::mouseClick(f->edDate, Qt::LeftButton, {}, QPoint(f->edDate->width() - 4, f->edDate->height() / 2));
    ASSERT_EQ(f->ActiveControl(), f->edDate);
    ASSERT_EQ(f->edDate->EditMask(), u"9999/99/99;1; "_s);
    QTest::keyClicks(f->edDate, u"20240131"_s);
    EXPECT_EQ(f->edDate->Text(), u"2024/01/31"_s);

    // Tab to the next field and Shift+Tab back: the date is selected and typed over.
    QTest::keyClick(f->edDate, Qt::Key_Tab);
    QWidget* next = f->ActiveControl();
    ASSERT_NE(next, f->edDate);
    // Shift+Tab returns by the keyboard, which selects the whole date, so the next keys replace it
    // instead of being inserted.
    QTest::keyClick(next, Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(f->ActiveControl(), f->edDate);
    EXPECT_EQ(f->edDate->selectedText(), u"2024/01/31"_s);
    QTest::keyClicks(f->edDate, u"20250228"_s);
    EXPECT_EQ(f->edDate->Text(), u"2025/02/28"_s);

    // A click into a filled field keeps the cursor where the click was (no selection).
    QTest::mouseClick(f->edMonth, Qt::LeftButton);
    // A click 2 pixels from the left edge of a filled field must leave no selection.
    QTest::mouseClick(f->edDate, Qt::LeftButton, {}, QPoint(2, f->edDate->height() / 2));
    EXPECT_FALSE(f->edDate->hasSelectedText());
    EXPECT_TRUE(DialogTexts().empty());
}

TEST_F(ChecksTest, EraDateTypedInYearFiveFormat) {
    // DEMO03 uses the three-digit-year format, so seven digits fill "999/99/99".
    TfrmChecksTest* f = Shown("DEMO03");
    f->edDate->SetFocus();
    Type(f->edDate, u"1130131"_s);
    EXPECT_EQ(f->edDate->Text(), u"113/01/31"_s);
    QTest::keyClick(f->edDate, Qt::Key_Tab);
    EXPECT_TRUE(DialogTexts().empty());
    EXPECT_EQ(f->ToStoredDate(f->edDate->Text()), u"20240131"_s);
}

// Month 13 fails. Return does not move the focus, exactly one message appears, and the error code
// E;000005 is recorded in ErrorCodes.
TEST_F(ChecksTest, InvalidDateKeepsTheFocusAfterEnter) {
    TfrmChecksTest* f = Shown();
    f->edDate->SetFocus();
    Type(f->edDate, u"13312024"_s);
    QTest::keyClick(f->edDate, Qt::Key_Return);
    EXPECT_TRUE(f->CheckFailed);
    EXPECT_EQ(f->ActiveControl(), f->edDate);
    EXPECT_TRUE(f->edDate->hasFocus());
    ASSERT_EQ(DialogTexts().size(), 1u);
    EXPECT_TRUE(AnyDialogContains("日期输入错误"));
    EXPECT_TRUE(f->ErrorCodes.contains(u"E;000005"_s));
}

// Leaving a date panel checks both bounds and puts the focus on the first bad one.
TEST_F(ChecksTest, LeavingADatePanelChecksBothBounds) {
    // Moving inside a panel runs no date check; only leaving the whole panel does.
    TfrmChecksTest* f = Shown();
    f->sp03->BeginEdit->SetFocus();
    EXPECT_EQ(f->sp03->EditMask(), u"99-99-9999;1; "_s);
    Type(f->sp03->BeginEdit, u"01012024"_s);
    // Tab goes from BeginEdit to EndEdit within sp03, which is not an exit from the panel, so no
    // message appears yet.
    QTest::keyClick(f->sp03->BeginEdit, Qt::Key_Tab); // inside the panel: no exit
    EXPECT_EQ(f->ActiveControl(), f->sp03->EndEdit);
    EXPECT_TRUE(DialogTexts().empty());
    Type(f->sp03->EndEdit, u"02302024"_s);
    // Focusing ed01 leaves sp03 and runs the check of both bounds. February 30 is the bad one.
    f->ed01->SetFocus();
    EXPECT_TRUE(f->CheckFailed);
    // An unreadable bound counts as the earliest date, so the panel's own exit put it first;
    // the date check then holds the focus on it.
    EXPECT_EQ(f->sp03->BeginEdit->Text(), u"02-30-2024"_s);
    EXPECT_EQ(f->ActiveControl(), f->sp03->BeginEdit);
    EXPECT_TRUE(AnyDialogContains("日期输入错误"));
}

// An untouched masked field holds only its blank layout. Leaving it counts as no date and passes,
// for both date and year-month fields.
TEST_F(ChecksTest, BlankMaskedFieldsPass) {
    TfrmChecksTest* f = Shown();
    f->edDate->SetFocus();
    EXPECT_EQ(f->edDate->Text(), u"  -  -    "_s);
    QTest::keyClick(f->edDate, Qt::Key_Tab);
    f->edMonth->SetFocus();
    EXPECT_EQ(f->edMonth->EditMask(), u"99-9999;1; "_s);
    EXPECT_EQ(f->edMonth->Text(), u"  -    "_s);
    QTest::keyClick(f->edMonth, Qt::Key_Tab);
    EXPECT_FALSE(f->CheckFailed);
    EXPECT_TRUE(DialogTexts().empty());

    f->edMonth->SetFocus();
    // Month 13 also fails a year-month field. The failure path is the same as for dates: focus
    // held, CheckFailed set, date message shown.
    Type(f->edMonth, u"132024"_s);
    QTest::keyClick(f->edMonth, Qt::Key_Tab);
    EXPECT_TRUE(f->CheckFailed);
    EXPECT_EQ(f->ActiveControl(), f->edMonth);
    EXPECT_TRUE(AnyDialogContains("日期输入错误"));
}

// Cancel is not blocked by the invalid date. The form closes and no message appears.
TEST_F(ChecksTest, CancelWithAnInvalidDateClosesWithoutTheMessage) {
    TfrmChecksTest* f = Shown();
    // The guard turns null once the form is deleted, which is how the close is observed.
    QPointer<TfrmChecksTest> guard(f);
    f->edDate->SetFocus();
    Type(f->edDate, u"99999999"_s);
    QTest::mouseClick(f->btnCancel, Qt::LeftButton);
    // The close and deletion are deferred, so events must be pumped before the guard is checked.
    Pump();
    EXPECT_TRUE(guard.isNull());
    EXPECT_TRUE(DialogTexts().empty());
}

// Both checks accept only a panel, masked edit or plain edit. A checkbox makes each return false
// and raise one Custom dialog. The dialog text uses "\r" as its line break.
TEST_F(ChecksTest, CheckDateFieldRefusesOtherControls) {
    TfrmChecksTest* f = Form();
    EXPECT_FALSE(f->CheckDateField(f->chk04, false));
    EXPECT_FALSE(f->CheckYearMonthField(f->chk04, true));
    const auto texts = DialogTexts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "判断日期的函数第一个参数错误, 只能传下列三种物件:\rTSelectPanel, TMaskedit, TEdit");
    EXPECT_EQ(texts[1], "判断年月的函数第一个参数错误, 只能传下列三种物件:\rTSelectPanel, TMaskedit, TEdit");
    EXPECT_EQ(kttest::Dialogs().requests()[0].type, kt::DialogType::Custom);
}

// A plain edit gets the blank date layout only while it is empty: entering never wipes a date.
TEST_F(ChecksTest, PlainEditDateFieldKeepsItsText) {
    // With true on an empty plain edit, the field gets the blank layout. With false, the current
    // text is checked: "01-31-2024" passes and "02-30-2024" fails.
    TfrmChecksTest* f = Form();
    EXPECT_TRUE(f->CheckDateField(f->ed01, true));
    EXPECT_EQ(f->ed01->Text(), u"  -  -    "_s);
    f->ed01->SetText(u"01-31-2024"_s);
    EXPECT_TRUE(f->CheckDateField(f->ed01, true));
    EXPECT_EQ(f->ed01->Text(), u"01-31-2024"_s);
    EXPECT_TRUE(f->CheckDateField(f->ed01, false));
    f->ed01->SetText(u"02-30-2024"_s);
    EXPECT_FALSE(f->CheckDateField(f->ed01, false));
}

// ---- hooks -------------------------------------------------------------------------------------

TEST_F(ChecksTest, SettingTheSameListTwiceHooksOnce) {
    // ed01 gets its own handlers before it is listed. Hooking puts OnDateFieldExit in place and
    // keeps the own handlers in DateHookList, so the form can call them and later restore them.
    TfrmChecksTest* f = Shown();
    int exits = 0, enters = 0;
    const kt::Handler own([&](kt::EventArgs&) { ++exits; });
    f->ed01->SetOnExit(own);
    f->ed01->SetOnEnter(kt::Handler([&](kt::EventArgs&) { ++enters; }));
    // The list read back already has the company's fields after ed01. Setting "ed01" again and
    // then the whole list still leaves one hook per control-event key.
    f->SetDateFields(u"ed01"_s);
    const QString list = f->DateFieldList;
    f->SetDateFields(u"ed01"_s);
    f->SetDateFields(list);
    EXPECT_EQ(f->DateFieldList, u"ed01,sp03,edDate,edPrintDate"_s);
    EXPECT_EQ(HookCount(f->DateHookList, u"ed01.OnExit.Code"_s), 1);
    EXPECT_EQ(HookCount(f->DateHookList, u"ed01.OnEnter.Code"_s), 1);
    EXPECT_EQ(HookCount(f->DateHookList, u"edDate.OnExit.Code"_s), 1);
    EXPECT_TRUE(f->ed01->OnExit() == f->OnDateFieldExit);

    // The focus is moved off ed01 first, so that focusing ed01 next is a real enter.
    f->edDate->SetFocus(); // ed01 had the focus since the form was shown
    exits = enters = 0;
    f->ed01->SetFocus(); // a plain edit: the form's date check runs on it too
    f->ed01->SetText(u"01-31-2024"_s);
    f->edDate->SetFocus();
    // One enter and one exit show that the form's hooks passed control on to the saved handlers
    // after the check passed.
    EXPECT_EQ(enters, 1);
    EXPECT_EQ(exits, 1);

    // A failed check keeps the control's own handler from running.
    f->ed01->SetFocus();
    f->ed01->SetText(u"02-30-2024"_s);
    f->edDate->SetFocus();
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(f->ActiveControl(), f->ed01);

    // A list without the control gives it its own handlers back.
    f->ed01->SetText(QString());
    // A list without ed01 removes its hooks and gives its saved OnExit back.
    f->SetDateFields(u"edPrintDate"_s);
    EXPECT_TRUE(f->ed01->OnExit() == own);
    EXPECT_EQ(HookCount(f->DateHookList, u"ed01.OnExit.Code"_s), 0);
}

// ---- required fields ---------------------------------------------------------------------------

TEST_F(ChecksTest, RequiredPanelsByTheirInput) {
    // oks counts how often the OK handler actually runs, past the required-field hook.
    TfrmChecksTest* f = Shown();
    int oks = 0;
    f->btnOk->SetOnClick(kt::Handler([&](kt::EventArgs&) { ++oks; }));
    // sp02 becomes a list input (not a range), so one row in its list view is enough to fill it.
    f->sp02->SetUserChoice(false);
    ASSERT_FALSE(f->sp02->IsRangeInput());
    f->sp02->ListView->AddRow({u"WC-SMT1"_s, u"SMT 贴片一线"_s});
    f->sp03->BeginEdit->SetText(u"01-01-2024"_s);
    f->SetRequiredFields(u"sp02;Y,sp03;Y"_s);
    // Page 2 is shown so the failing check must bring back page 1, where sp03 sits.
    f->pgOption->SetActivePage(f->tsOption2);

    QTest::mouseClick(f->btnOk, Qt::LeftButton); // one list entry is enough; a range needs both
    EXPECT_EQ(oks, 0);
    EXPECT_TRUE(f->CheckFailed);
    EXPECT_TRUE(AnyDialogContains("必须输入的栏位不可空白"));
    EXPECT_EQ(f->pgOption->ActivePage(), f->tsOption1);
    // The focus lands on BeginEdit even though the end bound is the empty one.
    EXPECT_EQ(f->ActiveControl(), f->sp03->BeginEdit);

    // With both bounds filled, the OK handler runs once and no message appears.
    f->sp03->EndEdit->SetText(u"01-31-2024"_s);
    kttest::Dialogs().clear();
    QTest::mouseClick(f->btnOk, Qt::LeftButton);
    EXPECT_EQ(oks, 1);
    EXPECT_FALSE(f->CheckFailed);
    EXPECT_TRUE(DialogTexts().empty());

    // An empty list makes sp02 fail. OK stays blocked and the focus goes to the list view.
    f->sp02->ListView->ClearRows();
    QTest::mouseClick(f->btnOk, Qt::LeftButton);
    EXPECT_EQ(oks, 1);
    EXPECT_EQ(f->ActiveControl(), f->sp02->ListView);
}

TEST_F(ChecksTest, PartNumberOnlyColoursAndColoursComeBack) {
    TfrmChecksTest* f = Form();
    // At creation, ColourList records each control's colour as "name=value". A panel is recorded
    // as three entries, edBegin, edFinal and ListBox, each with its own colour.
    EXPECT_TRUE(f->ColourList.contains(u"ed01="_s + QString::number(kt::clWindow)));
    EXPECT_TRUE(f->ColourList.contains(u"sp02.edBegin="_s + QString::number(kt::clWindow)));
    EXPECT_TRUE(f->ColourList.contains(u"sp02.edFinal="_s + QString::number(kt::clWindow)));
    EXPECT_TRUE(f->ColourList.contains(u"sp02.ListBox="_s + QString::number(f->sp02->ListView->Color())));
    EXPECT_FALSE(f->ColourList.filter(u"sp02="_s).size()); // a panel is its three parts

    // Each entry is "name;flag;third field". ed01 is coloured 0xAFFFFF. sp02, with 1 in the third
    // field, colours only BeginEdit. sp03, flagged N, still gets its list coloured.
    f->SetRequiredFields(u"ed01;Y;0,sp02;Y;1,sp03;N"_s);
    EXPECT_EQ(f->ed01->Color(), 0xAFFFFF);
    EXPECT_EQ(f->sp02->BeginEdit->Color(), 0xAFFFFF);
    EXPECT_NE(f->sp02->EndEdit->Color(), 0xAFFFFF);
    EXPECT_NE(f->sp02->ListView->Color(), 0xAFFFFF);
    EXPECT_EQ(f->sp03->ListView->Color(), 0xAFFFFF);
    // Coloured, not tested: an empty ed01 and sp02 (part numbers) and sp03 (flag N) pass.
    EXPECT_FALSE(f->CheckRequiredFields(f->RequiredList));
    EXPECT_TRUE(DialogTexts().empty());
    EXPECT_TRUE(f->CheckRequiredFields(u"ed01;y"_s));

    // An empty list gives every control back the colour recorded in ColourList.
    f->SetRequiredFields(QString());
    EXPECT_EQ(f->ed01->Color(), kt::clWindow);
    EXPECT_EQ(f->sp02->BeginEdit->Color(), kt::clWindow);
    EXPECT_NE(f->sp03->ListView->Color(), 0xAFFFFF);
}

TEST_F(ChecksTest, RequiredButtonsHookedOnceAndQueryAlwaysChecks) {
    // Setting the list twice must leave a single hook on each of OK and Query.
    TfrmChecksTest* f = Shown();
    int oks = 0, queries = 0;
    f->btnOk->SetOnClick(kt::Handler([&](kt::EventArgs&) { ++oks; }));
    f->btnQuery->SetOnClick(kt::Handler([&](kt::EventArgs&) { ++queries; }));
    f->SetRequiredFields(u"ed01"_s);
    f->SetRequiredFields(u"ed01;Y"_s);
    EXPECT_EQ(HookCount(f->RequiredHookList, u"btnOk.OnClick.Code"_s), 1);
    EXPECT_EQ(HookCount(f->RequiredHookList, u"btnQuery.OnClick.Code"_s), 1);

    // Query with an empty ed01 does not run its handler and moves the focus to ed01. Once ed01 has
    // text, both buttons run their handlers.
    QTest::mouseClick(f->btnQuery, Qt::LeftButton);
    EXPECT_EQ(queries, 0);
    EXPECT_EQ(f->ActiveControl(), f->ed01);
    f->ed01->SetText(u"A1"_s);
    QTest::mouseClick(f->btnQuery, Qt::LeftButton);
    QTest::mouseClick(f->btnOk, Qt::LeftButton);
    EXPECT_EQ(queries, 1);
    EXPECT_EQ(oks, 1);

    // A list naming no control hooks no button.
    f->SetRequiredFields(u"nothing;Y"_s);
    EXPECT_TRUE(f->RequiredHookList.isEmpty());
    f->ed01->SetText(QString());
    QTest::mouseClick(f->btnOk, Qt::LeftButton);
    EXPECT_EQ(oks, 2);
}

// With a period button, the check runs when the button goes down; a failure releases it and
// hides the period page again.
TEST_F(ChecksTest, PeriodButtonReleasedWhileRequiredFieldsAreEmpty) {
    // The handler shows the period tab while the button is down.
    TfrmChecksTest* f = Shown("DEMO02", true);
    int periodClicks = 0;
    f->btnPeriod->SetOnClick(kt::Handler([&](kt::EventArgs&) {
        ++periodClicks;
        f->tsPeriod->SetTabVisible(f->btnPeriod->Down());
    }));
    f->SetRequiredFields(u"ed01;Y"_s);

    // Pressing the button down with ed01 empty fails the check. The button is released, the tab
    // stays hidden and the handler never runs.
    QTest::mouseClick(f->btnPeriod, Qt::LeftButton);
    EXPECT_TRUE(f->CheckFailed);
    EXPECT_FALSE(f->btnPeriod->Down());
    EXPECT_FALSE(f->tsPeriod->TabVisible());
    EXPECT_EQ(periodClicks, 0);

    f->ed01->SetText(u"A1"_s);
    // With ed01 filled, the press passes: the button stays down and the handler shows the tab.
    QTest::mouseClick(f->btnPeriod, Qt::LeftButton);
    EXPECT_TRUE(f->btnPeriod->Down());
    EXPECT_TRUE(f->tsPeriod->TabVisible());
    EXPECT_EQ(periodClicks, 1);

    // Going up needs no check.
    f->ed01->SetText(QString());
    QTest::mouseClick(f->btnPeriod, Qt::LeftButton);
    EXPECT_FALSE(f->CheckFailed);
    EXPECT_EQ(periodClicks, 2);
    EXPECT_FALSE(f->tsPeriod->TabVisible());
}

// ---- validator, counter, lookup window ---------------------------------------------------------

TEST_F(ChecksTest, ValidatorGetsFiveReferencesAndTheRights) {
    // The recorder stands in for the validator and logs each call and each property write. reply
    // is what the call returns and outResult is what it hands back through its references.
    TfrmChecksTest* f = Form();
    Recorder* v = nullptr;
    f->ValidatorObject = MakeRecorder(v);
    v->answer("CheckValue", 4);
    v->answer("QueryData", 4);
    v->property("ProductID");
    v->property("BaseLimited");
    v->reply = kt::Variant(true);
    v->outResult = kt::Variant::ArrayOf({kt::Variant("A1"), kt::Variant("无锡一厂")});
    f->ProductCode = 7;
    f->RightsLimits = u"L\x03"_s;

    kt::Variant value;
    const kt::Variant params = kt::Variant::ArrayOf({kt::Variant("A1")});
    // Index 1 picks the second element of the reply: the name. Before the call, the form writes
    // ProductCode to ProductID and RightsLimits to BaseLimited, in that order. The call then gets
    // five by-reference arguments: table, code, company, the parameters, and a fifth.
    EXPECT_TRUE(f->ValidateValue(u"CMSMB"_s, u"01"_s, params, u"E"_s, 1, value));
    EXPECT_EQ(value, kt::Variant("无锡一厂"));
    const Call* c = v->last("CheckValue");
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->args.size(), 5u);
    EXPECT_EQ(c->byRef, std::vector<bool>(5, true));
    EXPECT_EQ(c->args[0], kt::Variant("CMSMB"));
    EXPECT_EQ(c->args[1], kt::Variant("01"));
    EXPECT_EQ(c->args[2], kt::Variant("DEMO02"));
    EXPECT_EQ(c->args[3], params);
    ASSERT_EQ(v->writes.size(), 2u);
    EXPECT_EQ(v->writes[0].first, "ProductID");
    EXPECT_EQ(v->writes[0].second, kt::Variant(7));
    EXPECT_EQ(v->writes[1].first, "BaseLimited");
    EXPECT_EQ(v->writes[1].second, kt::Variant("L\x03"));

    // This call goes to QueryData, not CheckValue; the recorder counts one QueryData call.
    EXPECT_TRUE(f->ValidateValue(u"CMSMB"_s, u"01"_s, params, u"E"_s, -2, value));
    EXPECT_EQ(v->count("QueryData"), 1);
    EXPECT_EQ(value, v->outResult); // an index outside the reply gives all of it

    // No parameters: nothing is asked.
    EXPECT_TRUE(f->ValidateValue(u"CMSMB"_s, u"01"_s, kt::Variant::Null(), u"E"_s, 0, value));
    EXPECT_TRUE(value.isEmpty());
    // Two calls in all: the Null parameters asked nothing, and ValidateValue still returned true
    // with an empty value.
    EXPECT_EQ(v->calls.size(), 2u);
    EXPECT_TRUE(DialogTexts().empty());
}

// A false reply with kind "E" and kind "W" gives two different messages. A throwing validator
// gives the "E" message. The codes E;000001 and W;000004 are recorded.
TEST_F(ChecksTest, ValidatorFailureMessagesByKind) {
    TfrmChecksTest* f = Form();
    Recorder* v = nullptr;
    f->ValidatorObject = MakeRecorder(v);
    v->answer("CheckValue", 4);
    v->reply = kt::Variant(false);
    kt::Variant value;
    const kt::Variant params = kt::Variant::ArrayOf({kt::Variant("ZZ")});
    EXPECT_FALSE(f->ValidateValue(u"CMSMB"_s, u"01"_s, params, u"E"_s, 0, value));
    EXPECT_FALSE(f->ValidateValue(u"CMSMB"_s, u"01"_s, params, u"W"_s, 0, value));
    v->fail = true; // a raising validator fails the same way
    EXPECT_FALSE(f->ValidateValue(u"CMSMB"_s, u"01"_s, params, u"E"_s, 0, value));
    const auto texts = DialogTexts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], "输入的资料不存在或不符合条件！请按 F2 开窗查询正确的资料。");
    EXPECT_EQ(texts[1], "输入的资料不存在，请重新输入！（请按 F2 开窗查询正确的资料。）");
    EXPECT_EQ(texts[2], texts[0]);
    EXPECT_TRUE(f->ErrorCodes.contains(u"E;000001;"_s));
    EXPECT_TRUE(f->ErrorCodes.contains(u"W;000004;"_s));
    // With no validator object, QueryValidator returns false instead of calling anything.
    f->ValidatorObject = kt::Variant();
    kt::Variant result;
    EXPECT_FALSE(f->QueryValidator(u"CMSMB"_s, u"01"_s, false, result, params));
}

// While Cancel has the focus, validation returns true without calling the validator, so leaving by
// Cancel is never blocked.
TEST_F(ChecksTest, ValidationPassesWhileCancelHasTheFocus) {
    TfrmChecksTest* f = Shown();
    Recorder* v = nullptr;
    f->ValidatorObject = MakeRecorder(v);
    v->answer("CheckValue", 4);
    v->reply = kt::Variant(false);
    f->btnCancel->SetFocus();
    kt::Variant value;
    EXPECT_TRUE(f->ValidateValue(u"CMSMB"_s, u"01"_s, kt::Variant::ArrayOf({kt::Variant("ZZ")}), u"E"_s, 0, value));
    EXPECT_TRUE(v->calls.empty());
}

// The demo host's validator answers "A1" with its name at index 1 and rejects "01" with the "E"
// message.
TEST_F(ChecksTest, RealValidatorOfTheDemoHost) {
    TfrmChecksTest* f = Form();
    kt::Variant value;
    EXPECT_TRUE(f->ValidateValue(u"CMSMB"_s, u"01"_s, kt::Variant::ArrayOf({kt::Variant("A1")}), u"E"_s, 1, value));
    EXPECT_EQ(value, kt::Variant("无锡一厂"));
    EXPECT_FALSE(f->ValidateValue(u"CMSMB"_s, u"01"_s, kt::Variant::ArrayOf({kt::Variant("01")}), u"E"_s, 0, value));
    EXPECT_TRUE(AnyDialogContains("输入的资料不存在或不符合条件！"));
}

// The table name is upper-cased ("mocta" becomes "MOCTA") and the parameters are passed as given.
// The third argument is a pair holding the company code twice. If the counter throws, value is
// left empty.
TEST_F(ChecksTest, CounterValue) {
    TfrmChecksTest* f = Form();
    Recorder* c = nullptr;
    f->CounterObject = MakeRecorder(c);
    c->answer("GetCounter");
    c->reply = kt::Variant("20240131001");
    kt::Variant value;
    f->GetCounterValue(u"mocta"_s, kt::Variant::ArrayOf({kt::Variant("A")}), value);
    EXPECT_EQ(value, kt::Variant("20240131001"));
    const Call* call = c->last("GetCounter");
    ASSERT_NE(call, nullptr);
    ASSERT_EQ(call->args.size(), 3u);
    EXPECT_EQ(call->args[0], kt::Variant("MOCTA"));
    EXPECT_EQ(call->args[1], kt::Variant::ArrayOf({kt::Variant("A")}));
    EXPECT_EQ(call->args[2], kt::Variant::ArrayOf({kt::Variant("DEMO02"), kt::Variant("DEMO02")}));
    c->fail = true;
    f->GetCounterValue(u"mocta"_s, kt::Variant(), value);
    EXPECT_TRUE(value.isEmpty());
}

// The phrase request sends "796", the company and the form's window handle, the first two by
// reference. A non-empty reply replaces the field's text; an empty reply leaves it alone.
TEST_F(ChecksTest, PhraseAndDatePickerRequests) {
    TfrmChecksTest* f = Form();
    Recorder* w = nullptr;
    f->LookupWindowObject = MakeRecorder(w);
    w->answer("GetPhrase");
    w->answer("ShowInputDay");

    w->reply = kt::Variant("常用语");
    f->LoadPhrase(f->ed01);
    EXPECT_EQ(f->ed01->Text(), u"常用语"_s);
    const Call* p = w->last("GetPhrase");
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->args.size(), 3u);
    EXPECT_EQ(p->args[0], kt::Variant("796"));
    EXPECT_EQ(p->args[1], kt::Variant("DEMO02"));
    EXPECT_EQ(p->args[2].toInt64(), static_cast<int64_t>(f->winId()));
    EXPECT_TRUE(p->byRef[0] && p->byRef[1]);
    w->reply = kt::Variant("");
    f->LoadPhrase(f->ed01);
    EXPECT_EQ(f->ed01->Text(), u"常用语"_s);

    // The date picker gets [era-year flag, stored date, company]. A stored reply such as 20240215
    // comes back in the company's format: 02-15-2024.
    w->reply = kt::Variant("20240215");
    EXPECT_EQ(f->PickDate(u"01-31-2024"_s), u"02-15-2024"_s);
    const Call* d = w->last("ShowInputDay");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->args[0], kt::Variant::ArrayOf({kt::Variant(false), kt::Variant("20240131"), kt::Variant("DEMO02")}));
    w->reply = kt::Variant("");
    // An empty reply returns the text unchanged. Text that cannot be read sends today's date as
    // the start.
    EXPECT_EQ(f->PickDate(u"01-31-2024"_s), u"01-31-2024"_s); // cancelled
    f->PickDate(u"garbage"_s);
    EXPECT_EQ(w->last("ShowInputDay")->args[0][1], kt::Variant(S(QDate::currentDate().toString(u"yyyyMMdd"_s))));

    // An era-year company sets the flag to true and sends "113/01/31" as 20240131. The reply
    // 20240215 is shown as 113/02/15.
    TfrmChecksTest* era = Form("DEMO03");
    era->LookupWindowObject = f->LookupWindowObject;
    w->reply = kt::Variant("20240215");
    EXPECT_EQ(era->PickDate(u"113/01/31"_s), u"113/02/15"_s);
    EXPECT_EQ(w->last("ShowInputDay")->args[0][0], kt::Variant(true)); // era years
    EXPECT_EQ(w->last("ShowInputDay")->args[0][1], kt::Variant("20240131"));

    // With no lookup object, PickDate returns an empty string.
    f->LookupWindowObject = kt::Variant();
    EXPECT_EQ(f->PickDate(u"01-31-2024"_s), QString());
}

// The request is one array indexed 0 to 17, built from the call's arguments, the company, the
// window handle and the form's rights fields.
TEST_F(ChecksTest, LookupRequestHasItsEighteenValuesInOrder) {
    TfrmChecksTest* f = Form();
    Recorder* w = nullptr;
    f->LookupWindowObject = MakeRecorder(w);
    w->answer("F2GetData");
    f->RightsLimits = u"LIM\x03"_s;
    f->RightFlag7 = false;
    f->RightFlag8 = true;
    w->reply = kt::Variant::ArrayOf({kt::Variant::ArrayOf({kt::Variant("WC-SMT1"), kt::Variant("SMT")})});

    const kt::Variant rows = f->LookupData(u"CMSMD"_s, u"02"_s, kt::Variant::ArrayOf({kt::Variant("01")}), true, u"WC"_s);
    EXPECT_EQ(rows, w->reply);
    const Call* c = w->last("F2GetData");
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->args.size(), 1u);
    const kt::Variant& r = c->args[0];
    ASSERT_TRUE(r.isArray());
    ASSERT_EQ(r.lowBound(), 0);
    ASSERT_EQ(r.highBound(), 17);
    // Entry 0 pairs table and code. Entries 1 to 3 are the parameters, the multi-select flag and
    // the starting text.
    EXPECT_EQ(r[0], kt::Variant::ArrayOf({kt::Variant("CMSMD"), kt::Variant("02")}));
    EXPECT_EQ(r[1], kt::Variant::ArrayOf({kt::Variant("01")}));
    EXPECT_EQ(r[2], kt::Variant(true));
    EXPECT_EQ(r[3], kt::Variant("WC"));
    EXPECT_EQ(r[4], kt::Variant("DEMO02"));
    EXPECT_EQ(r[5], kt::Variant("DEMO02"));
    EXPECT_EQ(r[6].toInt64(), static_cast<int64_t>(f->winId()));
    EXPECT_EQ(r[7], kt::Variant(1));
    EXPECT_EQ(r[8], kt::Variant(false));
    EXPECT_EQ(r[9], kt::Variant(f->ProductCode));
    for (int i = 10; i <= 12; ++i) EXPECT_EQ(r[i], kt::Variant("")) << i;
    // RightsLimits arrives as set. The two flags set above arrive as true and then false. Entry 17
    // carries the same "796" as the phrase request.
    EXPECT_EQ(r[13], kt::Variant("LIM\x03"));
    EXPECT_EQ(r[14], kt::Variant(true));
    EXPECT_EQ(r[15], kt::Variant(false));
    EXPECT_TRUE(r[16].isObject());
    EXPECT_EQ(r[17], kt::Variant("796"));

    // Both a Null reply and a throwing window give an empty result.
    w->reply = kt::Variant();
    EXPECT_TRUE(f->LookupData(u"CMSMB"_s, u"01"_s, kt::Variant(), false, QString()).isEmpty());
    w->fail = true;
    EXPECT_TRUE(f->LookupData(u"CMSMB"_s, u"01"_s, kt::Variant(), false, QString()).isEmpty());
}

// The row helper builds one reply row of key and name.
TEST_F(ChecksTest, LookupResultsGoIntoEditsAndLists) {
    TfrmChecksTest* f = Form();
    Recorder* w = nullptr;
    f->LookupWindowObject = MakeRecorder(w);
    w->answer("F2GetData");
    auto row = [](const char* a, const char* b) { return kt::Variant::ArrayOf({kt::Variant(a), kt::Variant(b)}); };

    // For a plain edit, the request is single-select and starts from the field's current text. The
    // first row's key replaces the text.
    f->ed01->SetText(u"A"_s);
    w->reply = kt::Variant::ArrayOf({row("A1", "无锡一厂")});
    f->LookupInto(f->ed01, u"CMSMB"_s, u"01"_s, kt::Variant::ArrayOf({kt::Variant("")}));
    EXPECT_EQ(f->ed01->Text(), u"A1"_s);
    EXPECT_EQ(w->last("F2GetData")->args[0][2], kt::Variant(false));
    EXPECT_EQ(w->last("F2GetData")->args[0][3], kt::Variant("A")); // starts from the field's text

    w->reply = kt::Variant::ArrayOf({row("A1-LATHE", "车床组"), row("A1-MILL", "铣床组")});
    // For a list view, the request is multi-select. Each row becomes one item with the key as
    // caption and the name as a sub-item.
    f->LookupInto(f->sp02->ListView, u"CMSMD"_s, u"02"_s, kt::Variant::ArrayOf({kt::Variant("A1")}));
    EXPECT_EQ(w->last("F2GetData")->args[0][2], kt::Variant(true));
    ASSERT_EQ(f->sp02->ListView->RowCount(), 2);
    EXPECT_EQ(f->sp02->ListView->Caption(1), u"A1-MILL"_s);
    EXPECT_EQ(f->sp02->ListView->SubItems(1), QStringList{u"铣床组"_s});

    // A panel's end edit takes the first row's key.
    f->LookupInto(f->sp02->EndEdit, u"CMSMD"_s, u"02"_s, kt::Variant::ArrayOf({kt::Variant("A1")}));
    EXPECT_EQ(f->sp02->EndEdit->Text(), u"A1-LATHE"_s);

    w->reply = kt::Variant(); // cancelled: the field keeps its text
    f->LookupInto(f->ed01, u"CMSMB"_s, u"01"_s, kt::Variant());
    EXPECT_EQ(f->ed01->Text(), u"A1"_s);
}

// The demo host's lookup window, answered by script, reads the request the form sends.
TEST_F(ChecksTest, RealLookupWindowOfTheDemoHost) {
    // The demo host's window reads its answers from the script in order. key:A2 fills ed01; the
    // key list fills sp02 with two rows and their names; cancel leaves BeginEdit empty; the date
    // answer waits for the F2 below.
    TfrmChecksTest* f = Form();
    ASSERT_TRUE(f->LookupWindowObject.isObject());
    kt::SetProp(f->LookupWindowObject, "Interactive", kt::Variant(false));
    kt::SetProp(f->LookupWindowObject, "Answers", kt::Variant("key:A2;key:A1-LATHE,A1-MILL;cancel;date:20240301"));

    f->LookupInto(f->ed01, u"CMSMB"_s, u"01"_s, kt::Variant::ArrayOf({kt::Variant("")}));
    EXPECT_EQ(f->ed01->Text(), u"A2"_s);
    f->LookupInto(f->sp02->ListView, u"CMSMD"_s, u"02"_s, kt::Variant::ArrayOf({kt::Variant("A1")}));
    ASSERT_EQ(f->sp02->ListView->RowCount(), 2);
    EXPECT_EQ(f->sp02->ListView->Caption(0), u"A1-LATHE"_s);
    EXPECT_EQ(f->sp02->ListView->SubItems(0).value(0), u"车床组"_s);
    f->LookupInto(f->sp02->BeginEdit, u"CMSMD"_s, u"04"_s, kt::Variant());
    EXPECT_EQ(f->sp02->BeginEdit->Text(), QString());

    // The host records each request in History. In its second entry, the code is at 2, the
    // parameters at 3, the multi-select flag at 4 and the company at 6.
    const kt::Variant history = kt::GetProp(f->LookupWindowObject, "History");
    ASSERT_TRUE(history.isArray());
    ASSERT_GE(history.elementCount(), 3);
    const kt::Variant second = history[history.lowBound() + 1];
    EXPECT_EQ(second[2], kt::Variant("02"));
    EXPECT_EQ(second[3], kt::Variant::ArrayOf({kt::Variant("A1")}));
    EXPECT_EQ(second[4], kt::Variant(true));
    EXPECT_EQ(second[6], kt::Variant("DEMO02"));

    // F2 on the print date opens the date picker and shows its answer in the company format.
    ShowActive(f);
    f->pgOption->SetActivePage(f->tsOption2);
    f->edPrintDate->SetFocus();
    ASSERT_EQ(f->ActiveControl(), f->edPrintDate);
    // F2 in a date field opens the picker. Its stored answer 20240301 is written back as
    // 03-01-2024.
    QTest::keyClick(f->edPrintDate, Qt::Key_F2);
    EXPECT_EQ(f->edPrintDate->Text(), u"03-01-2024"_s);
}

} // namespace
