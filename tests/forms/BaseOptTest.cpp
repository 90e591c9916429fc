// The scheduling form: run-time choice, periodic page, required parts, exit rules, dynamic date
// fields and the submission of one-off and periodic jobs to the in-process application server.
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
#include "controls/Aligrid.h"
#include "forms/BaseOpt.h"
#include "forms/KtNotify.h"
#include "lib/DateRules.h"
#include "lib/FormLogic.h"
#include "lib/LibStrs.h"
#include "platform/Automation.h"
#include "platform/SysUtil.h"
#include "platform/VariantPack.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTime>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>

using namespace Qt::StringLiterals;
using kt::Variant;

namespace {

// U and Q convert between the QString of the controls and the std::string held by kt::Variant.
std::string U(const QString& s) { return s.toStdString(); }
QString Q(const std::string& s) { return QString::fromStdString(s); }

// A report form with two options of its own: a date range panel (slot 1) and a date edit
// (slot 2), both dynamic date fields.
class TOptForm : public TfrmBaseOpt {
public:
    // With withFields false the form has no report options of its own. Tests use that bare form to
    // check the paths where no date field or scheme item exists.
    explicit TOptForm(bool withFields = true) {
        if (!withFields) return;
        sp01 = Create<TSelectPanel>(tsOption1, u"sp01"_s);
        sp01->SetCaption(u"选择日期"_s);
        sp01->SetStyle(sp_Range);
        sp01->SetValueType(vt_Date);
        sp01->SetBounds(8, 8, 330, 45);
        sp01->SetTabOrder(0);
        ed02 = Create<TMaskEdit>(tsOption1, u"ed02"_s);
        ed02->SetBounds(80, 64, 85, 21);
        ed02->SetTabOrder(1);
    }
    TSelectPanel* sp01 = nullptr;
    TMaskEdit* ed02 = nullptr;
    QString panelOption = u"sp01"_s; // the control name the panel's option slot carries
    bool shortInfo = false;          // the caption array one short
    bool unsetValue = false;         // option 2 left unset

    // The base class counts its own option slot first. Adding 2 gives the OptionCount of 3 checked
    // in ControlsAsDesigned. SetDateFields places sp01 and ed02 ahead of the base date fields in
    // DateFieldList.
    void SetDefaults() override {
        TfrmBaseOpt::SetDefaults();
        if (!sp01) return;
        OptionCount += 2;
        SetDateFields(u"sp01,ed02"_s);
    }
    // The base fills the envelope first, and the form then writes caption and control-name pairs
    // into slots 1 and 2. With shortInfo the array is cut by one: from upper bound 3 to 2, which
    // is the count that IncompleteEnvelopesAreReported expects in its message.
    bool GetOptionInfo(Variant& info, int offset) override {
        if (!TfrmBaseOpt::GetOptionInfo(info, offset)) return false;
        if (!sp01) return true;
        info.at(1) = Variant::ArrayOf({Variant("日期区间"), Variant(U(panelOption))});
        info.at(2) = Variant::ArrayOf({Variant("单一日期"), Variant("ed02")});
        if (shortInfo) info.redim(info.highBound() - 1);
        return true;
    }
    // Slot 1 takes the "\x04" tag with both panel dates in stored form, and slot 2 the single
    // date. Leaving slot 2 unset produces the "not yet set" report.
    bool GetOptionValues(Variant& values, int offset) override {
        if (!TfrmBaseOpt::GetOptionValues(values, offset)) return false;
        if (!sp01) return true;
        values.at(1) = Variant::ArrayOf({Variant("\x04"), Variant(U(ToStoredDate(sp01->BeginEdit->Text()))),
                                         Variant(U(ToStoredDate(sp01->EndEdit->Text())))});
        if (!unsetValue) values.at(2) = Variant(U(ToStoredDate(ed02->Text())));
        return true;
    }
};

// A server object that fails every call: the queue is out of reach.
class TBrokenServer : public kt::AutoObjectBase {
public:
    TBrokenServer() {
        addMethod("Request", [](std::span<Variant>) -> Variant { throw kt::AutoError("the job queue is out of reach"); });
        addMethod("ErrorDescript", [](std::span<Variant>) { return Variant(""); });
        addMethod("GetPower", [](std::span<Variant>) -> Variant { throw kt::AutoError("no rights service"); });
    }
    std::string className() const override { return "ReportDeskS.dmReportDesk"; }
};

// Three rounds each process pending events and then the deferred deletes, so a form closed through
// deleteLater is freed. A QPointer to it can then be checked for null.
void Pump() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Calls a handler directly with the given sender, without a real mouse or widget click.
void Click(QObject* sender, const kt::Handler& h) {
    kt::EventArgs a;
    a.sender = sender;
    h(a);
}

// Today is formatted as the date fields show it, for example 2031/03/07. Today8 gives the yyyymmdd
// form found in job records.
QString Today() { return Q(kt::FormatDateByKind(1, "/", kt::Today())); }
std::string Today8() { return kt::DateToDate8(kt::Today()); }

class BaseOptTest : public ::testing::Test {
protected:
    // Install returns the directory whose reportdesk.db the job-store helpers open.
    void SetUp() override { dir = formtest::Install(); }
    void TearDown() override {
        for (auto& f : forms)
            if (f) f->Destroy();
        Pump();
        // Unregistering the server class keeps a TBrokenServer registration from reaching later
        // tests.
        kt::UnregisterClass("ReportDeskS.dmReportDesk");
    }

    // Builds and initialises a form as the host would, for the given user. The empty user in
    // RefusedRecordKeepsTheFormOpen relies on this parameter. The dialog log and the form's
    // message state are then reset, so later checks see only what the test itself triggers.
    TOptForm* Ready(bool withFields = true, const std::string& user = "796") {
        auto* f = new TOptForm(withFields);
        f->setObjectName(u"frmTstr01"_s);
        f->RunCreate();
        f->Environment = formtest::Environment();
        f->SetModuleFileName(u"/opt/ktq/Tstr01C.so"_s);
        forms.append(f);
        EXPECT_TRUE(f->InitEnvironment(formtest::HostParams(user)));
        kttest::Dialogs().clear();
        f->ShowCodedMessage(QString());
        return f;
    }
    // Focus changes drive the exit checks, so tests that use Leave or key clicks need an active
    // window.
    static void ShowActive(QWidget* f) {
        f->show();
        f->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(f));
    }
    static std::vector<std::string> Texts() { return kttest::Dialogs().texts(); }

    std::vector<rds::JobRow> Jobs() { return rds::JobStore::Open(dir + "/reportdesk.db")->ListJobs(true); }
    // An empty Variant means no job with that number is stored. Otherwise the packed record is
    // unpacked back into its nested arrays.
    Variant StoredRecord(const QString& jobNo) {
        const auto row = rds::JobStore::Open(dir + "/reportdesk.db")->FindJob(U(jobNo));
        if (!row) return Variant();
        return kt::UnpackVariant(row->record);
    }

    // Exit of `control` through the form: focus it, set the text, move on.
    static void Leave(TfrmBaseOpt* f, QWidget* control, const QString& text, QWidget* next) {
        // Exit handling runs on leaving the control, so the text is set while it has focus and
        // focus then moves to next.
        kt::AsControl(control)->SetFocus();
        if (auto* e = qobject_cast<TCustomEdit*>(control)) e->SetText(text);
        kt::AsControl(next)->SetFocus();
    }

    std::string dir;
    QList<QPointer<TfrmBaseOpt>> forms;
};

// ---- the form as designed ----------------------------------------------------------------

TEST_F(BaseOptTest, ControlsAsDesigned) {
    // The settings of each spin edit are checked against a table. A blank hint entry skips the
    // hint check.
    TOptForm* f = Ready();
    EXPECT_EQ(f->grpGenTime->Caption(), u"生成时间"_s);
    EXPECT_EQ(f->grpGenTime->parentWidget(), f->tsOption2);
    EXPECT_EQ(f->rdoRealTime->Caption(), u"实时生成信息"_s);
    EXPECT_EQ(f->rdoRealTime->Hint(), u"信息需要立即生成"_s);
    EXPECT_EQ(f->rdoQueue->Hint(), u"排入工作队列等候运行"_s);
    EXPECT_EQ(f->rdoExceptTime->Caption(), u"在下列时间生成信息"_s);
    EXPECT_EQ(f->rdoExceptTime->Hint(), u"按设置时间生成报表"_s);
    EXPECT_TRUE(f->rdoQueue->Checked());
    EXPECT_FALSE(f->pnlTime->Enabled());
    EXPECT_EQ(f->edDate->Hint(), u"[F2]日期快手"_s);
    EXPECT_EQ(f->btnDate->F2Control(), f->edDate);
    EXPECT_EQ(f->btnDate->Hint(), u"日期快手"_s);
    EXPECT_TRUE(f->edDate->Text().isEmpty());

    struct Spin {
        TKtSpinEdit* e;
        int lo, hi, len;
        QString start, hint;
    };
    const Spin spins[] = {
        {f->edHour, 0, 23, 2, u"0"_s, u"时间: 时"_s},      {f->edMin, 0, 59, 2, u"0"_s, u"时间: 分"_s},
        {f->edSec, 0, 59, 2, u"0"_s, u"时间: 秒"_s},       {f->sePeriodHour, 0, 23, 2, u"0"_s, {}},
        {f->sePeriodMin, 0, 59, 2, u"0"_s, {}},            {f->meDay, 1, 999, 3, u"1"_s, {}},
        {f->meWeek, 1, 99, 2, u"1"_s, {}},                 {f->meMonth_M1, 1, 99, 2, u"1"_s, {}},
        {f->meMonth_D, 1, 31, 2, u"1"_s, {}},              {f->meMonth_M2, 1, 99, 2, u"1"_s, {}},
        {f->meCycleRang_2, 1, 999, 3, u"1"_s, {}},         {f->seDay1, -99, 99, 3, u"0"_s, {}},
        {f->seDay2, -999, 999, 4, u"0"_s, {}},             {f->seDay_B1, -99, 99, 3, u"0"_s, {}},
        {f->seDay_E2, -999, 999, 4, u"0"_s, {}},
    };
    for (const Spin& s : spins) {
        SCOPED_TRACE(U(s.e->objectName()));
        EXPECT_EQ(s.e->MinValue(), s.lo);
        EXPECT_EQ(s.e->MaxValue(), s.hi);
        EXPECT_EQ(s.e->MaxLength(), s.len);
        EXPECT_EQ(s.e->Text(), s.start);
        if (!s.hint.isEmpty()) {
            EXPECT_EQ(s.e->Hint(), s.hint);
        }
    }
    EXPECT_EQ(f->edEveryHour->MaxLength(), 6);
    EXPECT_TRUE(f->edEveryHour->Text().isEmpty());
    EXPECT_EQ(f->cboDayofWeek->Items()->Text(), u"星期日\r\n星期一\r\n星期二\r\n星期三\r\n星期四\r\n星期五\r\n星期六\r\n"_s);
    EXPECT_EQ(f->cbo1Month_M2->Items()->Strings(4), u"最后"_s);
    EXPECT_EQ(f->cbo1Month_M2->Items()->Strings(0), u"第 1 个"_s);
    EXPECT_EQ(f->cboDay2->Items()->Strings(2), u"最后一天"_s);
    EXPECT_TRUE(f->rdoEveryday->Checked());
    EXPECT_TRUE(f->rdomonth_1->Checked());
    EXPECT_TRUE(f->rbCycleRang_1->Checked());
    EXPECT_EQ(f->gbCycleStyle->Caption(), u"循环模式"_s);
    EXPECT_EQ(f->gbCycleRang->Caption(), u"循环范围"_s);
    EXPECT_EQ(f->gbDynamicFields->Caption(), u"变动字段"_s);
    EXPECT_EQ(f->lblPeriod11->Caption(), u"开始日期"_s);
    EXPECT_EQ(f->rbCycleRang_3->Caption(), u"退出日期"_s);

    EXPECT_EQ(f->tsPeriodOption->Caption(), u"周期性设置"_s);
    EXPECT_FALSE(f->tsPeriodOption->TabVisible());
    EXPECT_EQ(f->tsPeriodOption->PageIndex(), f->pgOption->PageCount() - 1);
    EXPECT_EQ(f->btnPeriod->Caption(), u"周期性"_s);
    EXPECT_EQ(f->btnPeriod->Hint(), u"周期性工作设置"_s);
    EXPECT_FALSE(f->btnPeriod->Down());

    EXPECT_EQ(f->chkNotify->Caption(), u"完成后通知"_s);
    EXPECT_EQ(f->btnNotify->Hint(), u"选择需要通知的用户"_s);
    EXPECT_FALSE(f->btnNotify->Enabled());
    EXPECT_FALSE(f->grpAlarm->Visible());
    EXPECT_EQ(f->miOKExit->text(), u"处理后直接退出作业(&C)"_s);
    EXPECT_EQ(f->miOKNoExit->text(), u"处理后并不退出作业(&B)"_s);
    EXPECT_TRUE(f->ExitAfterOk);
    // The OK button shows btnOK02's glyph in exit-after-OK mode and btnOK01's in stay mode.
    EXPECT_EQ(f->btnOk->Glyph(), f->btnOK02->Glyph());
    EXPECT_NE(f->btnOK01->Glyph(), f->btnOK02->Glyph());
    EXPECT_FALSE(f->btnOK01->Visible());

    // EnvCount 12 and OptionCount 3 reappear as elements 2 and 3 of the submitted envelope in
    // OneOffJobAtAGivenTime.
    EXPECT_EQ(f->EnvCount, 12);
    EXPECT_EQ(f->OptionCount, 3);
    EXPECT_EQ(f->DateFieldList, u"sp01,ed02,edDate,meStartDate,meEndDate,edPrintDate"_s);
    EXPECT_EQ(f->MainMidas.ServerName, u"ReportDeskS.dmReportDesk"_s);
    EXPECT_TRUE(f->PeriodFirstShow);
}

TEST_F(BaseOptTest, SplitOkButtonAndPageSizes) {
    // btnSpd sits flush against the right edge of btnOk, with the same top and height. It never
    // overlaps Cancel.
    TOptForm* f = Ready();
    ShowActive(f);
    EXPECT_EQ(f->btnSpd->Left(), f->btnOk->Left() + f->btnOk->Width());
    EXPECT_EQ(f->btnSpd->Top(), f->btnOk->Top());
    EXPECT_EQ(f->btnSpd->Height(), f->btnOk->Height());
    EXPECT_LE(f->btnSpd->Left() + f->btnSpd->Width(), f->btnCancel->Left());

    // Showing tsOption2 enlarges a small form to at least 340 by 275. Opening the periodic page
    // raises this to 538 by 424.
    f->resize(320, 200);
    ASSERT_TRUE(f->pgOption->ChangeActivePage(f->tsOption2));
    EXPECT_GE(f->width(), 340);
    EXPECT_GE(f->height(), 275);
    EXPECT_EQ(f->btnNotify->Left(), 108);
    EXPECT_EQ(f->grpGenTime->Left(), 8);

    f->btnPeriod->click();
    EXPECT_GE(f->width(), 538);
    EXPECT_GE(f->height(), 424);
    EXPECT_EQ(f->btnSpd->Left(), f->btnOk->Left() + f->btnOk->Width());
}

TEST_F(BaseOptTest, ListsTheSchemeItemsOfTheReportPagesOnly) {
    // SchemeControls lists only the report's own option controls, with the property each saves.
    // The bare form has none, so its condition panel is hidden.
    TOptForm* f = Ready();
    EXPECT_EQ(f->SchemeControls, u"sp01.style;ed02.text;"_s);
    EXPECT_TRUE(f->pnlCondition->Visible());

    TOptForm* bare = Ready(false);
    EXPECT_TRUE(bare->SchemeControls.isEmpty());
    EXPECT_FALSE(bare->pnlCondition->Visible());
}

// ---- periodic switch, kinds, required parts ----------------------------------------------

TEST_F(BaseOptTest, PeriodicSwitchOnAndOff) {
    // Turning the period switch on makes edDate required after the schedule fields. RequiredList
    // becomes the base list, then the kind's field, meStartDate, any range field, and edDate.
    TOptForm* f = Ready();
    ShowActive(f);
    f->SetRequiredFields(u"ed02"_s);
    // The switch checks the required fields first: with ed02 empty it stays up.
    f->btnPeriod->click();
    EXPECT_FALSE(f->btnPeriod->Down());
    EXPECT_FALSE(f->tsPeriodOption->TabVisible());
    f->ed02->SetText(u"2024/01/15"_s);
    f->btnPeriod->click();
    ASSERT_TRUE(f->btnPeriod->Down());
    EXPECT_TRUE(f->tsPeriodOption->TabVisible());
    EXPECT_EQ(f->pgOption->ActivePage(), f->tsPeriodOption);
    EXPECT_FALSE(f->grpGenTime->Enabled());
    EXPECT_TRUE(f->rdoExceptTime->Checked());
    EXPECT_EQ(f->meStartDate->Text(), Today());
    EXPECT_EQ(f->edDate->Text(), Today());
    EXPECT_EQ(f->edDate->EditMask(), f->GetDateMask());
    EXPECT_FALSE(f->PeriodFirstShow);
    EXPECT_EQ(f->BaseRequired, u"ed02"_s);
    EXPECT_EQ(f->RequiredList, u"ed02,meDay,meStartDate,edDate"_s);
    for (auto* p : {f->pnDay, f->pnWeek, f->pnMonth}) EXPECT_EQ(p->pos(), QPoint(110, 13));
    EXPECT_EQ(f->pnEveryHour->pos(), QPoint(103, 70));

    // Choices made, then the switch goes up and down again.
    f->rdoEveryWeek->SetChecked(true);
    f->meWeek->SetText(u"3"_s);
    f->cboDayofWeek->SetItemIndex(5);
    f->meStartDate->SetText(u"2031/01/01"_s);
    // Switching to weekly swaps meDay for meWeek in the required list at once.
    EXPECT_EQ(f->RequiredList, u"ed02,meWeek,meStartDate,edDate"_s);

    f->btnPeriod->click();
    ASSERT_FALSE(f->btnPeriod->Down());
    EXPECT_FALSE(f->tsPeriodOption->TabVisible());
    EXPECT_EQ(f->pgOption->ActivePageIndex(), 0);
    EXPECT_TRUE(f->grpGenTime->Enabled());
    EXPECT_TRUE(f->rdoQueue->Checked());
    EXPECT_FALSE(f->pnlTime->Enabled());
    EXPECT_EQ(f->RequiredList, u"ed02"_s);
    // A choice of the run time while the page is hidden asks nothing of the hidden page.
    Click(f->rdoRealTime, f->rdoRealTime->OnClick());
    EXPECT_EQ(f->RequiredList, u"ed02"_s);

    // Turning the switch on again resets the start date to today. The kind, the count and the
    // weekday chosen earlier are kept.
    f->btnPeriod->click();
    EXPECT_EQ(f->meStartDate->Text(), Today()); // the start date is today again
    EXPECT_TRUE(f->rdoEveryWeek->Checked());    // the choices stay
    EXPECT_EQ(f->meWeek->Text(), u"3"_s);
    EXPECT_EQ(f->cboDayofWeek->ItemIndex(), 5);
    EXPECT_TRUE(f->pnWeek->Visible());
    EXPECT_FALSE(f->pnDay->Visible());
    EXPECT_EQ(f->RequiredList, u"ed02,meWeek,meStartDate,edDate"_s);
}

// Each kind shows only its own panel. The hourly panel sits at (103,70), the others at (110,13).
// The cases come back to hourly and monthly to show that switching kinds rebuilds the required
// list each time.
TEST_F(BaseOptTest, KindPanelsAndRequiredParts) {
    TOptForm* f = Ready();
    ShowActive(f);
    f->btnPeriod->click();
    struct Case {
        TKtRadioButton* radio;
        TPanel* panel;
        QPoint at;
        QString required;
    };
    const Case cases[] = {
        {f->rbEveryHour, f->pnEveryHour, {103, 70}, u"edEveryHour,meStartDate,edDate"_s},
        {f->rdoEveryday, f->pnDay, {110, 13}, u"meDay,meStartDate,edDate"_s},
        {f->rdoEveryMonth, f->pnMonth, {110, 13}, u"meMonth_M1,meMonth_D,meStartDate,edDate"_s},
        {f->rdoEveryWeek, f->pnWeek, {110, 13}, u"meWeek,meStartDate,edDate"_s},
        {f->rbEveryHour, f->pnEveryHour, {103, 70}, u"edEveryHour,meStartDate,edDate"_s},
        {f->rdoEveryMonth, f->pnMonth, {110, 13}, u"meMonth_M1,meMonth_D,meStartDate,edDate"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U(c.radio->objectName()));
        c.radio->click();
        for (auto* p : {f->pnDay, f->pnWeek, f->pnMonth, f->pnEveryHour}) EXPECT_EQ(p->Visible(), p == c.panel);
        EXPECT_EQ(c.panel->pos(), c.at);
        EXPECT_EQ(f->RequiredList, c.required);
    }
    // The second monthly form needs only meMonth_M2. rbCycleRang_2 adds meCycleRang_2 after
    // meStartDate, rbCycleRang_3 adds meEndDate there instead, and rbCycleRang_1 adds nothing.
    f->rdomonth_2->click();
    EXPECT_EQ(f->RequiredList, u"meMonth_M2,meStartDate,edDate"_s);
    f->rbCycleRang_2->click();
    EXPECT_EQ(f->RequiredList, u"meMonth_M2,meStartDate,meCycleRang_2,edDate"_s);
    f->rbCycleRang_3->click();
    EXPECT_EQ(f->RequiredList, u"meMonth_M2,meStartDate,meEndDate,edDate"_s);
    f->rbCycleRang_1->click();
    EXPECT_EQ(f->RequiredList, u"meMonth_M2,meStartDate,edDate"_s);

    // Typing a count or an end date chooses its range.
    f->meCycleRang_2->SetText(u"12"_s);
    EXPECT_TRUE(f->rbCycleRang_2->Checked());
    f->meEndDate->SetEditMask(f->GetDateMask());
    EXPECT_TRUE(f->rbCycleRang_2->Checked()); // a blank mask is no end date
    f->meEndDate->SetText(u"2031/12/31"_s);
    EXPECT_TRUE(f->rbCycleRang_3->Checked());
}

// The schedule's fields are listed before the descendant's own list. Turning the switch off leaves
// only the descendant's list.
TEST_F(BaseOptTest, RequiredListsOfOtherPagesSurvive) {
    TOptForm* f = Ready();
    f->btnPeriod->click();
    // A descendant replaces its own required fields: the schedule's stay.
    f->SetRequiredFields(u"sp01;Y;1,ed02"_s);
    EXPECT_EQ(f->RequiredList, u"meDay,meStartDate,edDate,sp01;Y;1,ed02"_s);
    f->btnPeriod->click();
    EXPECT_EQ(f->RequiredList, u"sp01;Y;1,ed02"_s);
}

// ---- exit rules --------------------------------------------------------------------------

TEST_F(BaseOptTest, ExitRules) {
    // A radio button row only changes the kind before the rows that follow it. Each edit row types
    // a value and leaves toward meStartDate, then checks the value the exit rule kept. For
    // example, meDay 0 or blank becomes 1, meMonth_D 45 is capped to 31, and edEveryHour 0 or 0.0
    // becomes 1 while 1.5 stays.
    TOptForm* f = Ready();
    ShowActive(f);
    f->btnPeriod->click();
    struct Case {
        QWidget* control;
        QString typed, left;
    };
    const Case cases[] = {
        {f->meDay, u"0"_s, u"1"_s},           {f->meDay, u"12"_s, u"12"_s},
        {f->meDay, u""_s, u"1"_s},            {f->sePeriodHour, u""_s, u"0"_s},
        {f->sePeriodMin, u"0"_s, u"0"_s},     {f->sePeriodHour, u"7"_s, u"7"_s},
        {f->rdoEveryMonth, {}, {}},           {f->meMonth_D, u"0"_s, u"1"_s},
        {f->meMonth_D, u"45"_s, u"31"_s},     {f->meMonth_D, u"32"_s, u"31"_s},
        {f->meMonth_D, u"30"_s, u"30"_s},     {f->meMonth_M1, u""_s, u"1"_s},
        {f->rdomonth_2, {}, {}},              {f->meMonth_M2, u"0"_s, u"1"_s},
        {f->rdoEveryWeek, {}, {}},            {f->meWeek, u""_s, u"1"_s},
        {f->meCycleRang_2, u"0"_s, u"1"_s},   {f->rbEveryHour, {}, {}},
        {f->edEveryHour, u"0"_s, u"1"_s},     {f->edEveryHour, u"0.0"_s, u"1"_s},
        {f->edEveryHour, u"1.5"_s, u"1.5"_s},
    };
    for (const Case& c : cases) {
        if (auto* r = qobject_cast<TKtRadioButton*>(c.control)) {
            r->click();
            continue;
        }
        SCOPED_TRACE(U(c.control->objectName() + u" "_s + c.typed));
        Leave(f, c.control, c.typed, f->meStartDate);
        EXPECT_EQ(qobject_cast<TCustomEdit*>(c.control)->Text(), c.left);
    }
}

// Typing ".1a.5.-2" gives "1.52". The leading point, the letter, the second point and the minus
// sign are each refused.
TEST_F(BaseOptTest, EveryHourTakesDigitsAndOnePoint) {
    TOptForm* f = Ready();
    ShowActive(f);
    f->btnPeriod->click();
    f->rbEveryHour->click();
    f->edEveryHour->SetFocus();
    ASSERT_EQ(f->ActiveControl(), f->edEveryHour);
    QTest::keyClicks(f->edEveryHour, u".1a.5.-2"_s);
    EXPECT_EQ(f->edEveryHour->Text(), u"1.52"_s);
    QTest::keyClick(f->edEveryHour, Qt::Key_Backspace);
    EXPECT_EQ(f->edEveryHour->Text(), u"1.5"_s);
}

// An end date one day before the start fails the exit check: focus stays on meEndDate, one error
// code is recorded and one dialog is shown.
TEST_F(BaseOptTest, EndDateBeforeStartIsRefused) {
    TOptForm* f = Ready();
    ShowActive(f);
    f->btnPeriod->click();
    f->meStartDate->SetText(u"2031/03/10"_s);
    f->rbCycleRang_3->click();
    Leave(f, f->meEndDate, u"2031/03/09"_s, f->meCycleRang_2);
    EXPECT_TRUE(f->CheckFailed);
    EXPECT_EQ(f->ActiveControl(), f->meEndDate);
    EXPECT_EQ(f->ErrorCodes, u"E;100082;退出日期;开始日期; "_s);
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_EQ(Texts()[0], "执行退出日期时发生错误：开始日期");

    // With the message state and dialog log reset, an end date equal to the start passes, so focus
    // moves on and no code is recorded.
    f->ShowCodedMessage(QString());
    kttest::Dialogs().clear();
    Leave(f, f->meEndDate, u"2031/03/10"_s, f->meCycleRang_2);
    EXPECT_FALSE(f->CheckFailed);
    EXPECT_EQ(f->ActiveControl(), f->meCycleRang_2);
    EXPECT_TRUE(f->ErrorCodes.isEmpty());
}

// ---- page change and first run -----------------------------------------------------------

TEST_F(BaseOptTest, PageChangeShowsTheFirstRun) {
    // Changing the page fills edDate and the time fields with the first run. A weekly Friday run
    // starting on Wednesday 2031/03/05 gives 2031/03/07 at 8:30.
    TOptForm* f = Ready();
    ShowActive(f);
    f->btnPeriod->click();
    f->rdoEveryWeek->click();
    f->meStartDate->SetText(u"2031/03/05"_s); // a Wednesday
    f->cboDayofWeek->SetItemIndex(5);          // Friday
    f->sePeriodHour->SetText(u"8"_s);
    f->sePeriodMin->SetText(u"30"_s);
    ASSERT_TRUE(f->pgOption->ChangeActivePage(f->tsOption2));
    EXPECT_EQ(f->edDate->Text(), u"2031/03/07"_s);
    EXPECT_EQ(f->edHour->Text(), u"8"_s);
    EXPECT_EQ(f->edMin->Text(), u"30"_s);
    EXPECT_EQ(f->FirstRunDate(u"20310305"_s, f->CycleValue), u"20310307"_s);

    // Monthly on the last Friday, the start after that month's last Friday: next month's.
    f->btnPeriod->click();
    f->btnPeriod->click();
    f->rdoEveryMonth->click();
    f->rdomonth_2->click();
    f->cbo1Month_M2->SetItemIndex(4);
    f->cbo2Month_M2->SetItemIndex(5);
    // The last Friday of January 2031 is the start date itself, so the first run falls on the same
    // day. A start of 02/01 moves to the last Friday of February, 02/28.
    f->meStartDate->SetText(u"2031/01/31"_s); // the last Friday of January is the 31st
    ASSERT_TRUE(f->pgOption->ChangeActivePage(f->tsOption2));
    EXPECT_EQ(f->edDate->Text(), u"2031/01/31"_s);
    f->meStartDate->SetText(u"2031/02/01"_s);
    ASSERT_TRUE(f->pgOption->ChangeActivePage(f->tsOption1));
    EXPECT_EQ(f->edDate->Text(), u"2031/02/28"_s);

    // Hourly: today and the current hour and minute.
    f->btnPeriod->click();
    f->btnPeriod->click();
    f->rbEveryHour->click();
    f->edEveryHour->SetText(u"2"_s);
    const QTime before = QTime::currentTime();
    ASSERT_TRUE(f->pgOption->ChangeActivePage(f->tsOption2));
    const QTime after = QTime::currentTime();
    EXPECT_EQ(f->edDate->Text(), Today());
    EXPECT_TRUE(f->edHour->Text() == before.toString(u"hh"_s) || f->edHour->Text() == after.toString(u"hh"_s));
    EXPECT_TRUE(f->edMin->Text() == before.toString(u"mm"_s) || f->edMin->Text() == after.toString(u"mm"_s));
    // Hourly runs have no first-run date from FirstRunDate. CycleValue holds the kind in element 0
    // and the 2-hour interval in element 1.
    EXPECT_TRUE(f->FirstRunDate(u"20310305"_s, f->CycleValue).isEmpty());
    EXPECT_EQ(f->CycleValue.at(0).toInt(), 3);
    EXPECT_DOUBLE_EQ(f->CycleValue.at(1).toDouble(), 2.0);

    // Not periodic: the page change leaves edDate alone.
    f->btnPeriod->click();
    f->edDate->SetText(u"2030/01/01"_s);
    ASSERT_TRUE(f->pgOption->ChangeActivePage(f->tsOption2));
    EXPECT_EQ(f->edDate->Text(), u"2030/01/01"_s);
}

// ---- dynamic date fields -----------------------------------------------------------------

TEST_F(BaseOptTest, RulesAreBuiltFromTheReportsDateFields) {
    // The condition combo gets one entry per date field of the report, and DateRules gets one
    // fresh rule per field, in the same order. The range editor shows first, with its fields
    // disabled until its tick box is checked.
    TOptForm* f = Ready();
    f->btnPeriod->click();
    ASSERT_EQ(f->cbocondition->Items()->Count(), 2);
    EXPECT_EQ(f->cbocondition->Items()->Strings(0), u"选择日期"_s);
    EXPECT_EQ(f->cbocondition->Items()->Strings(1), u"单一日期"_s);
    ASSERT_EQ(f->DateRules.size(), 2);
    EXPECT_EQ(U(f->DateRules[0]), kt::NewRangeRule("sp01"));
    EXPECT_EQ(U(f->DateRules[1]), kt::NewSingleRule("ed02"));
    EXPECT_TRUE(f->gbDynamicFields->Enabled());
    EXPECT_EQ(f->cbocondition->ItemIndex(), 0);
    EXPECT_TRUE(f->pnSp->Visible());
    EXPECT_FALSE(f->pnEdit->Visible());
    EXPECT_FALSE(f->seDay_B1->Enabled());

    // The bare form has no date fields, so the combo is empty and the group is disabled.
    TOptForm* bare = Ready(false);
    bare->btnPeriod->click();
    EXPECT_EQ(bare->cbocondition->Items()->Count(), 0);
    EXPECT_FALSE(bare->gbDynamicFields->Enabled());
}

// Each edit is stored into DateRules at once. The begin half ends up as: ticked, count -1, unit
// item 1, day item 2 and 0 days. The end half stays at its defaults.
TEST_F(BaseOptTest, EditingARule) {
    TOptForm* f = Ready();
    ShowActive(f);
    f->btnPeriod->click();

    // The begin half of the range: tick, count -1, months, last day.
    f->spChangeDate_B->SetFocus();
    f->spChangeDate_B->Click();
    EXPECT_TRUE(f->seDay_B1->Enabled());
    EXPECT_TRUE(f->seDay_B2->Enabled());
    EXPECT_FALSE(f->seDay_E1->Enabled());
    f->seDay_B1->SetFocus();
    f->seDay_B1->SetText(u"-1"_s);
    f->cboDay_B1->SetFocus();
    QTest::keyClick(f->cboDay_B1, Qt::Key_Down); // 月
    f->cboDay_B2->SetFocus();
    QTest::keyClick(f->cboDay_B2, Qt::Key_Down);
    QTest::keyClick(f->cboDay_B2, Qt::Key_Down); // 最后一天
    EXPECT_FALSE(f->seDay_B2->Enabled());        // days only with plus/minus
    kt::DateRuleHalf begin{true, -1, 1, 2, 0};
    EXPECT_EQ(U(f->DateRules[0]), kt::RangeRuleText("sp01", begin, {}));

    // The single field: shown in its own panel; a days text that is no number becomes 0.
    f->cbocondition->SetFocus();
    f->cbocondition->SetItemIndex(1);
    Click(f->cbocondition, f->cbocondition->OnChange());
    EXPECT_FALSE(f->RuleEditing);
    EXPECT_TRUE(f->pnEdit->Visible());
    EXPECT_FALSE(f->pnSp->Visible());
    EXPECT_FALSE(f->edChangeDate->Checked());
    f->edChangeDate->SetFocus();
    f->edChangeDate->Click();
    f->seDay2->SetFocus();
    EXPECT_TRUE(f->RuleEditing);
    f->seDay2->SetText(u"-1"_s);
    EXPECT_EQ(U(f->DateRules[1]), kt::SingleRuleText("ed02", {true, 0, 0, 0, -1}));
    // Leaving seDay1 with "x" turns its text into 0.
    f->seDay1->SetFocus();
    f->seDay1->SetText(u"x"_s);
    f->seDay2->SetFocus();
    EXPECT_EQ(f->seDay1->Text(), u"0"_s);

    // Back to the range: the editor shows what was stored.
    f->cbocondition->SetFocus();
    f->cbocondition->SetItemIndex(0);
    Click(f->cbocondition, f->cbocondition->OnChange());
    EXPECT_TRUE(f->spChangeDate_B->Checked());
    EXPECT_EQ(f->seDay_B1->Text(), u"-1"_s);
    EXPECT_EQ(f->cboDay_B1->ItemIndex(), 1);
    EXPECT_EQ(f->cboDay_B2->ItemIndex(), 2);
    EXPECT_FALSE(f->spChangeDate_E->Checked());
    EXPECT_EQ(U(f->DateRules[0]), kt::RangeRuleText("sp01", begin, {}));

    // An index appended to a stored rule is dropped when the rule is stored again.
    f->DateRules[0] += u"\x03"_s + u"1"_s;
    f->StoreDateRule();
    EXPECT_EQ(U(f->DateRules[0]), kt::RangeRuleText("sp01", begin, {}));
}

// ---- job record --------------------------------------------------------------------------

TEST_F(BaseOptTest, IncompleteEnvelopesAreReported) {
    // Each variant breaks the envelope in one way: no environment count, a caption array one
    // short, or option slot 2 unset. BuildJob then fails before any record is built and shows
    // exactly one dialog.
    struct Case {
        int variant;
        std::string text;
    };
    const Case cases[] = {
        {0, "作业的环境设置或选择条件不存在，无法产生作业！"},
        {1, "选择条件文字的个数不正确：应有 3 个，实际的上限为 2。"},
        {2, "选择条件信息共有 3 个，第 2 个尚未设定！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant);
        TOptForm* f = Ready();
        if (c.variant == 0) f->EnvCount = 0;
        f->shortInfo = c.variant == 1;
        f->unsetValue = c.variant == 2;
        EXPECT_FALSE(f->BuildJob());
        EXPECT_TRUE(f->JobRecord.isEmpty());
        ASSERT_EQ(Texts().size(), 1u);
        EXPECT_EQ(Texts()[0], c.text);
    }
}

// Choosing a given time enables the time panel and makes edDate the only required field. A date
// with letters fails BuildJob with code 000005 and one dialog.
TEST_F(BaseOptTest, RunTimeThatCannotBeReadIsReported) {
    TOptForm* f = Ready();
    f->rdoExceptTime->click();
    EXPECT_TRUE(f->pnlTime->Enabled());
    EXPECT_EQ(f->RequiredList, u"edDate"_s);
    f->edDate->SetText(u"2030/ab/01"_s);
    EXPECT_FALSE(f->BuildJob());
    EXPECT_EQ(f->ErrorCodes, u"E;000005;请检查预定执行的日期及时间（时:分:秒）是否正确。; "_s);
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_EQ(Texts()[0], "日期输入错误，请重新输入！请检查预定执行的日期及时间（时:分:秒）是否正确。");
}

// Ticking the box enables btnNotify and fills NotifyXml with the default recipients for user 796.
// The job envelope carries that XML at index 12, or "" once the box is unticked.
TEST_F(BaseOptTest, NotificationRecipients) {
    TOptForm* f = Ready();
    f->chkNotify->Click();
    EXPECT_TRUE(f->btnNotify->Enabled());
    EXPECT_EQ(U(f->NotifyXml), kt::DefaultRecipientsXml("796"));
    ASSERT_TRUE(f->BuildJob());
    EXPECT_EQ(f->JobRecord.at(0).at(12).toString(), kt::DefaultRecipientsXml("796"));

    // Recipients chosen in between stay when the box is ticked again.
    const QString chosen = u"<?xml version=\"1.0\" encoding=\"GB2312\"?><Root><R1 ID=\"LIWEI\"/></Root>"_s;
    f->NotifyXml = chosen;
    f->chkNotify->Click();
    EXPECT_FALSE(f->btnNotify->Enabled());
    ASSERT_TRUE(f->BuildJob());
    EXPECT_EQ(f->JobRecord.at(0).at(12).toString(), "");
    f->chkNotify->Click();
    EXPECT_EQ(f->NotifyXml, chosen);

    // The portal settings are read and the recipients dialog opens; cancelled, the recipients
    // stay as they are.
    bool opened = false;
    // A zero-delay timer runs inside the modal loop that btnNotify opens. It finds the modal
    // notify dialog, checks that the chosen recipient is listed, then cancels.
    QTimer::singleShot(0, f, [&opened] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<TfrmNotify*>(w); d && d->InModal()) {
                opened = true;
                EXPECT_EQ(d->grReceive->Cells(0, 1), u"LIWEI"_s);
                QTest::mouseClick(d->btnCancel, Qt::LeftButton);
            }
    });
    Click(f->btnNotify, f->btnNotify->OnClick());
    EXPECT_TRUE(opened);
    EXPECT_EQ(f->PortalStartup, u"N"_s);
    EXPECT_EQ(f->PortalServiceUrl, u"http://127.0.0.1:8090/Portal/Service.asmx"_s);
    EXPECT_EQ(f->NotifyXml, chosen);
}

// ---- submission to the in-process server -------------------------------------------------

TEST_F(BaseOptTest, OneOffJobAtAGivenTime) {
    // Opening and closing the periodic page first must not change a one-off job. The form closes
    // after submission because exit-after-OK is on, and HostResult 1 reports success to the host.
    for (const bool periodicOpened : {false, true}) {
        SCOPED_TRACE(periodicOpened);
        QPointer<TOptForm> f = Ready();
        if (periodicOpened) {
            f->btnPeriod->click();
            f->btnPeriod->click();
        }
        f->sp01->BeginEdit->SetText(u"2030/01/15"_s);
        f->sp01->EndEdit->SetText(u"2030/01/20"_s);
        f->ed02->SetText(u"2030/02/01"_s);
        f->rdoExceptTime->click();
        f->edDate->SetText(u"2030/05/06"_s);
        f->edHour->SetText(u"14"_s);
        f->edMin->SetText(u"5"_s);
        f->edSec->SetText(u"9"_s);
        const double before = kt::Now();
        f->btnOk->Click();
        const QString jobNo = Q(f->HostJobNo.toString());
        EXPECT_EQ(f->HostResult, 1);
        ASSERT_EQ(jobNo.size(), 14) << U(f->ErrorCodes);
        EXPECT_EQ(f->ErrorCodes, u"I;000004;"_s + jobNo + u"; "_s);
        ASSERT_EQ(Texts().size(), 1u);
        EXPECT_EQ(Texts()[0], "作业已送出，作业编号：" + U(jobNo));
        Pump();
        EXPECT_TRUE(f.isNull()); // exit after OK: the form closed and was freed

        // The stored record spans 0 to 2: envelope, option info and option values. Envelope index
        // 11 is the planned run as a day number plus a day fraction: 14:05:09 is 50709 seconds,
        // 50709/86400 ≈ 0.58691.
        const Variant rec = StoredRecord(jobNo);
        ASSERT_TRUE(rec.isArray());
        EXPECT_EQ(rec.lowBound(), 0);
        EXPECT_EQ(rec.highBound(), 2);
        const Variant& env = rec.at(0);
        EXPECT_EQ(env.highBound(), 12);
        EXPECT_EQ(env.at(1).toString(), "TSTR01");
        EXPECT_EQ(env.at(2).toInt(), 12);
        EXPECT_EQ(env.at(3).toInt(), 3);
        EXPECT_EQ(env.at(4).toString(), "SDTest60");
        EXPECT_EQ(env.at(5).toString(), "796");
        EXPECT_GE(env.at(7).toDate(), before - 1e-6);
        EXPECT_EQ(env.at(8).toString(), "TSTR01S.Class1");
        EXPECT_EQ(env.at(9).toString(), "R");
        EXPECT_EQ(env.at(10).toInt(), 2);
        EXPECT_NEAR(env.at(11).toDate(), kt::EncodeDate(2030, 5, 6) + (14 * 3600 + 5 * 60 + 9) / 86400.0, 1e-7);
        EXPECT_EQ(env.at(12).toString(), "");
        // Slot 3 of the option info is edPrintDate, after the form's two slots. The values hold
        // sp01's begin date and ed02's date in stored form.
        EXPECT_EQ(rec.at(1).at(1).at(1).toString(), "sp01");
        EXPECT_EQ(rec.at(1).at(3).at(1).toString(), "edPrintDate");
        EXPECT_EQ(rec.at(2).at(1).at(1).toString(), "20300115");
        EXPECT_EQ(rec.at(2).at(2).toString(), "20300201");
    }
}

// Daily at 8:30, with a rule that moves sp01's begin date to the first day of the run's month.
// Submission applies the rule, so slot 1's begin becomes today's yyyymm followed by 01, while its
// end and ed02 keep their typed dates.
TEST_F(BaseOptTest, PeriodicDailyJobWithItsRules) {
    QPointer<TOptForm> f = Ready();
    f->sp01->BeginEdit->SetText(u"2030/01/15"_s);
    f->sp01->EndEdit->SetText(u"2030/01/20"_s);
    f->ed02->SetText(u"2030/02/01"_s);
    f->btnPeriod->click();
    f->sePeriodHour->SetText(u"8"_s);
    f->sePeriodMin->SetText(u"30"_s);
    // The range begins on the first day of the run's month; its end and the single date stay.
    f->spChangeDate_B->SetChecked(true);
    f->cboDay_B1->SetItemIndex(1);
    f->cboDay_B2->SetItemIndex(1);
    f->StoreDateRule();
    f->btnOk->Click();
    const QString jobNo = Q(f->HostJobNo.toString());
    ASSERT_EQ(jobNo.size(), 14) << U(f->ErrorCodes);
    EXPECT_EQ(f->FirstRunText, Q(Today8()));

    // A periodic record adds index 3, the period, and index 4, the rules. Element 0 of the rules
    // is the rule count. Each submitted rule carries its option slot: 1 for sp01 in field 14 and 2
    // for ed02 in field 9.
    const Variant rec = StoredRecord(jobNo);
    ASSERT_TRUE(rec.isArray());
    EXPECT_EQ(rec.highBound(), 4);
    const Variant& env = rec.at(0);
    EXPECT_EQ(env.at(9).toString(), "r");
    EXPECT_EQ(env.at(10).toInt(), 2);
    // The planned run is today plus 8.5/24, which is 08:30.
    EXPECT_NEAR(env.at(11).toDate(), kt::Today() + 8.5 / 24, 1e-7);
    const Variant& period = rec.at(3);
    EXPECT_EQ(period.at(0).toString(), "Y");
    EXPECT_EQ(period.at(1).toString(), "08:30");
    EXPECT_EQ(period.at(2).at(0).toInt(), 0);
    EXPECT_EQ(period.at(2).at(1).toString(), "1");
    EXPECT_EQ(period.at(3).at(0).toString(), Today8());
    EXPECT_EQ(period.at(3).at(1).toInt(), 0);
    const Variant& rules = rec.at(4);
    ASSERT_EQ(rules.at(0).toInt(), 2);
    EXPECT_EQ(kt::RuleField(rules.at(1).toString(), 2), "sp01");
    EXPECT_EQ(kt::RuleField(rules.at(1).toString(), 14), "1");
    EXPECT_EQ(kt::RuleField(rules.at(2).toString(), 2), "ed02");
    EXPECT_EQ(kt::RuleField(rules.at(2).toString(), 9), "2");
    EXPECT_EQ(rec.at(2).at(1).at(1).toString(), Today8().substr(0, 6) + "01");
    EXPECT_EQ(rec.at(2).at(1).at(2).toString(), "20300120");
    EXPECT_EQ(rec.at(2).at(2).toString(), "20300201");
    // The form keeps its rules without the indexes.
    EXPECT_EQ(kt::RuleField(U(f->DateRules[0]), 14), "");
}

// Triggering miOKNoExit submits a job as well as switching to stay mode, so first holds that job's
// number. The OK click then submits a second job with a new number while the form stays open. Both
// info codes accumulate in ErrorCodes.
TEST_F(BaseOptTest, StayingSubmitsAgainWithANewNumber) {
    QPointer<TOptForm> f = Ready();
    f->miOKNoExit->trigger();
    EXPECT_FALSE(f->ExitAfterOk);
    EXPECT_EQ(f->btnOk->Glyph(), f->btnOK01->Glyph());
    const QString first = Q(f->HostJobNo.toString());
    f->btnOk->Click();
    Pump();
    ASSERT_FALSE(f.isNull());
    const QString second = Q(f->HostJobNo.toString());
    EXPECT_EQ(first.size(), 14) << U(f->ErrorCodes);
    EXPECT_EQ(second.size(), 14);
    EXPECT_NE(first, second);
    EXPECT_EQ(f->ErrorCodes, u"I;000004;"_s + first + u"; I;000004;"_s + second + u"; "_s);
    EXPECT_EQ(Texts().size(), 2u);
    EXPECT_EQ(Jobs().size(), 2u);

    // miOKExit submits a third job and closes the form.
    f->miOKExit->trigger();
    EXPECT_TRUE(f->ExitAfterOk);
    EXPECT_EQ(f->btnOk->Glyph(), f->btnOK02->Glyph());
    Pump();
    EXPECT_TRUE(f.isNull());
    EXPECT_EQ(Jobs().size(), 3u);
}

// A run without interaction records the info code with a minus sign before its number and shows no
// dialog.
TEST_F(BaseOptTest, RunRequestRecordsTheNumberWithoutShowingIt) {
    TOptForm* f = Ready();
    f->InteractiveRun = false;
    f->btnOk->Click();
    const QString jobNo = Q(f->HostJobNo.toString());
    ASSERT_EQ(jobNo.size(), 14);
    EXPECT_EQ(f->ErrorCodes, u"I;-000004;"_s + jobNo + u"; "_s);
    EXPECT_TRUE(Texts().empty());
}

// On a refusal HostResult stays 0, the form stays open, and no job reaches the store. The code
// 000013 is followed by the server's reason.
TEST_F(BaseOptTest, RefusedRecordKeepsTheFormOpen) {
    // The server refuses a record without user.
    QPointer<TOptForm> f = Ready(true, "");
    f->btnOk->Click();
    Pump();
    ASSERT_FALSE(f.isNull());
    EXPECT_EQ(f->HostResult, 0);
    EXPECT_TRUE(f->ErrorCodes.startsWith(u"E;000013;"_s)) << U(f->ErrorCodes);
    EXPECT_GT(f->ErrorCodes.size(), 12); // the server's reason follows
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_EQ(Texts()[0].rfind("作业送出失败！原因：", 0), 0u);
    EXPECT_TRUE(Jobs().empty());
}

// The broken server's exception text appears in both the recorded code and the single dialog.
TEST_F(BaseOptTest, RaisingServerGivesTheFailureMessage) {
    kt::RegisterClass("ReportDeskS.dmReportDesk", [] { return new TBrokenServer(); });
    QPointer<TOptForm> f = Ready();
    EXPECT_TRUE(f->pnlCondition->Visible()); // no rights record: nothing hidden
    f->btnOk->Click();
    Pump();
    ASSERT_FALSE(f.isNull());
    EXPECT_EQ(f->HostResult, 0);
    EXPECT_TRUE(f->ErrorCodes.contains(u"E;000013;"_s)) << U(f->ErrorCodes);
    EXPECT_TRUE(f->ErrorCodes.contains(u"the job queue is out of reach"_s)) << U(f->ErrorCodes);
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_NE(Texts()[0].find("the job queue is out of reach"), std::string::npos);
}

// Renaming slot 1 to sp09 leaves sp01's rule with no slot to apply to. Applying the rules fails,
// so no record is built and nothing is stored.
TEST_F(BaseOptTest, PeriodicJobWhoseRulesCannotBeAppliedIsRefused) {
    TOptForm* f = Ready();
    f->panelOption = u"sp09"_s; // the panel's rule finds no option slot
    f->btnPeriod->click();
    f->btnOk->Click();
    EXPECT_EQ(f->HostResult, 0);
    EXPECT_TRUE(f->JobRecord.isEmpty());
    EXPECT_FALSE(f->LastJobError.isEmpty());
    EXPECT_TRUE(f->ErrorCodes.startsWith(u"E;000005;"_s)) << U(f->ErrorCodes);
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_EQ(Texts()[0], "日期输入错误，请重新输入！" + U(f->LastJobError));
    // The reason is in the interface language; the internal detail is only recorded.
    const std::string shown = Texts()[0];
    // The dialog text must contain no ASCII letter. The detail naming sp01 goes only to
    // ErrorTexts.
    for (const char c : shown) EXPECT_FALSE((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) << shown;
    EXPECT_TRUE(f->ErrorTexts.contains(u"sp01"_s)) << U(f->ErrorTexts); // the rule of the panel
    EXPECT_TRUE(Jobs().empty());
}

// BuildJob is called without submitting. For an hourly job the planned time is the build moment,
// with no first-run text. The rule travels unapplied, so ed02's value stays 20300201 while the
// rule's field 3 shows the tick as "Y".
TEST_F(BaseOptTest, HourlyJobCarriesItsRulesUnapplied) {
    TOptForm* f = Ready();
    f->ed02->SetText(u"2030/02/01"_s);
    f->btnPeriod->click();
    f->rbEveryHour->click();
    f->edEveryHour->SetText(u"1.5"_s);
    f->cbocondition->SetItemIndex(1);
    Click(f->cbocondition, f->cbocondition->OnChange());
    f->edChangeDate->SetChecked(true);
    f->StoreDateRule();
    const double before = kt::Now();
    ASSERT_TRUE(f->BuildJob()) << U(f->ErrorCodes);
    const double after = kt::Now();
    const Variant& env = f->JobRecord.at(0);
    EXPECT_EQ(env.at(10).toInt(), 2);
    EXPECT_GE(env.at(11).toDate(), before - 1e-6); // now, not a planned time
    EXPECT_LE(env.at(11).toDate(), after + 1e-6);
    EXPECT_TRUE(f->FirstRunText.isEmpty());
    EXPECT_EQ(f->JobRecord.at(2).at(2).toString(), "20300201");
    EXPECT_DOUBLE_EQ(f->JobRecord.at(3).at(2).at(1).toDouble(), 1.5);
    EXPECT_EQ(kt::RuleField(f->JobRecord.at(4).at(2).toString(), 3), "Y");
}

// Cancel reports HostResult 2 to the host and frees the form.
TEST_F(BaseOptTest, CancelTellsTheHost) {
    QPointer<TOptForm> f = Ready();
    f->btnCancel->Click();
    EXPECT_EQ(f->HostResult, 2);
    Pump();
    EXPECT_TRUE(f.isNull());
}

} // namespace
