// The next five runs on the periodic page follow the user's typing and clicks in the cycle, the
// range and the date rules.
#include "FormTestEnv.h"
#include "TestSupport.h"

#include "controls/BtChkBox.h"
#include "controls/KtButtons.h"
#include "controls/KtPages.h"
#include "controls/KtRadioButton.h"
#include "controls/KtSpin.h"
#include "controls/KtStdCtrls.h"
#include "controls/KtcEdit.h"
#include "controls/SelectPnl.h"
#include "forms/BaseOpt.h"
#include "forms/NextRunsPanel.h"
#include "platform/Automation.h"

#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;
using kt::Variant;

namespace {

// A report form with one date range of its own (a dynamic date field).
class TRunsForm : public TfrmBaseOpt {
public:
    TRunsForm() {
        sp01 = Create<TSelectPanel>(tsOption1, u"sp01"_s);
        sp01->SetCaption(u"选择日期"_s);
        sp01->SetStyle(sp_Range);
        sp01->SetValueType(vt_Date);
        sp01->SetBounds(8, 8, 330, 45);
    }
    TSelectPanel* sp01 = nullptr;
    void SetDefaults() override {
        TfrmBaseOpt::SetDefaults();
        OptionCount += 1;
        SetDateFields(u"sp01"_s);
    }
    bool GetOptionInfo(Variant& info, int offset) override {
        if (!TfrmBaseOpt::GetOptionInfo(info, offset)) return false;
        info.at(1) = Variant::ArrayOf({Variant("日期区间"), Variant("sp01")});
        return true;
    }
    bool GetOptionValues(Variant& values, int offset) override {
        if (!TfrmBaseOpt::GetOptionValues(values, offset)) return false;
        values.at(1) = Variant::ArrayOf({Variant("\x04"), Variant(""), Variant("")});
        return true;
    }
};

class NextRunsPanelTest : public ::testing::Test {
protected:
    void SetUp() override { formtest::Install(); }
    void TearDown() override {
        if (form) form->Destroy();
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        kt::UnregisterClass("ReportDeskS.dmReportDesk");
    }
    TRunsForm* Ready() {
        auto* f = new TRunsForm;
        f->setObjectName(u"frmTstr02"_s);
        f->RunCreate();
        f->Environment = formtest::Environment();
        f->SetModuleFileName(u"/opt/ktq/Tstr02C.so"_s);
        form = f;
        EXPECT_TRUE(f->InitEnvironment(formtest::HostParams("796")));
        kttest::Dialogs().clear();
        f->show();
        f->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(f));
        return f;
    }
    // The panel's lines once they show `expected` (the panel follows edits on its own time).
    std::string LinesWhen(const QStringList& expected) {
        for (int i = 0; i < 100 && form->NextRunsPanel->Lines() != expected; ++i) QTest::qWait(50);
        return form->NextRunsPanel->Lines().join(u"|"_s).toStdString();
    }
    // Types into a field as a user does: into it, what it holds erased, the text, out with Tab.
    void Type(QWidget* field, const QString& text) {
        kt::AsControl(field)->SetFocus();
        QTest::keyClick(field, Qt::Key_End);
        for (int i = 0; i < 12; ++i) QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Tab);
    }
    // A click on a radio button or check box where its mark is (its left end).
    static void Pick(QWidget* button) {
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
    }
    QPointer<TRunsForm> form;
};

QStringList runs(std::initializer_list<const char*> lines) {
    QStringList out;
    for (const char* l : lines) out << QString::fromUtf8(l);
    return out;
}

} // namespace

TEST_F(NextRunsPanelTest, FollowsTheCycleTheRangeAndTheRules) {
    TRunsForm* f = Ready();
    QTest::mouseClick(f->btnPeriod, Qt::LeftButton);
    ASSERT_TRUE(f->btnPeriod->Down());
    ASSERT_TRUE(f->NextRunsPanel->isVisible());
    EXPECT_EQ(f->NextRunsPanel->parentWidget(), f->tsPeriodOption);
    // The whole list shows, beside the scheme panel too.
    EXPECT_LE(f->NextRunsPanel->geometry().right(), f->tsPeriodOption->width() - 1);

    // Daily from 2031/01/01 (a Wednesday) at 06:30.
    Type(f->meStartDate, u"20310101"_s);
    Type(f->sePeriodHour, u"6"_s);
    Type(f->sePeriodMin, u"30"_s);
    const QStringList daily = runs({"2031/01/01 06:30", "2031/01/02 06:30", "2031/01/03 06:30", "2031/01/04 06:30",
                                     "2031/01/05 06:30"});
    EXPECT_EQ(LinesWhen(daily), daily.join(u"|"_s).toStdString());

    // Every 3 days.
    Type(f->meDay, u"3"_s);
    const QStringList everyThird = runs({"2031/01/01 06:30", "2031/01/04 06:30", "2031/01/07 06:30",
                                          "2031/01/10 06:30", "2031/01/13 06:30"});
    EXPECT_EQ(LinesWhen(everyThird), everyThird.join(u"|"_s).toStdString());

    // Weekly on Monday: a click on the kind, the weekday chosen with the keyboard.
    Pick(f->rdoEveryWeek);
    kt::AsControl(f->cboDayofWeek)->SetFocus();
    QTest::keyClick(f->cboDayofWeek, Qt::Key_Down);
    const QStringList mondays = runs({"2031/01/06 06:30", "2031/01/13 06:30", "2031/01/20 06:30",
                                       "2031/01/27 06:30", "2031/02/03 06:30"});
    EXPECT_EQ(LinesWhen(mondays), mondays.join(u"|"_s).toStdString());

    // The range's begin moves to the first day of each run's month.
    Pick(f->spChangeDate_B);
    kt::AsControl(f->cboDay_B1)->SetFocus();
    QTest::keyClick(f->cboDay_B1, Qt::Key_Down); // months
    kt::AsControl(f->cboDay_B2)->SetFocus();
    QTest::keyClick(f->cboDay_B2, Qt::Key_Down); // the first day
    const QStringList withDates =
        runs({"2031/01/06 06:30", "  选择日期: 2031/01/01~原值", "2031/01/13 06:30", "  选择日期: 2031/01/01~原值",
              "2031/01/20 06:30", "  选择日期: 2031/01/01~原值", "2031/01/27 06:30", "  选择日期: 2031/01/01~原值",
              "2031/02/03 06:30", "  选择日期: 2031/02/01~原值"});
    EXPECT_EQ(LinesWhen(withDates), withDates.join(u"|"_s).toStdString());

    // ... and its end to the day before the run.
    Pick(f->spChangeDate_E);
    Type(f->seDay_E2, u"-1"_s);
    const QStringList bothHalves =
        runs({"2031/01/06 06:30", "  选择日期: 2031/01/01~2031/01/05", "2031/01/13 06:30",
              "  选择日期: 2031/01/01~2031/01/12", "2031/01/20 06:30", "  选择日期: 2031/01/01~2031/01/19",
              "2031/01/27 06:30", "  选择日期: 2031/01/01~2031/01/26", "2031/02/03 06:30",
              "  选择日期: 2031/02/01~2031/02/02"});
    EXPECT_EQ(LinesWhen(bothHalves), bothHalves.join(u"|"_s).toStdString());

    // Ending after two runs.
    Pick(f->rbCycleRang_2);
    Type(f->meCycleRang_2, u"2"_s);
    const QStringList two = runs({"2031/01/06 06:30", "  选择日期: 2031/01/01~2031/01/05", "2031/01/13 06:30",
                                   "  选择日期: 2031/01/01~2031/01/12"});
    EXPECT_EQ(LinesWhen(two), two.join(u"|"_s).toStdString());

    // An hour interval that is no number yet: the panel says so instead of guessing.
    Pick(f->rbEveryHour);
    kt::AsControl(f->edEveryHour)->SetFocus();
    EXPECT_EQ(LinesWhen(runs({"（周期设置不完整）"})), "（周期设置不完整）");
    QTest::keyClicks(f->edEveryHour, u"12"_s);
    Pick(f->rbCycleRang_1);
    const QStringList hourly = runs({"2031/01/01 06:30", "  选择日期: 2031/01/01~2030/12/31", "2031/01/01 18:30",
                                      "  选择日期: 2031/01/01~2030/12/31", "2031/01/02 06:30",
                                      "  选择日期: 2031/01/01~2031/01/01", "2031/01/02 18:30",
                                      "  选择日期: 2031/01/01~2031/01/01", "2031/01/03 06:30",
                                      "  选择日期: 2031/01/01~2031/01/02"});
    EXPECT_EQ(LinesWhen(hourly), hourly.join(u"|"_s).toStdString());
}
