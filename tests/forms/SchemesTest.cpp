// Condition schemes on the work-centre load report form: the scheme list filled from the real
// in-process server, opening, deleting, renaming in place, the view styles, and saving through
// the modal save dialog with its date rules. The server is wrapped by a counter that forwards
// every call, so tests can also tell which calls were (not) made.
#include "ChecksTestForm.h"
#include "FormTestEnv.h"
#include "TestSupport.h"

#include "controls/BtChkBox.h"
#include "controls/DBLabel.h"
#include "controls/ExtPage.h"
#include "controls/KtButtons.h"
#include "controls/KtPages.h"
#include "controls/KtSpin.h"
#include "controls/KtStdCtrls.h"
#include "controls/SelectPnl.h"
#include "forms/GeneConditionCF.h"
#include "controls/KtListView.h"
#include "forms/Wclr31CF.h"
#include "platform/Automation.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QAction>
#include <QDate>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace Qt::StringLiterals;
using kt::Variant;

namespace {

std::string U(const QString& s) { return s.toStdString(); }

void Pump() { checkstest::Pump(); }

// Forwards the scheme and job calls to the real server and counts them.
class CountingServer : public kt::AutoObjectBase {
public:
    // Each of the seven listed names is registered on the wrapper. The call is counted and its
    // arguments kept before it is forwarded to the wrapped server under the same name with the
    // same arguments.
    explicit CountingServer(Variant real) : real_(std::move(real)) {
        for (const char* m : {"LoadTable", "InsertConTable", "DeleteConTable", "ChangeConName", "GetPower", "Request",
                              "ErrorDescript"}) {
            const std::string name = m;
            addMethod(name, [this, name](std::span<Variant> args) {
                ++calls[name];
                last[name] = std::vector<Variant>(args.begin(), args.end());
                // Arguments are kept dereferenced, so a record passed as Variant::Ref can later be
                // indexed directly, as in last["InsertConTable"].at(0)[6].
                for (Variant& a : last[name]) a = a.deref();
                // The throw comes before forwarding, so the real LoadTable is never reached, but
                // the call is still counted.
                if (name == "LoadTable" && failLoad) throw kt::AutoError("the scheme table is out of reach");
                return kt::Invoke(real_, name, args);
            });
        }
    }
    // TearDown unregisters the class under this same name after every test.
    std::string className() const override { return "ReportDeskS.dmReportDesk"; }
    // Counts per method name. Calls() reads a missing name as zero.
    std::map<std::string, int> calls;
    // Holds only the arguments of the most recent call of each name.
    std::map<std::string, std::vector<Variant>> last;
    bool failLoad = false;

private:
    Variant real_;
};

// The form with a counter of AfterSchemeOpened.
class TSchemeForm : public TfrmWclr31 {
public:
    int opened = 0;
    // Counts every call, even when opening reports a failure: SchemeThatDoesNotLoadIsReported
    // expects one call after a partial load.
    bool AfterSchemeOpened() override {
        ++opened;
        return TfrmWclr31::AfterSchemeOpened();
    }
};

// A scheduling form with whatever the test puts on its first page.
class TBareForm : public TfrmBaseOpt {};

// The user's action on a list of the save dialog: enter it, choose the line (OnChange).
void Choose(TComboBox* c, int index) {
    // The order copies a user: enter the list, move the selection, then fire OnChange with the
    // list as sender.
    kt::EventArgs a;
    a.sender = c;
    c->OnEnter()(a);
    c->SetItemIndex(index);
    c->OnChange()(a);
}

// Runs `script` on the save dialog once it is modal. A dialog still open 10 s later is
// cancelled and the test fails, so nothing waits for a person.
void OnSaveDialog(TfrmBaseGene* form, std::function<void(TfrmGeneCondition*)> script) {
    // A zero-delay timer fires only once the event loop runs again, which here is inside the modal
    // loop started by the save click. So the script finds the dialog already modal.
    QTimer::singleShot(0, form, [form, script] {
        auto* d = form->findChild<TfrmGeneCondition*>();
        if (!d || !d->InModal()) {
            ADD_FAILURE() << "the save dialog is not shown";
            return;
        }
        script(d);
    });
    // Both timers are parented to the form, so Qt drops them if the form is deleted first.
    QTimer::singleShot(10000, form, [form] {
        auto* d = form->findChild<TfrmGeneCondition*>();
        if (d && d->InModal()) {
            ADD_FAILURE() << "the save dialog stayed open";
            d->SetModalResult(kt::mrCancel);
        }
    });
}

// The dialog texts without the padding the converted dialogs add.
std::vector<std::string> Texts() {
    std::vector<std::string> out;
    // Only trailing spaces are cut. Leading spaces and other whitespace stay in the text.
    for (std::string t : kttest::Dialogs().texts()) {
        while (!t.empty() && t.back() == ' ') t.pop_back();
        out.push_back(t);
    }
    return out;
}

class SchemesTest : public ::testing::Test {
protected:
    void SetUp() override { dir = formtest::Install(); }
    void TearDown() override {
        // QPointer turns null for a form that is already deleted, so only live forms are
        // destroyed.
        for (auto& f : forms)
            if (f) f->Destroy();
        Pump();
        kt::UnregisterClass("ReportDeskS.dmReportDesk");
    }
    // The form initialised against the demo environment, its server wrapped by a counter.
    TSchemeForm* Ready(const std::string& user = "796") {
        // The form goes into forms at once, so TearDown destroys it even if a later assertion
        // stops the test.
        auto* f = new TSchemeForm();
        forms.append(f);
        formtest::StartAsPlugin(f, formtest::HostParams(user));
        EXPECT_TRUE(f->AppServer.isObject());
        // The wrapper replaces AppServer. Calls that Store and OnServer make through AppServer
        // afterwards are counted too, and each Ready points `server` at the newest form's counter.
        server = new CountingServer(f->AppServer);
        f->AppServer = Variant(static_cast<kt::AutoObject*>(server));
        return f;
    }
    TSchemeForm* ShownForm(const std::string& user = "796") {
        TSchemeForm* f = Ready(user);
        checkstest::ShowActive(f);
        // Clears dialogs raised while the list loaded, so a test sees only its own texts.
        kttest::Dialogs().clear();
        return f;
    }
    // Stores a scheme straight on the server.
    static void Store(TfrmBaseGene* f, const std::string& name, const std::string& items, const std::string& values,
                      const std::string& user = "796", const std::string& date = "20240105") {
        // The bounds 0..6 give seven slots. They hold the name, user, date, the program code
        // WCLR31, the control list, the value lines, and a flag. That flag is false here and, per
        // SavingUnderAnExistingName, true when a save replaces a scheme.
        Variant rec = Variant::Array(0, 6);
        rec[0] = Variant(name);
        rec[1] = Variant(user);
        rec[2] = Variant(date);
        rec[3] = Variant("WCLR31");
        rec[4] = Variant(items);
        rec[5] = Variant(values);
        rec[6] = Variant(false);
        // The server answers a successful insert with an empty string, so any other text fails the
        // test here.
        ASSERT_EQ(kt::Invoke(f->AppServer, "InsertConTable", {Variant::Ref(rec)}).toString(), "");
    }
    // [name, condition text] of the user's schemes as the server holds them, in its order.
    static std::vector<std::pair<std::string, std::string>> OnServer(TfrmBaseGene* f, const std::string& user = "796") {
        std::vector<std::pair<std::string, std::string>> out;
        const Variant rows =
            kt::Invoke(f->AppServer, "LoadTable", {Variant::ArrayOf({Variant(user), Variant(U(f->ProgramCode))})});
        // Skips the row at the low bound and reads column 0 as the name and column 2 as the
        // condition text.
        for (int i = rows.lowBound() + 1; i <= rows.highBound(); ++i)
            out.emplace_back(rows[i][0].toString(), rows[i][2].toString());
        return out;
    }
    static std::string ConditionOf(TfrmBaseGene* f, const std::string& name) {
        for (const auto& [n, v] : OnServer(f))
            if (n == name) return v;
        // A marker no real condition text would equal, so a missing scheme fails the comparison
        // visibly.
        return "<no scheme " + name + ">";
    }
    static QStringList Captions(TfrmBaseGene* f) {
        QStringList out;
        for (int i = 0; i < f->lstCondition->Count(); ++i) out << f->lstCondition->Caption(i);
        return out;
    }
    static void Select(TfrmBaseGene* f, const QString& caption) {
        // IndexOfCaption gives a negative index when the caption is absent, which stops the test
        // here instead of selecting nothing.
        const int i = f->lstCondition->IndexOfCaption(caption);
        ASSERT_GE(i, 0) << U(caption);
        f->lstCondition->SetItemIndex(i);
    }
    static void Rename(TfrmBaseGene* f, const QString& from, const QString& to) {
        const int i = f->lstCondition->IndexOfCaption(from);
        ASSERT_GE(i, 0) << U(from);
        // Goes through the list's caption-edit path, so the form's rename checks run as if the
        // user typed the name.
        f->lstCondition->EditCaption(i, to);
    }
    static void Fill(TfrmWclr31* f) {
        // After these values are saved, sp03 is expected back as the range line
        // "sp_Range\x0320240317\x0320240320", and the text is expected to begin with "01\r\n".
        f->ed01->SetText(u"01"_s);
        f->sp02->BeginEdit->SetText(u"WC-ASSY"_s);
        f->sp02->EndEdit->SetText(u"WC-TEST"_s);
        f->sp03->BeginEdit->SetText(u"2024/03/17"_s);
        f->sp03->EndEdit->SetText(u"2024/03/20"_s);
        f->chk05->SetChecked(false);
    }
    // Store also calls InsertConTable through the counter, so tests that count inserts do not use
    // Store on the counted form.
    int Calls(const std::string& name) const { return server->calls.count(name) ? server->calls.at(name) : 0; }

    std::string dir;
    CountingServer* server = nullptr;
    QList<QPointer<TfrmBaseGene>> forms;
};

// Two controls, each ended by ';'. Each value string given with it holds one line per control, in
// the same order, ended by \r\n.
const std::string kItems = "ed01.text;chk05.checked;";

// ---- the list ----------------------------------------------------------------------------------

TEST_F(SchemesTest, ListHoldsTheUsersSchemesSortedWithTheirDates) {
    TSchemeForm* f = Ready();
    Store(f, "月底", kItems, "01\r\nTrue\r\n", "796", "20240131");
    Store(f, "b-plan", kItems, "02\r\nTrue\r\n");
    Store(f, "A1", kItems, "03\r\nFalse\r\n");
    // Stored under user 797, so it must appear in neither the list nor ClientDataSet1.
    Store(f, "别人的", kItems, "04\r\nTrue\r\n", "797"); // another user's
    checkstest::ShowActive(f);

    TListView* l = f->lstCondition;
    ASSERT_EQ(l->ColumnCount(), 2);
    EXPECT_EQ(l->ColumnCaption(0), u"方案名称"_s);
    EXPECT_EQ(l->ColumnCaption(1), u"创建时间"_s);
    EXPECT_EQ(l->ColumnAlignment(0), Qt::AlignRight);
    EXPECT_EQ(l->ColumnAlignment(1), Qt::AlignLeft);
    // Ordered by bytes: ASCII upper case, lower case, then GBK Chinese.
    EXPECT_EQ(Captions(f), (QStringList{u"A1"_s, u"b-plan"_s, u"月底"_s}));
    const int end = l->IndexOfCaption(u"月底"_s);
    // The stored "20240131" is shown as a date in the system locale's short format, not as raw
    // digits.
    EXPECT_EQ(l->SubItem(end), QLocale::system().toString(QDate(2024, 1, 31), QLocale::ShortFormat));
    EXPECT_EQ(l->ImageIndex(end), 0);
    // Three rows: only user 796's schemes reach the data set.
    EXPECT_EQ(f->ClientDataSet1.rows.size(), 3);
    EXPECT_GE(f->ClientDataSet1.Locate(u"月底"_s, u"796"_s, u"WCLR31"_s), 0);
    EXPECT_LT(f->ClientDataSet1.Locate(u"别人的"_s, u"796"_s, u"WCLR31"_s), 0);
    EXPECT_EQ(l->ViewStyle(), TListView::vsIcon); // the style stays what it was around the load
    EXPECT_TRUE(Texts().empty());
}

TEST_F(SchemesTest, FailingLoadIsShownAsAnError) {
    TSchemeForm* f = Ready();
    server->failLoad = true;
    checkstest::ShowActive(f);
    const auto texts = Texts();
    ASSERT_EQ(texts.size(), 1u);
    // The exception message from the counter reaches the user inside the error text.
    EXPECT_NE(texts[0].find("the scheme table is out of reach"), std::string::npos) << texts[0];
    EXPECT_EQ(kttest::Dialogs().requests()[0].type, kt::DialogType::Error);
    EXPECT_EQ(f->lstCondition->Count(), 0);
}

TEST_F(SchemesTest, ViewStylesCycleFromTheButtonAndTheMenu) {
    TSchemeForm* f = Ready();
    Store(f, "一", kItems, "01\r\nTrue\r\n");
    checkstest::ShowActive(f);
    // The list starts in vsIcon, so four clicks step through the other three styles and come back
    // to vsIcon.
    const TListView::TViewStyle cycle[] = {TListView::vsSmallIcon, TListView::vsList, TListView::vsReport,
                                           TListView::vsIcon};
    for (int i = 0; i < 4; ++i) {
        kt::EventArgs a;
        a.sender = f->ToolButton1;
        f->ToolButton1->OnClick()(a);
        EXPECT_EQ(f->lstCondition->ViewStyle(), cycle[i]) << i;
        // The button's Tag holds the index of the next step: 1, 2, 3, then 0 after the fourth
        // click.
        EXPECT_EQ(f->ToolButton1->Tag(), (i + 1) % 4);
        // The menu actions are indexed by the style's value, and exactly the current one is
        // checked.
        EXPECT_TRUE(f->mnList->actions().at(int(cycle[i]))->isChecked()) << i;
    }
    // The menu's fourth action selects vsReport directly, without touching the button's cycle.
    f->mnList->actions().at(3)->trigger();
    EXPECT_EQ(f->lstCondition->ViewStyle(), TListView::vsReport);
    EXPECT_TRUE(f->lstCondition->CurrentView()->isVisible());
    EXPECT_EQ(f->lstCondition->Count(), 1); // items stay through style changes
}

// ---- open --------------------------------------------------------------------------------------

TEST_F(SchemesTest, OpeningRestoresTheValuesByButtonDoubleClickAndMenu) {
    // Form a is never shown. It only writes the scheme through SaveScheme, and form b, logged in
    // as the same user, must list it.
    TSchemeForm* a = Ready();
    Fill(a);
    ASSERT_TRUE(a->SaveScheme(a->SchemeControls, u"一厂三月"_s, false));

    TSchemeForm* b = ShownForm();
    ASSERT_EQ(Captions(b), QStringList{u"一厂三月"_s});
    const auto opened = [&](const char* how, const std::function<void()>& open) {
        // Before each way of opening, fields are set to differ from the saved values, so every
        // check proves a fresh restore.
        b->ed01->SetText(u"02"_s);
        b->sp03->BeginEdit->SetText(QString());
        b->chk05->SetChecked(true);
        const int before = b->opened;
        Select(b, u"一厂三月"_s);
        open();
        EXPECT_EQ(b->opened, before + 1) << how;
        EXPECT_EQ(b->ed01->Text(), u"01"_s) << how;
        EXPECT_EQ(b->sp02->BeginEdit->Text(), u"WC-ASSY"_s) << how;
        EXPECT_EQ(b->sp03->BeginEdit->Text(), u"2024/03/17"_s) << how;
        EXPECT_EQ(b->sp03->EndEdit->Text(), u"2024/03/20"_s) << how;
        EXPECT_FALSE(b->chk05->Checked()) << how;
    };
    opened("button", [&] { b->btnOpen->Click(); });
    opened("double-click", [&] {
        kt::EventArgs e;
        e.sender = b->lstCondition;
        b->lstCondition->OnDblClick()(e);
    });
    opened("menu", [&] { b->N2->trigger(); });
    EXPECT_TRUE(Texts().empty());

    // Nothing selected: nothing opened.
    b->lstCondition->SetItemIndex(-1);
    // With no selection, the count stays at the three opens done above.
    b->btnOpen->Click();
    EXPECT_EQ(b->opened, 3);
}

TEST_F(SchemesTest, SchemeThatDoesNotLoadIsReportedAndKeepsWhatWasSet) {
    TSchemeForm* f = Ready();
    // "maybe" cannot serve as the checked state, so the second value fails after the first has
    // been applied.
    Store(f, "坏方案", "ed01.text;chk05.checked;", "02\r\nmaybe\r\n");
    checkstest::ShowActive(f);
    kttest::Dialogs().clear();
    Select(f, u"坏方案"_s);
    f->btnOpen->Click();
    EXPECT_EQ(f->ed01->Text(), u"02"_s); // set before the failing line
    ASSERT_EQ(Texts(), std::vector<std::string>{"条件方案开启失败，部分条件未能载入！"});
    EXPECT_EQ(f->opened, 1);
}

// ---- delete ------------------------------------------------------------------------------------

TEST_F(SchemesTest, DeleteAsksAndReloads) {
    TSchemeForm* f = Ready();
    Store(f, "留下", kItems, "01\r\nTrue\r\n");
    Store(f, "删掉", kItems, "02\r\nTrue\r\n");
    checkstest::ShowActive(f);
    kttest::Dialogs().clear();

    Select(f, u"删掉"_s);
    // The first answer is No: the server must keep both schemes and see no delete call.
    kttest::Dialogs().queueAnswer(kt::mrNo);
    f->btnDelete->Click();
    // The question ends with the selected scheme's name.
    ASSERT_EQ(Texts(), std::vector<std::string>{"确实要删除此方案吗？删掉"});
    EXPECT_EQ(kttest::Dialogs().requests()[0].buttons, unsigned(kt::mbYes | kt::mbNo));
    EXPECT_EQ(OnServer(f).size(), 2u);
    EXPECT_EQ(Calls("DeleteConTable"), 0);

    kttest::Dialogs().queueAnswer(kt::mrYes);
    // The second attempt goes through the pop-up menu and is answered Yes. One delete call
    // follows, and both the list and the data set are reloaded to the single remaining scheme.
    f->N3->trigger(); // the pop-up menu's item
    EXPECT_EQ(Calls("DeleteConTable"), 1);
    ASSERT_EQ(OnServer(f).size(), 1u);
    EXPECT_EQ(OnServer(f)[0].first, "留下");
    EXPECT_EQ(Captions(f), QStringList{u"留下"_s});
    EXPECT_EQ(f->ClientDataSet1.rows.size(), 1);
}

// ---- rename ------------------------------------------------------------------------------------

struct RefusedName {
    const char* name;
    const char* message;
};

TEST_F(SchemesTest, RenameRefusalsKeepTheNameAndCallNoServer) {
    TSchemeForm* f = Ready();
    Store(f, "旧名", kItems, "01\r\nTrue\r\n");
    Store(f, "另一个", kItems, "02\r\nTrue\r\n");
    checkstest::ShowActive(f);
    // Limits count bytes, not characters. Twenty-one ASCII letters and eleven Chinese characters
    // at two bytes each both exceed 20. A name of only spaces counts as blank. A name already in
    // the list is refused.
    const RefusedName cases[] = {
        {"abcdefghijklmnopqrstu", "方案名长度不可大于20!"},  // 21 single-byte
        {"一二三四五六七八九十甲", "方案名长度不可大于20!"}, // 11 Chinese, 22 bytes
        {"   ", "方案名不可空白!"},
        {"", "方案名不可空白!"},
        {"另一个", "此方案名称已经存在！"},
    };
    for (const RefusedName& c : cases) {
        kttest::Dialogs().clear();
        Rename(f, u"旧名"_s, QString::fromUtf8(c.name));
        EXPECT_EQ(Texts(), std::vector<std::string>{c.message}) << c.name;
        EXPECT_EQ(kttest::Dialogs().requests().at(0).type, kt::DialogType::Error) << c.name;
        // After each refusal the caption reverts, and the server order puts the old name second.
        EXPECT_EQ(Captions(f), (QStringList{u"旧名"_s, u"另一个"_s})) << c.name; // GBK order
    }
    kttest::Dialogs().clear();
    // Renaming to the same name produces no dialog and no server call.
    Rename(f, u"旧名"_s, u"旧名"_s); // unchanged: nothing to ask
    EXPECT_TRUE(Texts().empty());
    EXPECT_EQ(Calls("ChangeConName"), 0);
    EXPECT_EQ(OnServer(f)[1].first, "旧名");
}

TEST_F(SchemesTest, RenameInPlaceUpToTwentyBytes) {
    TSchemeForm* f = Ready();
    Store(f, "旧名", kItems, "05\r\nTrue\r\n");
    checkstest::ShowActive(f);
    kttest::Dialogs().clear();

    // The user's way: the editor opens on the item, the text is typed, Enter ends the edit.
    const int i = f->lstCondition->IndexOfCaption(u"旧名"_s);
    ASSERT_TRUE(f->lstCondition->EditItem(i));
    auto* editor = f->lstCondition->CurrentView()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    // Ten Chinese characters at two bytes each hit the 20-byte limit exactly, which is still
    // accepted.
    editor->setText(u"一二三四五六七八九十"_s); // exactly 20 bytes
    QTest::keyClick(editor, Qt::Key_Return);
    // Lets the editor's commit, triggered by Enter, run before the checks.
    Pump();

    EXPECT_TRUE(Texts().empty());
    EXPECT_EQ(Calls("ChangeConName"), 1);
    EXPECT_EQ(Captions(f), QStringList{u"一二三四五六七八九十"_s});
    ASSERT_EQ(OnServer(f).size(), 1u);
    EXPECT_EQ(OnServer(f)[0].first, "一二三四五六七八九十");
    // The data set follows, so the renamed scheme opens at once.
    EXPECT_GE(f->ClientDataSet1.Locate(u"一二三四五六七八九十"_s, u"796"_s, u"WCLR31"_s), 0);
    // Changing ed01 first means the 05 read back must come from the renamed record.
    f->ed01->SetText(u"99"_s);
    f->btnOpen->Click();
    EXPECT_EQ(f->ed01->Text(), u"05"_s);
}

TEST_F(SchemesTest, RenameTheServerRefusesIsReportedTwice) {
    TSchemeForm* f = Ready();
    Store(f, "旧名", kItems, "01\r\nTrue\r\n");
    checkstest::ShowActive(f);
    // The list loaded at show does not hold this name, so the rename passes the form's own checks
    // and is refused by the server instead.
    Store(f, "新名", kItems, "02\r\nTrue\r\n"); // saved elsewhere after the list was loaded
    kttest::Dialogs().clear();
    Rename(f, u"旧名"_s, u"新名"_s);
    const auto texts = Texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "更改方案名失败!");
    // The second text carries the server's own description of the refusal.
    EXPECT_NE(texts[1].find("already exists"), std::string::npos) << texts[1];
    EXPECT_EQ(Captions(f), QStringList{u"旧名"_s});
}

// ---- save --------------------------------------------------------------------------------------

TEST_F(SchemesTest, SaveDialogAsDesignedAndCancel) {
    TSchemeForm* f = ShownForm();
    bool checked = false;
    OnSaveDialog(f, [&](TfrmGeneCondition* d) {
        EXPECT_EQ(d->size(), QSize(420, 211));
        EXPECT_EQ(d->Caption(), f->Caption());
        EXPECT_EQ(d->edConName->MaxLength(), 20);
        EXPECT_EQ(d->edConName->Color(), 11534335);
        EXPECT_TRUE(d->gbDateFields->Enabled());
        // Only sp03 is offered as a date field in the list.
        EXPECT_EQ(d->cbodatecondition->Items()->Count(), 1); // sp03; the system dates get none
        EXPECT_EQ(d->cbodatecondition->Text(), u"选择日期"_s);
        EXPECT_TRUE(d->pnSp->Visible());
        EXPECT_FALSE(d->pnEdit->Visible());
        EXPECT_FALSE(d->ReplaceScheme);
        // Enter moves on from the name instead of closing the dialog.
        QApplication::setActiveWindow(d);
        EXPECT_TRUE(QTest::qWaitForWindowActive(d));
        d->SetActiveControl(d->edConName);
        EXPECT_EQ(d->ActiveControl(), d->edConName);
        // Enter in the name field moves focus to the date list and leaves ModalResult at 0, so the
        // dialog stays open.
        QTest::keyClick(d->edConName, Qt::Key_Return);
        EXPECT_EQ(d->ActiveControl(), d->cbodatecondition) << U(d->ActiveControl()->objectName());
        EXPECT_EQ(d->ModalResult(), 0);
        checked = true;
        d->btnCancel->Click();
    });
    f->btnInsert->Click();
    EXPECT_TRUE(checked);
    EXPECT_EQ(Calls("InsertConTable"), 0);
    // Even after Cancel, the form holds one rule for sp03. In that rule both half flags read N and
    // the rest are zeros, ending in D.
    EXPECT_EQ(f->SchemeDateRules, QStringList{u"0\x03sp03\x03N\x03" "0\x03" "0\x03" "0\x03" "0\x03N\x03" "0\x03" "0\x03"
                                              "0\x03" "0\x03" "D"_s});
}

TEST_F(SchemesTest, EmptyNameKeepsTheDialog) {
    TSchemeForm* f = ShownForm();
    OnSaveDialog(f, [&](TfrmGeneCondition* d) {
        // Two spaces count as blank. The dialog keeps ModalResult 0, so the script must cancel it
        // itself or the 10 s guard fires.
        d->edConName->SetText(u"  "_s);
        d->btnOk->Click();
        EXPECT_EQ(Texts(), std::vector<std::string>{"方案名不可空白!"});
        EXPECT_EQ(d->ModalResult(), 0);
        d->btnCancel->Click();
    });
    f->btnInsert->Click();
    EXPECT_EQ(Calls("InsertConTable"), 0);
}

TEST_F(SchemesTest, DatesAreStoredAsEnteredWithoutActiveRules) {
    TSchemeForm* f = ShownForm();
    Fill(f);
    OnSaveDialog(f, [](TfrmGeneCondition* d) {
        d->edConName->SetText(u"原样"_s);
        d->btnOk->Click();
    });
    f->btnInsert->Click();
    EXPECT_EQ(Calls("InsertConTable"), 1);
    const std::string text = ConditionOf(f, "原样");
    // The entered dates 2024/03/17 and 2024/03/20 are stored as yyyymmdd, separated by \x03,
    // behind sp_Range.
    EXPECT_NE(text.find("\r\nsp_Range\x03" "20240317\x03" "20240320\r\n"), std::string::npos) << text;
    // rfind at position 0 checks that the text begins with ed01's value line.
    EXPECT_EQ(text.rfind("01\r\n", 0), 0u) << text;
    EXPECT_EQ(Captions(f), QStringList{u"原样"_s}); // reloaded after saving
}

struct RuleCase {
    const char* title;
    // Selects which of the dialog's begin or end controls the case drives.
    int half;        // 1 begin, 2 end
    // count is the N typed into the spin edit. unit and mode are list indexes: by the case titles,
    // unit 0 is weeks and 1 is months, and mode 1 is first day and 2 is last day.
    int count, unit, mode;
    const char* stored; // the sp03 line
};

TEST_F(SchemesTest, ActiveRulesMoveTheSavedDates) {
    // With 2024-03-17, a Sunday, as the begin date: months N=0 gives 1 March. Months N=1 to the
    // end gives 30 April. One week on gives Sunday 24 March. One week back to the end gives
    // Saturday 16 March. The other half stays as entered.
    const RuleCase cases[] = {
        {"begin months N=0 first day", 1, 0, 1, 1, "sp_Range\x03" "20240301\x03" "20240320"},
        {"end months N=1 last day", 2, 1, 1, 2, "sp_Range\x03" "20240317\x03" "20240430"},
        {"begin weeks N=1 first day", 1, 1, 0, 1, "sp_Range\x03" "20240324\x03" "20240320"},
        {"end weeks N=-1 last day", 2, -1, 0, 2, "sp_Range\x03" "20240317\x03" "20240316"},
    };
    int n = 0;
    for (const RuleCase& c : cases) {
        // Each case gets a new form on the same server with its own name, so later saves never hit
        // the replace question.
        TSchemeForm* f = ShownForm();
        Fill(f);
        const QString name = u"规则"_s + QString::number(++n);
        bool daysOff = false;
        OnSaveDialog(f, [&](TfrmGeneCondition* d) {
            d->edConName->SetText(name);
            TBitCheckBox* check = c.half == 1 ? d->spDate_B : d->spDate_E;
            TKtSpinEdit* count = c.half == 1 ? d->seSetDay_B1 : d->seSetDay_E1;
            TKtSpinEdit* days = c.half == 1 ? d->seSetDay_B2 : d->seSetDay_E2;
            check->Click();
            kt::EventArgs a;
            a.sender = count;
            count->OnEnter()(a);
            count->SetText(QString::number(c.count));
            Choose(c.half == 1 ? d->cboSetDay_B1 : d->cboSetDay_E1, c.unit);
            Choose(c.half == 1 ? d->cboSetDay_B2 : d->cboSetDay_E2, c.mode);
            daysOff = !days->Enabled(); // days count only in plus/minus mode
            d->btnOk->Click();
        });
        f->btnInsert->Click();
        EXPECT_TRUE(daysOff) << c.title;
        const std::string text = ConditionOf(f, U(name));
        EXPECT_NE(text.find(std::string("\r\n") + c.stored + "\r\n"), std::string::npos) << c.title << ": " << text;
        ASSERT_EQ(f->SchemeDateRules.size(), 1) << c.title;
        // Only the driven half's flag is set to Y in the single sp03 rule.
        EXPECT_EQ(kt::RuleField(U(f->SchemeDateRules[0]), c.half == 1 ? 3 : 8), "Y") << c.title;

        // Opening shows the dates as stored.
        f->sp03->BeginEdit->SetText(QString());
        Select(f, name);
        f->btnOpen->Click();
        const std::string shown = U(f->sp03->BeginEdit->Text() + u"|"_s + f->sp03->EndEdit->Text());
        std::string want = c.stored;
        // "sp_Range" is eight bytes and a \x03 follows. So the begin date starts at byte 9 and the
        // end date at byte 18. "sp_Range\x0320240301\x0320240320" becomes "2024/03/01|2024/03/20".
        want = want.substr(9, 4) + "/" + want.substr(13, 2) + "/" + want.substr(15, 2) + "|" + want.substr(18, 4) +
               "/" + want.substr(22, 2) + "/" + want.substr(24, 2);
        EXPECT_EQ(shown, want) << c.title;
    }
}

TEST_F(SchemesTest, SavingUnderAnExistingNameAsksBeforeReplacing) {
    TSchemeForm* f = ShownForm();
    f->ed01->SetText(u"01"_s);
    OnSaveDialog(f, [](TfrmGeneCondition* d) {
        d->edConName->SetText(u"月底"_s);
        d->btnOk->Click();
    });
    f->btnInsert->Click();
    ASSERT_EQ(ConditionOf(f, "月底").substr(0, 4), "01\r\n");
    // The first save of a new name sends the record with its last field false.
    EXPECT_FALSE(server->last["InsertConTable"].at(0)[6].toBool());
    kttest::Dialogs().clear();

    f->ed01->SetText(u"02"_s);
    bool stayed = false, replaceBeforeOk = true;
    OnSaveDialog(f, [&](TfrmGeneCondition* d) {
        d->edConName->SetText(u"月底"_s);
        // Cancel on the replace question keeps the dialog open with focus back on the name, and
        // nothing is saved.
        kttest::Dialogs().queueAnswer(kt::mrCancel);
        d->btnOk->Click();
        stayed = d->ModalResult() == 0 && d->isVisible() && d->ActiveControl() == d->edConName;
        replaceBeforeOk = d->ReplaceScheme;
        // OK on the second try replaces the scheme. The server is left with one scheme under that
        // name, holding the new value, and the record's last field is true.
        kttest::Dialogs().queueAnswer(kt::mrOk);
        d->btnOk->Click();
    });
    f->btnInsert->Click();
    EXPECT_TRUE(stayed);
    EXPECT_FALSE(replaceBeforeOk);
    const auto texts = Texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "此方案名已存在！是否将原来的方案替换为此方案?");
    EXPECT_EQ(kttest::Dialogs().requests()[0].buttons, unsigned(kt::mbOK | kt::mbCancel));
    EXPECT_EQ(Calls("InsertConTable"), 2);
    EXPECT_TRUE(server->last["InsertConTable"].at(0)[6].toBool());
    EXPECT_EQ(ConditionOf(f, "月底").substr(0, 4), "02\r\n");
    EXPECT_EQ(OnServer(f).size(), 1u);
}

TEST_F(SchemesTest, FailedExitCheckSavesNothing) {
    TSchemeForm* f = ShownForm();
    f->SetActiveControl(f->ed01);
    Pump();
    ASSERT_EQ(f->ActiveControl(), f->ed01);
    // A real mouse click moves focus off ed01, so ed01's exit check runs before the save.
    f->ed01->SetText(u"NOSUCH"_s); // no such factory: the exit check fails
    bool dialog = false;
    // Cancels a dialog should one appear, so a failing expectation cannot leave the test waiting
    // on a modal.
    QTimer::singleShot(0, f, [&] {
        if (auto* d = f->findChild<TfrmGeneCondition*>(); d && d->InModal()) {
            dialog = true;
            d->SetModalResult(kt::mrCancel);
        }
    });
    QTest::mouseClick(f->btnInsert, Qt::LeftButton);
    Pump();
    EXPECT_TRUE(f->CheckFailed);
    EXPECT_EQ(f->ActiveControl(), f->ed01);
    EXPECT_FALSE(dialog);
    EXPECT_EQ(Calls("InsertConTable"), 0);
}

// ---- the panel ---------------------------------------------------------------------------------

enum class Content { Nothing, MemoAndLabel, CheckBox };

TEST_F(SchemesTest, PanelHiddenWithoutStorableControls) {
    struct Case {
        Content content;
        bool visible;
    };
    for (const Case& c : {Case{Content::Nothing, false}, Case{Content::MemoAndLabel, false},
                          Case{Content::CheckBox, true}}) {
        // Each case builds a bare form whose first page holds nothing, a memo and a label, or one
        // check box.
        auto* f = new TBareForm();
        f->setObjectName(u"frmTstr01"_s);
        if (c.content == Content::MemoAndLabel) {
            f->Create<TMemo>(f->tsOption1, u"mm01"_s);
            f->Create<TLabel>(f->tsOption1, u"lbl01"_s);
        } else if (c.content == Content::CheckBox) {
            f->Create<TCheckBox>(f->tsOption1, u"chk01"_s);
        }
        f->RunCreate();
        f->Environment = formtest::Environment();
        f->SetModuleFileName(u"/opt/ktq/Tstr01C.so"_s);
        forms.append(f);
        ASSERT_TRUE(f->InitEnvironment(formtest::HostParams()));
        checkstest::ShowActive(f);
        EXPECT_EQ(f->pnlCondition->Visible(), c.visible) << int(c.content);
        // The pages take the place of a hidden panel.
        EXPECT_EQ(f->pgOption->Left(), c.visible ? 154 : 0) << int(c.content);
    }
}

} // namespace

namespace {

// A scheduling form with two single date fields: ed02 is a condition option, ed03 is named by
// the label bound to it.
class TDateForm : public TfrmBaseOpt {
public:
    TDateForm() {
        ed02 = Create<TMaskEdit>(tsOption1, u"ed02"_s);
        ed02->SetBounds(80, 8, 85, 21);
        ed03 = Create<TMaskEdit>(tsOption1, u"ed03"_s);
        ed03->SetBounds(80, 36, 85, 21);
        auto* l = Create<TDBLabel>(tsOption1, u"lbl03"_s);
        l->SetCaption(u"到期日"_s);
        // ed03 has no option entry, so its caption in the save dialog comes from this label bound
        // to it.
        l->SetFocusControl(ed03);
    }
    TMaskEdit* ed02 = nullptr;
    TMaskEdit* ed03 = nullptr;
    void SetDefaults() override {
        TfrmBaseOpt::SetDefaults();
        // The base count is raised by one for the extra option that GetOptionInfo fills in.
        OptionCount += 1;
        SetDateFields(u"ed02,ed03"_s);
    }
    bool GetOptionInfo(Variant& info, int offset) override {
        if (!TfrmBaseOpt::GetOptionInfo(info, offset)) return false;
        // Gives ed02 its caption in slot 1 of the option info returned by the base.
        info.at(1) = Variant::ArrayOf({Variant("单一日期"), Variant("ed02")});
        return true;
    }
};

} // namespace

TEST_F(SchemesTest, SingleDateFieldsGetTheirCaptionsAndRules) {
    auto* f = new TDateForm();
    f->setObjectName(u"frmTstr01"_s);
    f->RunCreate();
    f->Environment = formtest::Environment();
    f->SetModuleFileName(u"/opt/ktq/Tstr01C.so"_s);
    forms.append(f);
    ASSERT_TRUE(f->InitEnvironment(formtest::HostParams()));
    checkstest::ShowActive(f);
    ASSERT_EQ(f->SchemeControls, u"ed02.text;ed03.text;"_s);
    f->ed02->SetText(u"2024/01/15"_s);
    f->ed03->SetText(u"2024/02/29"_s);

    QStringList captions;
    bool singleEditor = false;
    OnSaveDialog(f, [&](TfrmGeneCondition* d) {
        // The list's lines are split on \r\n with empty pieces dropped, to get one caption per
        // date field.
        captions = d->cbodatecondition->Items()->Text().split(u"\r\n"_s, Qt::SkipEmptyParts);
        singleEditor = d->pnEdit->Visible() && !d->pnSp->Visible();
        d->edConName->SetText(u"单日"_s);
        d->edSetDate->Click();
        kt::EventArgs a;
        a.sender = d->seSetDay1;
        d->seSetDay1->OnEnter()(a);
        // -1 months to the last day moves ed02's 2024/01/15 to 2023-12-31. ed03 has no active rule
        // and is stored as entered, so the stored text is "20231231\r\n20240229\r\n".
        d->seSetDay1->SetText(u"-1"_s);
        Choose(d->cboSetDay1, 1); // months
        Choose(d->cboSetDay2, 2); // last day
        d->btnOk->Click();
    });
    f->btnInsert->Click();
    EXPECT_EQ(captions, (QStringList{u"单一日期"_s, u"到期日"_s}));
    EXPECT_TRUE(singleEditor);
    ASSERT_EQ(f->SchemeDateRules.size(), 2);
    // The ed02 rule carries Y, then the typed -1, the unit index 1 and the mode index 2.
    EXPECT_EQ(f->SchemeDateRules[0], u"1\x03" "ed02\x03Y\x03-1\x03" "1\x03" "2\x03" "0\x03" "D"_s);
    EXPECT_EQ(kt::RuleField(U(f->SchemeDateRules[1]), 3), "N");
    EXPECT_EQ(ConditionOf(f, "单日"), "20231231\r\n20240229\r\n");
}
