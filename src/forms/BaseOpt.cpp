// TfrmBaseOpt: lifecycle, run-time choice, periodic switch and page, cycle kinds and range, the
// exit rules of the schedule's fields, the required parts and the cycle record. The controls
// are built in BaseOptPages.cpp.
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

// Q and U convert between the Qt strings of the controls and the std::string the kt schedule
// functions take and return.
QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string U(const QString& s) { return s.toStdString(); }

} // namespace

// The build steps create the run-time group, the bottom buttons and the periodic page, so every
// control FormCreate and InitEnvironment use already exists; btnInsert is wired only after that.
TfrmBaseOpt::TfrmBaseOpt(QWidget* owner) : TfrmBaseGene(owner) {
    buildRunTime();
    buildBottomButtons();
    buildPeriodPage();
    btnInsert->SetOnClick(kt::Handler::Method(this, &TfrmBaseOpt::btnInsertClick));
}

TfrmBaseOpt::~TfrmBaseOpt() = default;

// ---- lifecycle ---------------------------------------------------------------------------

void TfrmBaseOpt::FormCreate() {
    // The base form is set up first; then ExitAfterOk starts true, and btnOk takes the glyph of
    // btnOK02 to match it.
    TfrmBaseGene::FormCreate();
    NextRunsPanel = new TNextRunsPanel(this);
    ExitAfterOk = true;
    btnOk->SetGlyph(btnOK02->Glyph());
    edDate->Clear();
    // The periodic page stays the last page whatever pages the descendants add.
    tsPeriodOption->SetPageIndex(pgOption->PageCount() - 1);
    // The page change of the base runs first, then the schedule's.
    baseOptionChange_ = pgOption->OnChange();
    // The base handler is captured before it is replaced, so a page change runs the base behaviour
    // first and then refreshes the first-run fields.
    pgOption->SetOnChange(Handler([this](EventArgs& a) {
        baseOptionChange_(a);
        PeriodPageChange(a);
    }));
}

void TfrmBaseOpt::FormShow() {
    TfrmBaseGene::FormShow();
    // The split OK button is placed again on show and on every resize, so it follows the bottom
    // panel's size.
    placeSplitOk();
}

void TfrmBaseOpt::resizeEvent(QResizeEvent* e) {
    TfrmBaseGene::resizeEvent(e);
    placeSplitOk();
}

void TfrmBaseOpt::SetDefaults() {
    TfrmBaseGene::SetDefaults();
    // The three schedule date edits are registered as date fields after the base defaults are set.
    EnvCount = 12;
    // After the report's own fields, before edPrintDate: the last four are the system ones.
    SetDateFields(u"edDate,meStartDate,meEndDate"_s);
}

// If the base setup fails, nothing here runs. Resetting PeriodFirstShow makes the next periodic
// click fill in the page defaults again and take a fresh BaseRequired snapshot. The periodic tab's
// visibility follows btnPeriod.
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
    // These minimums keep grpGenTime (330 wide at left 8) and the notify controls below it inside
    // the form. btnNotify may be absent, so it is placed only when it exists.
    if (width() < 340) resize(340, height());
    if (height() < 275) resize(width(), 275);
    grpGenTime->SetBounds(8, 36, 330, 120);
    chkNotify->SetBounds(8, 166, chkNotify->Width(), chkNotify->Height());
    const int notifyLeft = UICodePage() == u"437"_s ? 160 : 108;
    if (btnNotify) btnNotify->SetBounds(notifyLeft, 164, btnNotify->Width(), btnNotify->Height());
}

void TfrmBaseOpt::F2Lookup(int key, QWidget* control) {
    TfrmBaseGene::F2Lookup(key, control);
    // Only edDate, meStartDate and meEndDate get the date picker; the header declares all three as
    // TMaskEdit, which is what the cast relies on.
    if (control != edDate && control != meStartDate && control != meEndDate) return;
    auto* edit = static_cast<TMaskEdit*>(control);
    // Without a date picker there is no answer: the entered date stays.
    const QString picked = PickDate(edit->Text());
    if (!picked.isEmpty()) edit->SetText(picked);
}

// The base check must pass first. Without KT_STANDALONE, only edEveryHour gets the extra check.
bool TfrmBaseOpt::CheckRunValue(QObject* control, const QString& text, QString& message) {
    if (!TfrmBaseGene::CheckRunValue(control, text, message)) return false;
#ifdef KT_STANDALONE
    Q_UNUSED(control);
    return true; // no hourly field
#else
    if (control != edEveryHour) return true;
    std::string typed;
    // The text is replayed one character at a time through the same filter as the key-press
    // handler. Empty text, any non-ASCII character or any refused key rejects it. The value must
    // then survive the exit rule unchanged: "0" passes the key filter, but the rule turns it into
    // "1", so it is rejected.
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
    // With two arguments, arg fills %1 with a literal "%1", which keeps a placeholder open, and
    // puts the typed text into %2.
    message = message.arg(u"%1"_s, text);
    return false;
#endif
}

// ---- required parts ----------------------------------------------------------------------

bool TfrmBaseOpt::onSystemOrPeriodPage(const QString& name) const {
    // Names that do not resolve to a widget count as off-page. A widget counts when it is
    // tsOption2 or tsPeriodOption itself, or lies anywhere inside either one.
    auto* w = qobject_cast<QWidget*>(FindComponent(name));
    if (!w) return false;
    return w == tsOption2 || w == tsPeriodOption || tsOption2->isAncestorOf(w) || tsPeriodOption->isAncestorOf(w);
}

void TfrmBaseOpt::SetRequiredFields(const QString& list) {
    const bool updating = RequiredUpdating;
    // RequiredUpdating is read once before the merge. During updateRequired the predicate flags
    // names outside the system and periodic pages; otherwise it flags names on them.
    const std::string merged = kt::MergeRequiredList(U(RequiredList), U(list.trimmed()), [&](const std::string& name) {
        const bool schedulePage = onSystemOrPeriodPage(Q(name));
        return updating ? !schedulePage : schedulePage;
    });
    // One entry per control: the parts repeat names the kept entries already hold.
    QStringList entries, names;
    // The first entry for each name wins, and names compare without case. Merging "a,b,A" keeps
    // "a,b".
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

// RequiredUpdating is true only for the duration of this call, which is how SetRequiredFields
// tells schedule-driven updates apart from outside ones.
void TfrmBaseOpt::updateRequired(const QStringList& parts) {
    std::vector<std::string> p;
    for (const auto& s : parts) p.push_back(U(s));
    RequiredUpdating = true;
    SetRequiredFields(Q(kt::JoinRequiredParts(p)));
    RequiredUpdating = false;
}

void TfrmBaseOpt::updateCycleRequired(kt::CycleKind kind, bool byWeekday) {
    // Only the cycle part is recomputed. The base, range and time parts keep their last values and
    // are joined with it.
    CycleRequired = Q(kt::CycleRequiredFields(kind, byWeekday));
    updateRequired({BaseRequired, CycleRequired, RangeRequired, TimeRequired});
}

// ---- run time ----------------------------------------------------------------------------

bool TfrmBaseOpt::Periodic() const { return btnPeriod->Down(); }

// Queued runs take no time, so the time panel is disabled and the time part is computed for the
// no-time case.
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

// Today's date is formatted with the form's DateType and DateSeparator, so it matches what the
// date edits expect.
QString TfrmBaseOpt::todayText() { return Q(kt::FormatDateByKind(DateType(), U(DateSeparator()), kt::Today())); }

// The three kind panels share one spot and the hourly panel has its own; pnEveryHour can be null.
void TfrmBaseOpt::placeKindPanels() {
    for (auto* p : {pnDay, pnWeek, pnMonth}) p->SetBounds(110, 13, p->Width(), p->Height());
    if (pnEveryHour) pnEveryHour->SetBounds(103, 70, pnEveryHour->Width(), pnEveryHour->Height());
}

// The editor panel is hidden and focus moves to Panel1 before the page switch.
void TfrmBaseOpt::btnPeriodClick(EventArgs&) {
    pnEdit->SetVisible(false);
    SetActiveControl(Panel1);
    const bool down = btnPeriod->Down();
    tsPeriodOption->SetTabVisible(down);
    if (down) {
        // BaseRequired is captured only on the first periodic show, before any schedule part is
        // merged in, so it holds the report's own required fields.
        if (PeriodFirstShow) {
            BaseRequired = RequiredList;
            placeKindPanels();
        }
        InitPeriodPage();
        pgOption->SetActivePage(tsPeriodOption);
        grpGenTime->SetEnabled(false);
        // A periodic job always uses an explicit time: the run-time group is locked, "except time"
        // is forced and the time panel is enabled.
        rdoExceptTime->SetChecked(true);
        pnlTime->SetEnabled(true);
        CheckDateField(edDate, true);
        // InitPeriodPage has just set meStartDate to today, so edDate starts at today as well.
        edDate->SetText(meStartDate->Text());
        TimeRequired = Q(kt::TimeRequiredFields(true));
        updateRequired({CycleRequired, RangeRequired, TimeRequired});
    } else {
        pgOption->SetActivePageIndex(0);
        grpGenTime->SetEnabled(true);
        rdoQueue->SetChecked(true);
        EventArgs a;
        a.sender = rdoQueue;
        // rdoQueueClick is called directly with rdoQueue as sender, so the time panel and its
        // required part are reset. TimeRequired is then cleared, which leaves only an empty part
        // for the final update.
        rdoQueueClick(a);
        TimeRequired.clear();
        updateRequired({TimeRequired});
    }
}

void TfrmBaseOpt::InitPeriodPage() {
    try {
        // On the first show, every combo goes to its first item, every count to 1, and the date
        // rules are built.
        if (PeriodFirstShow) {
            for (auto* c : {cboDayofWeek, cbo1Month_M2, cbo2Month_M2}) c->SetItemIndex(0);
            for (auto* e : {meDay, meWeek, meMonth_M1, meMonth_D, meMonth_M2}) e->SetText(u"1"_s);
            BuildDateRules();
        }
        CheckDateField(meStartDate, true);
        meStartDate->SetText(todayText());
        CycleRequired = Q(kt::CycleRequiredFields(kt::CycleKind::Daily, false));
        // On later shows, the condition and kind handlers run again, so the panels and required
        // parts match the selections that were kept.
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
            case kt::CycleKind::Hourly:
                if (rbEveryHour) rbEveryHourClick(none);
                break;
            }
        }
        // If anything above throws, this line is skipped and the next call treats the page as
        // shown for the first time again.
        PeriodFirstShow = false;
    } catch (const std::exception& e) {
        RecordError(Q(e.what()));
        // After an error, the condition combo falls back to its first item, but only when it has
        // items.
        if (cbocondition->Items()->Count() > 0) cbocondition->SetItemIndex(0);
    }
}

void TfrmBaseOpt::tsPeriodOptionShow(EventArgs&) {
    // The periodic page needs at least 538×424; larger sizes are kept.
    if (width() < 538) resize(538, height());
    if (height() < 424) resize(width(), 424);
}

void TfrmBaseOpt::PeriodPageChange(EventArgs&) {
    // A page change does nothing here unless the job is periodic.
    if (!Periodic()) return;
    // The cycle record is rebuilt before the first run date is computed, so the date reflects the
    // current page.
    BuildCycle();
    const QString first = FirstRunDate(ToStoredDate(meStartDate->Text()), CycleValue);
    CheckDateField(edDate, true);
    if (SelectedCycleKind() != kt::CycleKind::Hourly) {
        edDate->SetText(Q(kt::FormatDateByKind(DateType(), U(DateSeparator()), kt::Date8ToDateTime(U(first)))));
        edHour->SetText(sePeriodHour->Text());
        edMin->SetText(sePeriodMin->Text());
    } else {
        // The hourly kind has no first-run date, so the job starts today at the current hour and
        // minute.
        const QTime now = QTime::currentTime();
        edDate->SetText(todayText());
        edHour->SetText(now.toString(u"hh"_s));
        edMin->SetText(now.toString(u"mm"_s));
    }
}

// ---- cycle kinds and range ---------------------------------------------------------------

kt::CycleKind TfrmBaseOpt::SelectedCycleKind() const {
    // The order of checks decides the kind: weekly, then monthly, then hourly. Daily is also the
    // result when nothing is checked, and rbEveryHour may be null.
    if (rdoEveryWeek->Checked()) return kt::CycleKind::Weekly;
    if (rdoEveryMonth->Checked()) return kt::CycleKind::Monthly;
    if (rbEveryHour && rbEveryHour->Checked()) return kt::CycleKind::Hourly;
    return kt::CycleKind::Daily;
}

// Only the chosen panel is shown and moved into place. Passing pnEveryHour hides all three other
// panels.
void TfrmBaseOpt::showKindPanel(TPanel* panel) {
    for (auto* p : {pnDay, pnWeek, pnMonth}) {
        if (p == panel) p->SetBounds(110, 13, p->Width(), p->Height());
        p->SetVisible(p == panel);
    }
    if (!pnEveryHour) return; // the standalone build has no hourly kind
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

// Monthly by day-of-month and monthly by weekday differ only in the cycle part of the required
// list.
void TfrmBaseOpt::rdomonth_1Click(EventArgs&) { updateCycleRequired(kt::CycleKind::Monthly, false); }

void TfrmBaseOpt::rdomonth_2Click(EventArgs&) { updateCycleRequired(kt::CycleKind::Monthly, true); }

// Each range choice recomputes the range part and rebuilds the full list, base part included.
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
    // Typing a run count selects the after-runs range.
    if (!rbCycleRang_2->Checked()) rbCycleRang_2->SetChecked(true);
}

void TfrmBaseOpt::meEndDateChange(EventArgs&) {
    // Giving the field its mask (when it is entered) changes the text too; only a date the
    // user put there chooses the end-date range.
    if (ToStoredDate(meEndDate->Text()).isEmpty()) return;
    // Entering an end date selects the end-date range.
    if (!rbCycleRang_3->Checked()) rbCycleRang_3->SetChecked(true);
}

// ---- exit rules --------------------------------------------------------------------------

namespace {
// Senders of any other type are ignored. The text is written back only when the rule changed it,
// so an unchanged field is not touched.
template <class E> void ApplyExitRule(QObject* sender, std::string (*rule)(std::string_view)) {
    if (auto* e = qobject_cast<E*>(sender)) {
        const QString now = Q(rule(U(e->Text())));
        if (now != e->Text()) e->SetText(now);
    }
}
} // namespace

// The count fields share this handler and its rule.
void TfrmBaseOpt::meDayExit(EventArgs& a) { ApplyExitRule<TKtSpinEdit>(a.sender, &kt::CountFieldExit); }

void TfrmBaseOpt::meMonth_DExit(EventArgs& a) { ApplyExitRule<TKtSpinEdit>(a.sender, &kt::MonthDayFieldExit); }

void TfrmBaseOpt::sePeriodHourExit(EventArgs& a) {
    ApplyExitRule<TKtSpinEdit>(a.sender, &kt::HourMinuteFieldExit);
}

#ifndef KT_STANDALONE
void TfrmBaseOpt::edEveryHourExit(EventArgs& a) { ApplyExitRule<TKtEdit>(a.sender, &kt::EveryHourFieldExit); }

// The key is checked against the current text before it is added. A null character is let through
// untouched; a refused or non-ASCII key is swallowed by clearing a.ch.
void TfrmBaseOpt::edEveryHourKeyPress(EventArgs& a) {
    const QChar ch = a.ch;
    if (ch.isNull()) return;
    const char key = ch.unicode() < 0x80 ? static_cast<char>(ch.unicode()) : '\0';
    if (key == '\0' || !kt::EveryHourKeyAllowed(U(edEveryHour->Text()), key)) a.ch = QChar();
}
#endif

void TfrmBaseOpt::meEndDateExit(EventArgs&) {
    // The end date is compared with the start only under the end-date range. On failure,
    // CheckFailed is set and focus goes back to meEndDate; a valid pair clears the flag.
    if (!rbCycleRang_3->Checked()) return;
    const std::string start = U(ToStoredDate(meStartDate->Text()));
    const std::string end = U(ToStoredDate(meEndDate->Text()));
    if (kt::EndDateBeforeStart(start, end)) {
        CheckFailed = true;
        // The message is built from the range's caption and the start-date label's caption, so it
        // reads in the interface language.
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
    if (edEveryHour) in.everyHourText = U(edEveryHour->Text());
    // Hour or minute text that is not a number becomes 0.
    in.runHour = sePeriodHour->Text().trimmed().toInt();
    in.runMinute = sePeriodMin->Text().trimmed().toInt();
    // After-runs takes precedence over end-date, and no-end is the default.
    in.range = rbCycleRang_2->Checked()   ? kt::CycleRange::AfterRuns
               : rbCycleRang_3->Checked() ? kt::CycleRange::EndDate
                                          : kt::CycleRange::NoEnd;
    // Both dates go through ToStoredDate, so the library gets the stored "YYYYMMDD" form rather
    // than the displayed text.
    in.runCountText = U(meCycleRang_2->Text());
    in.startDate8 = U(ToStoredDate(meStartDate->Text()));
    in.endDate8 = U(ToStoredDate(meEndDate->Text()));
    return in;
}

void TfrmBaseOpt::BuildCycle() {
    try {
        // If BuildCycleRecord throws, the assignment never happens, so CycleValue keeps the record
        // of the last successful build.
        CycleValue = kt::BuildCycleRecord(PeriodInputFromPage());
    } catch (const std::exception&) {
        // The record stays as far as it was built.
    }
}

QString TfrmBaseOpt::FirstRunDate(const QString& start8, const kt::Variant& cycle) const {
    // The kt function does the computation; this wrapper only converts the strings in both
    // directions.
    return Q(kt::FirstRunDate(U(start8), cycle));
}
