// TfrmBaseGene: construction of the frame (scheme panel, pages, bottom buttons) and the form's
// lifecycle. The host environment and the server connection are in BaseGeneConnection.cpp,
// messages in BaseGeneMessages.cpp, keys and pages in BaseGeneKeys.cpp, run requests in
// BaseGeneRunRequest.cpp, field checks in BaseGeneChecks.cpp, condition values in
// BaseGeneValues.cpp.
#include "forms/BaseGene.h"

#include "controls/DBLabel.h"
#include "controls/ExtPage.h"
#include "controls/F2Button.h"
#include "controls/KtButtons.h"
#include "controls/KtPages.h"
#include "controls/KtProps.h"
#include "controls/KtStdCtrls.h"
#include "controls/SelectPnl.h"
#include "controls/KtListView.h"
#include "lang/CodeConverter.h"
#include "lang/QtTranslations.h"
#include "platform/RemoteObject.h"
#include "platform/SysUtil.h"

#include <QActionGroup>
#include <QLocale>
#include <QMenu>
#include <QMoveEvent>
#include <QResizeEvent>

using namespace Qt::StringLiterals;

namespace {

constexpr int kBottomHeight = 43;
constexpr int kConditionWidth = 151;
constexpr int kSplitterWidth = 3;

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
    // (No input method is forced on the user: the base form has cleared every ImeName.)
    for (TF2Button* b : findChildren<TF2Button*>()) b->SetFlat(true);
#ifdef KT_STANDALONE
    // No condition schemes. The module is the file this code was loaded from: a library, or the
    // executable itself, which then starts with the test identity.
    pnlCondition->SetVisible(false);
    static const int anchor = 0;
    ModuleFileName = QString::fromStdString(kt::ModuleFileName(&anchor));
    if (!IsLibraryModule())
        InitEnvironment(kt::Variant::ArrayOf({kt::Variant("796"), kt::Variant("SDTest"), kt::Variant("SDTest")}));
#endif
}

void TfrmBaseGene::FormShow()
{
    TKtForm::FormShow();
    applyCaption();
    if (TTabSheet* first = pgOption->FindNextPage(nullptr, true, true)) pgOption->SetActivePage(first);
    FocusFirstControl();
    ConvertTexts();
#ifndef KT_STANDALONE
    PrepareSchemeList();
    reloadSchemeList();
#endif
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

