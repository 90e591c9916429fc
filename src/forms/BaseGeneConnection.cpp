// TfrmBaseGene: identity, the host environment and its objects, system settings, rights and
// the connection to the application server.
#include "forms/BaseGene.h"

#include "controls/KtStdCtrls.h"
#include "lang/CodeConverter.h"
#include "lib/HelmswayINI.h"
#include "lib/LibStrs.h"
#include "platform/Automation.h"
#include "platform/RemoteObject.h"

#include <QFileInfo>

#include <exception>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// Q and S convert between QString and the std::string that the kt library calls take and return.
QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

} // namespace

void TfrmBaseGene::SetModuleFileName(const QString& path)
{
    // ModuleFileName is stored before the check because IsLibraryModule reads it. An executable
    // build initialises itself at once with a fixed parameter array. A library module waits for
    // its host to call InitEnvironment.
    ModuleFileName = path;
    if (!IsLibraryModule())
        InitEnvironment(kt::Variant::ArrayOf({kt::Variant("796"), kt::Variant("SDTest60"), kt::Variant("SDTest60")}));
}

bool TfrmBaseGene::IsLibraryModule() const
{
    return kt::IsLibraryModule(S(ModuleFileName));
}

bool TfrmBaseGene::InitEnvironment(const kt::Variant& paramsIn)
{
    // CompanyID is filled from the parameters further down. Once that has happened, any later call
    // returns false and leaves the form's state untouched.
    if (!CompanyID.isEmpty()) return false;
    try {
        // deref reads a by-reference variant from the host as its value before the array checks.
        const kt::Variant params = paramsIn.deref();
        // Caches, hook lists and host objects are reset so that nothing from an earlier
        // environment outlives this one. An empty code passed to ShowCodedMessage also clears the
        // message log.
        SysInfoCache.clear();
        PageEndControls.clear();
        ColourList.clear();
        DateHookList.clear();
        RequiredHookList.clear();
        CounterObject = kt::Variant();
        ValidatorObject = kt::Variant();
        LookupWindowObject = kt::Variant();
        // The base form contributes exactly one option, the print date, which BuildJob places
        // after every option of the derived classes.
        BaseOptionCount = 1;
        ShowCodedMessage(QString());
        edPrintDate->Clear();
        RunRequest = kt::Variant::Null();
        UseNames = true;
        AutoRun = false;

        // This throw is caught below, recorded with RecordError, and makes the call return false.
        if (!params.isArray()) throw std::runtime_error("the host parameters are not an array");
        const int high = params.highBound();
        // Element 3 is taken as the host window and element 4 as extra host data. With fewer than
        // five elements, an error is logged and a close is posted, but loading continues. The
        // logged code then keeps ConfigureConnection from configuring.
        HostWindow = high >= 3 ? qintptr(params[3].toInt64()) : 0;
        if (high >= 4) {
            HostExtra = params[4];
        } else {
            ShowCodedMessage(u"E;000038"_s);
            PostClose();
        }

        hide();
        UserID = Q(params[0].toString());
        CompanyID = Q(params[1].toString());
        DbName = Q(params[2].toString());

        // LoadEnvironment sets ProgramCode through SetDefaults and SetProgram, so the name check
        // below can only run after it.
        LoadEnvironment();

        // The concrete form is named "frm" + the program code.
        if (objectName().mid(3, 3).compare(ProgramCode.left(3), Qt::CaseInsensitive) != 0) {
            // For example, an object name "frmAbc1" gives "Abc", which must match the first three
            // letters of ProgramCode in any case. On a mismatch the call still returns true,
            // because the close has already been posted.
            ShowCodedMessage(u"E;000036"_s);
            PostClose();
            return true;
        }

        // The connection is closed before it is reconfigured, so a failed configuration never
        // leaves an old connection open.
        MainMidas.Close();
        bool ok = ConfigureConnection();
        if (ok) {
            // SetServerName is a hook and is empty in the base. If no class names a server,
            // ConnectServer is skipped and ok stays true, so initialisation succeeds without an
            // application server.
            SetServerName(MainMidas);
            if (!MainMidas.ServerName.isEmpty()) ok = ConnectServer();
        }
        if (!ok) {
            ShowCodedMessage(u"E;000006"_s);
            PostClose();
            return false;
        }
    } catch (const std::exception& e) {
        RecordError(Q(e.what()));
        return false;
    } catch (...) {
        RecordError(u"unknown exception"_s);
        return false;
    }
    return true;
}

void TfrmBaseGene::LoadEnvironment()
{
    // Order matters. In the standalone build, SetDefaults → SetProgram queries the validator, so
    // the validator is connected first. The other host objects follow OptionFlags, which
    // SetDefaults sets, so they are connected afterwards.
    SaveColours(this);
#ifdef KT_STANDALONE
    // The sub-objects follow the option flags, which the classes set in SetDefaults; the program
    // name there needs the validator first.
    ConnectValidator();
#else
    ConnectHostObjects();
#endif
    try {
        // A missing or failing property falls back to 0 for the edition and 3 for the product
        // code.
        EditionType = kt::GetProp(Environment, "VersionType").toInt();
    } catch (const std::exception&) {
        EditionType = 0;
    }
    try {
        ProductCode = kt::GetProp(Environment, "ProductID").toInt();
    } catch (const std::exception&) {
        ProductCode = 3;
    }
    SetDefaults();
#ifdef KT_STANDALONE
    ConnectHostObjects();
    // The title is set again here because ConnectHostObjects has only now read CompanyName, which
    // the caption includes.
    SetTitle(TitleBase);
#endif
    ConnectLookupWindow();
}

void TfrmBaseGene::ConnectValidator()
{
    try {
        ValidatorObject = kt::GetProp(Environment, "Com_Validator");
        // A non-object result is stored as an empty Variant, so the isEmpty checks elsewhere (such
        // as in ConnectHostObjects) treat it as absent.
        if (!ValidatorObject.isObject()) ValidatorObject = kt::Variant();
    } catch (const std::exception&) {
        ValidatorObject = kt::Variant();
    }
}

void TfrmBaseGene::ConnectHostObjects()
{
    if (!IsLibraryModule()) {
        try {
            // Only an executable creates the environment object itself. A library module keeps the
            // Environment it already holds.
            Environment = kt::CreateOleObject("MantleWorkCenter.Manager");
        } catch (const std::exception&) {
            Environment = kt::Variant();
        }
    }
#ifdef KT_STANDALONE
    if (ValidatorObject.isEmpty()) ConnectValidator(); // the environment made just now
    // Bit 8 of OptionFlags asks for the phrase object. Bit 1 asks for the counter and the system
    // settings; without it the standalone build stops here. The other build always tries the
    // counter.
    if (OptionFlags & 8) {
        try {
            PhraseObject = kt::GetProp(Environment, "Com_Phrase");
            if (!PhraseObject.isObject()) PhraseObject = kt::Variant();
        } catch (const std::exception&) {
            PhraseObject = kt::Variant();
        }
    }
    if (!(OptionFlags & 1)) return;
#endif
    try {
        CounterObject = kt::GetProp(Environment, "Com_Counter");
        if (!CounterObject.isObject()) throw kt::AutoError("the environment has no counter object");
        // An empty name reloads the settings cache from the counter, and the company name is then
        // read from that cache. Any failure, including the throw above, leaves CounterObject
        // empty.
        GetSysInfo(QString());
        CompanyName = GetSysInfo(u"KTQ002"_s);
    } catch (const std::exception&) {
        CounterObject = kt::Variant();
    }
#ifndef KT_STANDALONE
    ConnectValidator();
#endif
}

void TfrmBaseGene::ConnectLookupWindow()
{
    // The lookup window is connected only when bit 4 of OptionFlags is set, which happens after
    // SetDefaults has run.
    if (!(OptionFlags & 4)) return;
    try {
        LookupWindowObject = kt::GetProp(Environment, "Com_F2Window");
        if (!LookupWindowObject.isObject()) LookupWindowObject = kt::Variant();
    } catch (const std::exception&) {
        LookupWindowObject = kt::Variant();
    }
}

void TfrmBaseGene::SetDefaults()
{
    SetDateFields(u"edPrintDate"_s);
    JobKind = u"R"_s;
    // EnvCount 9 matches the nine base slots that GetEnvSettings fills. OptionCount starts at the
    // base's own option count; derived classes can add theirs.
    EnvCount = 9;
#ifdef KT_STANDALONE
    OptionFlags = 1; // every form reads the company's system settings through the counter
#else
    OptionFlags = 0;
#endif
    // The program code is derived from the module's file name without its directory.
    SetProgram(Q(kt::ProgramCodeFromModule(S(QFileInfo(ModuleFileName).fileName()))));
    OptionCount = 0 + BaseOptionCount;
}

void TfrmBaseGene::SetProgram(const QString& code)
{
    ProgramCode = code.toUpper();
    // For example, a program code "abc1" becomes "ABC1" and the server class "ABC1S.Class1".
    ServerClassName = ProgramCode + u"S.Class1"_s;
    try {
        kt::Variant reply;
        // The validator reply is read as: element low+0 is the name, element low+4 equal to "Y"
        // turns logging on, and element low+7 replaces the name when the database code page is
        // 437. For example, bounds 0..7 on code page 437 take the name from element 7.
        if (!QueryValidator(u"ADMMB"_s, u"01"_s, false, reply, kt::Variant::ArrayOf({kt::Variant(S(ProgramCode))})) ||
            !reply.isArray())
            throw std::runtime_error("program not found");
        const int low = reply.lowBound();
        ProgramName = Q(reply[low + 0].toString());
        WantLog = reply.highBound() >= low + 4 && reply[low + 4].toString() == "Y";
        if (reply.highBound() >= low + 7 && KtConverter()->DBCodePage() == u"437"_s)
            ProgramName = Q(reply[low + 7].toString());
    } catch (const std::exception&) {
        // If the validator is absent, the program is not found or the reply is malformed, the code
        // itself serves as the name and logging is off.
        ProgramName = ProgramCode;
        WantLog = false;
    }
    TitleBase = ProgramName;
    SetTitle(TitleBase);
}

void TfrmBaseGene::SetTitle(const QString& base)
{
    TitleBase = base;
    // An executable build appends a language text mark to the title. The caption is always the
    // title followed by the company name in brackets.
    if (!IsLibraryModule()) {
        QString mark;
        GetLangText(u"TfrmBaseGene"_s, u"sExeVer"_s, mark, true, u"[您现在运行的是Exe版本!]"_s);
        TitleBase += mark;
    }
    SetCaption(TitleBase + u"["_s + CompanyName + u"]"_s);
}

QString TfrmBaseGene::GetSysInfo(const QString& name)
{
    QString value;
    try {
        // There are two modes. An empty name rebuilds the cache from the counter and returns an
        // empty string without conversion. Any other name is looked up in that cache.
        if (name.isEmpty()) {
            SysInfoCache.clear();
            if (CounterObject.isEmpty()) return QString();
            kt::Variant company(S(CompanyID));
            const kt::Variant reply = kt::Invoke(CounterObject, "GetSysInfo", {kt::Variant::Ref(company)});
            // The reply is a two-dimensional array. Row l1 holds the names and row l1+1 the
            // values, one pair per column, and each pair is stored as a "name=value" line.
            if (reply.isArray() && reply.dimCount() == 2) {
                const int l1 = reply.lowBound(1);
                for (int i = reply.lowBound(2); i <= reply.highBound(2); ++i)
                    SysInfoCache.append(Q(reply.at(l1, i).toString()) + u"="_s + Q(reply.at(l1 + 1, i).toString()));
            }
            return QString();
        }
        // The first line whose prefix matches in any case wins. For example, "abc" finds "ABC=x=y"
        // and returns "x=y", because only the prefix is cut off.
        const QString prefix = name + u"="_s;
        for (const QString& line : SysInfoCache)
            if (line.startsWith(prefix, Qt::CaseInsensitive)) {
                value = line.mid(prefix.size());
                break;
            }
    } catch (const std::exception&) {
        value.clear();
    }
#ifndef KT_STANDALONE
    // (The standalone build has no default category captions.)
    if (value.isEmpty()) value = Q(kt::CategoryDefaultCaption(S(name), S(KtConverter()->DBCodePage())));
#endif
    // Values come back in database text and are converted for display only when the form's texts
    // are converted.
    if (TextsConverted()) value = DBToUITextSafe(value);
    return value;
}

void TfrmBaseGene::LoadRights(const kt::Variant& record)
{
    std::string error;
    const auto rights = kt::ParseUserRights(record, &error);
    // A record that fails to parse is logged, and the previously loaded rights stay in place.
    if (!rights) {
        RecordError(Q(error));
        return;
    }
    Rights = *rights;
    RightsLimits = Q(rights->rightsLimits);
    RightFlag7 = rights->rightFlag7;
    RightFlag8 = rights->rightFlag8;
    // RightsLoaded is a hook that runs after every rights field has been set.
    RightsLoaded();
}

void TfrmBaseGene::RightsLoaded() {}

bool TfrmBaseGene::ConfigureConnection()
{
    MainMidas.Close();
    const kt::THelmswayIniC ini;
    if (!ini.ErrorID().empty()) ShowCodedMessage(Q(ini.ErrorID()));
    // Anything recorded since the initialisation began (a short parameter list, the reader's
    // own failure) keeps the connection unconfigured.
    if (!ErrorCodes.isEmpty() || !ini.ErrorID().empty()) return false;
    // A slow server must not turn a job it queues into a reported failure: the limit is the
    // installation's, generous by default.
    const int timeout = ini.ServerTimeoutSeconds();
    // Seconds are turned into milliseconds. Values above 2147483 seconds would overflow an int and
    // give 0 instead; for example, 30 gives 30000.
    MainMidas.TimeoutMs = timeout > std::numeric_limits<int>::max() / 1000 ? 0 : timeout * 1000;
    const kt::Variant& servers = ini.Servers();
    // Only the first entry of the two-dimensional server list is used here: row l1 is the host and
    // row l1+1 the port. ConnectServer reads the whole list again.
    if (servers.isArray() && servers.dimCount() == 2 && servers.elementCount() > 0) {
        const int l1 = servers.lowBound(1), l2 = servers.lowBound(2);
        MainMidas.Address = Q(servers.at(l1, l2).toString());
        MainMidas.Port = servers.at(l1 + 1, l2).toInt();
        MainMidas.BrokerAttached = false;
    }
    return ErrorCodes.isEmpty();
}

// The daemon serves only whom the host vouches for: the host's ticket for this user (none when
// the host issues none; the daemon then says so), and the certificates a remote server's must
// chain to.
static kt::RemoteOptions RemoteConnectOptions(const kt::Variant& environment, const std::string& user,
                                              const std::string& company)
{
    kt::RemoteOptions opt;
    try {
        // If the host has no ticket call or the call fails, the ticket stays at its default.
        opt.ticket = kt::Invoke(environment, "GetTicket", {user, company}).toString();
    } catch (const std::exception&) {
    }
    opt.caFile = kt::THelmswayIniC().ServerCAFile();
    return opt;
}

bool TfrmBaseGene::ConnectServer()
{
    // AppServer is cleared first, so any failure below leaves the form without a server object.
    AppServer = kt::Variant();
    MainMidas.Close();
    LocalServer = kt::IsLocalHost(S(MainMidas.Address));
    try {
        kt::Variant server;
        if (LocalServer) {
            server = kt::CreateOleObject(S(MainMidas.ServerName));
        } else {
            // The configured list when it starts with this address, so a server that does not
            // answer is passed over for the next; the address alone when set otherwise.
            const kt::ServerEntry first{S(MainMidas.Address), MainMidas.Port};
            std::vector<kt::ServerEntry> servers = kt::THelmswayIniC().ServerList();
            if (servers.empty() || !(servers.front() == first)) servers = {first};
            kt::ServerEntry chosen;
            server = kt::ConnectFirstServer(servers, S(MainMidas.ServerName), MainMidas.TimeoutMs,
                                            RemoteConnectOptions(Environment, S(UserID), S(CompanyID)), &chosen);
            // The address that actually answered is written back, and locality is decided again
            // from it.
            MainMidas.Address = Q(chosen.host);
            MainMidas.Port = chosen.port;
            LocalServer = kt::IsLocalHost(chosen.host);
        }
        // A result that is not an object is thrown as an error, which is recorded and makes the
        // call return false.
        if (!server.isObject()) throw kt::AutoError("no server object " + S(MainMidas.ServerName));
        MainMidas.AppServer = server;
        AppServer = server;
    } catch (const std::exception& e) {
        RecordError(Q(e.what()));
        return false;
    }
    return true;
}

// This is a hook with an empty body in the base; ServerName stays as it was, and InitEnvironment
// then skips ConnectServer when that name is empty.
void TfrmBaseGene::SetServerName(TSocketConnection&) {}

void TfrmBaseGene::LocalizeDataSets()
{
    // ClientDataSet1 is a plain list of scheme rows and the control layer has no data-set
    // components: there are no display labels to convert.
}

bool TfrmBaseGene::ApplyConditionData(const kt::Variant&)
{
    // The base form accepts no condition data.
    return false;
}

void TfrmBaseGene::RunAction(int) {}
