// TfrmBaseOpt: the controls of the schedule as designed: the run-time group of the system page,
// the split OK button and the periodic switch of the bottom bar, and the periodic page with its
// cycle kinds and cycle range (the dynamic date fields are built in BaseOptRules.cpp).
#include "forms/BaseOpt.h"

#include "controls/BtChkBox.h"
#include "controls/DBLabel.h"
#include "controls/ExtPage.h"
#include "controls/F2Button.h"
#include "controls/KtButtons.h"
#include "controls/KtPages.h"
#include "controls/KtRadioButton.h"
#include "controls/KtSpin.h"
#include "controls/KtStdCtrls.h"
#include "controls/KtcEdit.h"

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QPainter>

using namespace Qt::StringLiterals;
using kt::EventArgs;
using kt::Handler;

namespace {

// The pictures of the split OK button: leave the form after the job, or stay on it.
QImage DrawOkPicture(bool exit) {
    // Format_RGB32 has no alpha channel, so transparency rests on a key colour. The image is
    // filled with that colour first, and only the strokes differ from it.
    QImage img(18, 18, QImage::Format_RGB32);
    const QColor transparent(0xFF, 0x00, 0xFF);
    img.fill(transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);
    // The picture for leaving is drawn in green and the one for staying in navy. Antialiasing is
    // off so every edge pixel is either the key colour or the pen colour, never a blend that would
    // show as a fringe.
    QPen pen(exit ? QColor(0x00, 0x80, 0x00) : QColor(0x00, 0x00, 0x80));
    pen.setWidth(2);
    p.setPen(pen);
    if (exit) {
        // a tick and an arrow leaving to the right
        p.drawLine(2, 9, 6, 13);
        // The first two lines form the tick; the last two form the arrow's shaft and its head near
        // the right edge.
        p.drawLine(6, 13, 12, 4);
        p.drawLine(11, 14, 16, 14);
        p.drawLine(14, 12, 16, 14);
    } else {
        // a tick inside a frame: done, and the form stays
        p.drawRect(2, 2, 13, 13);
        // The tick lies inside the 13-pixel square drawn above.
        p.drawLine(5, 9, 8, 12);
        p.drawLine(8, 12, 13, 5);
    }
    // The painter is finished before the image is changed directly.
    p.end();
    // After drawing, the bottom-left pixel, (0, 17) in this 18×18 image, is set to the key colour
    // whatever was drawn there.
    img.setPixelColor(0, img.height() - 1, transparent);
    return img;
}

// Drawn once; every form shows the same two.
QImage OkPicture(bool exit) {
    // Function-local statics are built once, on the first call. Every later call, from any form,
    // returns a copy of one of the same two images, which QImage shares implicitly.
    static const QImage stay = DrawOkPicture(false), leave = DrawOkPicture(true);
    return exit ? leave : stay;
}

// Sets the range, the most characters the edit takes, and the starting value. For example, the
// hour edits get 0..23, 2 characters, and start at 0.
void SetSpin(TKtSpinEdit* e, int lo, int hi, int maxLen, int value) {
    e->SetMinValue(lo);
    e->SetMaxValue(hi);
    e->SetMaxLength(maxLen);
    e->SetValue(value);
}

// The drop-down list style limits the box to its listed items. The items go in as one CRLF-joined
// text, one line each, and the first is selected so the box never starts with no choice.
void FillItems(TComboBox* c, const QStringList& items) {
    c->SetStyle(TComboBox::csDropDownList);
    c->Items()->SetText(items.join(u"\r\n"_s));
    c->SetItemIndex(0);
}

// This is the width of the arrow button btnSpd, used both when it is created and when placeSplitOk
// sets it beside btnOk.
constexpr int kSpdWidth = 13;

// The week starts on Sunday, so index 0 is Sunday and index 6 is Saturday in both cboDayofWeek and
// cbo2Month_M2.
const QStringList kWeekdays = {u"星期日"_s, u"星期一"_s, u"星期二"_s, u"星期三"_s,
                               u"星期四"_s, u"星期五"_s, u"星期六"_s};
} // namespace

// Builds the run-time choices on tsOption2. GetEnvSettings reads them: it stores 1 for
// rdoRealTime, 2 for rdoExceptTime (with a planned time from edDate and the time edits), and
// otherwise 0.
void TfrmBaseOpt::buildRunTime() {
    grpGenTime = Create<TGroupBox>(tsOption2, u"grpGenTime"_s);
    grpGenTime->SetCaption(u"生成时间"_s);
    grpGenTime->SetBounds(8, 36, 330, 120);

    // The radio buttons are stacked 20 pixels apart inside grpGenTime, at tops 18, 38 and 58.
    auto radio = [&](const QString& name, const QString& caption, const QString& hint, int top) {
        auto* r = Create<TKtRadioButton>(grpGenTime, name);
        r->SetCaption(caption);
        r->SetHint(hint);
        r->SetBounds(10, top, 170, 17);
        return r;
    };
    rdoRealTime = radio(u"rdoRealTime"_s, u"实时生成信息"_s, u"信息需要立即生成"_s, 18);
    rdoQueue = radio(u"rdoQueue"_s, u"放入工作队列"_s, u"排入工作队列等候运行"_s, 38);
    rdoExceptTime = radio(u"rdoExceptTime"_s, u"在下列时间生成信息"_s, u"按设置时间生成报表"_s, 58);
    // Putting the job into the queue is the default choice.
    rdoQueue->SetChecked(true);

    pnlTime = Create<TPanel>(grpGenTime, u"pnlTime"_s);
    pnlTime->SetBounds(10, 78, 310, 34);
    pnlTime->SetBevelOuter(TPanel::bvNone);
    pnlTime->SetCaption(QString());
    // The date and time panel starts disabled, matching the default queue choice; rdoExceptTime
    // has its own click handler.
    pnlTime->SetEnabled(false);

    edDate = Create<TMaskEdit>(pnlTime, u"edDate"_s);
    edDate->SetBounds(4, 6, 85, 21);
    edDate->SetHint(u"[F2]日期快手"_s);
    btnDate = Create<TF2Button>(pnlTime, u"btnDate"_s);
    btnDate->SetHint(u"日期快手"_s);
    btnDate->SetGlyphIndex(9);
    // Ties the date helper button to edDate, as the hint on edDate says for F2.
    btnDate->SetF2Control(edDate);

    // Each time edit is a two-digit spin from 0 to hi, starting at 0. GetEnvSettings passes their
    // texts, with the date, to kt::PlannedRunDateTime; a time it cannot plan ends OK with an error
    // message.
    auto timeEdit = [&](const QString& name, const QString& hint, int hi, int left) {
        auto* e = Create<TKtSpinEdit>(pnlTime, name);
        e->SetBounds(left, 6, 38, 21);
        e->SetHint(hint);
        SetSpin(e, 0, hi, 2, 0);
        return e;
    };
    auto unitLabel = [&](const QString& name, const QString& caption, int left) {
        auto* l = Create<TLabel>(pnlTime, name);
        l->SetCaption(caption);
        l->SetLeft(left);
        l->SetTop(10);
        return l;
    };
    // Hour takes 0..23 and minute and second take 0..59. Each edit has its unit label 40 pixels to
    // its right.
    edHour = timeEdit(u"edHour"_s, u"时间: 时"_s, 23, 118);
    lblHour = unitLabel(u"lblHour"_s, u"时"_s, 158);
    edMin = timeEdit(u"edMin"_s, u"时间: 分"_s, 59, 174);
    lblMin = unitLabel(u"lblMin"_s, u"分"_s, 214);
    edSec = timeEdit(u"edSec"_s, u"时间: 秒"_s, 59, 230);
    lblSec = unitLabel(u"lblSec"_s, u"秒"_s, 270);

    chkNotify = Create<TBitCheckBox>(tsOption2, u"chkNotify"_s);
    chkNotify->SetCaption(u"完成后通知"_s);
    // In builds with notification, GetEnvSettings sends NotifyXml in env.at(12) only while this
    // box is checked; otherwise it sends an empty string.
    chkNotify->SetBounds(8, 166, 97, 17);
#ifndef KT_STANDALONE
    // btnNotify starts disabled; chkNotifyClick enables it together with the box and fills
    // NotifyXml with default recipients the first time.
    btnNotify = Create<TF2Button>(tsOption2, u"btnNotify"_s);
    btnNotify->SetAutoAlign(false);
    btnNotify->SetGlyphIndex(39);
    btnNotify->SetHint(u"选择需要通知的用户"_s);
    btnNotify->SetBounds(108, 164, 21, 21);
    btnNotify->SetEnabled(false);
    btnNotify->SetOnClick(Handler::Method(this, &TfrmBaseOpt::btnNotifyClick));
#endif

    // Kept for the layout of existing installations; never shown and never read.
    grpAlarm = Create<TGroupBox>(tsOption2, u"grpAlarm"_s);
    grpAlarm->SetCaption(u"通知方式"_s);
    grpAlarm->SetBounds(8, 190, 200, 44);
    grpAlarm->SetVisible(false);
    // In standalone builds, GetEnvSettings turns these two boxes into env.at(12): 1, plus 1 for
    // chkAlarm, plus 2 for chkKtPager, giving 1..4.
    chkAlarm = Create<TBitCheckBox>(grpAlarm, u"chkAlarm"_s);
    chkAlarm->SetBounds(8, 18, 80, 17);
    chkKtPager = Create<TBitCheckBox>(grpAlarm, u"chkKtPager"_s);
    chkKtPager->SetBounds(100, 18, 80, 17);

    // rdoRealTime and rdoQueue share one handler; only rdoExceptTime has its own.
    rdoRealTime->SetOnClick(Handler::Method(this, &TfrmBaseOpt::rdoQueueClick));
    rdoQueue->SetOnClick(Handler::Method(this, &TfrmBaseOpt::rdoQueueClick));
    rdoExceptTime->SetOnClick(Handler::Method(this, &TfrmBaseOpt::rdoExceptTimeClick));
    chkNotify->SetOnClick(Handler::Method(this, &TfrmBaseOpt::chkNotifyClick));
}

void TfrmBaseOpt::buildBottomButtons() {
    // A speed button with group index 1 and AllowAllUp can be pressed and released again on its
    // own, so it acts as the periodic on/off switch.
    btnPeriod = Create<TSpeedButton>(Panel1, u"btnPeriod"_s);
    btnPeriod->SetCaption(u"周期性"_s);
    btnPeriod->SetHint(u"周期性工作设置"_s);
    btnPeriod->SetGroupIndex(1);
    btnPeriod->SetAllowAllUp(true);
    btnPeriod->SetBounds(8, 9, 75, 25);
    btnPeriod->SetOnClick(Handler::Method(this, &TfrmBaseOpt::btnPeriodClick));

#ifndef KT_STANDALONE
    // This is the arrow half of the split OK button, opening pmOKExit below btnOk. Without it, in
    // standalone builds, btnOkClick always closes the form after a submitted job.
    btnSpd = Create<TSpeedButton>(Panel1, u"btnSpd"_s);
    btnSpd->SetCaption(u"▾"_s);
    btnSpd->SetBounds(0, 9, kSpdWidth, 25);
    btnSpd->SetOnClick(Handler::Method(this, &TfrmBaseOpt::btnSpdClick));
#endif

    // btnOK01 and btnOK02 are hidden holders of the two pictures. The menu items copy their Glyph
    // onto btnOk and take their icons from them.
    btnOK01 = Create<TBitBtn>(Panel1, u"btnOK01"_s);
    btnOK01->SetGlyph(OkPicture(false));
    btnOK01->SetVisible(false);
    btnOK02 = Create<TBitBtn>(Panel1, u"btnOK02"_s);
    btnOK02->SetGlyph(OkPicture(true));
    btnOK02->SetVisible(false);
    // A click on btnOK02 runs the same OK handling as btnOk.
    btnOK02->SetOnClick(Handler([this](EventArgs& a) { btnOkClick(a); }));

    // The menu's parent is the form, so Qt deletes the menu with it.
    pmOKExit = new QMenu(this);
    pmOKExit->setObjectName(u"pmOKExit"_s);
    miOKExit = pmOKExit->addAction(QIcon(kt::GlyphCell(btnOK02->Glyph(), 1, 0)), u"处理后直接退出作业(&C)"_s);
    miOKExit->setObjectName(u"miOKExit"_s);
    miOKNoExit = pmOKExit->addAction(QIcon(kt::GlyphCell(btnOK01->Glyph(), 1, 0)), u"处理后并不退出作业(&B)"_s);
    miOKNoExit->setObjectName(u"miOKNoExit"_s);
    // Each item sets ExitAfterOk and then clicks btnOk. After a successful submission, btnOkClick
    // closes the form only when ExitAfterOk is true.
    connect(miOKExit, &QAction::triggered, this, [this] { miOKExitClick(); });
    connect(miOKNoExit, &QAction::triggered, this, [this] { miOKNoExitClick(); });
}

void TfrmBaseOpt::buildPeriodPage() {
    // The tab of this page is hidden, so the tab bar cannot reach it; it has its own show handler.
    tsPeriodOption = Create<TTabSheet>(pgOption, u"tsPeriodOption"_s);
    tsPeriodOption->SetCaption(u"周期性设置"_s);
    tsPeriodOption->SetTabVisible(false);
    tsPeriodOption->FOnShow = Handler::Method(this, &TfrmBaseOpt::tsPeriodOptionShow);

    lblPeriod1 = Create<TLabel>(tsPeriodOption, u"lblPeriod1"_s);
    lblPeriod1->SetCaption(u"运行时间"_s);
    lblPeriod1->SetLeft(8);
    lblPeriod1->SetTop(10);
    // For a periodic job, GetEnvSettings copies these two values into edHour and edMin and sets
    // the seconds to 00.
    sePeriodHour = Create<TKtSpinEdit>(tsPeriodOption, u"sePeriodHour"_s);
    sePeriodHour->SetBounds(64, 6, 41, 21);
    SetSpin(sePeriodHour, 0, 23, 2, 0);
    lblPeriod2 = Create<TLabel>(tsPeriodOption, u"lblPeriod2"_s);
    lblPeriod2->SetCaption(u"时"_s);
    lblPeriod2->SetLeft(108);
    lblPeriod2->SetTop(10);
    sePeriodMin = Create<TKtSpinEdit>(tsPeriodOption, u"sePeriodMin"_s);
    sePeriodMin->SetBounds(122, 6, 41, 21);
    SetSpin(sePeriodMin, 0, 59, 2, 0);
    lblPeriod3 = Create<TLabel>(tsPeriodOption, u"lblPeriod3"_s);
    lblPeriod3->SetCaption(u"分"_s);
    lblPeriod3->SetLeft(166);
    lblPeriod3->SetTop(10);
    sePeriodHour->SetOnExit(Handler::Method(this, &TfrmBaseOpt::sePeriodHourExit));
    sePeriodMin->SetOnExit(Handler::Method(this, &TfrmBaseOpt::sePeriodHourExit));

    // The page is built in order: run time, cycle kinds, cycle range, then the dynamic date
    // fields.
    buildCyclePanels();
    buildCycleRange();
    buildDynamicFields();
}

// Each cycle kind has a radio button and a panel at the same place. Only pnDay is visible at
// first, and each kind's click handler belongs to that kind.
void TfrmBaseOpt::buildCyclePanels() {
    gbCycleStyle = Create<TGroupBox>(tsPeriodOption, u"gbCycleStyle"_s);
    gbCycleStyle->SetCaption(u"循环模式"_s);
    gbCycleStyle->SetBounds(4, 32, 368, 116);

    auto radio = [&](QWidget* parent, const QString& name, const QString& caption, int left, int top,
                     int width) {
        auto* r = Create<TKtRadioButton>(parent, name);
        r->SetCaption(caption);
        r->SetBounds(left, top, width, 17);
        return r;
    };
    auto label = [&](QWidget* parent, const QString& name, const QString& caption, int left, int top) {
        auto* l = Create<TLabel>(parent, name);
        l->SetCaption(caption);
        l->SetLeft(left);
        l->SetTop(top);
        return l;
    };
    auto spin = [&](QWidget* parent, const QString& name, int left, int top, int width, int lo, int hi,
                    int len, int value) {
        auto* e = Create<TKtSpinEdit>(parent, name);
        e->SetBounds(left, top, width, 21);
        SetSpin(e, lo, hi, len, value);
        return e;
    };
    auto panel = [&](const QString& name, int left, int top, int width, int height) {
        auto* p = Create<TPanel>(gbCycleStyle, name);
        p->SetBevelOuter(TPanel::bvNone);
        p->SetCaption(QString());
        p->SetBounds(left, top, width, height);
        return p;
    };

    // The kind buttons sit 22 pixels apart: tops 18, 40, 62 and, for the hourly kind, 84.
    rdoEveryday = radio(gbCycleStyle, u"rdoEveryday"_s, u"每天"_s, 8, 18, 80);
    rdoEveryWeek = radio(gbCycleStyle, u"rdoEveryWeek"_s, u"每周"_s, 8, 40, 80);
    rdoEveryMonth = radio(gbCycleStyle, u"rdoEveryMonth"_s, u"每月"_s, 8, 62, 80);
#ifndef KT_STANDALONE
    rbEveryHour = radio(gbCycleStyle, u"rbEveryHour"_s, u"每小时"_s, 8, 84, 80);
#endif
    rdoEveryday->SetChecked(true);

    pnDay = panel(u"pnDay"_s, 110, 13, 250, 90);
    label(pnDay, u"lblPeriod4"_s, u"每"_s, 4, 8);
    // Every 1..999 days, starting at 1.
    meDay = spin(pnDay, u"meDay"_s, 22, 4, 50, 1, 999, 3, 1);
    label(pnDay, u"lblPeriod5"_s, u"天"_s, 76, 8);

    pnWeek = panel(u"pnWeek"_s, 110, 13, 250, 90);
    label(pnWeek, u"lblPeriod6"_s, u" 重复于每"_s, 4, 8);
    // Every 1..99 weeks, on the weekday chosen in cboDayofWeek.
    meWeek = spin(pnWeek, u"meWeek"_s, 64, 4, 41, 1, 99, 2, 1);
    label(pnWeek, u"lblPeriod7"_s, u"周的"_s, 108, 8);
    cboDayofWeek = Create<TComboBox>(pnWeek, u"cboDayofWeek"_s);
    cboDayofWeek->SetBounds(140, 4, 80, 21);
    FillItems(cboDayofWeek, kWeekdays);
    pnWeek->SetVisible(false);

    pnMonth = panel(u"pnMonth"_s, 110, 13, 250, 90);
    // A monthly cycle has two forms: day 1..31 of every N months, or the chosen occurrence (1st to
    // 4th, or last) of a weekday every N months. The first form is the default.
    rdomonth_1 = radio(pnMonth, u"rdomonth_1"_s, u"每"_s, 4, 6, 36);
    meMonth_M1 = spin(pnMonth, u"meMonth_M1"_s, 40, 4, 41, 1, 99, 2, 1);
    label(pnMonth, u"lblPeriod8"_s, u"个月的"_s, 84, 8);
    meMonth_D = spin(pnMonth, u"meMonth_D"_s, 126, 4, 41, 1, 31, 2, 1);
    label(pnMonth, u"lblPeriod9"_s, u"日"_s, 170, 8);
    rdomonth_2 = radio(pnMonth, u"rdomonth_2"_s, u"每"_s, 4, 34, 36);
    meMonth_M2 = spin(pnMonth, u"meMonth_M2"_s, 40, 32, 41, 1, 99, 2, 1);
    label(pnMonth, u"lblPeriod10"_s, u"个月的"_s, 84, 36);
    cbo1Month_M2 = Create<TComboBox>(pnMonth, u"cbo1Month_M2"_s);
    cbo1Month_M2->SetBounds(126, 32, 60, 21);
    FillItems(cbo1Month_M2, {u"第 1 个"_s, u"第 2 个"_s, u"第 3 个"_s, u"第 4 个"_s, u"最后"_s});
    cbo2Month_M2 = Create<TComboBox>(pnMonth, u"cbo2Month_M2"_s);
    cbo2Month_M2->SetBounds(188, 32, 60, 21);
    FillItems(cbo2Month_M2, kWeekdays);
    rdomonth_1->SetChecked(true);
    pnMonth->SetVisible(false);

#ifndef KT_STANDALONE
    // The hourly panel sits lower and slightly further left than the other kind panels. Its edit
    // takes at most 6 characters, and key presses go to edEveryHourKeyPress.
    pnEveryHour = panel(u"pnEveryHour"_s, 103, 70, 250, 30);
    edEveryHour = Create<TKtEdit>(pnEveryHour, u"edEveryHour"_s);
    edEveryHour->SetCaption(u"每隔"_s);
    edEveryHour->SetBounds(34, 4, 50, 21);
    edEveryHour->SetMaxLength(6);
    label(pnEveryHour, u"lblPeriod12"_s, u"小时处理一次数据"_s, 88, 8);
    pnEveryHour->SetVisible(false);
#endif

    rdoEveryday->SetOnClick(Handler::Method(this, &TfrmBaseOpt::rdoEverydayClick));
    rdoEveryWeek->SetOnClick(Handler::Method(this, &TfrmBaseOpt::rdoEveryWeekClick));
    rdoEveryMonth->SetOnClick(Handler::Method(this, &TfrmBaseOpt::rdoEveryMonthClick));
    // This is guarded because rbEveryHour is only created outside standalone builds.
    if (rbEveryHour) rbEveryHour->SetOnClick(Handler::Method(this, &TfrmBaseOpt::rbEveryHourClick));
    rdomonth_1->SetOnClick(Handler::Method(this, &TfrmBaseOpt::rdomonth_1Click));
    rdomonth_2->SetOnClick(Handler::Method(this, &TfrmBaseOpt::rdomonth_2Click));
    // The interval edits share one exit check; meMonth_D, limited to day 1..31, has its own.
    for (auto* e : {meDay, meWeek, meMonth_M1, meMonth_M2})
        e->SetOnExit(Handler::Method(this, &TfrmBaseOpt::meDayExit));
    meMonth_D->SetOnExit(Handler::Method(this, &TfrmBaseOpt::meMonth_DExit));
#ifndef KT_STANDALONE
    if (edEveryHour) {
        edEveryHour->SetOnExit(Handler::Method(this, &TfrmBaseOpt::edEveryHourExit));
        edEveryHour->SetOnKeyPress(Handler::Method(this, &TfrmBaseOpt::edEveryHourKeyPress));
    }
#endif
}

// The range is a start date plus one of three ends: none, after 1..999 runs, or an end date.
// CheckPeriodDates checks meEndDate only when rbCycleRang_3 is chosen, and names lblPeriod11's
// caption in its message.
void TfrmBaseOpt::buildCycleRange() {
    gbCycleRang = Create<TGroupBox>(tsPeriodOption, u"gbCycleRang"_s);
    gbCycleRang->SetCaption(u"循环范围"_s);
    gbCycleRang->SetBounds(4, 152, 368, 92);

    lblPeriod11 = Create<TLabel>(gbCycleRang, u"lblPeriod11"_s);
    lblPeriod11->SetCaption(u"开始日期"_s);
    lblPeriod11->SetLeft(8);
    lblPeriod11->SetTop(20);
    meStartDate = Create<TMaskEdit>(gbCycleRang, u"meStartDate"_s);
    meStartDate->SetBounds(64, 16, 85, 21);
    meStartDate->SetHint(u"[F2]日期快手"_s);
    btnStartDate = Create<TF2Button>(gbCycleRang, u"btnStartDate"_s);
    btnStartDate->SetHint(u"日期快手"_s);
    btnStartDate->SetGlyphIndex(9);
    btnStartDate->SetF2Control(meStartDate);

    rbCycleRang_1 = Create<TKtRadioButton>(gbCycleRang, u"rbCycleRang_1"_s);
    rbCycleRang_1->SetCaption(u"没有退出日期"_s);
    rbCycleRang_1->SetBounds(8, 44, 120, 17);
    rbCycleRang_2 = Create<TKtRadioButton>(gbCycleRang, u"rbCycleRang_2"_s);
    rbCycleRang_2->SetCaption(u"在反复"_s);
    rbCycleRang_2->SetBounds(8, 68, 60, 17);
    meCycleRang_2 = Create<TKtSpinEdit>(gbCycleRang, u"meCycleRang_2"_s);
    meCycleRang_2->SetBounds(70, 66, 50, 21);
    SetSpin(meCycleRang_2, 1, 999, 3, 1);
    auto* times = Create<TLabel>(gbCycleRang, u"lblPeriod13"_s);
    times->SetCaption(u"次后退出"_s);
    times->SetLeft(124);
    times->SetTop(70);
    rbCycleRang_3 = Create<TKtRadioButton>(gbCycleRang, u"rbCycleRang_3"_s);
    rbCycleRang_3->SetCaption(u"退出日期"_s);
    rbCycleRang_3->SetBounds(180, 44, 80, 17);
    meEndDate = Create<TMaskEdit>(gbCycleRang, u"meEndDate"_s);
    meEndDate->SetBounds(260, 42, 80, 21);
    meEndDate->SetHint(u"[F2]日期快手"_s);
    btnEndDate = Create<TF2Button>(gbCycleRang, u"btnEndDate"_s);
    btnEndDate->SetHint(u"日期快手"_s);
    btnEndDate->SetGlyphIndex(9);
    btnEndDate->SetF2Control(meEndDate);
    // By default the cycle has no end date.
    rbCycleRang_1->SetChecked(true);

    rbCycleRang_1->SetOnClick(Handler::Method(this, &TfrmBaseOpt::rbCycleRang_1Click));
    rbCycleRang_2->SetOnClick(Handler::Method(this, &TfrmBaseOpt::rbCycleRang_2Click));
    rbCycleRang_3->SetOnClick(Handler::Method(this, &TfrmBaseOpt::rbCycleRang_3Click));
    meCycleRang_2->SetOnChange(Handler::Method(this, &TfrmBaseOpt::meCycleRang_2Change));
    // The run count uses the same exit check as the interval edits.
    meCycleRang_2->SetOnExit(Handler::Method(this, &TfrmBaseOpt::meDayExit));
    meEndDate->SetOnChange(Handler::Method(this, &TfrmBaseOpt::meEndDateChange));
    meEndDate->SetOnExit(Handler::Method(this, &TfrmBaseOpt::meEndDateExit));
}

// btnSpd right of btnOk, as high as it; btnOk moves left when the arrow would cover the
// button beside it.
void TfrmBaseOpt::placeSplitOk() {
    // Returns when either button is absent, for example in standalone builds without btnSpd.
    if (!btnSpd || !btnOk) return;
    auto place = [this] { btnSpd->SetBounds(btnOk->Left() + btnOk->Width(), btnOk->Top(), kSpdWidth, btnOk->Height()); };
    place();
    // The right edge of btnSpd plus a 2-pixel gap. Example: btnOk at left 300 and width 75 puts
    // btnSpd at 375..388, so right is 390; a btnCancel at 385 moves btnOk 5 pixels left to 295,
    // and btnSpd to 370.
    const int right = btnSpd->Left() + btnSpd->Width() + 2;
    // Only a cancel button starting right of btnOk and before that edge is cleared. One further
    // left or further right stays as it is.
    if (btnCancel && btnCancel->Left() > btnOk->Left() && btnCancel->Left() < right) {
        btnOk->SetLeft(btnOk->Left() - (right - btnCancel->Left()));
        place();
    }
    // Raising btnSpd puts it above its siblings, so it is drawn over anything it still overlaps.
    btnSpd->raise();
}

