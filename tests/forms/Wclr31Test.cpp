// The work-centre load report form: report output options, footer and sign-off, the condition
// page, its lookups and factory check, schemes, and jobs queued on the in-process application
// server exactly as the server stores them.
#include "ChecksTestForm.h"
#include "FormTestEnv.h"
#include "TestSupport.h"

#include "JobStore.h"
#include "controls/BtChkBox.h"
#include "controls/ExtPage.h"
#include "controls/F2Button.h"
#include "controls/KtButtons.h"
#include "controls/KtPages.h"
#include "controls/KtRadioButton.h"
#include "controls/KtSpin.h"
#include "controls/KtStdCtrls.h"
#include "controls/KtcEdit.h"
#include "controls/SelectPnl.h"
#include "forms/GeneConditionCF.h"
#include "forms/NextRunsPanel.h"
#include "forms/Wclr31CF.h"
#include "lib/DateRules.h"
#include "lib/LibStrs.h"
#include "platform/Automation.h"
#include "platform/VariantPack.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QImage>
#include <QMenu>
#include <QTimer>
#include <QSet>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace Qt::StringLiterals;
using checkstest::Call;
using checkstest::MakeRecorder;
using checkstest::Recorder;
using kt::Variant;

namespace {

// std::string form for gtest messages and job store keys.
std::string U(const QString& s) { return s.toStdString(); }

// Events first, then deferred deletions, three times, so forms closed during a job are gone before
// the checks.
void Pump() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Searches the texts collected by checkstest, which are kept apart from kttest::Dialogs(), for a
// substring anywhere in a text.
bool AnyDialogContains(const std::string& part) {
    for (const std::string& t : checkstest::DialogTexts())
        if (t.find(part) != std::string::npos) return true;
    return false;
}

// A run request [mode, [true, [entries]]] of entries [caption, name, value].
Variant RunRequest(int mode, const std::vector<Variant>& entries) {
    // The built value is [false, [mode, [true, [[entries...]]]]]: the entries sit inside one more
    // single-element array.
    return Variant::ArrayOf({Variant(false), Variant::ArrayOf({Variant(mode), Variant::ArrayOf({Variant(true),
                                                                  Variant::ArrayOf({Variant::ArrayOf(entries)})})})});
}

Variant Entry(const char* name, const Variant& value) {
    // The caption is left empty, followed by the control name and its value.
    return Variant::ArrayOf({Variant(""), Variant(name), value});
}

class Wclr31Test : public ::testing::Test {
protected:
    // The returned installation folder also holds the in-process server's reportdesk.db, which
    // Stored and the job checks open.
    void SetUp() override { dir = formtest::Install(); }
    // Forms still alive are destroyed and deferred deletions run before the server class name is
    // unregistered.
    void TearDown() override {
        for (auto& f : forms)
            if (f) f->Destroy();
        Pump();
        kt::UnregisterClass("ReportDeskS.dmReportDesk");
    }
    TfrmWclr31* Ready(const std::string& company = "SDTest60") {
        auto* f = new TfrmWclr31();
        forms.append(f);
        // Started as a plugin with "796" and the company passed twice to HostParams.
        formtest::StartAsPlugin(f, formtest::HostParams("796", company, company));
        return f;
    }
    TfrmWclr31* Shown(const std::string& company = "SDTest60") {
        TfrmWclr31* f = Ready(company);
        // Messages from startup are cleared so each test counts only the dialogs of its own steps.
        checkstest::ShowActive(f);
        kttest::Dialogs().clear();
        return f;
    }
    // The record the server stored under `number`: [settings, captions, values, period, rules].
    Variant Stored(const QString& number) {
        // Opens the store afresh on each call, so jobs queued since the last call are seen; a
        // missing job fails the test and yields an empty Variant.
        const auto row = rds::JobStore::Open(dir + "/reportdesk.db")->FindJob(U(number));
        EXPECT_TRUE(row.has_value()) << U(number);
        return row ? kt::UnpackVariant(row->record) : Variant();
    }
    // Set in SetUp; the TCP test replaces it with its own installation.
    std::string dir;
    QList<QPointer<TfrmWclr31>> forms;
};

// ---- the form as designed --------------------------------------------------------------------

TEST_F(Wclr31Test, ControlsAndDefaults) {
    TfrmWclr31* f = Ready();
    EXPECT_EQ(f->VersionText, u"890508-1.3.1.0"_s);
    EXPECT_EQ(f->btnOk->Caption(), u"后台处理"_s);
    EXPECT_EQ(f->EnvCount, 14);
    EXPECT_EQ(f->BaseOptionCount, 4);
    EXPECT_EQ(f->OptionCount, 9);
    EXPECT_EQ(f->JobKind, u"R"_s);
    EXPECT_TRUE(f->OptionFlags & 4); // the lookup window is fetched
    EXPECT_TRUE(f->LookupWindowObject.isObject());
    // A comma-separated list that starts with the condition page's date range sp03 and ends with
    // the period page's date edits.
    EXPECT_TRUE(f->DateFieldList.startsWith(u"sp03,"_s)) << U(f->DateFieldList);
    EXPECT_TRUE(f->DateFieldList.endsWith(u"edDate,meStartDate,meEndDate,edPrintDate"_s));
    EXPECT_TRUE(f->PageEndControls.contains(f->chk05));

    EXPECT_EQ(f->lbl01->Caption(), u"选择工厂"_s);
    EXPECT_EQ(f->lbl01->FocusControl(), f->ed01);
    EXPECT_EQ(f->ed01->MaxLength(), 6);
    EXPECT_EQ(f->F2Button1->F2Control(), f->ed01);
    EXPECT_EQ(f->sp02->Style(), sp_UserChoice);
    EXPECT_TRUE(f->sp02->IsRangeInput());
    EXPECT_EQ(f->sp02->BeginEdit->MaxLength(), 10);
    EXPECT_EQ(f->sp02->EndEdit->MaxLength(), 10);
    EXPECT_EQ(f->sp02->ChildHints()->Strings(1), u"[F2]工作中心信息查询"_s);
    EXPECT_EQ(f->sp03->Style(), sp_Range);
    EXPECT_EQ(f->sp03->ValueType(), vt_Date);
    EXPECT_TRUE(f->sp03->UseVertical());
    EXPECT_EQ(f->gb04->Caption(), u"选择生产负荷来源"_s);
    EXPECT_TRUE(f->chk04->Checked());
    EXPECT_TRUE(f->chk05->Checked());

    // OutputFlags is a bit set, 1 for chkView and 2 for chkHTML; only viewing is ticked at start.
    EXPECT_EQ(f->OutputFlags, 1);
    EXPECT_TRUE(f->chkView->Checked());
    EXPECT_FALSE(f->chkHTML->Checked());
    EXPECT_FALSE(f->chkDirectPrint->Enabled());
    EXPECT_EQ(f->edNote1->MaxLength(), 255);
    EXPECT_EQ(f->edSignIn3->MaxLength(), 255);
    EXPECT_EQ(f->edNoteID->MaxLength(), 6);
    EXPECT_EQ(f->edNoteID->Caption(), u"编号"_s);
    EXPECT_EQ(f->btnNote->F2Control(), f->edNoteID);
    EXPECT_EQ(f->btnSignIn->F2Control(), f->edSignInID);

    // Scheme items: the condition page, then the footer and the sign-off groups.
    EXPECT_EQ(f->SchemeControls,
              u"ed01.text;sp02.style;sp03.style;chk04.checked;chk05.checked;"
              "edNoteID.text;edNote1.text;edNote2.text;edNote3.text;chkNoteEPPrint.checked;"
              "edSignInID.text;edSignIn1.text;edSignIn2.text;edSignIn3.text;chkSignInEPPrint.checked;"_s);
}

TEST_F(Wclr31Test, SizesAndSystemPage) {
    // The system page is made active and events are pumped, so its layout is done before sizes are
    // read.
    TfrmWclr31* f = Shown();
    f->pgOption->SetActivePage(f->tsOption2);
    Pump();
    EXPECT_GE(f->width(), 585);
    EXPECT_GE(f->height(), 460);
    // Everything of the system page lies inside it.
    for (QWidget* w : {static_cast<QWidget*>(f->grpGenType), static_cast<QWidget*>(f->grpNote),
                       static_cast<QWidget*>(f->grpSignIn), static_cast<QWidget*>(f->cboDateType)})
        EXPECT_TRUE(f->tsOption2->rect().contains(w->geometry())) << U(w->objectName());
}

// The company's date type preselects the list; SYS026 = "2" keeps only the Gregorian types.
TEST_F(Wclr31Test, DateTypesFollowTheCompany) {
    struct Case {
        std::string company;
        int items, index;
    };
    // For each company: the number of date types offered and the one preselected. DEMO03 offers
    // five with the last chosen; the other two offer three.
    for (const Case& c : {Case{"SDTest60", 3, 0}, Case{"DEMO02", 3, 1}, Case{"DEMO03", 5, 4}}) {
        TfrmWclr31* f = Ready(c.company);
        EXPECT_EQ(f->cboDateType->Items()->Count(), c.items) << c.company;
        EXPECT_EQ(f->cboDateType->ItemIndex(), c.index) << c.company;
    }
}

// ---- outputs -----------------------------------------------------------------------------------

TEST_F(Wclr31Test, OutputChoiceKeepsTheLastValidFlags) {
    TfrmWclr31* f = Ready();
    // Worked flags: 1 with view only, adding HTML gives 3, then dropping view gives 2.
    f->chkHTML->Click();
    EXPECT_EQ(f->OutputFlags, 3);
    f->chkView->Click();
    EXPECT_EQ(f->OutputFlags, 2);
    EXPECT_TRUE(kttest::Dialogs().texts().empty());
    // Dropping HTML would leave 0, so the click is refused with one message and the flags stay at
    // 2.
    f->chkHTML->Click(); // nothing ticked: told, flags stay
    EXPECT_EQ(f->OutputFlags, 2);
    ASSERT_EQ(kttest::Dialogs().texts().size(), 1u);
    EXPECT_EQ(kttest::Dialogs().texts()[0], "报表生成选项至少要选择一项！");
}

// ---- footer and sign-off -----------------------------------------------------------------------

// SDTest60: the footer is fixed by the program's defaults, the sign-off may change; DEMO03 has
// no defaults, so everything starts empty and editable.
TEST_F(Wclr31Test, ProgramDefaultsDecideWhatMayChange) {
    // SDTest60's footer 001 comes with fixed lines: every footer edit is read-only and its lookup
    // button disabled, while sign-off 001 stays editable.
    TfrmWclr31* f = Ready("SDTest60");
    EXPECT_EQ(f->edNoteID->Text(), u"001"_s);
    EXPECT_EQ(f->edNote1->Text(), u"本报表由系统自动产生"_s);
    EXPECT_EQ(f->edNote2->Text(), u"示范电子股份有限公司"_s);
    EXPECT_FALSE(f->btnNote->Enabled());
    for (TKtEdit* e : {f->edNoteID, f->edNote1, f->edNote2, f->edNote3}) EXPECT_TRUE(e->ReadOnly());
    EXPECT_EQ(f->edSignInID->Text(), u"001"_s);
    EXPECT_EQ(f->edSignIn3->Text(), u"核准："_s);
    EXPECT_TRUE(f->btnSignIn->Enabled());
    for (TKtEdit* e : {f->edSignInID, f->edSignIn1, f->edSignIn2, f->edSignIn3}) EXPECT_FALSE(e->ReadOnly());

    // DEMO03 leaves numbers and lines empty and editable, and both lookup buttons are enabled.
    TfrmWclr31* bare = Ready("DEMO03");
    for (TKtEdit* e : {bare->edNoteID, bare->edNote1, bare->edSignInID, bare->edSignIn1}) {
        EXPECT_TRUE(e->Text().isEmpty());
        EXPECT_FALSE(e->ReadOnly());
    }
    EXPECT_TRUE(bare->btnNote->Enabled());
    EXPECT_TRUE(bare->btnSignIn->Enabled());
}

TEST_F(Wclr31Test, TypedFooterNumber) {
    TfrmWclr31* f = Shown("SDTest60");
    // The number is checked when edSignInID loses focus; moving the focus to cboDateType is what
    // runs the check in each step below.
    f->pgOption->SetActivePage(f->tsOption2);
    // Leaving the number unchanged asks nothing: the lines stay as they are.
    f->edSignInID->SetFocus();
    // The number did not change, so a line edited by hand survives leaving the field.
    f->edSignIn1->SetText(u"改过的"_s);
    f->cboDateType->SetFocus();
    EXPECT_EQ(f->edSignIn1->Text(), u"改过的"_s);

    // Another number that exists: its lines.
    f->edSignInID->SetFocus();
    // 002 exists, so its lines replace the old ones, an empty third line included, without a
    // message.
    f->edSignInID->SetText(u"002"_s);
    f->cboDateType->SetFocus();
    EXPECT_EQ(f->edSignInID->Text(), u"002"_s);
    EXPECT_EQ(f->edSignIn1->Text(), u"经办："_s);
    EXPECT_EQ(f->edSignIn2->Text(), u"主管："_s);
    EXPECT_EQ(f->edSignIn3->Text(), QString());
    EXPECT_TRUE(kttest::Dialogs().texts().empty());

    // A number the table does not hold: warned, emptied, focus back.
    f->edSignInID->SetFocus();
    // 999 is unknown: the number and lines are emptied, the focus goes back to the number, and the
    // message names the field.
    f->edSignInID->SetText(u"999"_s);
    f->cboDateType->SetFocus();
    EXPECT_TRUE(f->edSignInID->Text().isEmpty());
    EXPECT_TRUE(f->edSignIn1->Text().isEmpty());
    EXPECT_EQ(f->ActiveControl(), f->edSignInID);
    EXPECT_TRUE(AnyDialogContains("输入的资料不存在，请重新输入！（签核编号）"));

    // An emptied number is accepted with empty lines.
    f->edSignInID->SetText(u"001"_s);
    // Leaving with 001 first accepts a valid number, so emptying it next is a change away from
    // one.
    f->cboDateType->SetFocus();
    f->edSignInID->SetFocus();
    f->edSignInID->SetText(QString());
    // Earlier messages are dropped so the check below sees only what leaving the emptied field
    // shows.
    kttest::Dialogs().clear();
    f->cboDateType->SetFocus();
    EXPECT_TRUE(f->edSignIn1->Text().isEmpty());
    EXPECT_TRUE(kttest::Dialogs().texts().empty());
}

TEST_F(Wclr31Test, FooterLookupFillsNumberAndLines) {
    // DEMO02 is used for its editable footer. The recorder stands in for the lookup window and
    // answers F2GetData with the reply set below.
    TfrmWclr31* f = Ready("DEMO02");
    Recorder* w = nullptr;
    f->LookupWindowObject = MakeRecorder(w);
    w->answer("F2GetData");
    // One chosen row: number, name, then three lines.
    w->reply = Variant::ArrayOf({Variant::ArrayOf(
        {Variant("003"), Variant("生管页脚"), Variant("生管课制表"), Variant("第二行"), Variant("第三行")})});
    f->F2Lookup(kt::VK_F2, f->edNoteID);
    const Call* c = w->last("F2GetData");
    ASSERT_NE(c, nullptr);
    const Variant request = c->args[0];
    // A footer lookup asks table CMSMS with key "01" and the parameter "1"; the sign-off lookup
    // below sends "2" instead.
    EXPECT_EQ(request[0], Variant::ArrayOf({Variant("CMSMS"), Variant("01")}));
    EXPECT_EQ(request[1], Variant::ArrayOf({Variant("1")}));
    // Column 0 becomes the number and LastLookupId; columns 2 and 4 become the first and third
    // lines.
    EXPECT_EQ(f->edNoteID->Text(), u"003"_s);
    EXPECT_EQ(f->LastLookupId, u"003"_s);
    EXPECT_EQ(f->edNote1->Text(), u"生管课制表"_s);
    EXPECT_EQ(f->edNote3->Text(), u"第三行"_s);

    f->F2Lookup(kt::VK_F2, f->edSignInID);
    EXPECT_EQ(w->last("F2GetData")->args[0][1], Variant::ArrayOf({Variant("2")}));

    // A fixed footer is never replaced by a lookup.
    TfrmWclr31* fixed = Ready("SDTest60");
    // Sharing the recorder lets its call count show that the fixed footer made no lookup at all.
    fixed->LookupWindowObject = f->LookupWindowObject;
    const int before = w->count("F2GetData");
    fixed->F2Lookup(kt::VK_F2, fixed->edNoteID);
    EXPECT_EQ(w->count("F2GetData"), before);
    EXPECT_EQ(fixed->edNoteID->Text(), u"001"_s);
}

// ---- the condition page ------------------------------------------------------------------------

TEST_F(Wclr31Test, UnknownFactoryHoldsTheFocusAndBlocksPages) {
    TfrmWclr31* f = Shown();
    // The unknown factory ZZ is typed, and moving the focus to the date range runs the check.
    f->ed01->SetFocus();
    f->ed01->SetText(u"ZZ"_s);
    f->sp03->BeginEdit->SetFocus();
    // The check fails: the focus returns to ed01 with ZZ selected for typing over, and the page
    // cannot move on.
    EXPECT_TRUE(f->CheckFailed);
    EXPECT_EQ(f->ActiveControl(), f->ed01);
    EXPECT_EQ(f->ed01->selectedText(), u"ZZ"_s);
    EXPECT_TRUE(AnyDialogContains("E;000001") || !checkstest::DialogTexts().empty());
    EXPECT_FALSE(f->pgOption->SelectNextPage(true));
    EXPECT_EQ(f->pgOption->ActivePage(), f->tsOption1);

    // A known factory passes the same check, and the focus stays where it was moved.
    f->ed01->SetText(u"01"_s);
    f->sp03->BeginEdit->SetFocus();
    EXPECT_FALSE(f->CheckFailed);
    EXPECT_EQ(f->ActiveControl(), f->sp03->BeginEdit);
}

TEST_F(Wclr31Test, AnotherFactoryEmptiesTheWorkCentreRange) {
    TfrmWclr31* f = Shown();
    f->ed01->SetFocus();
    f->ed01->SetText(u"01"_s);
    // Leaving ed01 with 01 fixes the factory that the range typed below belongs to.
    f->sp02->BeginEdit->SetFocus();
    f->sp02->BeginEdit->SetText(u"WC-ASSY"_s);
    f->sp02->EndEdit->SetText(u"WC-TEST"_s);
    // Leaving the factory again without a change keeps the range.
    f->ed01->SetFocus();
    f->sp03->BeginEdit->SetFocus();
    EXPECT_EQ(f->sp02->BeginEdit->Text(), u"WC-ASSY"_s);
    EXPECT_EQ(f->sp02->EndEdit->Text(), u"WC-TEST"_s);
    // Another factory: the range meant the old one.
    f->ed01->SetFocus();
    // Changed to 02, the range is emptied on leaving, since it was chosen for factory 01.
    f->ed01->SetText(u"02"_s);
    f->sp03->BeginEdit->SetFocus();
    EXPECT_TRUE(f->sp02->BeginEdit->Text().isEmpty());
    EXPECT_TRUE(f->sp02->EndEdit->Text().isEmpty());
}

TEST_F(Wclr31Test, LookupsAskTheRightTables) {
    TfrmWclr31* f = Ready();
    Recorder* w = nullptr;
    f->LookupWindowObject = MakeRecorder(w);
    w->answer("F2GetData");
    w->answer("ShowInputDay");

    // Factory lookup: table CMSMB, key "01", with one empty parameter; column 0 of the row fills
    // ed01. The single reply field serves whichever answered method is called, so it is set before
    // each lookup.
    w->reply = Variant::ArrayOf({Variant::ArrayOf({Variant("02"), Variant("深圳二厂")})});
    f->F2Lookup(kt::VK_F2, f->ed01);
    EXPECT_EQ(w->last("F2GetData")->args[0][0], Variant::ArrayOf({Variant("CMSMB"), Variant("01")}));
    EXPECT_EQ(w->last("F2GetData")->args[0][1], Variant::ArrayOf({Variant("")}));
    EXPECT_EQ(f->ed01->Text(), u"02"_s);

    struct Case {
        QString factory;
        const char* key;
    };
    // Work-centre lookup: key "02" with the factory as parameter when one is entered, and "04"
    // with an empty parameter when not. Both fill the end edit from column 0, which is cleared for
    // the next case.
    w->reply = Variant::ArrayOf({Variant::ArrayOf({Variant("SZ-CNC"), Variant("CNC 加工中心")})});
    for (const Case& c : {Case{u"02"_s, "02"}, Case{QString(), "04"}}) {
        f->ed01->SetText(c.factory);
        f->F2Lookup(kt::VK_F2, f->sp02->EndEdit);
        const Variant request = w->last("F2GetData")->args[0];
        EXPECT_EQ(request[0], Variant::ArrayOf({Variant("CMSMD"), Variant(c.key)}));
        EXPECT_EQ(request[1], Variant::ArrayOf({Variant(U(c.factory))}));
        EXPECT_EQ(f->sp02->EndEdit->Text(), u"SZ-CNC"_s);
        f->sp02->EndEdit->Clear();
    }
    // The list input takes every chosen row.
    f->sp02->SetUserChoice(false);
    w->reply = Variant::ArrayOf({Variant::ArrayOf({Variant("SZ-CNC"), Variant("CNC 加工中心")}),
                                 Variant::ArrayOf({Variant("SZ-PACK"), Variant("包装线")})});
    f->F2Lookup(kt::VK_F2, f->sp02->ListView);
    EXPECT_EQ(f->sp02->ListView->RowCount(), 2);

    // ShowInputDay gets "20240215", and the edit shows it as 2024/02/15.
    w->reply = Variant("20240215");
    f->F2Lookup(kt::VK_F2, f->sp03->BeginEdit);
    EXPECT_EQ(f->sp03->BeginEdit->Text(), u"2024/02/15"_s);
}

// A scheme holding a factory runs the factory check first and then restores the range it holds.
TEST_F(Wclr31Test, SchemeRestoresFactoryThenRange) {
    TfrmWclr31* f = Ready();
    f->ed01->SetText(u"01"_s);
    f->sp02->BeginEdit->SetText(u"WC-DIP"_s);
    f->sp02->EndEdit->SetText(u"WC-TEST"_s);
    f->sp03->BeginEdit->SetText(u"2024/01/01"_s);
    f->sp03->EndEdit->SetText(u"2024/01/31"_s);
    f->chk05->SetChecked(false);
    // Saved from f: factory 01, the work-centre range, the date range, and chk05 cleared.
    ASSERT_TRUE(f->SaveScheme(f->SchemeControls, u"一厂一月"_s, false)) << U(f->ErrorTexts);

    TfrmWclr31* g = Ready();
    // g starts on factory 02 with LastFactory set to match, as if that factory had already been
    // checked.
    g->ed01->SetText(u"02"_s);
    g->LastFactory = u"02"_s;
    // The saved schemes are read straight from the server's NCONDITION table for this company and
    // program, ordered by CREATE_DATE; columns 1 and 2 of the second element are handed to
    // ApplyScheme.
    const Variant rows = kt::Invoke(g->AppServer, "LoadTable",
                                    {Variant::ArrayOf({Variant("796"), Variant("WCLR31")}), Variant("NCONDITION"),
                                     Variant("CREATE_DATE")});
    ASSERT_TRUE(rows.isArray());
    ASSERT_GE(rows.elementCount(), 2);
    const Variant row = rows[rows.lowBound() + 1];
    ASSERT_TRUE(g->ApplyScheme(QString::fromStdString(row[1].toString()), QString::fromStdString(row[2].toString())))
        << U(g->ErrorTexts);
    // Applying 01 runs the factory check, and LastFactory follows. A factory change empties the
    // range, as the test above shows, so the range survives only because it is restored after the
    // check.
    EXPECT_EQ(g->ed01->Text(), u"01"_s);
    EXPECT_EQ(g->LastFactory, u"01"_s);
    EXPECT_FALSE(g->CheckFailed);
    EXPECT_EQ(g->sp02->BeginEdit->Text(), u"WC-DIP"_s);
    EXPECT_EQ(g->sp02->EndEdit->Text(), u"WC-TEST"_s);
    EXPECT_FALSE(g->chk05->Checked());
}

// ---- jobs on the server ------------------------------------------------------------------------

TEST_F(Wclr31Test, OneOffJobAtAGivenTime) {
    TfrmWclr31* f = Ready();
    f->ExitAfterOk = false; // the form stays, so its result can be read
    // Mode 1 with condition values, outputs, date type and a one-off run at 2031/01/15 22:30:00;
    // the date range is given end first.
    f->ApplyRunRequest(RunRequest(
        1, {Entry("ed01", Variant("01")),
            Entry("sp02", Variant::ArrayOf({Variant("\x04"), Variant("WC-ASSY"), Variant("WC-TEST")})),
            Entry("sp03", Variant::ArrayOf({Variant("\x04"), Variant("2024/03/31"), Variant("2024/01/01")})),
            Entry("chk04", Variant(false)), Entry("chk05", Variant("N")), Entry("chkHTML", Variant(true)),
            Entry("cboDateType", Variant(2)), Entry("rdoExceptTime", Variant(true)),
            Entry("edDate", Variant("2031/01/15")), Entry("edHour", Variant("22")), Entry("edMin", Variant("30")),
            Entry("edSec", Variant("0"))}));
    Pump();
    ASSERT_EQ(f->HostResult, 1) << U(f->ErrorTexts);
    // The job number handed back to the host is the job store's key.
    const QString number = QString::fromStdString(f->HostJobNo.toString());
    ASSERT_FALSE(number.isEmpty());
    const Variant rec = Stored(number);
    ASSERT_TRUE(rec.isArray());
    // In the stored record, env holds the run settings, info the captions with their control
    // names, and values the entered values at the same indexes as info.
    const Variant env = rec[0], info = rec[1], values = rec[2];
    EXPECT_EQ(env[10], Variant(2));
    // The run date comes from edDate.
    EXPECT_EQ(kt::DateToDate8(env[11].toDate()), "20310115");
    EXPECT_EQ(env[13], Variant(3)); // report file and web page
    EXPECT_EQ(env[14], Variant(""));
    // Nine captions; e.g. index 1 is ["选择工厂", "ed01"], and values[1] holds its factory "01".
    EXPECT_EQ(info.elementCount(), 9);
    EXPECT_EQ(info[1], Variant::ArrayOf({Variant("选择工厂"), Variant("ed01")}));
    EXPECT_EQ(info[2], Variant::ArrayOf({Variant("选择工作中心"), Variant("sp02")}));
    EXPECT_EQ(info[5], Variant::ArrayOf({Variant("生产计划"), Variant("chk05")}));
    EXPECT_EQ(info[6], Variant::ArrayOf({Variant("签核"), Variant("grpSignIn")}));
    EXPECT_EQ(info[7], Variant::ArrayOf({Variant("页脚"), Variant("grpNote")}));
    EXPECT_EQ(info[8], Variant::ArrayOf({Variant("日期类型"), Variant("cboDateType")}));
    EXPECT_EQ(values[1], Variant("01"));
    EXPECT_EQ(values[2], Variant::ArrayOf({Variant("\x04"), Variant("WC-ASSY"), Variant("WC-TEST")}));
    // The date pair goes in order.
    EXPECT_EQ(values[3], Variant::ArrayOf({Variant("\x04"), Variant("20240101"), Variant("20240331")}));
    EXPECT_EQ(values[4], Variant("N")); // both sources off: still sent
    EXPECT_EQ(values[5], Variant("N"));
    // The sign-off group is stored as caption, per-page flag, number and its three lines.
    EXPECT_EQ(values[6], Variant::ArrayOf({Variant("每页打印签核"), Variant(false), Variant("001"), Variant("制表："),
                                           Variant("审核："), Variant("核准：")}));
    EXPECT_EQ(values[7][2], Variant("001"));
    // cboDateType index 2 is stored as [3, "公历 DDMMYYYY"].
    EXPECT_EQ(values[8], Variant::ArrayOf({Variant(3), Variant("公历 DDMMYYYY")}));
}

TEST_F(Wclr31Test, WeeklyJobWithMovingDates) {
    TfrmWclr31* f = Ready();
    f->ExitAfterOk = false; // the form stays, so its result can be read
    // A periodic request: weekly on cboDayofWeek index 1 from 2031/01/06, with move rules on both
    // ends of the date range sp03.
    f->ApplyRunRequest(RunRequest(
        1, {Entry("ed01", Variant("01")),
            Entry("sp02", Variant::ArrayOf({Variant("\x05"), Variant::ArrayOf({Variant("WC-SMT1"), Variant("SMT 贴片一线")}),
                                            Variant::ArrayOf({Variant("WC-TEST"), Variant("功能测试站")})})),
            Entry("sp03", Variant::ArrayOf({Variant("\x04"), Variant("2024/01/01"), Variant("2024/01/31")})),
            Entry("btnPeriod", Variant(true)), Entry("sePeriodHour", Variant("6")), Entry("sePeriodMin", Variant("30")),
            Entry("rdoEveryWeek", Variant(true)), Entry("meWeek", Variant("1")), Entry("cboDayofWeek", Variant(1)),
            Entry("meStartDate", Variant("2031/01/06")), Entry("cbocondition", Variant(0)),
            Entry("spChangeDate_B", Variant(true)), Entry("seDay_B1", Variant("0")), Entry("cboDay_B1", Variant(1)),
            Entry("cboDay_B2", Variant(1)), Entry("spChangeDate_E", Variant(true)), Entry("seDay_E1", Variant("0")),
            Entry("cboDay_E1", Variant(0)), Entry("cboDay_E2", Variant(0)), Entry("seDay_E2", Variant("-1"))}));
    Pump();
    ASSERT_EQ(f->HostResult, 1) << U(f->ErrorTexts);
    const Variant rec = Stored(QString::fromStdString(f->HostJobNo.toString()));
    ASSERT_TRUE(rec.isArray());
    // A periodic job stores five parts; the last two are the period and the date rules.
    ASSERT_EQ(rec.highBound(), 4);
    const Variant env = rec[0], values = rec[2], period = rec[3];
    // Periodic jobs are stored with job kind "r".
    EXPECT_EQ(env[9], Variant("r"));
    // From that run date the rules turn the entered 2024 range into 20310101 to 20310105.
    EXPECT_EQ(kt::DateToDate8(env[11].toDate()), "20310106"); // the first Monday from the start
    EXPECT_EQ(values[2], Variant::ArrayOf({Variant("\x05"),
                                           Variant::ArrayOf({Variant("WC-SMT1"), Variant("SMT 贴片一线")}),
                                           Variant::ArrayOf({Variant("WC-TEST"), Variant("功能测试站")})}))
        << values[2].toString();
    // Begin: first day of the run date's month; end: the day before the run date.
    EXPECT_EQ(values[3], Variant::ArrayOf({Variant("\x04"), Variant("20310101"), Variant("20310105")}));
    ASSERT_TRUE(period.isArray());
    const Variant rules = rec[4];
    // rules[0] is 1, and rules[1] is the one rule, its fields separated by \x03.
    ASSERT_EQ(rules[0], Variant(1));
    EXPECT_EQ(rules[1], Variant("0\x03sp03\x03Y\x03" "0\x03" "1\x03" "1\x03" "0\x03Y\x03" "0\x03" "0\x03" "0\x03-1\x03"
                                "D\x03" "3"));
}

TEST_F(Wclr31Test, StayingOnTheFormGivesTwoJobs) {
    TfrmWclr31* f = Ready();
    f->ed01->SetText(u"01"_s);
    // The no-exit menu action is used twice in a row; the form stays open and the server then
    // holds two jobs.
    f->miOKNoExitClick();
    f->miOKNoExitClick();
    Pump();
    ASSERT_FALSE(forms.last().isNull());
    EXPECT_EQ(f->HostResult, 1);
    EXPECT_EQ(rds::JobStore::Open(dir + "/reportdesk.db")->ListJobs().size(), 2u);
}

// ---- a failed field check stops the action --------------------------------------------------

// A user's typing: a click into the field, the keys, nothing else.
void TypeInto(QWidget* edit, const QString& keys) {
    QTest::mouseClick(edit, Qt::LeftButton);
    QTest::keyClicks(edit, keys);
}

// The same into a field that holds text already: clicked, all of it selected (Home, then
// Shift+End), typed over.
void TypeOver(QWidget* edit, const QString& keys) {
    QTest::mouseClick(edit, Qt::LeftButton);
    QTest::keyClick(edit, Qt::Key_Home);
    QTest::keyClick(edit, Qt::Key_End, Qt::ShiftModifier);
    QTest::keyClicks(edit, keys);
}

// Counts dialog texts that begin with `head`; rfind from position 0 is a prefix test.
int DialogsStartingWith(const std::string& head) {
    int n = 0;
    for (const std::string& t : kttest::Dialogs().texts()) n += t.rfind(head, 0) == 0 ? 1 : 0;
    return n;
}

// Used to check that a message holds no Latin letters.
bool AnyAsciiLetter(const std::string& t) {
    for (const char c : t)
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
    return false;
}

// An invalid date or a factory the company does not hold: every button that acts on the
// conditions shows the field's message once and does nothing else: no job reaches the server,
// the periodic switch stays up, no save dialog opens. Clicked with the mouse, as a user does.
TEST_F(Wclr31Test, FailedFieldCheckStopsEveryActingButton) {
    enum class Field { Date, Factory };
    enum class Act { OkButton, OkMenu, PeriodSwitch, SaveScheme };
    // Two bad fields times four acting buttons gives eight fresh forms, each checked on its own.
    for (const Field field : {Field::Date, Field::Factory}) {
        for (const Act act : {Act::OkButton, Act::OkMenu, Act::PeriodSwitch, Act::SaveScheme}) {
            SCOPED_TRACE(testing::Message() << "field " << int(field) << " act " << int(act));
            QPointer<TfrmWclr31> f = Shown();
            // A factory is typed in both cases; only in the factory case is it unknown.
            TypeInto(f->ed01, field == Field::Factory ? u"ZZ"_s : u"01"_s);
            QWidget* bad = f->ed01;
            if (field == Field::Date) {
                TypeInto(f->sp03->BeginEdit, u"20241345"_s); // 2024/13/45
                bad = f->sp03->BeginEdit;
            }
            // Typing leaves the focus in the bad field, so the check runs only when the click
            // takes the focus away.
            ASSERT_EQ(f->ActiveControl(), bad);
            kttest::Dialogs().clear();
            bool saveDialogShown = false;
            // A zero-interval timer fires whenever the event loop is idle, a modal dialog's loop
            // included. If the scheme dialog ever opens modally, it is noted and cancelled, so a
            // wrong dialog cannot block the test.
            QTimer guard;
            QObject::connect(&guard, &QTimer::timeout, [&] {
                // f is a QPointer, so the lambda sees null once the form is gone.
                if (auto* d = f ? f->findChild<TfrmGeneCondition*>() : nullptr; d && d->InModal()) {
                    saveDialogShown = true;
                    d->SetModalResult(kt::mrCancel);
                }
            });
            guard.start(0);
            switch (act) {
            case Act::OkButton: QTest::mouseClick(f->btnOk, Qt::LeftButton); break;
            case Act::OkMenu: {
                // btnSpd opens the menu, and the click goes to the centre of the no-exit item.
                QTest::mouseClick(f->btnSpd, Qt::LeftButton);
                ASSERT_TRUE(f->pmOKExit->isVisible());
                QTest::mouseClick(f->pmOKExit, Qt::LeftButton, {},
                                  f->pmOKExit->actionGeometry(f->miOKNoExit).center());
                break;
            }
            case Act::PeriodSwitch: QTest::mouseClick(f->btnPeriod, Qt::LeftButton); break;
            case Act::SaveScheme: QTest::mouseClick(f->btnInsert, Qt::LeftButton); break;
            }
            Pump();
            guard.stop();
            ASSERT_FALSE(f.isNull()) << "the form closed after a job";
            if (field == Field::Date)
                EXPECT_EQ(DialogsStartingWith("日期输入错误，请重新输入！"), 1);
            else
                EXPECT_EQ(DialogsStartingWith("输入的资料不存在或不符合条件！"), 1);
            // Exactly one message in all: the field's, with nothing after it.
            EXPECT_EQ(kttest::Dialogs().count(), 1u);
            EXPECT_EQ(f->HostResult, 0);
            EXPECT_TRUE(rds::JobStore::Open(dir + "/reportdesk.db")->ListJobs().empty());
            // The period switch stays up and its page stays hidden, so the period page was never
            // entered.
            EXPECT_FALSE(f->btnPeriod->Down());
            EXPECT_FALSE(f->tsPeriodOption->TabVisible());
            EXPECT_FALSE(saveDialogShown);
            // The focus ends back in the failing field.
            EXPECT_EQ(f->ActiveControl(), bad);
        }
    }
}

// Once the field is right, the same click sends the job.
TEST_F(Wclr31Test, CorrectedFieldLetsOkSendTheJob) {
    QPointer<TfrmWclr31> f = Shown();
    f->ExitAfterOk = false;
    // ZZ makes the first OK click fail.
    TypeInto(f->ed01, u"ZZ"_s);
    QTest::mouseClick(f->btnOk, Qt::LeftButton);
    EXPECT_EQ(f->HostResult, 0);
    // The whole text is typed over with 01 and the earlier message dropped, so the count below
    // covers only the second click.
    TypeOver(f->ed01, u"01"_s);
    kttest::Dialogs().clear();
    QTest::mouseClick(f->btnOk, Qt::LeftButton);
    Pump();
    ASSERT_FALSE(f.isNull());
    EXPECT_EQ(f->HostResult, 1) << U(f->ErrorTexts);
    EXPECT_EQ(rds::JobStore::Open(dir + "/reportdesk.db")->ListJobs().size(), 1u);
    // One confirmation message shows the job was sent.
    EXPECT_EQ(DialogsStartingWith("作业已送出"), 1);
}

// An end date before the start is refused at OK with its own message, once, in Chinese:
// whether the focus is still in the end date or the start date was moved past it afterwards.
TEST_F(Wclr31Test, EndDateBeforeTheStartIsRefusedAtOkOnce) {
    // Run twice: once with the end date typed before the start, once with a valid end date made
    // invalid by moving the start later.
    for (const bool startMovedLater : {false, true}) {
        SCOPED_TRACE(startMovedLater);
        QPointer<TfrmWclr31> f = Shown();
        TypeInto(f->ed01, u"01"_s);
        // The period switch opens the period page.
        QTest::mouseClick(f->btnPeriod, Qt::LeftButton);
        ASSERT_TRUE(f->btnPeriod->Down());
        ASSERT_EQ(f->pgOption->ActivePage(), f->tsPeriodOption);
        TypeOver(f->meStartDate, u"20310106"_s);
        // Clicked near the left edge at half height, on the radio button's indicator.
        QTest::mouseClick(f->rbCycleRang_3, Qt::LeftButton, {}, QPoint(6, f->rbCycleRang_3->height() / 2));
        ASSERT_TRUE(f->rbCycleRang_3->Checked());
        if (startMovedLater) {
            // 2031/02/01 is after the start when typed; the start then moves to 2031/03/01, past
            // it.
            TypeInto(f->meEndDate, u"20310201"_s);
            TypeOver(f->meStartDate, u"20310301"_s);
        } else {
            // 2031/01/01 lies before the start of 2031/01/06.
            TypeInto(f->meEndDate, u"20310101"_s);
        }
        kttest::Dialogs().clear();
        QTest::mouseClick(f->btnOk, Qt::LeftButton);
        Pump();
        ASSERT_FALSE(f.isNull());
        // One message only; on failure the last one is printed.
        ASSERT_EQ(kttest::Dialogs().count(), 1u) << kttest::Dialogs().texts().back();
        EXPECT_EQ(DialogsStartingWith("执行退出日期时发生错误：开始日期"), 1) << kttest::Dialogs().texts()[0];
        EXPECT_FALSE(AnyAsciiLetter(kttest::Dialogs().texts()[0]));
        EXPECT_EQ(f->HostResult, 0);
        EXPECT_TRUE(rds::JobStore::Open(dir + "/reportdesk.db")->ListJobs().empty());
        // In both cases the focus is put in the end date.
        EXPECT_EQ(f->ActiveControl(), f->meEndDate);
    }
}

// Numbers typed into the rule editor go into the rule within the spin edits' limits: "9999"
// days (the field takes four characters) are 999, "999" weeks or months are 99.
TEST_F(Wclr31Test, DateRuleNumbersStayWithinTheirLimits) {
    QPointer<TfrmWclr31> f = Shown();
    QTest::mouseClick(f->btnPeriod, Qt::LeftButton);
    ASSERT_TRUE(f->pnSp->isVisible());
    // The begin-date move is switched on by clicking its check box near the left edge.
    QTest::mouseClick(f->spChangeDate_B, Qt::LeftButton, {}, QPoint(6, f->spChangeDate_B->height() / 2));
    ASSERT_TRUE(f->spChangeDate_B->Checked());
    // "999" into seDay_B1 is stored as 99 in field 4; "9999" into seDay_B2, shown whole in the
    // edit, is stored as 999 in field 7.
    TypeOver(f->seDay_B1, u"999"_s);
    TypeOver(f->seDay_B2, u"9999"_s);
    ASSERT_EQ(f->seDay_B2->Text(), u"9999"_s);
    ASSERT_FALSE(f->DateRules.isEmpty());
    const std::string rule = U(f->DateRules[0]);
    EXPECT_EQ(kt::RuleField(rule, 3), "Y");
    EXPECT_EQ(kt::RuleField(rule, 4), "99");
    EXPECT_EQ(kt::RuleField(rule, 7), "999");
}

// ---- over the network ----------------------------------------------------------------------

using formtest::Daemon;

// Any address but 127.0.0.1 reaches the server over TCP: the job lands in the daemon's store; a
// daemon gone away gives "E;000013;" and no crash.
TEST_F(Wclr31Test, QueuedOnTheDaemonOverTcp) {
    // The daemon serves a temporary store, and its port must be known before the installation
    // points at it.
    Daemon daemon(kttest::MakeTempDir("daemon"));
    ASSERT_GT(daemon.port(), 0);
    formtest::Installation inst;
    inst.serverHost = "localhost";
    inst.serverPort = daemon.port();
    // The installation now names localhost and the daemon's port, so the form is not local and
    // sends the job over TCP.
    dir = formtest::Install(inst);
    TfrmWclr31* f = Ready();
    EXPECT_FALSE(f->LocalServer);
    f->ExitAfterOk = false;
    f->ed01->SetText(u"01"_s);
    f->sp03->BeginEdit->SetText(u"2024/01/01"_s);
    f->sp03->EndEdit->SetText(u"2024/01/31"_s);
    // Condition values are set directly, then the job is queued without leaving the form.
    f->miOKNoExitClick();
    ASSERT_EQ(f->HostResult, 1) << U(f->ErrorTexts);
    const std::string number = f->HostJobNo.toString();
    const auto row = rds::JobStore::Open(daemon.database())->FindJob(number);
    ASSERT_TRUE(row.has_value()) << number;
    const Variant rec = kt::UnpackVariant(row->record);
    EXPECT_EQ(rec[2][1], Variant("01"));
    // The date range arrives in the daemon's store in order, as in the in-process case.
    EXPECT_EQ(rec[2][3], Variant::ArrayOf({Variant("\x04"), Variant("20240101"), Variant("20240131")}));
    EXPECT_TRUE(rds::JobStore::Open(dir + "/reportdesk.db")->ListJobs().empty()); // nothing in-process

    daemon.stop();
    // HostResult is reset so the earlier job's result cannot pass the check below.
    f->HostResult = 0;
    kttest::Dialogs().clear();
    f->miOKNoExitClick();
    EXPECT_EQ(f->HostResult, 0);
    // The lost connection is recorded as code E;000013 in ErrorCodes.
    EXPECT_TRUE(f->ErrorCodes.contains(u"E;000013"_s)) << U(f->ErrorCodes);
}

// ---- pictures --------------------------------------------------------------------------------

// The three pages as a user meets them, saved to $KT_SCREENSHOT_DIR (else a temporary folder) as
// wclr31-conditions.png, wclr31-system.png and wclr31-period.png.
TEST_F(Wclr31Test, ScreenshotsOfThePages) {
    TfrmWclr31* f = Shown();
    // A caption as users see it.
    f->SetCaption(u"工作中心负荷表[示范电子股份有限公司]"_s);
    f->ed01->SetFocus();
    f->ed01->SetText(u"01"_s);
    f->sp02->BeginEdit->SetFocus(); // the factory is checked on the way
    f->sp02->BeginEdit->SetText(u"WC-ASSY"_s);
    f->sp02->EndEdit->SetText(u"WC-TEST"_s);
    f->sp03->BeginEdit->SetFocus(); // the date mask, as the user meets it
    f->sp03->BeginEdit->SetText(u"2024/01/01"_s);
    f->sp03->EndEdit->SetText(u"2024/01/31"_s);
    f->ed01->SetFocus();
    // Two saved schemes in the list at the left.
    ASSERT_TRUE(f->SaveScheme(f->SchemeControls, u"一厂一月"_s, false));
    ASSERT_TRUE(f->SaveScheme(f->SchemeControls, u"组装与测试"_s, false));
    // Two schemes are saved and the list refilled, so the list at the left shows them.
    f->FillSchemeList();
    Pump();
    const QImage conditions = f->grab().toImage();

    // The next page is the system page.
    ASSERT_TRUE(f->pgOption->SelectNextPage(true));
    Pump();
    const QImage system = f->grab().toImage();

    // The period switch opens the period page, set to weekly on cboDayofWeek index 1.
    f->btnPeriod->click();
    ASSERT_EQ(f->pgOption->ActivePage(), f->tsPeriodOption);
    f->rdoEveryWeek->SetChecked(true);
    f->cboDayofWeek->SetItemIndex(1);
    Pump();
    f->NextRunsPanel->Refresh(); // the list follows on its own a moment later
    const QImage period = f->grab().toImage();

    // Three different pages, each with something drawn on it.
    EXPECT_NE(conditions, system);
    EXPECT_NE(system, period);
    // Each image, shrunk to 32×32, must show more than three colours, so a blank or plain page
    // fails.
    for (const QImage* img : {&conditions, &system, &period}) {
        const QImage small = img->scaled(32, 32);
        QSet<QRgb> colours;
        for (int y = 0; y < small.height(); ++y)
            for (int x = 0; x < small.width(); ++x) colours.insert(small.pixel(x, y));
        EXPECT_GT(colours.size(), 3);
    }
    const char* env = std::getenv("KT_SCREENSHOT_DIR");
    // KT_SCREENSHOT_DIR is used only when it is set and not empty.
    const QString out = env && *env ? QString::fromLocal8Bit(env) : QString::fromStdString(kttest::MakeTempDir("shot"));
    EXPECT_TRUE(conditions.save(out + u"/wclr31-conditions.png"_s));
    EXPECT_TRUE(system.save(out + u"/wclr31-system.png"_s));
    EXPECT_TRUE(period.save(out + u"/wclr31-period.png"_s));
}

} // namespace
