// Condition values of the base condition form: the condition text of a scheme (saved through a
// recording server and through the real in-process server, loaded back into the controls),
// and the option values of select panels and date pairs.
#include "ChecksTestForm.h"
#include "TestSupport.h"

#include "lib/CondText.h"

#include <QDate>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace checkstest;

namespace {

std::string S(const QString& s) { return s.toStdString(); }

const QString kItems = u"ed01.text;sp02.style;sp03.style;edDate.text;edMonth.text;chk04.checked;cbo05.itemindex;"_s;

class ValuesTest : public ::testing::Test {
protected:
    void SetUp() override { formtest::Install(); }
    void TearDown() override {
        for (auto& f : forms)
            if (f) f->Destroy();
        Pump();
    }
    TfrmChecksTest* Form(const std::string& company = "DEMO02") {
        TfrmChecksTest* f = NewForm(company);
        forms.append(f);
        return f;
    }
    // A form whose server is a recorder; InsertConTable answers `reply`.
    TfrmChecksTest* Recorded(Recorder*& server, const char* reply = "") {
        TfrmChecksTest* f = Form();
        f->AppServer = MakeRecorder(server);
        server->answer("InsertConTable");
        server->reply = kt::Variant(reply);
        return f;
    }
    // The condition text of the last InsertConTable.
    static std::string SavedText(const Recorder* server) {
        const Call* c = server->last("InsertConTable");
        return c ? c->args.at(0)[5].toString() : std::string("<no call>");
    }
    static void Fill(TfrmChecksTest* f) {
        f->ed01->SetText(u"A1"_s);
        f->sp02->SetUserChoice(false);
        f->sp02->ListView->AddRow({u"A1-LATHE"_s, u"车床组"_s, u"8"_s});
        f->sp02->ListView->AddRow({u"A1-MILL"_s});
        f->sp02->BeginEdit->SetText(u"R1"_s); // kept, but not saved: the list is the active input
        f->sp03->BeginEdit->SetText(u"01-31-2024"_s);
        f->sp03->EndEdit->SetText(u"03-01-2024"_s);
        f->edDate->SetText(u"12-25-2023"_s);
        f->edMonth->SetText(u"02-2024"_s);
        f->chk04->SetChecked(true);
        f->cbo05->SetItemIndex(2);
    }
    QList<QPointer<TfrmBaseGene>> forms;
};

// ---- saving ----------------------------------------------------------------------------------

TEST_F(ValuesTest, SchemeRecordAndEveryValueLine) {
    // Every control named in kItems gets a value through Fill, so each of the seven kinds of line
    // appears in one condition text. The recorder's empty default reply lets the save succeed.
    Recorder* server = nullptr;
    TfrmChecksTest* f = Recorded(server);
    Fill(f);
    ASSERT_TRUE(f->SaveScheme(kItems, u"月底方案"_s, true));
    const Call* c = server->last("InsertConTable");
    ASSERT_NE(c, nullptr);
    // InsertConTable gets exactly one argument, passed by reference, holding the whole scheme
    // record. The record spans index 0 to 6.
    ASSERT_EQ(c->args.size(), 1u);
    EXPECT_TRUE(c->byRef[0]);
    const kt::Variant& rec = c->args[0];
    ASSERT_EQ(rec.lowBound(), 0);
    ASSERT_EQ(rec.highBound(), 6);
    // Indexes 0, 4, 5 and 6 take the scheme name, the item list, the condition text and the third
    // SaveScheme argument. Indexes 1 and 3 hold fixed values that the form supplies, and index 2
    // holds today's date as yyyyMMdd.
    EXPECT_EQ(rec[0], kt::Variant("月底方案"));
    EXPECT_EQ(rec[1], kt::Variant("796"));
    EXPECT_EQ(rec[2], kt::Variant(S(QDate::currentDate().toString(u"yyyyMMdd"_s))));
    EXPECT_EQ(rec[3], kt::Variant("WCLR31"));
    EXPECT_EQ(rec[4], kt::Variant(S(kItems)));
    EXPECT_EQ(rec[6], kt::Variant(true));
    // Each item yields one line ending in CRLF, in the order of kItems. The sp02 line starts with
    // its style tag, then the user-choice flag, then each row. A row is its caption with its
    // sub-items joined by \x01, closed by \x04. Dates typed as 01-31-2024 are stored as 20240131,
    // the month 02-2024 as 202402, the check box as True, and the combo as its index. BeginEdit's
    // R1 is absent because the list is the active input.
    EXPECT_EQ(rec[5].toString(),
              "A1\r\n"
              "sp_UserChoice\x03" "False\x03" "A1-LATHE\x01车床组\x01" "8\x04" "A1-MILL\x04\r\n"
              "sp_Range\x03" "20240131\x03" "20240301\r\n"
              "20231225\r\n"
              "202402\r\n"
              "True\r\n"
              "2\r\n");
}

// Each item that does not resolve to a usable property still writes an empty line. These are a
// missing control, an item without a dot, an empty property, an unknown property and an object
// property such as Font. So 7 items give 7 lines, and every later line stays under its own item.
// Surrounding spaces on " gone.text " do not make it resolve.
TEST_F(ValuesTest, VanishedControlKeepsLinesAligned) {
    Recorder* server = nullptr;
    TfrmChecksTest* f = Recorded(server);
    f->ed01->SetText(u"A1"_s);
    f->chk04->SetChecked(true);
    f->cbo05->SetItemIndex(1);
    const QString items = u"ed01.text; gone.text ;nodot;ed01.;chk04.checked;cbo05.nosuch;chk04.Font;"_s;
    ASSERT_TRUE(f->SaveScheme(items, u"x"_s, false));
    // The trace gives ed01 "A1", four blanks, chk04 "True", cbo05 "1", and a last blank for
    // chk04.Font.
    EXPECT_EQ(SavedText(server), "A1\r\n\r\n\r\n\r\nTrue\r\n1\r\n\r\n");

    // Loading the same pair puts every line back at its item.
    f->ed01->SetText(QString());
    f->chk04->SetChecked(false);
    f->cbo05->SetItemIndex(0);
    f->loaded.clear();
    // The blank lines of unresolved items set nothing. The after-load hook records only the three
    // resolved controls, as name=value.
    EXPECT_TRUE(f->ApplyScheme(items, QString::fromStdString(SavedText(server))));
    EXPECT_EQ(f->ed01->Text(), u"A1"_s);
    EXPECT_TRUE(f->chk04->Checked());
    EXPECT_EQ(f->cbo05->ItemIndex(), 1);
    EXPECT_EQ(f->loaded, (QStringList{u"ed01=A1"_s, u"chk04=True"_s, u"cbo05=1"_s}));
}

// The first row carries two sub-items and the second carries none. The second row is therefore
// written as its caption followed at once by the \x04 entry mark.
TEST_F(ValuesTest, ListOfTwoEntriesSavesAsCaptionsAndSubItems) {
    Recorder* server = nullptr;
    TfrmChecksTest* f = Recorded(server);
    f->sp02->SetUserChoice(false);
    f->sp02->ListView->AddRow({u"cap1"_s, u"sub1"_s, u"sub2"_s});
    f->sp02->ListView->AddRow({u"cap2"_s});
    ASSERT_TRUE(f->SaveScheme(u"sp02.style;"_s, u"x"_s, false));
    EXPECT_EQ(SavedText(server), "sp_UserChoice\x03" "False\x03" "cap1\x01sub1\x01sub2\x04" "cap2\x04\r\n");
}

// An empty or whitespace-only item list still calls InsertConTable. SavedText returns "" rather
// than "<no call>", so the text sent is empty.
TEST_F(ValuesTest, EmptyItemListSavesAnEmptyText) {
    Recorder* server = nullptr;
    TfrmChecksTest* f = Recorded(server);
    ASSERT_TRUE(f->SaveScheme(QString(), u"x"_s, false));
    EXPECT_EQ(SavedText(server), "");
    ASSERT_TRUE(f->SaveScheme(u"  "_s, u"x"_s, false));
    EXPECT_EQ(SavedText(server), "");
}

// Three separate paths make SaveScheme return false: a non-empty reply text, a recorder call that
// fails, and an AppServer that is an empty Variant.
TEST_F(ValuesTest, ServerRefusalIsAFailure) {
    Recorder* server = nullptr;
    TfrmChecksTest* f = Recorded(server, "a scheme named \"x\" already exists");
    EXPECT_FALSE(f->SaveScheme(kItems, u"x"_s, false));
    server->fail = true;
    EXPECT_FALSE(f->SaveScheme(kItems, u"x"_s, false));
    f->AppServer = kt::Variant();
    EXPECT_FALSE(f->SaveScheme(kItems, u"x"_s, false));
    // No dialog is shown on any of the three failures. The false return value is the only signal
    // to the caller.
    EXPECT_TRUE(kttest::Dialogs().texts().empty()); // the caller reports
}

// ---- loading ---------------------------------------------------------------------------------

TEST_F(ValuesTest, LoadingEveryKindOfLine) {
    // Range mode for sp02 loads the two texts after the True flag into BeginEdit and EndEdit.
    // Stored yyyymmdd dates are shown back in MM-DD-YYYY form, under the edit mask that loading
    // sets.
    TfrmChecksTest* f = Form();
    const QString values = u"F9\r\n"
                           "sp_UserChoice\x03True\x03WC-A\x03WC-Z\r\n"
                           "sp_Range\x03" "20240131\x03" "20240301\r\n"
                           "20231225\r\n"
                           "202402\r\n"
                           "True\r\n"
                           "2\r\n"_s;
    ASSERT_TRUE(f->ApplyScheme(kItems, values));
    EXPECT_EQ(f->ed01->Text(), u"F9"_s);
    EXPECT_TRUE(f->sp02->UserChoice());
    EXPECT_EQ(f->sp02->BeginEdit->Text(), u"WC-A"_s);
    EXPECT_EQ(f->sp02->EndEdit->Text(), u"WC-Z"_s);
    // Loading a date sets the masks "99-99-9999;1; " for day fields and "99-99-9999;1; " or
    // "99-9999;1; " for months. The stored values are then shown through these masks.
    EXPECT_EQ(f->sp03->EditMask(), u"99-99-9999;1; "_s);
    EXPECT_EQ(f->sp03->BeginEdit->Text(), u"01-31-2024"_s);
    EXPECT_EQ(f->sp03->EndEdit->Text(), u"03-01-2024"_s);
    EXPECT_EQ(f->edDate->EditMask(), u"99-99-9999;1; "_s);
    EXPECT_EQ(f->edDate->Text(), u"12-25-2023"_s);
    EXPECT_EQ(f->edMonth->EditMask(), u"99-9999;1; "_s);
    EXPECT_EQ(f->edMonth->Text(), u"02-2024"_s);
    EXPECT_TRUE(f->chk04->Checked());
    EXPECT_EQ(f->cbo05->ItemIndex(), 2);
    // The after-load hook sees every plain control, no panel.
    EXPECT_EQ(f->loaded, (QStringList{u"ed01=F9"_s, u"edDate=20231225"_s, u"edMonth=202402"_s, u"chk04=True"_s,
                                      u"cbo05=2"_s}));
}

// The final \x04 closes row "b" and does not start a third, empty row. Row "a" keeps only its
// single sub-item "x".
TEST_F(ValuesTest, TrailingEntryMarkGivesNoEmptyEntry) {
    TfrmChecksTest* f = Form();
    ASSERT_TRUE(f->ApplyScheme(u"sp02.style;"_s, u"sp_UserChoice\x03" "False\x03" "a\x01x\x04" "b\x04\r\n"_s));
    EXPECT_FALSE(f->sp02->UserChoice());
    ASSERT_EQ(f->sp02->ListView->RowCount(), 2);
    EXPECT_EQ(f->sp02->ListView->Caption(0), u"a"_s);
    EXPECT_EQ(f->sp02->ListView->SubItems(0), QStringList{u"x"_s});
    EXPECT_EQ(f->sp02->ListView->Caption(1), u"b"_s);
}

// A discrete line replaces the list rows already there. The two old rows give way to the single
// new row.
TEST_F(ValuesTest, DiscreteLoadClearsThePanelFirst) {
    TfrmChecksTest* f = Form();
    f->sp02->ListView->AddRow({u"old1"_s});
    f->sp02->ListView->AddRow({u"old2"_s});
    ASSERT_TRUE(f->ApplyScheme(u"sp02.style;"_s, u"sp_Discrete\x03new1\x04\r\n"_s));
    ASSERT_EQ(f->sp02->ListView->RowCount(), 1);
    EXPECT_EQ(f->sp02->ListView->Caption(0), u"new1"_s);
    // An empty list text empties the list.
    ASSERT_TRUE(f->ApplyScheme(u"sp02.style;"_s, u"sp_Discrete\x03\r\n"_s));
    EXPECT_EQ(f->sp02->ListView->RowCount(), 0);
}

// One failing load: the item list and the condition text applied against it.
struct BadLoad {
    const char* items;
    const char* values;
};

// A failing line stops the load; what was set before it stays.
TEST_F(ValuesTest, FailuresStopTheLoadAndKeepEarlierValues) {
    // In every case ed01.text comes first and loads F9. The next line then fails: a word other
    // than True or False, a digit for a check box, a non-number for an index, an invalid flag
    // inside a panel line, 2023-02-31, or a range date too short to read. Nothing after the
    // failure is applied.
    const BadLoad cases[] = {
        {"ed01.text;chk04.checked;cbo05.itemindex;", "F9\r\nMaybe\r\n2\r\n"},  // no such name
        {"ed01.text;chk04.checked;cbo05.itemindex;", "F9\r\n1\r\n2\r\n"},      // a number is no name
        {"ed01.text;cbo05.itemindex;chk04.checked;", "F9\r\nx\r\nTrue\r\n"},   // not a number
        {"ed01.text;sp02.style;chk04.checked;", "F9\r\nsp_UserChoice\x03Maybe\x03\r\nTrue\r\n"},
        {"ed01.text;edDate.text;chk04.checked;", "F9\r\n20230231\r\nTrue\r\n"}, // no such date
        {"ed01.text;sp03.style;chk04.checked;", "F9\r\nsp_Range\x03" "2024\x03\r\nTrue\r\n"},
    };
    // A fresh form per case keeps one case's partial load from reaching the next.
    for (const BadLoad& c : cases) {
        TfrmChecksTest* f = Form();
        EXPECT_FALSE(f->ApplyScheme(QString::fromUtf8(c.items), QString::fromUtf8(c.values))) << c.values;
        EXPECT_EQ(f->ed01->Text(), u"F9"_s);
        EXPECT_FALSE(f->chk04->Checked()) << c.values;
        // An index of -1 shows that cbo05 was never set.
        EXPECT_EQ(f->cbo05->ItemIndex(), -1);
    }
}

TEST_F(ValuesTest, OtherPropertyKindsEndTheLoad) {
    TfrmChecksTest* f = Form();
    // A style no panel has is skipped; an object property ends the load (still a success).
    EXPECT_TRUE(f->ApplyScheme(u"sp02.style;ed01.text;ed01.Font;chk04.checked;"_s,
                               u"sp_Other\x03x\r\nF9\r\nx\r\nTrue\r\n"_s));
    EXPECT_EQ(f->ed01->Text(), u"F9"_s);
    EXPECT_FALSE(f->chk04->Checked());
    EXPECT_EQ(f->loaded, QStringList{u"ed01=F9"_s});
}

// ---- option values ---------------------------------------------------------------------------

TEST_F(ValuesTest, PanelOptionValues) {
    // PutPanelValue writes into the given slot of an array with bounds 1 to 3. In range mode the
    // slot holds "\x04" followed by the begin and end texts. In list mode it holds "\x05" followed
    // by one array per row, and row "b", having no sub-item, comes out as ["b", ""].
    TfrmChecksTest* f = Form();
    f->sp02->BeginEdit->SetText(u"WC-A"_s);
    f->sp02->EndEdit->SetText(u"WC-Z"_s);
    f->sp02->ListView->AddRow({u"a"_s, u"1"_s});
    f->sp02->ListView->AddRow({u"b"_s});
    kt::Variant options = kt::Variant::Array(1, 3);
    f->PutPanelValue(f->sp02, options, 2);
    EXPECT_EQ(options[2], kt::Variant::ArrayOf({kt::Variant("\x04"), kt::Variant("WC-A"), kt::Variant("WC-Z")}));

    f->sp02->SetUserChoice(false);
    f->PutPanelValue(f->sp02, options, 3);
    const kt::Variant list = kt::Variant::ArrayOf(
        {kt::Variant("\x05"), kt::Variant::ArrayOf({kt::Variant("a"), kt::Variant("1")}),
         kt::Variant::ArrayOf({kt::Variant("b"), kt::Variant("")})});
    EXPECT_EQ(options[3], list);
    kt::Variant whole;
    // An index of -1 writes the panel value into the whole variant instead of one slot.
    f->PutPanelValue(f->sp02, whole, -1);
    EXPECT_EQ(whole, list);
    // Slot 9 lies outside bounds 1 to 3, so the write throws kt::VariantError.
    EXPECT_THROW(f->PutPanelValue(f->sp02, options, 9), kt::VariantError);
}

// The later date is passed first, yet the slot stores 20240131 before 20240301. An impossible date
// (02-30) and a blank mask each store "".
TEST_F(ValuesTest, DatePairStoredInOrder) {
    TfrmChecksTest* f = Form();
    kt::Variant options = kt::Variant::Array(1, 2);
    f->PutDateRange(u"03-01-2024"_s, u"01-31-2024"_s, options, 1);
    EXPECT_EQ(options[1], kt::Variant::ArrayOf({kt::Variant("\x04"), kt::Variant("20240131"), kt::Variant("20240301")}));
    f->PutDateRange(u"02-30-2024"_s, u"  -  -    "_s, options, 2);
    EXPECT_EQ(options[2], kt::Variant::ArrayOf({kt::Variant("\x04"), kt::Variant(""), kt::Variant("")}));
}

// A plain date field gives its yyyymmdd text. A range panel gives its begin date followed by \x03
// and then its end, which is empty here.
TEST_F(ValuesTest, SchemeDateValueOfFieldsAndRanges) {
    TfrmChecksTest* f = Form();
    f->edDate->SetText(u"12-25-2023"_s);
    f->sp03->BeginEdit->SetText(u"01-31-2024"_s);
    EXPECT_EQ(f->SchemeDateValue(f->edDate), u"20231225"_s);
    EXPECT_EQ(f->SchemeDateValue(f->sp03), u"20240131\x03"_s);
}

// ---- the real server -------------------------------------------------------------------------

TEST_F(ValuesTest, RoundTripThroughTheServerRestoresEveryControl) {
    // AppServer must be a live object here. ErrorTexts is printed if the in-process server could
    // not be created.
    TfrmChecksTest* a = Form();
    ASSERT_TRUE(a->AppServer.isObject()) << a->ErrorTexts.toStdString();
    Fill(a);
    ASSERT_TRUE(a->SaveScheme(kItems, u"往返方案"_s, false));
    // The second save reuses the name without replace, so the server refuses it. The third save
    // passes true and overwrites the scheme.
    EXPECT_FALSE(a->SaveScheme(kItems, u"往返方案"_s, false)); // the name is taken
    a->sp02->SetUserChoice(true);                                // range input, saved on replace
    a->sp02->EndEdit->SetText(u"R9"_s);
    ASSERT_TRUE(a->SaveScheme(kItems, u"往返方案"_s, true));

    // LoadTable returns an array. The loop skips the element at lowBound. In each row, index 0 is
    // the scheme name, 1 the item list, 2 the condition text and 3 the save date, an order that
    // differs from the InsertConTable record.
    const kt::Variant reply = kt::Invoke(a->AppServer, "LoadTable",
                                         {kt::Variant::ArrayOf({kt::Variant("796"), kt::Variant("WCLR31")})});
    ASSERT_TRUE(reply.isArray());
    kt::Variant row;
    for (int i = reply.lowBound() + 1; i <= reply.highBound(); ++i)
        if (reply[i][0] == kt::Variant("往返方案")) row = reply[i];
    ASSERT_TRUE(row.isArray());
    EXPECT_EQ(row[1], kt::Variant(S(kItems)));
    EXPECT_EQ(row[3], kt::Variant(S(QDate::currentDate().toString(u"yyyyMMdd"_s))));

    TfrmChecksTest* b = Form();
    // Form b starts with a stray "stale" row. Loading the range-mode scheme sets the begin and end
    // edits, where R1 comes from Fill and R9 from the replace.
    b->sp02->ListView->AddRow({u"stale"_s});
    ASSERT_TRUE(b->ApplyScheme(QString::fromStdString(row[1].toString()), QString::fromStdString(row[2].toString())));
    EXPECT_EQ(b->ed01->Text(), u"A1"_s);
    EXPECT_TRUE(b->sp02->UserChoice());
    EXPECT_EQ(b->sp02->BeginEdit->Text(), u"R1"_s);
    EXPECT_EQ(b->sp02->EndEdit->Text(), u"R9"_s);
    EXPECT_EQ(b->sp03->BeginEdit->Text(), u"01-31-2024"_s);
    EXPECT_EQ(b->sp03->EndEdit->Text(), u"03-01-2024"_s);
    EXPECT_EQ(b->edDate->Text(), u"12-25-2023"_s);
    EXPECT_EQ(b->edMonth->Text(), u"02-2024"_s);
    EXPECT_TRUE(b->chk04->Checked());
    EXPECT_EQ(b->cbo05->ItemIndex(), 2);

    // The list input goes round too.
    a->sp02->SetUserChoice(false);
    ASSERT_TRUE(a->SaveScheme(u"sp02.style;"_s, u"列表方案"_s, false));
    const kt::Variant again = kt::Invoke(a->AppServer, "LoadTable",
                                         {kt::Variant::ArrayOf({kt::Variant("796"), kt::Variant("WCLR31")})});
    // The row variable is reused. The loop overwrites it with the list scheme's row from the
    // second LoadTable.
    for (int i = again.lowBound() + 1; i <= again.highBound(); ++i)
        if (again[i][0] == kt::Variant("列表方案")) row = again[i];
    ASSERT_TRUE(b->ApplyScheme(QString::fromStdString(row[1].toString()), QString::fromStdString(row[2].toString())));
    EXPECT_FALSE(b->sp02->UserChoice());
    // Exactly two rows remain after loading. This shows that the list load removed b's stale row,
    // and that the sub-items came through the real server.
    ASSERT_EQ(b->sp02->ListView->RowCount(), 2);
    EXPECT_EQ(b->sp02->ListView->Caption(0), u"A1-LATHE"_s);
    EXPECT_EQ(b->sp02->ListView->SubItems(0), (QStringList{u"车床组"_s, u"8"_s}));
    EXPECT_EQ(b->sp02->ListView->Caption(1), u"A1-MILL"_s);
}

} // namespace
