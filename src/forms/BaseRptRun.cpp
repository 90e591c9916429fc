// TfrmBaseRpt: the three ways to see a report at once (direct query, report design, web report)
// and the run requests that press them.
#include "forms/BaseRpt.h"

#include "controls/KtButtons.h"
#include "controls/KtPages.h"
#include "forms/RunningWinCF.h"
#ifndef KT_STANDALONE
#include "lib/HttpProbe.h"
#endif
#include "platform/Automation.h"
#include "platform/SysUtil.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QFont>
#include <QProcess>
#include <QUrl>

#include <cstdlib>

using namespace Qt::StringLiterals;
using kt::EventArgs;
using kt::Handler;
using kt::Variant;

namespace {

std::string U(const QString& s) { return s.toStdString(); }
QString Q(const std::string& s) { return QString::fromStdString(s); }

// Width of each run button; placeRunButtons also spaces the buttons by this plus 4 pixels.
constexpr int kRunButtonWidth = 75;
constexpr const char* kQueueKeeperClass = "QueueKeeperC.Class1";
constexpr const char* kBrowserClass = "InternetExplorer.Application";

// A job-number reply of "ERROR" in any letter case marks a failed registration.
bool IsError(const QString& reply) { return reply.compare(u"ERROR"_s, Qt::CaseInsensitive) == 0; }

// The desktop's "open" of an address. KT_SHELL_OPEN names a program that does it instead (given
// the address as its one argument), so that a test sees what was asked without a window.
void ShellOpen(const QString& address) {
    // Only a set, non-empty variable takes over; the program is started detached and not waited
    // for. Tolerant mode lets QUrl accept an address with characters left unescaped.
    if (const char* program = std::getenv("KT_SHELL_OPEN"); program && *program) {
        QProcess::startDetached(QString::fromLocal8Bit(program), {address});
        return;
    }
    QDesktopServices::openUrl(QUrl(address, QUrl::TolerantMode));
}

} // namespace

// While a run is under way its button is disabled and no other immediate run starts; on every way
// out the buttons follow their rules again.
class TfrmBaseRpt::RunScope {
public:
    // The form is held by QPointer so the destructor does nothing if the form was deleted while
    // its button's run processed events. The button is disabled only outside KT_STANDALONE, but
    // runningButton_ is set in both builds.
    RunScope(TfrmBaseRpt* form, TBitBtn* button) : form_(form) {
        form->runningButton_ = button;
#ifndef KT_STANDALONE
        button->SetEnabled(false);
#endif
    }
    // Calling UpdateRunButtons after clearing runningButton_ re-enables the finished button by the
    // usual rules instead of forcing it on.
    ~RunScope() {
        if (!form_) return;
        form_->runningButton_ = nullptr;
        form_->UpdateRunButtons();
    }
    // Not copyable, so exactly one scope restores the buttons.
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;

private:
    QPointer<TfrmBaseRpt> form_;
};

// ---- buttons and their rules ---------------------------------------------------------------

void TfrmBaseRpt::buildRunButtons() {
    // All buttons start at left 0 and get their real positions from placeRunButtons. A
    // KT_STANDALONE build creates no web button, so btnWebDesign stays null there.
    auto button = [this](const QString& name, const QString& caption, void (TfrmBaseRpt::*handler)(EventArgs&)) {
        auto* b = Create<TBitBtn>(Panel1, name);
        b->SetCaption(caption);
        b->SetHint(caption);
        b->Font()->SetName(u"宋体"_s);
        b->SetBounds(0, 9, kRunButtonWidth, 25);
        b->SetOnClick(Handler::Method(this, handler));
        return b;
    };
    btnQuery = button(u"btnQuery"_s, u"直接查询"_s, &TfrmBaseRpt::btnQueryClick);
    btnDesign = button(u"btnDesign"_s, u"设计报表"_s, &TfrmBaseRpt::btnDesignClick);
#ifndef KT_STANDALONE
    btnWebDesign = button(u"btnWebDesign"_s, u"web报表"_s, &TfrmBaseRpt::btnWebDesignClick);
#endif
    placeRunButtons();
}

// The web report 15 pixels right of the periodic switch, direct query and report design after
// the last visible one.
void TfrmBaseRpt::placeRunButtons() {
    // Example: with btnPeriod at 100 and 75 wide, the web button goes to 190, query to 269 and
    // design to 348; with the web button hidden or absent, query takes 190.
    int left = btnPeriod->Left() + btnPeriod->Width() + 15;
    if (btnWebDesign) {
        btnWebDesign->SetLeft(left);
        if (btnWebDesign->Visible()) left += kRunButtonWidth + 4;
    }
    btnQuery->SetLeft(left);
    btnDesign->SetLeft(left + kRunButtonWidth + 4);
}

bool TfrmBaseRpt::queryDisabledByProgram() {
    Variant record;
    // The program code is looked up upper-cased. No record, or an empty one, means not disabled;
    // only field 3 equal to "Y" after trimming disables direct query.
    if (!QueryValidator(u"ADMMB"_s, u"11"_s, false, record, Variant::ArrayOf({Variant(U(ProgramCode.toUpper()))})))
        return false;
    const Variant r = record.deref();
    if (r.isEmptyOrNull()) return false;
    const QStringList fields = RowTexts(r);
    return fields.size() > 3 && fields.at(3).trimmed() == u"Y"_s;
}

void TfrmBaseRpt::UpdateRunButtons() {
    // Null buttons (the web button in a standalone build) are skipped. A periodic job turns all
    // three off; otherwise the web button is on and the two local runs need LocalServer.
    for (TBitBtn* b : {btnQuery, btnDesign, btnWebDesign}) {
        // The running one stays off until its run ends.
        if (!b || b == runningButton_) continue;
        if (Periodic()) b->SetEnabled(false);
        else if (b == btnWebDesign) b->SetEnabled(true);
        else b->SetEnabled(LocalServer);
    }
    // The program's own veto is checked last and only while direct query would otherwise be on, so
    // a button that is already off costs no lookup.
    if (!Periodic() && btnQuery != runningButton_ && btnQuery->Enabled() && queryDisabledByProgram())
        btnQuery->SetEnabled(false);
}

void TfrmBaseRpt::btnPeriodClick(EventArgs& a) {
    TfrmBaseOpt::btnPeriodClick(a);
    UpdateRunButtons();
}

void TfrmBaseRpt::RunAction(int mode) {
    QPointer<TfrmBaseRpt> self(this);
    // Mode 3 presses report design and mode 4 direct query; any other mode only closes the form.
    TBitBtn* button = mode == 3 ? btnDesign : mode == 4 ? btnQuery : nullptr;
    if (button) {
        // A run request does only what the user could do: a disabled button is not pressed.
        if (button->Enabled()) {
            button->Click();
        } else {
            const QString why =
                langText("sRunActionRefused", u"“%1”现在不能使用（程序设定、应用服务器不在本机或周期性工作），批次执行不会按下它。"_s)
                    .arg(button->Caption());
            RecordError(why);
            showError(why);
        }
    }
    // The run may have destroyed the form, so Close is called only through the surviving pointer.
    if (self) Close();
}

// ---- shared steps --------------------------------------------------------------------------

QString TfrmBaseRpt::langText(const char* key, const QString& fallback) {
    QString text;
    // The key is looked up under the section "TfrmBaseRpt", with the caller's built-in text passed
    // as the fallback.
    GetLangText(u"TfrmBaseRpt"_s, QString::fromLatin1(key), text, false, fallback);
    return text;
}

void TfrmBaseRpt::showError(const QString& text) {
    ShowMessageDialog(ToUITextSafe(text), kt::DialogType::Error, kt::mbOK);
}

// For example "AB123456789" gives "AB1234560001"; a job number shorter than eight characters is
// kept whole, so "" gives "0001".
QString TfrmBaseRpt::RunKeyOf(const QString& jobNo) { return jobNo.left(8) + u"0001"_s; }

QString TfrmBaseRpt::Culture() const {
    const QString cp = UICodePage();
    if (cp == u"437"_s) return u"en"_s;
    if (cp == u"936"_s) return u"zh-CHS"_s;
    return u"zh-CHT"_s;
}

QString TfrmBaseRpt::WebReportAddress(const QString& siteIn, const QString& jobNo, const QString& now) const {
    // The site is trimmed first and then loses every trailing slash, so a site ending in "//"
    // loses both.
    QString site = siteIn.trimmed();
    // A site written with a closing "/" must not give "//Server".
    while (site.endsWith(u'/')) site.chop(1);
    // The values are joined with "&" unescaped; MainTable concatenates the program code, the job
    // number, its run key and the extension name.
    const QStringList pairs = {
        u"UserID="_s + UserID,
        u"CompanyID="_s + CompanyID,
        u"DbName="_s + DbName,
        u"Culture="_s + Culture(),
        u"ReportID="_s + ProgramCode,
        u"ExtName="_s + ExtName,
        u"MainTable="_s + ProgramCode + jobNo + RunKeyOf(jobNo) + ExtName,
        u"IsPageBreak='N'"_s,
        u"SendKey="_s + now,
    };
    return site + u"/Server/ReportView.aspx?"_s + pairs.join(u'&');
}

QString TfrmBaseRpt::registerJob() {
    QString error;
    // An empty computer name is sent as "Unknown". An empty return is how callers learn to stop.
    const std::string computer = kt::ComputerName();
    const QString jobNo =
        SubmitJob(&error, u"Request1"_s, {Variant(computer.empty() ? std::string("Unknown") : computer)});
    if (!IsError(jobNo)) return jobNo;
    // Nothing goes on with "ERROR" for a job number: the message says why, and the run stops.
    ShowCodedMessage(u"E;000013;"_s + ToUITextSafe(error));
    return QString();
}

bool TfrmBaseRpt::runModule(const QString& jobNo) {
    QPointer<TfrmBaseRpt> self(this);
    Variant values;
    try {
        // The option values are the third element of JobRecord; if it cannot be read, the error is
        // recorded, the values stay empty and the module is not run.
        values = JobRecord.at(JobRecord.lowBound() + 2);
    } catch (const std::exception& e) {
        RecordError(Q(e.what()));
    }
    const bool ok = !values.isEmpty() && RunServerModule(jobNo, ProgramCode, RunKeyOf(jobNo), 1, values, DbName,
                                                         JobKind, ServerClassName, UserID, CompanyID, ExtName);
    // Running the module can delete the form; nothing on it is touched afterwards.
    if (!self) return false;
    if (!ok) {
        // A module that is missing or does not load says nothing itself.
        if (ErrorTexts.trimmed().isEmpty())
            RecordError(langText("sNoModule", u"找不到或无法载入报表模块 %1S.so。"_s).arg(ProgramCode));
        showError(langText("sFailedReason", u"产生报表失败! 原因: "_s) + u"\r"_s + ErrorTexts);
    }
    return ok;
}

// Clears earlier messages so that only this run's reasons are shown. The host gets result 1 and
// the job number, and JobKind holds jobKind only for runModule: it is restored to "R" whether the
// module ran or not, provided the form survives. The wait window shown at the end is left for the
// caller to close.
QString TfrmBaseRpt::registeredRun(const QString& jobKind) {
    ShowCodedMessage(QString());
    if (!BuildJob()) return QString();
    const QString jobNo = registerJob();
    if (jobNo.isEmpty()) return QString();
    HostResult = 1;
    HostJobNo = Variant(U(jobNo));
    RunFlag = false;
    JobKind = jobKind;
    QPointer<TfrmBaseRpt> self(this);
    const bool ran = runModule(jobNo);
    if (!self) return QString();
    JobKind = u"R"_s;
    if (!ran) return QString();
    reportStatus(jobNo);
    showWaitWindow();
    return jobNo;
}

void TfrmBaseRpt::reportStatus(const QString& jobNo) {
    try {
        // Sends the job number, the error texts and the current time; a throwing call is
        // swallowed.
        kt::Invoke(AppServer, "UpdateStatus1",
                   {Variant(U(jobNo)), Variant(U(ErrorTexts)), Variant::FromDate(kt::Now())});
    } catch (const std::exception&) {
        // The report is made; a status the server does not take changes nothing for the user.
    }
}

void TfrmBaseRpt::showWaitWindow() {
    // Created once, owned by the form and reused, so repeated runs share one window.
    if (!RunningWin) RunningWin = new TfrmRunningWinC(this);
    RunningWin->show();
    RunningWin->SetAnimating(true);
    RunningWin->repaint();
}

void TfrmBaseRpt::closeWaitWindow() {
    if (!RunningWin) return;
    RunningWin->SetAnimating(false);
    RunningWin->hide();
}

void TfrmBaseRpt::openInBrowser(const QString& address) {
    try {
        // Any failure of the automation object, including its absence, falls back to ShellOpen
        // with the same address.
        const Variant ie = kt::CreateOleObject(kBrowserClass);
        kt::SetProp(ie, "Visible", Variant(true));
        kt::SetProp(ie, "left", Variant(0));
        kt::SetProp(ie, "top", Variant(0));
        kt::SetProp(ie, "height", Variant(720));
        kt::SetProp(ie, "width", Variant(1024));
        kt::SetProp(ie, "menubar", Variant(false));
        kt::SetProp(ie, "addressbar", Variant(false));
        kt::SetProp(ie, "toolbar", Variant(false));
        kt::Invoke(ie, "Navigate", {Variant(U(address))});
    } catch (const std::exception&) {
        ShellOpen(address);
    }
}

// ---- the handlers --------------------------------------------------------------------------

void TfrmBaseRpt::btnQueryClick(EventArgs&) {
    // A second press while any run is under way is ignored.
    if (runningButton_) return;
    RunScope scope(this, btnQuery);
    // This run's messages only: what an earlier one recorded is no reason of this one.
    ShowCodedMessage(QString());
    if (!BuildJob()) return;
    QString jobNo;
#ifndef KT_STANDALONE
    // With WantLog the job is registered first to get a number; otherwise jobNo stays empty and
    // the module runs with run key "0001".
    if (WantLog) {
        jobNo = registerJob();
        if (jobNo.isEmpty()) return;
    }
#endif
    if (!runModule(jobNo)) return;
    QString texts = ErrorTexts;
    // Shown only if ErrorTexts holds more than semicolons and spaces, so ";;" shows nothing.
    if (!texts.remove(u';').trimmed().isEmpty())
        ShowMessageDialog(ToUITextSafe(ErrorTexts), kt::DialogType::Information, kt::mbOK);
}

void TfrmBaseRpt::btnDesignClick(EventArgs&) {
    if (runningButton_) return;
    QPointer<TfrmBaseRpt> self(this);
    RunScope scope(this, btnDesign);
    // The current JobKind is passed, so registeredRun keeps it for the module run and then sets
    // "R".
    const QString jobNo = registeredRun(JobKind);
    if (jobNo.isEmpty()) return;
    Variant keeper;
    try {
        keeper = kt::CreateOleObject(kQueueKeeperClass);
    } catch (const std::exception& e) {
        RecordError(Q(e.what()));
        showError(langText("sFailedRunJobQ", u"启动队列管理员失败! "_s) + u"\r"_s + Q(e.what()));
        closeWaitWindow();
        return;
    }
    // answer starts at -1 so that an exception from OpenReport counts as a failure.
    int answer = -1;
    QString why;
    try {
        // OpenReport gets one array: the job {number, run key, user, product}, the user again, and
        // true.
        const Variant job = Variant::ArrayOf(
            {Variant(U(jobNo)), Variant(U(RunKeyOf(jobNo))), Variant(U(UserID)), Variant(ProductCode)});
        answer = kt::Invoke(keeper, "OpenReport", {Variant::ArrayOf({job, Variant(U(UserID)), Variant(true)})}).toInt();
        if (answer != 0) why = Q(kt::GetProp(keeper, "LastError").toString());
    } catch (const std::exception& e) {
        why = Q(e.what());
    }
    // The automation object is released before the form is checked, so it does not outlive a
    // deleted form.
    keeper = Variant();
    if (!self) return;
    if (answer != 0) {
        RecordError(why);
        showError(langText("sFailedOpenRep", u"开启报表失败! "_s) + (why.isEmpty() ? QString() : u"\r"_s + why));
    }
    closeWaitWindow();
}

void TfrmBaseRpt::btnWebDesignClick(EventArgs&) {
#ifndef KT_STANDALONE
    if (runningButton_) return;
    RunScope scope(this, btnWebDesign);
    // The module makes the web page for job kind "CR".
    const QString jobNo = registeredRun(u"CR"_s);
    if (jobNo.isEmpty()) return;

    Variant value;
    // The site comes from CMSMA "02" looked up with an empty key; the first element of the
    // returned value is its address.
    if (!ValidateValue(u"CMSMA"_s, u"02"_s, Variant::ArrayOf({Variant(std::string())}), u"N"_s, -1, value)) {
        showError(u"WebReportSiteUrl not Exists, Please Check the table WebReportConfig"_s);
        showError(langText("sFailedOpenRep", u"开启报表失败! "_s));
        closeWaitWindow();
        return;
    }
    const Variant v = value.deref();
    QString site;
    if (v.isArray() && v.elementCount() > 0) site = Q(v.at(v.lowBound()).deref().toString());
    const QString address =
        WebReportAddress(site, jobNo, QDateTime::currentDateTime().toString(u"yyyyMMddHHmmss"_s));
    // The address is probed before opening, so a wrong or unreachable site gives an error instead
    // of a browser.
    const kt::ProbeResult probe = kt::ProbeAddress(U(address));
    if (!probe.ok()) {
        RecordError(Q(probe.error));
        showError(langText("sFailedWebSite", u"web报表网址配置不正确或无法访问！"_s) + u"\r"_s + ErrorTexts);
        closeWaitWindow();
        return;
    }
    // Every way out after registeredRun closes the wait window, just as RunScope restores the
    // buttons.
    openInBrowser(address);
    closeWaitWindow();
#endif
}
