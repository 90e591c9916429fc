// TfrmBaseOpt: controls, run-time choice, periodic page and the required parts of the schedule.
#include "forms/BaseOpt.h"
#include "forms/NextRunsPanel.h"
#include "forms/DateRuleEditor.h"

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
#include "lib/DateRules.h"
#include "lib/FormLogic.h"
#include "lib/LibStrs.h"
#include "lib/Schedule.h"
#include "platform/SysUtil.h"

#include <QAction>
#include <QDateTime>
#include <QImage>
#include <QMenu>
#include <QPainter>

using namespace Qt::StringLiterals;
using kt::EventArgs;
using kt::Handler;

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string U(const QString& s) { return s.toStdString(); }

// The pictures of the split OK button: leave the form after the job, or stay on it.
QImage OkPicture(bool exit) {
    QImage img(18, 18, QImage::Format_RGB32);
    const QColor transparent(0xFF, 0x00, 0xFF);
    img.fill(transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);
    QPen pen(exit ? QColor(0x00, 0x80, 0x00) : QColor(0x00, 0x00, 0x80));
    pen.setWidth(2);
    p.setPen(pen);
    if (exit) {
        // a tick and an arrow leaving to the right
        p.drawLine(2, 9, 6, 13);
        p.drawLine(6, 13, 12, 4);
        p.drawLine(11, 14, 16, 14);
        p.drawLine(14, 12, 16, 14);
    } else {
        // a tick inside a frame: done, and the form stays
        p.drawRect(2, 2, 13, 13);
        p.drawLine(5, 9, 8, 12);
        p.drawLine(8, 12, 13, 5);
    }
    p.end();
    img.setPixelColor(0, img.height() - 1, transparent);
    return img;
}

void SetSpin(TKtSpinEdit* e, int lo, int hi, int maxLen, int value) {
    e->SetMinValue(lo);
    e->SetMaxValue(hi);
    e->SetMaxLength(maxLen);
    e->SetValue(value);
}

void FillItems(TComboBox* c, const QStringList& items) {
    c->SetStyle(TComboBox::csDropDownList);
    c->Items()->SetText(items.join(u"\r\n"_s));
    c->SetItemIndex(0);
}

constexpr int kSpdWidth = 13;

const QStringList kWeekdays = {u"星期日"_s, u"星期一"_s, u"星期二"_s, u"星期三"_s,
                               u"星期四"_s, u"星期五"_s, u"星期六"_s};

} // namespace

TfrmBaseOpt::TfrmBaseOpt(QWidget* owner) : TfrmBaseGene(owner) {
    buildRunTime();
    buildBottomButtons();
    buildPeriodPage();
    btnInsert->SetOnClick(kt::Handler::Method(this, &TfrmBaseOpt::btnInsertClick));
}

TfrmBaseOpt::~TfrmBaseOpt() = default;

// ---- construction ------------------------------------------------------------------------

void TfrmBaseOpt::buildRunTime() {
    grpGenTime = Create<TGroupBox>(tsOption2, u"grpGenTime"_s);
    grpGenTime->SetCaption(u"生成时间"_s);
    grpGenTime->SetBounds(8, 36, 330, 120);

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
    rdoQueue->SetChecked(true);

    pnlTime = Create<TPanel>(grpGenTime, u"pnlTime"_s);
    pnlTime->SetBounds(10, 78, 310, 34);
    pnlTime->SetBevelOuter(TPanel::bvNone);
    pnlTime->SetCaption(QString());
    pnlTime->SetEnabled(false);

    edDate = Create<TMaskEdit>(pnlTime, u"edDate"_s);
    edDate->SetBounds(4, 6, 85, 21);
    edDate->SetHint(u"[F2]日期快手"_s);
    btnDate = Create<TF2Button>(pnlTime, u"btnDate"_s);
    btnDate->SetHint(u"日期快手"_s);
    btnDate->SetGlyphIndex(9);
    btnDate->SetF2Control(edDate);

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
    edHour = timeEdit(u"edHour"_s, u"时间: 时"_s, 23, 118);
    lblHour = unitLabel(u"lblHour"_s, u"时"_s, 158);
    edMin = timeEdit(u"edMin"_s, u"时间: 分"_s, 59, 174);
    lblMin = unitLabel(u"lblMin"_s, u"分"_s, 214);
    edSec = timeEdit(u"edSec"_s, u"时间: 秒"_s, 59, 230);
    lblSec = unitLabel(u"lblSec"_s, u"秒"_s, 270);

    chkNotify = Create<TBitCheckBox>(tsOption2, u"chkNotify"_s);
    chkNotify->SetCaption(u"完成后通知"_s);
    chkNotify->SetBounds(8, 166, 97, 17);
    btnNotify = Create<TF2Button>(tsOption2, u"btnNotify"_s);
    btnNotify->SetAutoAlign(false);
    btnNotify->SetGlyphIndex(39);
    btnNotify->SetHint(u"选择需要通知的用户"_s);
    btnNotify->SetBounds(108, 164, 21, 21);
    btnNotify->SetEnabled(false);

    // Kept for the layout of existing installations; never shown and never read.
    grpAlarm = Create<TGroupBox>(tsOption2, u"grpAlarm"_s);
    grpAlarm->SetCaption(u"通知方式"_s);
    grpAlarm->SetBounds(8, 190, 200, 44);
    grpAlarm->SetVisible(false);
    chkAlarm = Create<TBitCheckBox>(grpAlarm, u"chkAlarm"_s);
    chkAlarm->SetBounds(8, 18, 80, 17);
    chkKtPager = Create<TBitCheckBox>(grpAlarm, u"chkKtPager"_s);
    chkKtPager->SetBounds(100, 18, 80, 17);

    rdoRealTime->SetOnClick(Handler::Method(this, &TfrmBaseOpt::rdoQueueClick));
    rdoQueue->SetOnClick(Handler::Method(this, &TfrmBaseOpt::rdoQueueClick));
    rdoExceptTime->SetOnClick(Handler::Method(this, &TfrmBaseOpt::rdoExceptTimeClick));
    chkNotify->SetOnClick(Handler::Method(this, &TfrmBaseOpt::chkNotifyClick));
    btnNotify->SetOnClick(Handler::Method(this, &TfrmBaseOpt::btnNotifyClick));
}

void TfrmBaseOpt::buildBottomButtons() {
    btnPeriod = Create<TSpeedButton>(Panel1, u"btnPeriod"_s);
    btnPeriod->SetCaption(u"周期性"_s);
    btnPeriod->SetHint(u"周期性工作设置"_s);
    btnPeriod->SetGroupIndex(1);
    btnPeriod->SetAllowAllUp(true);
    btnPeriod->SetBounds(8, 9, 75, 25);
    btnPeriod->SetOnClick(Handler::Method(this, &TfrmBaseOpt::btnPeriodClick));

    btnSpd = Create<TSpeedButton>(Panel1, u"btnSpd"_s);
    btnSpd->SetCaption(u"▾"_s);
    btnSpd->SetBounds(0, 9, kSpdWidth, 25);
    btnSpd->SetOnClick(Handler::Method(this, &TfrmBaseOpt::btnSpdClick));

    btnOK01 = Create<TBitBtn>(Panel1, u"btnOK01"_s);
    btnOK01->SetGlyph(OkPicture(false));
    btnOK01->SetVisible(false);
    btnOK02 = Create<TBitBtn>(Panel1, u"btnOK02"_s);
    btnOK02->SetGlyph(OkPicture(true));
    btnOK02->SetVisible(false);
    btnOK02->SetOnClick(Handler([this](EventArgs& a) { btnOkClick(a); }));

    pmOKExit = new QMenu(this);
    pmOKExit->setObjectName(u"pmOKExit"_s);
    miOKExit = pmOKExit->addAction(QIcon(kt::GlyphCell(btnOK02->Glyph(), 1, 0)), u"处理后直接退出作业(&C)"_s);
    miOKExit->setObjectName(u"miOKExit"_s);
    miOKNoExit = pmOKExit->addAction(QIcon(kt::GlyphCell(btnOK01->Glyph(), 1, 0)), u"处理后并不退出作业(&B)"_s);
    miOKNoExit->setObjectName(u"miOKNoExit"_s);
    connect(miOKExit, &QAction::triggered, this, [this] { miOKExitClick(); });
    connect(miOKNoExit, &QAction::triggered, this, [this] { miOKNoExitClick(); });
}

void TfrmBaseOpt::buildPeriodPage() {
    tsPeriodOption = Create<TTabSheet>(pgOption, u"tsPeriodOption"_s);
    tsPeriodOption->SetCaption(u"周期性设置"_s);
    tsPeriodOption->SetTabVisible(false);
    tsPeriodOption->FOnShow = Handler::Method(this, &TfrmBaseOpt::tsPeriodOptionShow);

    lblPeriod1 = Create<TLabel>(tsPeriodOption, u"lblPeriod1"_s);
    lblPeriod1->SetCaption(u"运行时间"_s);
    lblPeriod1->SetLeft(8);
    lblPeriod1->SetTop(10);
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

    buildCyclePanels();
    buildCycleRange();
    buildDynamicFields();
}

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

    rdoEveryday = radio(gbCycleStyle, u"rdoEveryday"_s, u"每天"_s, 8, 18, 80);
    rdoEveryWeek = radio(gbCycleStyle, u"rdoEveryWeek"_s, u"每周"_s, 8, 40, 80);
    rdoEveryMonth = radio(gbCycleStyle, u"rdoEveryMonth"_s, u"每月"_s, 8, 62, 80);
    rbEveryHour = radio(gbCycleStyle, u"rbEveryHour"_s, u"每小时"_s, 8, 84, 80);
    rdoEveryday->SetChecked(true);

    pnDay = panel(u"pnDay"_s, 110, 13, 250, 90);
    label(pnDay, u"lblPeriod4"_s, u"每"_s, 4, 8);
    meDay = spin(pnDay, u"meDay"_s, 22, 4, 50, 1, 999, 3, 1);
    label(pnDay, u"lblPeriod5"_s, u"天"_s, 76, 8);

    pnWeek = panel(u"pnWeek"_s, 110, 13, 250, 90);
    label(pnWeek, u"lblPeriod6"_s, u" 重复于每"_s, 4, 8);
    meWeek = spin(pnWeek, u"meWeek"_s, 64, 4, 41, 1, 99, 2, 1);
    label(pnWeek, u"lblPeriod7"_s, u"周的"_s, 108, 8);
    cboDayofWeek = Create<TComboBox>(pnWeek, u"cboDayofWeek"_s);
    cboDayofWeek->SetBounds(140, 4, 80, 21);
    FillItems(cboDayofWeek, kWeekdays);
    pnWeek->SetVisible(false);

    pnMonth = panel(u"pnMonth"_s, 110, 13, 250, 90);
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

    pnEveryHour = panel(u"pnEveryHour"_s, 103, 70, 250, 30);
    edEveryHour = Create<TKtEdit>(pnEveryHour, u"edEveryHour"_s);
    edEveryHour->SetCaption(u"每隔"_s);
    edEveryHour->SetBounds(34, 4, 50, 21);
    edEveryHour->SetMaxLength(6);
    label(pnEveryHour, u"lblPeriod12"_s, u"小时处理一次数据"_s, 88, 8);
    pnEveryHour->SetVisible(false);

    rdoEveryday->SetOnClick(Handler::Method(this, &TfrmBaseOpt::rdoEverydayClick));
    rdoEveryWeek->SetOnClick(Handler::Method(this, &TfrmBaseOpt::rdoEveryWeekClick));
    rdoEveryMonth->SetOnClick(Handler::Method(this, &TfrmBaseOpt::rdoEveryMonthClick));
    rbEveryHour->SetOnClick(Handler::Method(this, &TfrmBaseOpt::rbEveryHourClick));
    rdomonth_1->SetOnClick(Handler::Method(this, &TfrmBaseOpt::rdomonth_1Click));
    rdomonth_2->SetOnClick(Handler::Method(this, &TfrmBaseOpt::rdomonth_2Click));
    for (auto* e : {meDay, meWeek, meMonth_M1, meMonth_M2})
        e->SetOnExit(Handler::Method(this, &TfrmBaseOpt::meDayExit));
    meMonth_D->SetOnExit(Handler::Method(this, &TfrmBaseOpt::meMonth_DExit));
    edEveryHour->SetOnExit(Handler::Method(this, &TfrmBaseOpt::edEveryHourExit));
    edEveryHour->SetOnKeyPress(Handler::Method(this, &TfrmBaseOpt::edEveryHourKeyPress));
}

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
    rbCycleRang_1->SetChecked(true);

    rbCycleRang_1->SetOnClick(Handler::Method(this, &TfrmBaseOpt::rbCycleRang_1Click));
    rbCycleRang_2->SetOnClick(Handler::Method(this, &TfrmBaseOpt::rbCycleRang_2Click));
    rbCycleRang_3->SetOnClick(Handler::Method(this, &TfrmBaseOpt::rbCycleRang_3Click));
    meCycleRang_2->SetOnChange(Handler::Method(this, &TfrmBaseOpt::meCycleRang_2Change));
    meCycleRang_2->SetOnExit(Handler::Method(this, &TfrmBaseOpt::meDayExit));
    meEndDate->SetOnChange(Handler::Method(this, &TfrmBaseOpt::meEndDateChange));
    meEndDate->SetOnExit(Handler::Method(this, &TfrmBaseOpt::meEndDateExit));
}

// ---- lifecycle ---------------------------------------------------------------------------

void TfrmBaseOpt::FormCreate() {
    TfrmBaseGene::FormCreate();
    NextRunsPanel = new TNextRunsPanel(this);
    ExitAfterOk = true;
    btnOk->SetGlyph(btnOK02->Glyph());
    edDate->Clear();
    // The periodic page stays the last page whatever pages the descendants add.
    tsPeriodOption->SetPageIndex(pgOption->PageCount() - 1);
    // The page change of the base runs first, then the schedule's.
    baseOptionChange_ = pgOption->OnChange();
    pgOption->SetOnChange(Handler([this](EventArgs& a) {
        baseOptionChange_(a);
        PeriodPageChange(a);
    }));
}

void TfrmBaseOpt::FormShow() {
    TfrmBaseGene::FormShow();
    placeSplitOk();
}

void TfrmBaseOpt::resizeEvent(QResizeEvent* e) {
    TfrmBaseGene::resizeEvent(e);
    placeSplitOk();
}

// btnSpd right of btnOk, as high as it; btnOk moves left when the arrow would cover the
// button beside it.
void TfrmBaseOpt::placeSplitOk() {
    if (!btnSpd || !btnOk) return;
    auto place = [this] { btnSpd->SetBounds(btnOk->Left() + btnOk->Width(), btnOk->Top(), kSpdWidth, btnOk->Height()); };
    place();
    const int right = btnSpd->Left() + btnSpd->Width() + 2;
    if (btnCancel && btnCancel->Left() > btnOk->Left() && btnCancel->Left() < right) {
        btnOk->SetLeft(btnOk->Left() - (right - btnCancel->Left()));
        place();
    }
    btnSpd->raise();
}

void TfrmBaseOpt::SetDefaults() {
    TfrmBaseGene::SetDefaults();
    EnvCount = 12;
    // After the report's own fields, before edPrintDate: the last four are the system ones.
    SetDateFields(u"edDate,meStartDate,meEndDate"_s);
}

bool TfrmBaseOpt::InitEnvironment(const kt::Variant& params) {
    if (!TfrmBaseGene::InitEnvironment(params)) return false;
    edDate->Clear();
    NotifyXml.clear();
    ApplyRights();
    if (!IsLibraryModule()) show();
    tsPeriodOption->SetTabVisible(btnPeriod->Down());
    PeriodFirstShow = true;
    return true;
}

void TfrmBaseOpt::SetServerName(TSocketConnection& connection) {
    connection.ServerName = u"ReportDeskS.dmReportDesk"_s;
}

void TfrmBaseOpt::LayoutSystemPage() {
    TfrmBaseGene::LayoutSystemPage();
    if (width() < 340) resize(340, height());
    if (height() < 275) resize(width(), 275);
    grpGenTime->SetBounds(8, 36, 330, 120);
    chkNotify->SetBounds(8, 166, chkNotify->Width(), chkNotify->Height());
    const int notifyLeft = UICodePage() == u"437"_s ? 160 : 108;
    btnNotify->SetBounds(notifyLeft, 164, btnNotify->Width(), btnNotify->Height());
}

void TfrmBaseOpt::F2Lookup(int key, QWidget* control) {
    TfrmBaseGene::F2Lookup(key, control);
    if (control != edDate && control != meStartDate && control != meEndDate) return;
    auto* edit = static_cast<TMaskEdit*>(control);
    // Without a date picker there is no answer: the entered date stays.
    const QString picked = PickDate(edit->Text());
    if (!picked.isEmpty()) edit->SetText(picked);
}

bool TfrmBaseOpt::CheckRunValue(QObject* control, const QString& text, QString& message) {
    if (!TfrmBaseGene::CheckRunValue(control, text, message)) return false;
    if (control != edEveryHour) return true;
    std::string typed;
    bool ok = !text.isEmpty();
    for (const QChar ch : text) {
        const char key = ch.unicode() < 0x80 ? char(ch.unicode()) : '\0';
        if (key == '\0' || !kt::EveryHourKeyAllowed(typed, key)) {
            ok = false;
            break;
        }
        typed += key;
    }
    if (ok && kt::EveryHourFieldExit(typed) == typed) return true;
    GetLangText(u"TfrmBaseOpt"_s, u"sRunHourInterval"_s, message, true,
                u"栏位“%1”只能输入大于 0 的小时数（数字及一个小数点），不能设定为“%2”。"_s);
    message = message.arg(u"%1"_s, text);
    return false;
}

// ---- required parts ----------------------------------------------------------------------

bool TfrmBaseOpt::onSystemOrPeriodPage(const QString& name) const {
    auto* w = qobject_cast<QWidget*>(FindComponent(name));
    if (!w) return false;
    return w == tsOption2 || w == tsPeriodOption || tsOption2->isAncestorOf(w) || tsPeriodOption->isAncestorOf(w);
}

void TfrmBaseOpt::SetRequiredFields(const QString& list) {
    const bool updating = RequiredUpdating;
    const std::string merged = kt::MergeRequiredList(U(RequiredList), U(list.trimmed()), [&](const std::string& name) {
        const bool schedulePage = onSystemOrPeriodPage(Q(name));
        return updating ? !schedulePage : schedulePage;
    });
    // One entry per control: the parts repeat names the kept entries already hold.
    QStringList entries, names;
    for (const QString& entry : Q(merged).split(u',', Qt::SkipEmptyParts)) {
        const QString name = Q(kt::ParseRequiredItem(U(entry)).name);
        bool seen = false;
        for (const QString& n : names) seen = seen || n.compare(name, Qt::CaseInsensitive) == 0;
        if (seen) continue;
        names << name;
        entries << entry;
    }
    TfrmBaseGene::SetRequiredFields(entries.join(u','));
}

void TfrmBaseOpt::updateRequired(const QStringList& parts) {
    std::vector<std::string> p;
    for (const auto& s : parts) p.push_back(U(s));
    RequiredUpdating = true;
    SetRequiredFields(Q(kt::JoinRequiredParts(p)));
    RequiredUpdating = false;
}

void TfrmBaseOpt::updateCycleRequired(kt::CycleKind kind, bool byWeekday) {
    CycleRequired = Q(kt::CycleRequiredFields(kind, byWeekday));
    updateRequired({BaseRequired, CycleRequired, RangeRequired, TimeRequired});
}

// ---- run time ----------------------------------------------------------------------------

bool TfrmBaseOpt::Periodic() const { return btnPeriod->Down(); }

void TfrmBaseOpt::rdoQueueClick(EventArgs&) {
    pnlTime->SetEnabled(false);
    TimeRequired = Q(kt::TimeRequiredFields(false));
    // The schedule's parts only count while the periodic page is in use: a hidden page must
    // not hold back the job.
    if (Periodic())
        updateRequired({CycleRequired, RangeRequired, TimeRequired});
    else
        updateRequired({TimeRequired});
}

void TfrmBaseOpt::rdoExceptTimeClick(EventArgs&) {
    pnlTime->SetEnabled(true);
    TimeRequired = Q(kt::TimeRequiredFields(true));
    if (Periodic())
        updateRequired({CycleRequired, RangeRequired, TimeRequired});
    else
        updateRequired({TimeRequired});
}

QString TfrmBaseOpt::todayText() { return Q(kt::FormatDateByKind(DateType(), U(DateSeparator()), kt::Today())); }

void TfrmBaseOpt::placeKindPanels() {
    for (auto* p : {pnDay, pnWeek, pnMonth}) p->SetBounds(110, 13, p->Width(), p->Height());
    pnEveryHour->SetBounds(103, 70, pnEveryHour->Width(), pnEveryHour->Height());
}

void TfrmBaseOpt::btnPeriodClick(EventArgs&) {
    pnEdit->SetVisible(false);
    SetActiveControl(Panel1);
    const bool down = btnPeriod->Down();
    tsPeriodOption->SetTabVisible(down);
    if (down) {
        if (PeriodFirstShow) {
            BaseRequired = RequiredList;
            placeKindPanels();
        }
        InitPeriodPage();
        pgOption->SetActivePage(tsPeriodOption);
        grpGenTime->SetEnabled(false);
        rdoExceptTime->SetChecked(true);
        pnlTime->SetEnabled(true);
        CheckDateField(edDate, true);
        edDate->SetText(meStartDate->Text());
        TimeRequired = Q(kt::TimeRequiredFields(true));
        updateRequired({CycleRequired, RangeRequired, TimeRequired});
    } else {
        pgOption->SetActivePageIndex(0);
        grpGenTime->SetEnabled(true);
        rdoQueue->SetChecked(true);
        EventArgs a;
        a.sender = rdoQueue;
        rdoQueueClick(a);
        TimeRequired.clear();
        updateRequired({TimeRequired});
    }
}

void TfrmBaseOpt::InitPeriodPage() {
    try {
        if (PeriodFirstShow) {
            for (auto* c : {cboDayofWeek, cbo1Month_M2, cbo2Month_M2}) c->SetItemIndex(0);
            for (auto* e : {meDay, meWeek, meMonth_M1, meMonth_D, meMonth_M2}) e->SetText(u"1"_s);
            BuildDateRules();
        }
        CheckDateField(meStartDate, true);
        meStartDate->SetText(todayText());
        CycleRequired = Q(kt::CycleRequiredFields(kt::CycleKind::Daily, false));
        if (!PeriodFirstShow) {
            EventArgs none;
            cboconditionChange(none);
            switch (SelectedCycleKind()) {
            case kt::CycleKind::Daily: rdoEverydayClick(none); break;
            case kt::CycleKind::Weekly: rdoEveryWeekClick(none); break;
            case kt::CycleKind::Monthly:
                rdoEveryMonthClick(none);
                if (rdomonth_2->Checked())
                    rdomonth_2Click(none);
                else
                    rdomonth_1Click(none);
                break;
            case kt::CycleKind::Hourly: rbEveryHourClick(none); break;
            }
        }
        PeriodFirstShow = false;
    } catch (const std::exception& e) {
        RecordError(Q(e.what()));
        if (cbocondition->Items()->Count() > 0) cbocondition->SetItemIndex(0);
    }
}

void TfrmBaseOpt::tsPeriodOptionShow(EventArgs&) {
    if (width() < 538) resize(538, height());
    if (height() < 424) resize(width(), 424);
}

void TfrmBaseOpt::PeriodPageChange(EventArgs&) {
    if (!Periodic()) return;
    BuildCycle();
    const QString first = FirstRunDate(ToStoredDate(meStartDate->Text()), CycleValue);
    CheckDateField(edDate, true);
    if (SelectedCycleKind() != kt::CycleKind::Hourly) {
        edDate->SetText(Q(kt::FormatDateByKind(DateType(), U(DateSeparator()), kt::Date8ToDateTime(U(first)))));
        edHour->SetText(sePeriodHour->Text());
        edMin->SetText(sePeriodMin->Text());
    } else {
        const QTime now = QTime::currentTime();
        edDate->SetText(todayText());
        edHour->SetText(now.toString(u"hh"_s));
        edMin->SetText(now.toString(u"mm"_s));
    }
}

// ---- cycle kinds and range ---------------------------------------------------------------

kt::CycleKind TfrmBaseOpt::SelectedCycleKind() const {
    if (rdoEveryWeek->Checked()) return kt::CycleKind::Weekly;
    if (rdoEveryMonth->Checked()) return kt::CycleKind::Monthly;
    if (rbEveryHour->Checked()) return kt::CycleKind::Hourly;
    return kt::CycleKind::Daily;
}

void TfrmBaseOpt::showKindPanel(TPanel* panel) {
    for (auto* p : {pnDay, pnWeek, pnMonth}) {
        if (p == panel) p->SetBounds(110, 13, p->Width(), p->Height());
        p->SetVisible(p == panel);
    }
    if (panel == pnEveryHour) pnEveryHour->SetBounds(103, 70, pnEveryHour->Width(), pnEveryHour->Height());
    pnEveryHour->SetVisible(panel == pnEveryHour);
}

void TfrmBaseOpt::rdoEverydayClick(EventArgs&) {
    showKindPanel(pnDay);
    updateCycleRequired(kt::CycleKind::Daily, false);
}

void TfrmBaseOpt::rdoEveryWeekClick(EventArgs&) {
    showKindPanel(pnWeek);
    updateCycleRequired(kt::CycleKind::Weekly, false);
}

void TfrmBaseOpt::rdoEveryMonthClick(EventArgs&) {
    showKindPanel(pnMonth);
    updateCycleRequired(kt::CycleKind::Monthly, rdomonth_2->Checked());
}

void TfrmBaseOpt::rbEveryHourClick(EventArgs&) {
    showKindPanel(pnEveryHour);
    updateCycleRequired(kt::CycleKind::Hourly, false);
}

void TfrmBaseOpt::rdomonth_1Click(EventArgs&) { updateCycleRequired(kt::CycleKind::Monthly, false); }

void TfrmBaseOpt::rdomonth_2Click(EventArgs&) { updateCycleRequired(kt::CycleKind::Monthly, true); }

void TfrmBaseOpt::rbCycleRang_1Click(EventArgs&) {
    RangeRequired = Q(kt::RangeRequiredFields(kt::CycleRange::NoEnd));
    updateRequired({BaseRequired, CycleRequired, RangeRequired, TimeRequired});
}

void TfrmBaseOpt::rbCycleRang_2Click(EventArgs&) {
    RangeRequired = Q(kt::RangeRequiredFields(kt::CycleRange::AfterRuns));
    updateRequired({BaseRequired, CycleRequired, RangeRequired, TimeRequired});
}

void TfrmBaseOpt::rbCycleRang_3Click(EventArgs&) {
    RangeRequired = Q(kt::RangeRequiredFields(kt::CycleRange::EndDate));
    updateRequired({BaseRequired, CycleRequired, RangeRequired, TimeRequired});
}

void TfrmBaseOpt::meCycleRang_2Change(EventArgs&) {
    if (!rbCycleRang_2->Checked()) rbCycleRang_2->SetChecked(true);
}

void TfrmBaseOpt::meEndDateChange(EventArgs&) {
    // Giving the field its mask (when it is entered) changes the text too; only a date the
    // user put there chooses the end-date range.
    if (ToStoredDate(meEndDate->Text()).isEmpty()) return;
    if (!rbCycleRang_3->Checked()) rbCycleRang_3->SetChecked(true);
}

// ---- exit rules --------------------------------------------------------------------------

namespace {
template <class E> void ApplyExitRule(QObject* sender, std::string (*rule)(std::string_view)) {
    if (auto* e = qobject_cast<E*>(sender)) {
        const QString now = Q(rule(U(e->Text())));
        if (now != e->Text()) e->SetText(now);
    }
}
} // namespace

void TfrmBaseOpt::meDayExit(EventArgs& a) { ApplyExitRule<TKtSpinEdit>(a.sender, &kt::CountFieldExit); }

void TfrmBaseOpt::meMonth_DExit(EventArgs& a) { ApplyExitRule<TKtSpinEdit>(a.sender, &kt::MonthDayFieldExit); }

void TfrmBaseOpt::sePeriodHourExit(EventArgs& a) {
    ApplyExitRule<TKtSpinEdit>(a.sender, &kt::HourMinuteFieldExit);
}

void TfrmBaseOpt::edEveryHourExit(EventArgs& a) { ApplyExitRule<TKtEdit>(a.sender, &kt::EveryHourFieldExit); }

void TfrmBaseOpt::edEveryHourKeyPress(EventArgs& a) {
    const QChar ch = a.ch;
    if (ch.isNull()) return;
    const char key = ch.unicode() < 0x80 ? static_cast<char>(ch.unicode()) : '\0';
    if (key == '\0' || !kt::EveryHourKeyAllowed(U(edEveryHour->Text()), key)) a.ch = QChar();
}

void TfrmBaseOpt::meEndDateExit(EventArgs&) {
    if (!rbCycleRang_3->Checked()) return;
    const std::string start = U(ToStoredDate(meStartDate->Text()));
    const std::string end = U(ToStoredDate(meEndDate->Text()));
    if (kt::EndDateBeforeStart(start, end)) {
        CheckFailed = true;
        ShowCodedMessage(Q(kt::EndDateMessage(U(rbCycleRang_3->Caption()), U(lblPeriod11->Caption()))));
        meEndDate->SetFocus();
    } else {
        CheckFailed = false;
    }
}

// ---- cycle record and first run date -----------------------------------------------------

kt::PeriodInput TfrmBaseOpt::PeriodInputFromPage() {
    kt::PeriodInput in;
    in.kind = SelectedCycleKind();
    in.dayText = U(meDay->Text());
    in.weekText = U(meWeek->Text());
    in.weekday = cboDayofWeek->ItemIndex();
    in.monthlyByWeekday = rdomonth_2->Checked();
    in.monthM1Text = U(meMonth_M1->Text());
    in.monthDayText = U(meMonth_D->Text());
    in.monthM2Text = U(meMonth_M2->Text());
    in.occurrence = cbo1Month_M2->ItemIndex();
    in.monthWeekday = cbo2Month_M2->ItemIndex();
    in.everyHourText = U(edEveryHour->Text());
    in.runHour = sePeriodHour->Text().trimmed().toInt();
    in.runMinute = sePeriodMin->Text().trimmed().toInt();
    in.range = rbCycleRang_2->Checked()   ? kt::CycleRange::AfterRuns
               : rbCycleRang_3->Checked() ? kt::CycleRange::EndDate
                                          : kt::CycleRange::NoEnd;
    in.runCountText = U(meCycleRang_2->Text());
    in.startDate8 = U(ToStoredDate(meStartDate->Text()));
    in.endDate8 = U(ToStoredDate(meEndDate->Text()));
    return in;
}

void TfrmBaseOpt::BuildCycle() {
    try {
        CycleValue = kt::BuildCycleRecord(PeriodInputFromPage());
    } catch (const std::exception&) {
        // The record stays as far as it was built.
    }
}

QString TfrmBaseOpt::FirstRunDate(const QString& start8, const kt::Variant& cycle) const {
    return Q(kt::FirstRunDate(U(start8), cycle));
}
