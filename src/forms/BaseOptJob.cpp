// TfrmBaseOpt: the job record of a scheduled job, its submission to the server's queue, the
// close-or-stay choice, the notification recipients, the user's rights and the scheme items.
#include "forms/BaseOpt.h"

#include "controls/BtChkBox.h"
#include "controls/F2Button.h"
#include "controls/KtButtons.h"
#include "controls/KtPages.h"
#include "controls/KtRadioButton.h"
#include "controls/KtRadioGroup.h"
#include "controls/KtSpin.h"
#include "controls/KtStdCtrls.h"
#include "controls/ExtPage.h"
#include "controls/SelectPnl.h"
#include "forms/GeneConditionCF.h"
#ifndef KT_STANDALONE
#include "forms/KtNotify.h"
#endif
#include "lib/FormLogic.h"
#include "lib/JobRecord.h"
#include "lib/LibStrs.h"
#include "platform/Automation.h"
#include "platform/SysUtil.h"

#include <QAction>
#include <QMenu>

using namespace Qt::StringLiterals;
using kt::EventArgs;
using kt::Variant;

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string U(const QString& s) { return s.toStdString(); }

const char* const kPortalStartupQuery = "SELECT MA003 FROM KTQINTMA WHERE MA001='StartupPortal' ";
const char* const kPortalServiceQuery = "SELECT MA003 FROM KTQINTMA WHERE MA001='Portal WS' ";

// First row, first column of a counter answer; nullopt when there is none.
std::optional<QString> FirstCell(const Variant& answerIn) {
    const Variant answer = answerIn.deref();
    if (answer.isEmptyOrNull() || !answer.isArray() || answer.elementCount() == 0) return std::nullopt;
    try {
        Variant cell = answer.dimCount() == 2 ? answer.at(answer.lowBound(1), answer.lowBound(2))
                                              : answer.at(answer.lowBound());
        cell = cell.deref();
        if (cell.isArray()) {
            if (cell.elementCount() == 0) return std::nullopt;
            cell = cell.at(cell.lowBound()).deref();
        }
        if (cell.isNull()) return std::nullopt;
        return Q(cell.toString());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

// ---- environment settings ----------------------------------------------------------------

bool TfrmBaseOpt::GetEnvSettings(Variant& env, int count) {
    if (!TfrmBaseGene::GetEnvSettings(env, count)) return false;
    const bool periodic = Periodic();
    if (periodic) env.at(9) = Variant(U(JobKind.toLower()));

    env.at(11) = Variant::FromDate(kt::Now());
    env.at(10) = Variant(rdoRealTime->Checked() ? 1 : 0);
    if (rdoExceptTime->Checked()) {
        env.at(10) = Variant(2);
        double date = 0;
        bool hourly = false;
        if (periodic) {
            BuildCycle();
            FirstRunText = FirstRunDate(ToStoredDate(meStartDate->Text()), CycleValue);
            edHour->SetText(sePeriodHour->Text());
            edMin->SetText(sePeriodMin->Text());
            edSec->SetText(u"00"_s);
            hourly = SelectedCycleKind() == kt::CycleKind::Hourly;
            date = kt::Date8ToDateTime(U(FirstRunText));
        } else {
            // A date that is not on the calendar is no run date (it would roll into the next
            // month).
            const QString stored = ToStoredDate(edDate->Text());
            if (stored.size() == 8 && kt::IsValidDate8(U(stored)))
                date = kt::ParseDateByKind(U(edDate->Text().trimmed()), DateType(), U(DateSeparator()));
        }
        if (!hourly) {
            const auto planned =
                kt::PlannedRunDateTime(date, U(edHour->Text()), U(edMin->Text()), U(edSec->Text()));
            if (!planned) {
                env.at(10) = Variant(0);
                ShowCodedMessage(u"E;000005;"_s + GetMessageText(u"I"_s, u"000009"_s) +
                                 GetMessageText(u"I"_s, u"000010"_s));
                return false;
            }
            env.at(11) = Variant::FromDate(*planned);
        }
    }
#ifdef KT_STANDALONE
    // No notification of users: the two hidden alarm boxes give the way of telling, 1..4.
    env.at(12) = Variant(1 + (chkAlarm->Checked() ? 1 : 0) + (chkKtPager->Checked() ? 2 : 0));
#else
    env.at(12) = Variant(chkNotify->Checked() ? U(NotifyXml) : std::string());
#endif
    return true;
}

// ---- the job record ----------------------------------------------------------------------

bool TfrmBaseOpt::CheckPeriodDates() {
    if (!Periodic()) return true;
    // The start date, and the end date when the range ends at one, must be dates of the
    // calendar, and the end must not lie before the start: the field checks say so when the
    // fields are left, but OK may come without leaving them.
    auto calendarDate = [this](TMaskEdit* field) {
        const QString d = ToStoredDate(field->Text());
        return d.isEmpty() || (d.size() == 8 && kt::IsValidDate8(U(d)));
    };
    for (TMaskEdit* field : {meStartDate, meEndDate}) {
        if (field == meEndDate && !rbCycleRang_3->Checked()) break;
        if (calendarDate(field)) continue;
        // The message first: closing it gives the focus back, then the field takes it.
        ShowCodedMessage(u"E;000005"_s);
        ShowField(field);
        return false;
    }
    if (rbCycleRang_3->Checked() &&
        kt::EndDateBeforeStart(U(ToStoredDate(meStartDate->Text())), U(ToStoredDate(meEndDate->Text())))) {
        ShowCodedMessage(Q(kt::EndDateMessage(U(rbCycleRang_3->Caption()), U(lblPeriod11->Caption()))));
        ShowField(meEndDate);
        return false;
    }
    return true;
}

QString TfrmBaseOpt::PeriodicJobReason(int failure) {
    QString text;
    switch (kt::PeriodicJobFailure(failure)) {
    case kt::PeriodicJobFailure::NoRunDate:
        GetLangText(u"TfrmBaseOpt"_s, u"sNoFirstRunDate"_s, text, true,
                    u"无法计算第一次运行的日期，请检查开始日期及循环模式。"_s);
        break;
    case kt::PeriodicJobFailure::NoOptionValues:
        GetLangText(u"TfrmBaseOpt"_s, u"sNoOptionValues"_s, text, true, u"作业没有选择条件信息。"_s);
        break;
    default:
        GetLangText(u"TfrmBaseOpt"_s, u"sDateRulesFailed"_s, text, true,
                    u"变动字段的日期无法按其变动规则计算。"_s);
        break;
    }
    return text;
}

bool TfrmBaseOpt::BuildJob() {
    LastJobError.clear();
    if (!CheckPeriodDates()) return false;
    if (!TfrmBaseGene::BuildJob()) return false;
    if (!Periodic()) return true;

    // The period record, the rules with their option indexes, the values moved to the first run.
    BuildCycle();
    kt::PeriodInput input = PeriodInputFromPage();
    FirstRunText = FirstRunDate(Q(input.startDate8), CycleValue);
    std::vector<std::string> rules;
    for (const auto& r : DateRules) rules.push_back(U(r));
    kt::PeriodicJobResult periodic;
    try {
        const Variant period = kt::BuildPeriodRecord(input, CycleValue);
        periodic = kt::MakePeriodicJob(JobRecord, period, rules, input.kind == kt::CycleKind::Hourly,
                                       U(FirstRunText));
    } catch (const std::exception& e) {
        periodic.ok = false;
        periodic.failure = kt::PeriodicJobFailure::RulesFailed;
        periodic.error = e.what();
    }
    if (!periodic.ok) {
        // Never send a periodic job whose dates could not be moved: it would run on wrong
        // conditions (or not at all). Tell the user why in the interface language; the
        // internal detail is recorded.
        JobRecord = Variant();
        LastJobError = PeriodicJobReason(int(periodic.failure));
        ShowCodedMessage(u"E;000005;"_s + LastJobError);
        RecordError(Q(periodic.error));
        return false;
    }
    JobRecord = periodic.record;
    return true;
}

// ---- submission --------------------------------------------------------------------------

QString TfrmBaseOpt::SubmitJob(QString* error, const QString& call, const QList<Variant>& extra) {
    QString reply = u"ERROR"_s;
    QString raised;
    try {
        std::vector<Variant> args;
        args.push_back(kt::VariantToWideCP(JobRecord, 936));
        for (const auto& v : extra) args.push_back(v);
        const Variant r = kt::Invoke(AppServer, U(call), std::span<Variant>(args));
        const QString text = Q(r.deref().toString()).trimmed();
        // An empty answer carries no job number: it is no success.
        reply = text.isEmpty() ? u"ERROR"_s : text;
    } catch (const std::exception& e) {
        raised = Q(e.what());
        RecordError(raised);
    }
    if (error && reply.compare(u"ERROR"_s, Qt::CaseInsensitive) == 0) {
        QString described;
        try {
            described = Q(kt::Invoke(AppServer, "ErrorDescript").deref().toString());
        } catch (const std::exception&) {
        }
        *error = described.isEmpty() ? raised : described;
    }
    return reply;
}

void TfrmBaseOpt::btnOkClick(EventArgs& a) {
    TfrmBaseGene::btnOkClick(a);
    if (!BuildJob()) return;
    QString error;
    const QString jobNo = SubmitJob(&error);
    if (jobNo.compare(u"ERROR"_s, Qt::CaseInsensitive) != 0) {
        ShowCodedMessage((InteractiveRun ? u"I;000004;"_s : u"I;-000004;"_s) + jobNo);
        HostResult = 1;
        HostJobNo = Variant(U(jobNo));
#ifdef KT_STANDALONE
        Close(); // no split OK button: a submitted job always ends the form
#else
        if (ExitAfterOk) Close();
#endif
    } else {
        ShowCodedMessage(u"E;000013;"_s + error);
    }
}

void TfrmBaseOpt::btnCancelClick(EventArgs& a) {
    TfrmBaseGene::btnCancelClick(a);
    HostResult = 2;
}

// ---- close or stay -----------------------------------------------------------------------

void TfrmBaseOpt::btnSpdClick(EventArgs&) {
    pmOKExit->popup(btnOk->mapToGlobal(QPoint(0, btnOk->height())));
}

void TfrmBaseOpt::miOKExitClick() {
    ExitAfterOk = true;
    btnOk->SetGlyph(btnOK02->Glyph());
    btnOk->Click();
}

void TfrmBaseOpt::miOKNoExitClick() {
    ExitAfterOk = false;
    btnOk->SetGlyph(btnOK01->Glyph());
    btnOk->Click();
}

// ---- notification ------------------------------------------------------------------------

void TfrmBaseOpt::chkNotifyClick(EventArgs&) {
#ifndef KT_STANDALONE
    const bool on = chkNotify->Checked();
    btnNotify->SetEnabled(on);
    if (on && NotifyXml.isEmpty()) NotifyXml = Q(kt::DefaultRecipientsXml(U(UserID)));
#endif
}

void TfrmBaseOpt::btnNotifyClick(EventArgs&) {
#ifndef KT_STANDALONE
    const auto read = [this](const char* query, QString& into) {
        Variant answer;
        GetCounterValue(u"SimpleSQL"_s, Variant::ArrayOf({Variant(query), Variant("MA003")}), answer);
        if (const auto cell = FirstCell(answer)) into = *cell;
    };
    read(kPortalStartupQuery, PortalStartup);
    read(kPortalServiceQuery, PortalServiceUrl);
    NotifyXml = EditRecipients(this, NotifyXml, PortalStartup, PortalServiceUrl);
#endif
}

// ---- rights and scheme items -------------------------------------------------------------

void TfrmBaseOpt::ApplyRights() {
    try {
        const Variant request = Variant::ArrayOf({Variant(U(DbName)), Variant(U(UserID)), Variant(U(ProgramCode)),
                                                  Variant(std::string())});
        const Variant record = kt::Invoke(AppServer, "GetPower", {request});
        LoadRights(record);
    } catch (const std::exception& e) {
        RecordError(Q(e.what()));
    }
}

void TfrmBaseOpt::RightsLoaded() {
    TfrmBaseGene::RightsLoaded();
#ifdef KT_STANDALONE
    return; // no scheme items without schemes
#endif
    ListSchemeFields();
    if (SchemeControls.trimmed().isEmpty()) {
        pnlCondition->SetVisible(false);
        layoutFrame(); // the pages take the panel's place
    }
}

// The field being left has passed its check: btnInsert is one of the acting buttons.
void TfrmBaseOpt::btnInsertClick(EventArgs&) {
    const SaveSchemeChoice choice = RunSaveSchemeDialog(DateFieldList, this, 4);
    if (choice.name.isEmpty()) return;
    SaveScheme(SchemeControls, choice.name, choice.replace);
    reloadSchemeList();
}

void TfrmBaseOpt::ListSchemeFields() {
    for (int p = 0; p < pgOption->PageCount(); ++p) {
        TTabSheet* page = pgOption->Pages(p);
        if (!page || page == tsPeriodOption || page == tsOption2) continue;
        for (QWidget* w : kt::TabOrderList(page)) {
            // Inner parts of composite controls (panel edits, group buttons) belong to them.
            if (kt::Owner(w) != this) continue;
            const QString name = w->objectName().trimmed();
            if (name.isEmpty() || qobject_cast<TMemo*>(w)) continue;
            QString item;
            if (qobject_cast<TCustomEdit*>(w))
                item = name + u".text"_s;
            else if (qobject_cast<TComboBox*>(w))
                item = name + u".itemindex"_s;
            else if (qobject_cast<TCheckBox*>(w) || qobject_cast<TBitCheckBox*>(w) || qobject_cast<TKtRadioButton*>(w))
                item = name + u".checked"_s;
            else if (qobject_cast<TSelectPanel*>(w))
                item = name + u".style"_s;
            else if (qobject_cast<TKtRadioGroup*>(w))
                item = name + u".itemindex"_s;
            if (!item.isEmpty()) SchemeControls += item + u";"_s;
        }
    }
}
