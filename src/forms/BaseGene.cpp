// TfrmBaseGene: lifecycle, host environment, server connection, messages, keys, pages and run
// requests. Field checks live in BaseGeneChecks.cpp, condition values in BaseGeneValues.cpp.
#include "forms/BaseGene.h"

#include "controls/Aligrid.h"
#include "controls/DBLabel.h"
#include "controls/ExtPage.h"
#include "controls/F2Button.h"
#include "controls/KtButtons.h"
#include "controls/KtPages.h"
#include "controls/KtRadioButton.h"
#include "controls/KtSpin.h"
#include "controls/KtProps.h"
#include "controls/KtStdCtrls.h"
#include "controls/SelectPnl.h"
#include "controls/KtListView.h"
#include "lang/CodeConverter.h"
#include "lang/QtTranslations.h"
#include "lib/HelmswayINI.h"
#include "lib/LibStrs.h"
#include "platform/Automation.h"
#include "platform/RemoteObject.h"

#include <QActionGroup>
#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QScopeGuard>

#include <algorithm>
#include <exception>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

constexpr int kBottomHeight = 43;
constexpr int kConditionWidth = 151;
constexpr int kSplitterWidth = 3;

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

kt::DialogType DialogTypeOf(kt::MessageDialogKind k)
{
    switch (k) {
    case kt::MessageDialogKind::Error: return kt::DialogType::Error;
    case kt::MessageDialogKind::Information: return kt::DialogType::Information;
    case kt::MessageDialogKind::Warning: return kt::DialogType::Warning;
    case kt::MessageDialogKind::Confirmation: return kt::DialogType::Confirmation;
    case kt::MessageDialogKind::Plain: break;
    }
    return kt::DialogType::Custom;
}

unsigned ButtonsOf(kt::MessageButtons b)
{
    switch (b) {
    case kt::MessageButtons::Ok: return kt::mbOK;
    case kt::MessageButtons::OkCancel: return kt::mbOK | kt::mbCancel;
    case kt::MessageButtons::YesNoCancel: return kt::mbYes | kt::mbNo | kt::mbCancel;
    }
    return kt::mbOK;
}

struct ButtonName {
    kt::DialogButton bit;
    const char* name;
};
constexpr ButtonName kButtonNames[] = {
    {kt::mbYes, "Yes"},       {kt::mbNo, "No"},           {kt::mbOK, "OK"},
    {kt::mbCancel, "Cancel"}, {kt::mbAbort, "Abort"},     {kt::mbRetry, "Retry"},
    {kt::mbIgnore, "Ignore"}, {kt::mbAll, "All"},         {kt::mbNoToAll, "NoToAll"},
    {kt::mbYesToAll, "YesToAll"}, {kt::mbHelp, "Help"},
};

bool IsInside(const QWidget* w, const char* className, QWidget** container)
{
    for (QWidget* p = w ? w->parentWidget() : nullptr; p && !p->isWindow(); p = p->parentWidget())
        if (p->inherits(className)) {
            *container = p;
            return true;
        }
    return false;
}

// The select panel a control belongs to (the panel itself included), else nullptr.
TSelectPanel* PanelOf(QWidget* w)
{
    if (auto* p = qobject_cast<TSelectPanel*>(w)) return p;
    QWidget* c = nullptr;
    if (IsInside(w, "TSelectPanel", &c)) return qobject_cast<TSelectPanel*>(c);
    return nullptr;
}

// A run-request value read as a check box state.
// A speed button that stays down (the periodic switch): a run request presses it by a Boolean.
bool IsToggleButton(const QObject* c)
{
    auto* b = qobject_cast<const TSpeedButton*>(c);
    return b && b->GroupIndex() > 0;
}

// Runs the control's event handler `name` (OnClick, OnChange) as its own event would.
void raiseEvent(QObject* c, const QString& name)
{
    if (!kt::HasProperty(c, name)) return;
    kt::EventArgs a;
    a.sender = c;
    kt::GetMethodPropByName(c, name)(a);
}

bool CheckedValue(const kt::Variant& v)
{
    if (v.type() == kt::VarType::Bool) return v.toBool();
    const QString t = Q(v.toString()).trimmed();
    if (t.compare(u"Y"_s, Qt::CaseInsensitive) == 0) return true;
    if (t.compare(u"N"_s, Qt::CaseInsensitive) == 0 || t.isEmpty()) return false;
    return v.toBool(); // "True"/"False" or a number; anything else raises
}

} // namespace

// ---- construction ----------------------------------------------------------------------------

TfrmBaseGene::TfrmBaseGene(QWidget* owner) : TKtForm(owner)
{
    setObjectName(u"frmBaseGene"_s);
    // Only the maximise icon; the form closes through its buttons and Esc.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMaximizeButtonHint);
    resize(509, 355);
    SetCaption(u"frmBaseGene"_s);
    SetKeyPreview(true);
    buildConditionPanel();
    buildPages();
    buildSystemPage();
    buildBottomPanel();
    layoutFrame();
    SetActiveControl(pgOption);
}

TfrmBaseGene::~TfrmBaseGene()
{
    if (!destroying_) {
        // Deleted directly: do what FormDestroy does and tell the destroy handler while this
        // class's fields still exist (the base would tell it after they are gone).
        TfrmBaseGene::FormDestroy();
        kt::Handler h = FOnDestroy;
        FOnDestroy = kt::Handler();
        kt::EventArgs a;
        a.sender = this;
        h(a);
    }
}

void TfrmBaseGene::buildConditionPanel()
{
    pnlCondition = Create<TPanel>(this, u"pnlCondition"_s);
    pnlCondition->SetBevelOuter(TPanel::bvNone);
    lblCondition = Create<TLabel>(pnlCondition, u"lblCondition"_s);
    lblCondition->SetCaption(u" 条件方案"_s);
    lblCondition->SetBounds(0, 0, kConditionWidth, 17);
    ToolBar1 = Create<TPanel>(pnlCondition, u"ToolBar1"_s);
    ToolBar1->SetBevelOuter(TPanel::bvNone);
    ToolBar1->SetBounds(0, 17, kConditionWidth, 24);
    auto tool = [this](const QString& name, const QString& caption, int left, int width) {
        auto* b = Create<TSpeedButton>(ToolBar1, name);
        b->SetCaption(caption);
        b->SetFlat(true);
        b->SetBounds(left, 0, width, 22);
        return b;
    };
    btnInsert = tool(u"btnInsert"_s, u"保存(&S)"_s, 0, 45);
    btnInsert->SetHint(u"保存"_s);
    btnOpen = tool(u"btnOpen"_s, u"开启(&O)"_s, 45, 45);
    btnDelete = tool(u"btnDelete"_s, u"删除(&D)"_s, 90, 45);
    ToolButton1 = tool(u"ToolButton1"_s, QString(), 135, 14);
    ToolButton1->setArrowType(Qt::DownArrow);

    mnList = new QMenu(this);
    mnList->setObjectName(u"mnList"_s);
    auto* styles = new QActionGroup(mnList);
    const char* const views[] = {"ViewIconExecute", "ViewSmallIconExecute", "ViewListExecute", "ViewReportExecute"};
    const QString captions[] = {u"大型图标(&G)"_s, u"小型图标(&M)"_s, u"清单(&L)"_s, u"详细信息(&D)"_s};
    for (int i = 0; i < 4; ++i) {
        QAction* act = mnList->addAction(captions[i]);
        act->setCheckable(true);
        styles->addAction(act);
        const char* method = views[i];
        connect(act, &QAction::triggered, this, [this, method] { QMetaObject::invokeMethod(this, method); });
    }
    // The button runs the next view style; its arrow opens the menu.
    ToolButton1->setMenu(mnList);
    ToolButton1->setPopupMode(QToolButton::MenuButtonPopup);
    ToolButton1->SetOnClick(kt::Handler::Method(this, &TfrmBaseGene::ToolButton1Click));
    btnOpen->SetOnClick(kt::Handler::Method(this, &TfrmBaseGene::btnOpenClick));
    btnDelete->SetOnClick(kt::Handler::Method(this, &TfrmBaseGene::btnDeleteClick));

    muOperation = new QMenu(this);
    muOperation->setObjectName(u"muOperation"_s);
    N2 = muOperation->addAction(u"开启(&O)"_s);
    N2->setObjectName(u"N2"_s);
    N3 = muOperation->addAction(u"删除(&D)"_s);
    N3->setObjectName(u"N3"_s);
    connect(N2, &QAction::triggered, this, [this] {
        kt::EventArgs a;
        a.sender = btnOpen;
        btnOpenClick(a);
    });
    connect(N3, &QAction::triggered, this, [this] {
        kt::EventArgs a;
        a.sender = btnDelete;
        btnDeleteClick(a);
    });

    lstCondition = Create<TListView>(pnlCondition, u"lstCondition"_s);
    lstCondition->SetBounds(0, 41, kConditionWidth, 200);
    lstCondition->SetPopupMenu(muOperation);
    lstCondition->SetOnDblClick(kt::Handler::Method(this, &TfrmBaseGene::btnOpenClick));
    lstCondition->FOnEdited = kt::Handler::Method(this, &TfrmBaseGene::lstConditionEdited);
    mnList->actions().at(0)->setChecked(true);

    Splitter1 = Create<TPanel>(this, u"Splitter1"_s);
    Splitter1->SetBevelOuter(TPanel::bvNone);
}

void TfrmBaseGene::buildPages()
{
    pgOption = Create<TExtPageControl>(this, u"pgOption"_s);
    pgOption->SetHint(u"请输入选项条件"_s);
    tsOption1 = Create<TTabSheet>(pgOption, u"tsOption1"_s);
    tsOption1->SetCaption(u"基本选项"_s);
    tsOption2 = Create<TTabSheet>(pgOption, u"tsOption2"_s);
    tsOption2->SetCaption(u"系统选项"_s);
    pgOption->SetActivePage(tsOption1);
    pgOption->SetOnChanging(kt::Handler::Method(this, &TfrmBaseGene::pgOptionChanging));
    pgOption->SetOnChange(kt::Handler::Method(this, &TfrmBaseGene::pgOptionChange));
}

void TfrmBaseGene::buildSystemPage()
{
    edPrintDate = Create<TMaskEdit>(tsOption2, u"edPrintDate"_s);
    edPrintDate->SetBounds(60, 8, 85, 21);
    edPrintDate->SetHint(u"[F2]日期快手"_s);
    lblToday = Create<TDBLabel>(tsOption2, u"lblToday"_s);
    lblToday->SetCaption(u"制表日期"_s);
    lblToday->SetFocusControl(edPrintDate);
    btnPrintDate = Create<TF2Button>(tsOption2, u"btnPrintDate"_s);
    btnPrintDate->SetGlyphIndex(9);
    btnPrintDate->SetHint(u"日期快手"_s);
    btnPrintDate->SetF2Control(edPrintDate);
    savedSystemPageShow_ = tsOption2->FOnShow;
    tsOption2->FOnShow = kt::Handler::Method(this, &TfrmBaseGene::systemPageShow);
}

void TfrmBaseGene::buildBottomPanel()
{
    Panel1 = Create<TPanel>(this, u"Panel1"_s);
    btnOk = Create<TBitBtn>(Panel1, u"btnOk"_s);
    btnOk->SetCaption(u"确定"_s);
    btnOk->SetOnClick(kt::Handler::Method(this, &TfrmBaseGene::btnOkClick));
    btnCancel = Create<TBitBtn>(Panel1, u"btnCancel"_s);
    btnCancel->SetCaption(u"取消"_s);
    btnCancel->SetCancel(true);
    btnCancel->SetModalResult(kt::mrCancel);
    btnCancel->SetOnClick(kt::Handler::Method(this, &TfrmBaseGene::btnCancelClick));
}

// The designed alignment: the bottom bar across the whole width, the scheme panel at the left,
// the splitter beside it and the pages in the rest.
void TfrmBaseGene::layoutFrame()
{
    if (!Panel1) return;
    const int w = width(), h = height();
    const int top = qMax(0, h - kBottomHeight);
    Panel1->SetBounds(0, top, w, kBottomHeight);
    btnOk->SetBounds(qMax(0, w - 170), 9, 75, 25);
    btnCancel->SetBounds(qMax(0, w - 88), 9, 75, 25);
    int left = 0;
    if (pnlCondition->Visible()) {
        pnlCondition->SetBounds(0, 0, kConditionWidth, top);
        lstCondition->SetBounds(0, 41, kConditionWidth, qMax(0, top - 41));
        Splitter1->SetBounds(kConditionWidth, 0, kSplitterWidth, top);
        left = kConditionWidth + kSplitterWidth;
    }
    pgOption->SetBounds(left, 0, qMax(0, w - left), top);
}

void TfrmBaseGene::resizeEvent(QResizeEvent* e)
{
    TKtForm::resizeEvent(e);
    layoutFrame();
    repaintHost();
}

void TfrmBaseGene::moveEvent(QMoveEvent* e)
{
    TKtForm::moveEvent(e);
    repaintHost();
}

// The host's window is only repainted (the form is no child of it); a host window of another
// process is not ours to touch.
void TfrmBaseGene::repaintHost()
{
    if (!HostWindow) return;
    if (QWidget* host = QWidget::find(WId(HostWindow))) host->update();
}

// ---- creation, showing, closing --------------------------------------------------------------

void TfrmBaseGene::FormCreate()
{
    TKtForm::FormCreate();
    if (UICodePage() == u"950"_s) {
        // The locale's date separator: the text between the day fields of its short format.
        const QString f = QLocale::system().dateFormat(QLocale::ShortFormat);
        QString sep;
        for (QChar c : f)
            if (!c.isLetter()) {
                sep = c;
                break;
            }
        LocaleDateSeparator = sep.isEmpty() ? u"/"_s : sep;
    }
    // Hints stay until the mouse leaves (the long hint pause of the system).
    for (QWidget* w : findChildren<QWidget*>()) w->setToolTipDuration(500000);
    setToolTipDuration(500000);

    VersionText = u"870401-0.00.00"_s;
    CompanyID.clear();
    ProgramCode.clear();
    ProgramName.clear();
    RequiredList.clear();
    DateFieldList.clear();
    MonthFieldList.clear();

    OnDateFieldEnter = kt::Handler::Method(this, &TfrmBaseGene::DateFieldEnter);
    OnDateFieldExit = kt::Handler::Method(this, &TfrmBaseGene::DateFieldExit);
    OnRequiredExit = kt::Handler::Method(this, &TfrmBaseGene::RequiredExit);
    CheckFailed = false;
    InPageChange = false;
    SystemPageLaidOut = false;
    LastFocus = this;
    InteractiveRun = true;

    LocalizeDataSets();
    ClientDataSet1.Clear();
    SchemeDateRules.clear();
    // The panels order their text bounds (and size their columns) by the bytes of the code
    // page the interface really uses.
    const int uiCodePage = UICodePage().toInt();
    for (TSelectPanel* panel : findChildren<TSelectPanel*>())
        if (uiCodePage > 0) panel->SetTextCodePage(uiCodePage);
    // Qt's own texts (stock dialog buttons, edit menus) follow the interface language.
    kt::lang::UseQtTranslations(UICodePage());
    for (QObject* c : Components())
        if (kt::HasProperty(c, u"ImeName"_s)) kt::SetStrPropByName(c, u"ImeName"_s, QString());
    for (TF2Button* b : findChildren<TF2Button*>()) b->SetFlat(true);
}

void TfrmBaseGene::FormShow()
{
    TKtForm::FormShow();
    applyCaption();
    if (TTabSheet* first = pgOption->FindNextPage(nullptr, true, true)) pgOption->SetActivePage(first);
    FocusFirstControl();
    ConvertTexts();
    PrepareSchemeList();
    reloadSchemeList();
}

void TfrmBaseGene::applyCaption()
{
    QString title = TitleBase;
    if (ProductCode == 5) {
        QString mark;
        GetLangText(u"TfrmBaseGene"_s, u"sPublicVer"_s, mark, true, u"-普及版"_s);
        title += mark;
    }
    SetCaption(title + u"["_s + CompanyName + u"]"_s);
}

void TfrmBaseGene::FormClose(int& action)
{
    TKtForm::FormClose(action);
    action = kt::caFree;
}

void TfrmBaseGene::FormDestroy()
{
    destroying_ = true;
    SysInfoCache.clear();
    PageEndControls.clear();
    ColourList.clear();
    DateHookList.clear();
    RequiredHookList.clear();
    ClientDataSet1.Clear();
    CounterObject = kt::Variant();
    ValidatorObject = kt::Variant();
    LookupWindowObject = kt::Variant();
    if (!LocalServer) MainMidas.Close();
    AppServer = kt::Variant();
    Environment = kt::Variant();
    TKtForm::FormDestroy();
}

void TfrmBaseGene::btnOkClick(kt::EventArgs&) {}

void TfrmBaseGene::btnCancelClick(kt::EventArgs&)
{
    Close();
}

// ---- identity, environment, connection -------------------------------------------------------

void TfrmBaseGene::SetModuleFileName(const QString& path)
{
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
    if (!CompanyID.isEmpty()) return false;
    try {
        const kt::Variant params = paramsIn.deref();
        SysInfoCache.clear();
        PageEndControls.clear();
        ColourList.clear();
        DateHookList.clear();
        RequiredHookList.clear();
        CounterObject = kt::Variant();
        ValidatorObject = kt::Variant();
        LookupWindowObject = kt::Variant();
        BaseOptionCount = 1;
        ShowCodedMessage(QString());
        edPrintDate->Clear();
        RunRequest = kt::Variant::Null();
        UseNames = true;
        AutoRun = false;

        if (!params.isArray()) throw std::runtime_error("the host parameters are not an array");
        const int high = params.highBound();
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

        LoadEnvironment();

        // The concrete form is named "frm" + the program code.
        if (objectName().mid(3, 3).compare(ProgramCode.left(3), Qt::CaseInsensitive) != 0) {
            ShowCodedMessage(u"E;000036"_s);
            PostClose();
            return true;
        }

        MainMidas.Close();
        bool ok = ConfigureConnection();
        if (ok) {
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
    SaveColours(this);
    ConnectHostObjects();
    try {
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
    ConnectLookupWindow();
}

void TfrmBaseGene::ConnectHostObjects()
{
    if (!IsLibraryModule()) {
        try {
            Environment = kt::CreateOleObject("MantleWorkCenter.Manager");
        } catch (const std::exception&) {
            Environment = kt::Variant();
        }
    }
    try {
        CounterObject = kt::GetProp(Environment, "Com_Counter");
        if (!CounterObject.isObject()) throw kt::AutoError("the environment has no counter object");
        GetSysInfo(QString());
        CompanyName = GetSysInfo(u"KTQ002"_s);
    } catch (const std::exception&) {
        CounterObject = kt::Variant();
    }
    try {
        ValidatorObject = kt::GetProp(Environment, "Com_Validator");
        if (!ValidatorObject.isObject()) ValidatorObject = kt::Variant();
    } catch (const std::exception&) {
        ValidatorObject = kt::Variant();
    }
}

void TfrmBaseGene::ConnectLookupWindow()
{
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
    EnvCount = 9;
    OptionFlags = 0;
    SetProgram(Q(kt::ProgramCodeFromModule(S(QFileInfo(ModuleFileName).fileName()))));
    OptionCount = 0 + BaseOptionCount;
}

void TfrmBaseGene::SetProgram(const QString& code)
{
    ProgramCode = code.toUpper();
    ServerClassName = ProgramCode + u"S.Class1"_s;
    try {
        kt::Variant reply;
        if (!QueryValidator(u"ADMMB"_s, u"01"_s, false, reply, kt::Variant::ArrayOf({kt::Variant(S(ProgramCode))})) ||
            !reply.isArray())
            throw std::runtime_error("program not found");
        const int low = reply.lowBound();
        ProgramName = Q(reply[low + 0].toString());
        WantLog = reply.highBound() >= low + 4 && reply[low + 4].toString() == "Y";
        if (reply.highBound() >= low + 7 && KtConverter()->DBCodePage() == u"437"_s)
            ProgramName = Q(reply[low + 7].toString());
    } catch (const std::exception&) {
        ProgramName = ProgramCode;
        WantLog = false;
    }
    TitleBase = ProgramName;
    SetTitle(TitleBase);
}

void TfrmBaseGene::SetTitle(const QString& base)
{
    TitleBase = base;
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
        if (name.isEmpty()) {
            SysInfoCache.clear();
            if (CounterObject.isEmpty()) return QString();
            kt::Variant company(S(CompanyID));
            const kt::Variant reply = kt::Invoke(CounterObject, "GetSysInfo", {kt::Variant::Ref(company)});
            if (reply.isArray() && reply.dimCount() == 2) {
                const int l1 = reply.lowBound(1);
                for (int i = reply.lowBound(2); i <= reply.highBound(2); ++i)
                    SysInfoCache.append(Q(reply.at(l1, i).toString()) + u"="_s + Q(reply.at(l1 + 1, i).toString()));
            }
            return QString();
        }
        const QString prefix = name + u"="_s;
        for (const QString& line : SysInfoCache)
            if (line.startsWith(prefix, Qt::CaseInsensitive)) {
                value = line.mid(prefix.size());
                break;
            }
    } catch (const std::exception&) {
        value.clear();
    }
    if (value.isEmpty()) value = Q(kt::CategoryDefaultCaption(S(name), S(KtConverter()->DBCodePage())));
    if (TextsConverted()) value = DBToUITextSafe(value);
    return value;
}

void TfrmBaseGene::LoadRights(const kt::Variant& record)
{
    std::string error;
    const auto rights = kt::ParseUserRights(record, &error);
    if (!rights) {
        RecordError(Q(error));
        return;
    }
    Rights = *rights;
    RightsLimits = Q(rights->rightsLimits);
    RightFlag7 = rights->rightFlag7;
    RightFlag8 = rights->rightFlag8;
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
    MainMidas.TimeoutMs = timeout > std::numeric_limits<int>::max() / 1000 ? 0 : timeout * 1000;
    const kt::Variant& servers = ini.Servers();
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
        opt.ticket = kt::Invoke(environment, "GetTicket", {user, company}).toString();
    } catch (const std::exception&) {
    }
    opt.caFile = kt::THelmswayIniC().ServerCAFile();
    return opt;
}

bool TfrmBaseGene::ConnectServer()
{
    AppServer = kt::Variant();
    MainMidas.Close();
    LocalServer = kt::IsLocalHost(S(MainMidas.Address));
    try {
        kt::Variant server;
        if (LocalServer)
            server = kt::CreateOleObject(S(MainMidas.ServerName));
        else
            server = kt::ConnectRemoteObject(S(MainMidas.Address), MainMidas.Port, S(MainMidas.ServerName),
                                             MainMidas.TimeoutMs, RemoteConnectOptions(Environment, S(UserID), S(CompanyID)));
        if (!server.isObject()) throw kt::AutoError("no server object " + S(MainMidas.ServerName));
        MainMidas.AppServer = server;
        AppServer = server;
    } catch (const std::exception& e) {
        RecordError(Q(e.what()));
        return false;
    }
    return true;
}

void TfrmBaseGene::SetServerName(TSocketConnection&) {}

void TfrmBaseGene::LocalizeDataSets()
{
    // ClientDataSet1 is a plain list of scheme rows and the control layer has no data-set
    // components: there are no display labels to convert.
}

bool TfrmBaseGene::ApplyConditionData(const kt::Variant&)
{
    return false;
}

void TfrmBaseGene::RunAction(int) {}

// ---- messages --------------------------------------------------------------------------------

bool TfrmBaseGene::CancelFocused() const
{
    return btnCancel && (btnCancel->hasFocus() || ActiveControl() == btnCancel);
}

void TfrmBaseGene::syncMessageLists()
{
    ErrorCodes = Q(messageLog_.codes());
    ErrorTexts = Q(messageLog_.texts());
}

QString TfrmBaseGene::GetMessageText(const QString& type, const QString& number)
{
    QString text;
    if (Environment.isEmpty()) {
        text = Q(kt::NoMessageSourceText(S(type), S(number)));
    } else {
        try {
            text = Q(kt::Invoke(Environment, "GetMessage", {kt::Variant(S(type)), kt::Variant(S(number))}).toString());
        } catch (const std::exception&) {
            text.clear();
        }
    }
    if (TextsConverted()) text = DBToUITextSafe(text);
    return text;
}

void TfrmBaseGene::ShowCodedMessage(const QString& code)
{
    if (CancelFocused()) return;
    if (code.isEmpty()) {
        messageLog_.Clear();
        syncMessageLists();
        return;
    }
    const kt::CodedMessage m = kt::ParseCodedMessage(S(code));
    const auto args = kt::MessageArguments(m);
    bool fetched = true;
    QString raw;
    if (Environment.isEmpty()) {
        raw = Q(kt::NoMessageSourceText(m.type, m.number));
    } else {
        try {
            raw = Q(kt::Invoke(Environment, "GetMessage", {kt::Variant(m.type), kt::Variant(m.number)}).toString());
        } catch (const std::exception&) {
            fetched = false;
        }
    }
    if (TextsConverted()) raw = DBToUITextSafe(raw);
    const QString text = Q(kt::CodedMessageText(S(raw), fetched, args));
    if (m.type == "E" || m.type == "W") ++failuresRecorded_;
    messageLog_.RecordCoded(S(code), S(text));
    syncMessageLists();
    if (m.show) ShowMessageDialog(text, DialogTypeOf(kt::CodedMessageDialog(m.type).kind), kt::mbOK);
}

// Recorded, but no failure of what a run request pressed: the text is shown as it is.
void TfrmBaseGene::ConversionFailed(const QString& what)
{
    TKtForm::ConversionFailed(what);
    if (CancelFocused() || what.trimmed().isEmpty()) return;
    messageLog_.RecordError(S(what));
    syncMessageLists();
}

void TfrmBaseGene::RecordError(const QString& text)
{
    if (CancelFocused()) return;
    if (!text.trimmed().isEmpty()) ++failuresRecorded_;
    messageLog_.RecordError(S(text));
    syncMessageLists();
}

int TfrmBaseGene::ShowFormattedMessage(const QString& type, const QString& number, const QList<kt::Variant>& args,
                                       unsigned buttons)
{
    const QString raw = GetMessageText(type, number);
    std::vector<std::string> texts;
    texts.reserve(size_t(args.size()));
    for (const kt::Variant& a : args) {
        try {
            texts.push_back(a.deref().toString());
        } catch (const std::exception&) {
            texts.emplace_back();
        }
    }
    std::string out;
    QString text;
    if (kt::FormatMessageText(S(raw), texts, out)) {
        text = Q(out);
    } else {
        text = raw + u"\r"_s;
        for (const std::string& t : texts) text += Q(t) + u";"_s;
    }
    const kt::MessageDialogStyle style = kt::FormattedMessageDialog(S(type));
    return ShowMessageDialog(text, DialogTypeOf(style.kind), buttons ? buttons : ButtonsOf(style.buttons));
}

int TfrmBaseGene::ShowMessageDialog(const QString& text, kt::DialogType type, unsigned buttons)
{
    if (InPageChange && type != kt::DialogType::Error) return 0;
    kt::DialogRequest req;
    req.caption = S(Caption());
    req.text = S(text);
    req.type = type;
    req.buttons = buttons;
    if (KtConverter()->DBCodePage() != u"437"_s)
        for (const ButtonName& b : kButtonNames)
            if (buttons & b.bit)
                req.buttonCaptions[b.bit] = S(ToUITextSafe(Q(kt::ButtonCaption(b.name))));
    req.fontFamily = "SimSun";
    req.charset = TCodeConverter::CodePageFontCharset(UIConvertMode());
    req.owner = this;
    QPointer<TfrmBaseGene> self(this);
    const int result = kt::Dialogs().ShowMessage(req);
    if (!self) return result;
    if (QWidget* active = ActiveControl()) {
        // A mouse capture that began before the dialog ends now.
        QCoreApplication::postEvent(active, new QMouseEvent(QEvent::MouseButtonRelease, QPointF(), QPointF(),
                                                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
    }
    if (type == kt::DialogType::Error && LastFocus)
        if (kt::ControlBase* c = kt::AsControl(LastFocus); c && c->CanFocus() && LastFocus != this)
            c->SetFocus();
    return result;
}

// ---- keys and pages --------------------------------------------------------------------------

void TfrmBaseGene::ActiveControlChanging(QWidget* oldControl, QWidget* newControl)
{
    TKtForm::ActiveControlChanging(oldControl, newControl);
    LastFocus = oldControl ? oldControl : static_cast<QWidget*>(this);
}

void TfrmBaseGene::WMF2Key(QWidget* control)
{
    F2Lookup(kt::VK_F2, control);
}

void TfrmBaseGene::FocusFirstControl()
{
    TTabSheet* page = pgOption ? pgOption->ActivePage() : nullptr;
    if (!page) return;
    const QList<QWidget*> tabs = kt::TabList(page);
    for (int order = 0;; ++order) {
        QWidget* found = nullptr;
        for (QWidget* w : tabs)
            if (kt::ControlBase* c = kt::AsControl(w); c && c->TabOrder() == order) {
                found = w;
                break;
            }
        if (!found) return;
        kt::ControlBase* c = kt::AsControl(found);
        if (!c->Enabled()) continue;
        QWidget* target = found;
        if (auto* panel = qobject_cast<TSelectPanel*>(found))
            target = panel->Style() == sp_Range ? static_cast<QWidget*>(panel->BeginEdit)
                                                : static_cast<QWidget*>(panel->ListView);
        SetActiveControl(target);
        return;
    }
}

void TfrmBaseGene::NextPage(bool forward)
{
    if (pgOption) pgOption->SelectNextPage(forward);
}

bool TfrmBaseGene::RunExitCheck()
{
    return RunExitCheckOf(ActiveControl());
}

bool TfrmBaseGene::RunExitCheckOf(QWidget* control)
{
    if (!control) return true;
    // The check runs as if the focus left the field: an error message gives the focus back to
    // the field, not to the control before it (which would leave the field a second time).
    QWidget* field = ActiveControl();
    if (!field || (field != control && !control->isAncestorOf(field))) field = control;
    const QPointer<QWidget> before = LastFocus;
    LastFocus = field;
    auto restore = qScopeGuard([&] {
        if (LastFocus == field) LastFocus = before;
    });
    CheckFailed = false;
    if (TSelectPanel* panel = PanelOf(control)) {
        // The panel's own exit: its bound check, then its OnExit chain.
        static_cast<kt::ControlBase*>(panel)->DoExit();
    } else if (kt::ControlBase* c = kt::AsControl(control)) {
        // All of leaving it: a spin edit also brings its value into its limits.
        c->DoExit();
    }
    return !CheckFailed;
}

void TfrmBaseGene::pgOptionChanging(kt::EventArgs& a)
{
    InPageChange = true;
    auto done = qScopeGuard([this] { InPageChange = false; });
    a.accept = RunExitCheck();
    // The check ran and passed: the focus leaving the old page must not run it a second time.
    if (a.accept) {
        QWidget* control = ActiveControl();
        if (TSelectPanel* panel = PanelOf(control)) control = panel;
        SetExitAlreadyRun(control);
    }
}

void TfrmBaseGene::pgOptionChange(kt::EventArgs&)
{
    FocusFirstControl();
    SetExitAlreadyRun(nullptr);
}

void TfrmBaseGene::systemPageShow(kt::EventArgs& a)
{
    if (!SystemPageLaidOut) {
        SystemPageLaidOut = true;
        LayoutSystemPage();
    }
    savedSystemPageShow_(a);
}

void TfrmBaseGene::LayoutSystemPage()
{
    tsOption2->Font()->Assign(Font());
    tsOption2->Font()->SetSize(9);
    if (height() < 110) resize(width(), 110);
    if (width() < 315) resize(315, height());
    lblToday->SetLeft(8);
    lblToday->SetTop(12);
    lblToday->AdjustBounds();
    edPrintDate->SetBounds(60, 8, 85, edPrintDate->Height());
    btnPrintDate->Align();
}

void TfrmBaseGene::KeyDown(kt::EventArgs& a)
{
    const unsigned mods = a.shift & (kt::ssShift | kt::ssAlt | kt::ssCtrl);
    const bool ctrl = (mods & kt::ssCtrl) && !(mods & kt::ssAlt);
    switch (a.key) {
    case kt::VK_ESCAPE:
        a.key = 0;
        Close();
        return;
    case kt::VK_F1:
        a.key = 0;
        ShowHelp();
        return;
    case kt::VK_F2:
        a.key = 0;
        F2Lookup(kt::VK_F2, ActiveControl());
        return;
    case 'V':
        if (mods == (kt::ssCtrl | kt::ssAlt)) {
            a.key = 0;
            showModuleProperties();
            return;
        }
        break;
    case kt::VK_TAB:
        if (ctrl) {
            a.key = 0;
            NextPage(!(mods & kt::ssShift));
            return;
        }
        break;
    case kt::VK_PRIOR:
    case kt::VK_NEXT:
        if (ctrl) {
            const bool forward = a.key == kt::VK_NEXT;
            a.key = 0;
            NextPage(forward);
            return;
        }
        break;
    case kt::VK_RETURN: {
        QWidget* control = ActiveControl();
        if (!control) break;
        if (auto* memo = qobject_cast<TMemo*>(control); memo && memo->CaretLine() < 2) break;
        if (auto* grid = qobject_cast<TStringAlignGrid*>(control)) {
            a.key = 0;
            grid->MoveOnEnter();
            return;
        }
        QWidget* owner = control;
        QWidget* container = nullptr;
        if (IsInside(control, "TSelectPanel", &container) || IsInside(control, "TKtRadioGroup", &container))
            owner = container;
        bool pageEnd = false;
        for (const QPointer<QWidget>& p : PageEndControls)
            if (p && p.data() == owner) pageEnd = true;
        if (pageEnd) {
            // The last page keeps the key (the control may use it).
            TTabSheet* next = pgOption->FindNextPage(pgOption->ActivePage(), true, true);
            if (!next || next->PageIndex() <= pgOption->ActivePageIndex()) break;
            a.key = 0;
            NextPage(true);
        } else {
            a.key = 0;
            SelectNext(control, true, true);
        }
        return;
    }
    default: break;
    }
    TKtForm::KeyDown(a);
}

bool TfrmBaseGene::ShowHelp()
{
    const auto topic = kt::HelpTopicFor(S(ProgramCode));
    if (!topic) return false;
    try {
        kt::Invoke(Environment, "CallHelp",
                   {kt::Variant::ArrayOf({kt::Variant(topic->system), kt::Variant(topic->topic)})});
    } catch (const std::exception& e) {
        RecordError(Q(e.what()));
        return false;
    }
    return true;
}

void TfrmBaseGene::showModuleProperties()
{
    const QFileInfo info(ModuleFileName);
    QString text = u"文件: "_s + ModuleFileName;
    if (info.exists()) {
        text += u"\r大小: "_s + QString::number(info.size()) + u" 字节"_s;
        text += u"\r修改时间: "_s + info.lastModified().toString(u"yyyy-MM-dd hh:mm:ss"_s);
    } else {
        text += u"\r(文件不存在)"_s;
    }
    text += u"\r版本: "_s + VersionText;
    kt::DialogRequest req;
    req.caption = S(info.fileName());
    req.text = S(text);
    req.type = kt::DialogType::Information;
    req.buttons = kt::mbOK;
    req.owner = this;
    kt::Dialogs().ShowMessage(req);
}

// ---- run requests ----------------------------------------------------------------------------

bool TfrmBaseGene::checkRunNames(const kt::Variant& data)
{
    try {
        const kt::Variant entries = data.at(data.lowBound()).deref();
        if (!entries.isArray()) throw std::runtime_error("no entries");
        for (int i = entries.lowBound(); i <= entries.highBound(); ++i) {
            const kt::Variant entry = entries[i].deref();
            const QString name = Q(entry.at(entry.lowBound() + 1).toString()).trimmed();
            QObject* c = name.isEmpty() ? nullptr : FindComponent(name);
            const bool carries =
                c && (qobject_cast<TSelectPanel*>(c) || qobject_cast<TComboBox*>(c) || IsToggleButton(c) ||
                      kt::HasProperty(c, u"ItemIndex"_s) || kt::HasProperty(c, u"Checked"_s) ||
                      kt::HasProperty(c, u"Text"_s) || kt::HasProperty(c, u"Lines"_s));
            if (!carries) {
                ShowCodedMessage(u"W;000014"_s);
                return false;
            }
        }
    } catch (const std::exception& e) {
        RecordError(Q(e.what()));
        ShowCodedMessage(u"W;000014"_s);
        return false;
    }
    return true;
}

bool TfrmBaseGene::CheckRunValue(QObject* control, const QString& text, QString& message)
{
    // What a user could not type is refused rather than corrected: a spin edit takes whole
    // numbers within its limits, an edit no more bytes than its MaxLength.
    if (auto* spin = qobject_cast<TSpinEdit*>(control)) {
        bool ok = false;
        const qlonglong v = text.trimmed().toLongLong(&ok);
        const bool limited = spin->MinValue() != spin->MaxValue();
        if (!ok || (limited && (v < spin->MinValue() || v > spin->MaxValue()))) {
            GetLangText(u"TfrmBaseGene"_s, u"sRunValueRange"_s, message, true,
                        u"栏位“%1”只能输入 %2 至 %3 之间的整数，不能设定为“%4”。"_s);
            message = message.arg(u"%1"_s, QString::number(spin->MinValue()), QString::number(spin->MaxValue()), text);
            return false;
        }
    }
    if (auto* edit = qobject_cast<TCustomEdit*>(control); edit && edit->MaxLength() > 0 &&
                                                          kt::AnsiLength(text) > edit->MaxLength()) {
        GetLangText(u"TfrmBaseGene"_s, u"sRunValueLength"_s, message, true,
                    u"栏位“%1”最多只能输入 %2 个字节，不能设定为“%3”。"_s);
        message = message.arg(u"%1"_s, QString::number(edit->MaxLength()), text);
        return false;
    }
    return true;
}

void TfrmBaseGene::refuseRunValue(const QString& field, const QString& message)
{
    const QString text = QString(message).replace(u"%1"_s, field);
    RecordError(text);
    ShowMessageDialog(text, kt::DialogType::Error, kt::mbOK);
}

namespace {

// The text a run-request entry left in a control that shows one (edits, select panel ranges),
// compared as the user sees it: trimmed, a mask's blanks counting as nothing, a range either
// way round (leaving a panel orders its bounds).
QString heldText(QObject* c)
{
    auto shown = [](TCustomEdit* e) {
        auto* m = qobject_cast<TMaskEdit*>(e);
        return m && m->HoldsNothing() ? QString() : e->Text().trimmed();
    };
    if (auto* panel = qobject_cast<TSelectPanel*>(c)) {
        QStringList b{shown(panel->BeginEdit), shown(panel->EndEdit)};
        std::sort(b.begin(), b.end());
        return b.join(u'\x04');
    }
    if (auto* e = qobject_cast<TCustomEdit*>(c)) return shown(e);
    return QString();
}

bool showsText(QObject* c)
{
    return qobject_cast<TCustomEdit*>(c) || qobject_cast<TSelectPanel*>(c);
}

} // namespace

bool TfrmBaseGene::fillRunValues(const kt::Variant& data)
{
    // What each entry asked a control to show, checked again once every entry is in (a later
    // entry's handler may have emptied or changed an earlier one, as a new factory empties
    // the work-centre range).
    struct Asked {
        QPointer<QObject> control;
        QString field, text;
    };
    QList<Asked> asked;
    try {
        const kt::Variant entries = data.at(data.lowBound()).deref();
        for (int i = entries.lowBound(); i <= entries.highBound(); ++i) {
            const kt::Variant entry = entries[i].deref();
            const int low = entry.lowBound();
            const QString name = Q(entry.at(low + 1).toString()).trimmed();
            QString field = Q(entry.at(low).deref().toString()).trimmed();
            if (field.isEmpty()) field = name;
            QObject* c = FindComponent(name);
            const kt::Variant value = entry.highBound() >= low + 2 ? entry.at(low + 2).deref() : kt::Variant();
            if (!c || !c->isWidgetType()) throw std::runtime_error("no control for a run request entry");
            auto* w = static_cast<QWidget*>(c);
            // Entered first, as the user would: the field gets its mask (a date panel too).
            kt::EventArgs enter;
            enter.sender = c;
            if (kt::HasProperty(c, u"OnEnter"_s)) kt::GetMethodPropByName(c, u"OnEnter"_s)(enter);
            if (auto* panel = qobject_cast<TSelectPanel*>(c)) {
                if (!value.isArray()) throw std::runtime_error("a select panel takes [#4, begin, end] or [#5, entries]");
                const int vl = value.lowBound();
                const std::string mark = value.at(vl).toString();
                if (mark == "\x04") {
                    if (panel->Style() == sp_Discrete) panel->SetStyle(sp_Range);
                    if (panel->Style() == sp_UserChoice && !panel->IsRangeInput()) panel->SetUserChoice(true);
                    const QString b = Q(value.highBound() >= vl + 1 ? value.at(vl + 1).toString() : "");
                    const QString e = Q(value.highBound() >= vl + 2 ? value.at(vl + 2).toString() : "");
                    QString message;
                    for (const QString& t : {b, e})
                        if (!CheckRunValue(panel->BeginEdit, t, message)) {
                            refuseRunValue(field, message);
                            return false;
                        }
                    panel->BeginEdit->SetText(b);
                    panel->EndEdit->SetText(e);
                    QStringList both{b.trimmed(), e.trimmed()};
                    std::sort(both.begin(), both.end());
                    asked.append({c, field, both.join(u'\x04')});
                } else if (mark == "\x05") {
                    if (panel->Style() == sp_Range) panel->SetStyle(sp_Discrete);
                    if (panel->Style() == sp_UserChoice && panel->IsRangeInput()) panel->SetUserChoice(false);
                    panel->ListView->ClearRows();
                    for (int k = vl + 1; k <= value.highBound(); ++k) {
                        const kt::Variant row = value.at(k).deref();
                        QStringList texts;
                        if (row.isArray())
                            for (const kt::Variant& t : row.elements()) texts.append(Q(t.deref().toString()));
                        else
                            texts.append(Q(row.toString()));
                        panel->ListView->AddRow(texts);
                    }
                } else {
                    throw std::runtime_error("a select panel takes [#4, begin, end] or [#5, entries]");
                }
            } else if (IsToggleButton(c)) {
                // Every other control is given its value with the click or change that the
                // user's action raises (so that forms following a choice, such as the periodic
                // page or the date-rule editor, follow it here too).
                auto* button = static_cast<QAbstractButton*>(w);
                const bool down = CheckedValue(value);
                if (down != (kt::GetOrdPropByName(c, u"Down"_s) != 0)) button->click();
                // The click may be refused (a field check failed): the request stops there.
                if (down != (kt::GetOrdPropByName(c, u"Down"_s) != 0)) return false;
            } else if (kt::HasProperty(c, u"ItemIndex"_s)) {
                const int before = kt::GetOrdPropByName(c, u"ItemIndex"_s);
                kt::SetOrdPropByName(c, u"ItemIndex"_s, value.toInt());
                if (kt::GetOrdPropByName(c, u"ItemIndex"_s) != before) raiseEvent(c, u"OnChange"_s);
            } else if (kt::HasProperty(c, u"Checked"_s)) {
                const bool before = kt::GetOrdPropByName(c, u"Checked"_s) != 0;
                kt::SetProp(c, u"Checked"_s, CheckedValue(value));
                // Radio buttons raise their click themselves when they become checked.
                const bool now = kt::GetOrdPropByName(c, u"Checked"_s) != 0;
                if (now != before && !qobject_cast<TKtRadioButton*>(c)) raiseEvent(c, u"OnClick"_s);
            } else if (auto* lines = qobject_cast<TStrings*>(kt::GetObjectPropByName(c, u"Lines"_s))) {
                lines->SetText(Q(value.toString()));
            } else {
                const QString text = Q(value.toString());
                QString message;
                if (!CheckRunValue(c, text, message)) {
                    refuseRunValue(field, message);
                    return false;
                }
                kt::SetStrPropByName(c, u"Text"_s, text);
                if (showsText(c)) asked.append({c, field, text.trimmed()});
            }
            // Left as the user would leave it: its check runs, and a failed one has said why.
            if (!RunExitCheckOf(w)) return false;
        }
        for (const Asked& a : asked) {
            if (!a.control || heldText(a.control) == a.text) continue;
            QString message;
            GetLangText(u"TfrmBaseGene"_s, u"sRunValueChanged"_s, message, true,
                        u"栏位“%1”无法保持批次执行给定的值“%2”，作业不会自动送出！"_s);
            refuseRunValue(a.field, message.arg(u"%1"_s, QString(a.text).replace(u'\x04', u".."_s)));
            return false;
        }
    } catch (const std::exception& e) {
        RecordError(Q(e.what()));
        return false;
    }
    return true;
}

bool TfrmBaseGene::ApplyRunRequest(const kt::Variant& pairIn)
{
    const kt::Variant pair = pairIn.deref();
    kt::Variant r;
    if (pair.isArray() && pair.highBound() >= pair.lowBound() + 1) r = pair.at(pair.lowBound() + 1).deref();
    RunRequest = r;
    if (!r.isArray() || r.elementCount() == 0) return true;
    const int low = r.lowBound();
    const int mode = r.at(low).toIntDef(-1);
    InteractiveRun = mode == 0 || mode == 1;
    AutoRun = false;
    bool ok = false;
    kt::Variant data;
    if (r.highBound() >= low + 1 && r.at(low + 1).deref().isArray()) {
        const kt::Variant body = r.at(low + 1).deref();
        const int bl = body.lowBound();
        UseNames = body.at(bl).deref().toBool();
        if (body.highBound() >= bl + 1) data = body.at(bl + 1).deref();
        if (data.isArray()) ok = UseNames ? checkRunNames(data) : ApplyConditionData(data);
    }
    if (!TextsConverted()) {
        ConvertTexts();
        if (UICodePage() == u"950"_s) {
            TitleBase = ToUITextSafe(TitleBase);
            SetCaption(TitleBase + u"["_s + CompanyName + u"]"_s);
        }
    }
    // The values go in after the conversion, so the host's texts stay as given.
    if (ok && UseNames) ok = fillRunValues(data);
    AutoRun = ok && mode != 0;
    // What the request pressed failed when it showed or recorded an error or a warning.
    const int failuresBefore = failuresRecorded_;
    if (mode > 2 && ok)
        RunAction(mode);
    else if (AutoRun)
        btnOk->Click();
    return ok && failuresRecorded_ == failuresBefore;
}
