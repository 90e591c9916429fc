// The base condition form: construction, initialisation against the demo host environment and
// the in-process server, coded messages, keys, pages and run requests.
#include "FormTestEnv.h"
#include "lib/HelmswayINI.h"
#include "TestSupport.h"

#include "controls/DBLabel.h"
#include "controls/ExtPage.h"
#include "controls/F2Button.h"
#include "controls/KtButtons.h"
#include "controls/KtPages.h"
#include "controls/KtStdCtrls.h"
#include "forms/BaseGene.h"
#include "controls/KtListView.h"
#include "forms/RunningWinCF.h"
#include "platform/Automation.h"

#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A report form as the descendants make it: a server name, an OK of its own, actions.
class TTestForm : public TfrmBaseGene {
public:
    using TfrmBaseGene::TfrmBaseGene;
    // Copied into the connection's ServerName when the base asks for it; tests that need a server
    // set it before InitEnvironment, because the connection is made during initialisation.
    QString serverName;
    // Counts presses of OK so a test can tell whether a run request pressed it, without running
    // any report.
    int okClicks = 0;
    // The mode of every RunAction call, in call order.
    QList<int> actions;
    // Leaves every other connection setting to the base and only names the server.
    void SetServerName(TSocketConnection& c) override { c.ServerName = serverName; }
    // Records the mode instead of running anything, so action-mode requests can be checked by
    // value.
    void RunAction(int mode) override { actions.append(mode); }

protected:
    // Only counts, so pressing OK has no effect beyond the counter.
    void btnOkClick(kt::EventArgs&) override { ++okClicks; }
};

// Closing a form only asks for its deletion, so tests that check a QPointer after a close must let
// the deletion happen first.
void Pump()
{
    // Repeated so that events posted while earlier ones are handled are also delivered.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        // processEvents alone does not deliver deferred deletions, so they are sent explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

class BaseGeneTest : public ::testing::Test {
protected:
    // Derived fixtures change inst before calling this, so Install writes their settings.
    void SetUp() override { formtest::Install(inst); }
    void TearDown() override
    {
        // A form freed by its own close request is already null here and is skipped; the rest are
        // destroyed.
        for (auto& f : forms)
            if (f) f->Destroy();
        // Lets those deletions finish before the next test installs its settings.
        Pump();
    }

    // A form of the plug-in's library, named after its program, with the host's environment.
    TTestForm* NewForm(const QString& name = u"frmWclr31"_s, const QString& module = u"/opt/ktq/Wclr31C.so"_s,
                       bool withEnvironment = true)
    {
        // The form is created and built first; the environment and the module path are given
        // afterwards.
        auto* f = new TTestForm();
        f->setObjectName(name);
        f->RunCreate();
        // Without the host's environment the form has to create one itself, which the
        // executable-module test relies on.
        if (withEnvironment) f->Environment = formtest::Environment();
        // Comes last: for a path that is not a library this call already gives the form its
        // identity and its own environment, as the executable test checks right after NewForm.
        f->SetModuleFileName(module);
        // Kept so TearDown can destroy whatever the test left open.
        forms.append(f);
        return f;
    }
    TTestForm* Ready()
    {
        TTestForm* f = NewForm();
        // Initialises against the standard host parameters; the dialog log is cleared afterwards
        // so each test counts only its own dialogs.
        EXPECT_TRUE(f->InitEnvironment(formtest::HostParams()));
        kttest::Dialogs().clear();
        return f;
    }
    // Key and focus tests need an active window; ASSERT inside a helper returns only from the
    // helper, not from the test.
    static void ShowActive(QWidget* f)
    {
        f->show();
        f->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(f));
    }
    // Texts of all dialogs recorded since the last clear, oldest first.
    static std::vector<std::string> Texts() { return kttest::Dialogs().texts(); }

    // Installation settings written by Install; changing them after SetUp takes effect only after
    // another Install call.
    formtest::Installation inst;
    // QPointer turns null when a form is freed, so TearDown never touches a deleted form.
    QList<QPointer<TfrmBaseGene>> forms;
};

// ---- the form as data ------------------------------------------------------------------------

TEST_F(BaseGeneTest, FormAsDesigned)
{
    TTestForm* f = NewForm();
    EXPECT_EQ(f->size(), QSize(509, 355));
    EXPECT_EQ(f->font().family(), u"宋体"_s);
    EXPECT_EQ(f->font().pixelSize(), 13);
    EXPECT_TRUE(f->KeyPreview());
    // At creation the option pages, not a field, hold the active control.
    EXPECT_EQ(f->ActiveControl(), f->pgOption);
    EXPECT_EQ(f->pnlCondition->Width(), 151);
    EXPECT_EQ(f->Panel1->Height(), 43);
    // Panel1 sits on the bottom edge: its top plus its 43 pixels equals the form's height.
    EXPECT_EQ(f->Panel1->Top() + 43, f->height());
    EXPECT_EQ(f->lblCondition->Caption(), u" 条件方案"_s);
    EXPECT_EQ(f->btnInsert->Caption(), u"保存(&S)"_s);
    EXPECT_EQ(f->btnInsert->Hint(), u"保存"_s);
    EXPECT_EQ(f->btnOpen->Caption(), u"开启(&O)"_s);
    EXPECT_EQ(f->btnDelete->Caption(), u"删除(&D)"_s);
    ASSERT_NE(f->lstCondition, nullptr);
    EXPECT_EQ(f->lstCondition->parentWidget(), f->pnlCondition);
    ASSERT_NE(f->mnList, nullptr);
    // The list menu has four actions; the last is the details entry.
    ASSERT_EQ(f->mnList->actions().size(), 4);
    EXPECT_EQ(f->mnList->actions()[3]->text(), u"详细信息(&D)"_s);
    EXPECT_EQ(f->pgOption->Hint(), u"请输入选项条件"_s);
    EXPECT_EQ(f->tsOption1->Caption(), u"基本选项"_s);
    EXPECT_EQ(f->tsOption2->Caption(), u"系统选项"_s);
    EXPECT_EQ(f->lblToday->Caption(), u"制表日期"_s);
    // The date label hands its accelerator to the print-date edit.
    EXPECT_EQ(f->lblToday->FocusControl(), f->edPrintDate);
    EXPECT_EQ(f->edPrintDate->Hint(), u"[F2]日期快手"_s);
    EXPECT_EQ(f->btnPrintDate->GlyphIndex(), 9);
    EXPECT_EQ(f->btnPrintDate->Hint(), u"日期快手"_s);
    // The F2 button is bound to the print-date edit, which is the control whose lookup it runs.
    EXPECT_EQ(f->btnPrintDate->F2Control(), f->edPrintDate);
    EXPECT_TRUE(f->btnPrintDate->Flat());
    EXPECT_EQ(f->btnOk->Caption(), u"确定"_s);
    EXPECT_EQ(f->btnCancel->Caption(), u"取消"_s);
    EXPECT_TRUE(f->btnCancel->Cancel());
    EXPECT_EQ(f->btnCancel->ModalResult(), 2);
    // Creation state.
    EXPECT_EQ(f->VersionText, u"870401-0.00.00"_s);
    // LastFocus starts as the form itself until a control takes the focus.
    EXPECT_EQ(f->LastFocus, f);
    EXPECT_TRUE(f->InteractiveRun);
    // The date and required-field handlers are wired at creation, before any environment exists.
    EXPECT_TRUE(f->OnDateFieldEnter.assigned());
    EXPECT_TRUE(f->OnDateFieldExit.assigned());
    EXPECT_TRUE(f->OnRequiredExit.assigned());
    EXPECT_TRUE(f->CompanyID.isEmpty());
    // Every F2 button on the form is flat; the failing button's name is printed.
    for (TF2Button* b : f->findChildren<TF2Button*>()) EXPECT_TRUE(b->Flat()) << b->objectName().toStdString();
}

// ---- initialisation --------------------------------------------------------------------------

TEST_F(BaseGeneTest, InitialisesFromTheHostAndTheDemoCompany)
{
    TTestForm* f = NewForm();
    // Sets the identity, reads the program table and connects to the server configured by the
    // installation.
    ASSERT_TRUE(f->InitEnvironment(formtest::HostParams()));
    EXPECT_EQ(f->UserID, u"796"_s);
    EXPECT_EQ(f->CompanyID, u"SDTest60"_s);
    EXPECT_EQ(f->DbName, u"SDTest60"_s);
    // The host's extra value passes through unchanged.
    EXPECT_EQ(f->HostExtra.toString(), "extra");
    // The code agrees with both the form name frmWclr31 and the module Wclr31C.so; frmMocr01 with
    // the same module is refused with E;000036.
    EXPECT_EQ(f->ProgramCode, u"WCLR31"_s);
    EXPECT_EQ(f->ServerClassName, u"WCLR31S.Class1"_s);
    // Read from the program table; a program missing from it keeps its code as its name and
    // WantLog false.
    EXPECT_EQ(f->ProgramName, u"工作中心负荷表"_s);
    EXPECT_TRUE(f->WantLog);
    EXPECT_EQ(f->CompanyName, u"示范电子股份有限公司"_s);
    // The caption is the program name followed by the company name in brackets.
    EXPECT_EQ(f->Caption(), u"工作中心负荷表[示范电子股份有限公司]"_s);
    EXPECT_TRUE(f->CounterObject.isObject());
    EXPECT_TRUE(f->ValidatorObject.isObject());
    EXPECT_TRUE(f->LookupWindowObject.isEmpty()); // option flag 4 is not set in the base
    EXPECT_EQ(f->JobKind, u"R"_s);
    EXPECT_EQ(f->EnvCount, 9);
    EXPECT_EQ(f->OptionCount, 1);
    // The only date field the base knows is the print date.
    EXPECT_EQ(f->DateFieldList, u"edPrintDate"_s);
    // The installation's default address is the in-process one, so no broker is attached.
    EXPECT_EQ(f->MainMidas.Address, u"127.0.0.1"_s);
    EXPECT_FALSE(f->MainMidas.BrokerAttached);
    // The failing codes are printed so a broken setup is readable.
    EXPECT_TRUE(f->ErrorCodes.isEmpty()) << f->ErrorCodes.toStdString();
    EXPECT_TRUE(Texts().empty());
    // Initialising never shows the form.
    EXPECT_FALSE(f->isVisible());

    // Only once: a second call refuses and keeps the identity.
    EXPECT_FALSE(f->InitEnvironment(formtest::HostParams("DS", "DEMO02", "DEMO02")));
    // The identity stays that of the first call even though the second passed other values.
    EXPECT_EQ(f->UserID, u"796"_s);
    EXPECT_EQ(f->CompanyID, u"SDTest60"_s);
}

TEST_F(BaseGeneTest, SystemSettingsAndCategoryDefaults)
{
    TTestForm* f = Ready();
    // Keys are looked up regardless of case: SYS007 and sys007 give the same text.
    EXPECT_EQ(f->GetSysInfo(u"SYS007"_s), u"商品大类"_s);
    EXPECT_EQ(f->GetSysInfo(u"sys007"_s), u"商品大类"_s);
    // A key the company has no value for falls back to its default text.
    EXPECT_EQ(f->GetSysInfo(u"SYS010"_s), u"商品分类方式四"_s); // not set for the company
    // An unknown key gives an empty string.
    EXPECT_EQ(f->GetSysInfo(u"NOSUCH"_s), QString());
    // Without a counter object there is no cache and only the defaults.
    f->CounterObject = kt::Variant();
    // With no counter object the cache is bypassed, so an empty key and a key without a default
    // both give empty strings.
    EXPECT_EQ(f->GetSysInfo(QString()), QString());
    EXPECT_EQ(f->GetSysInfo(u"KTQ002"_s), QString());
    // Keys that have a default still get it without the cache.
    EXPECT_EQ(f->GetSysInfo(u"SYS008"_s), u"商品分类方式二"_s);
}

TEST_F(BaseGeneTest, ShortParameterListShowsE038ClosesAndStillSetsTheIdentity)
{
    // QPointer because the close request frees the form during Pump.
    QPointer<TTestForm> f = NewForm();
    // Four elements, one fewer than the host parameters carry; the executable test shows three
    // also count as too few.
    const kt::Variant four = kt::Variant::ArrayOf({kt::Variant("796"), kt::Variant("SDTest60"), kt::Variant("SDTest60"),
                                                   kt::Variant(0)});
    EXPECT_FALSE(f->InitEnvironment(four)); // the configuring finds the recorded code
    // The identity is still taken from the first elements before the count is checked.
    EXPECT_EQ(f->UserID, u"796"_s);
    EXPECT_EQ(f->CompanyID, u"SDTest60"_s);
    // The short list is recorded first, and the failed configuring adds E;000006 after it.
    EXPECT_TRUE(f->ErrorCodes.startsWith(u"E;000038; "_s)) << f->ErrorCodes.toStdString();
    EXPECT_TRUE(f->ErrorCodes.contains(u"E;000006; "_s));
    // Both codes are shown; the first dialog is the parameter error.
    ASSERT_EQ(Texts().size(), 2u);
    EXPECT_EQ(Texts()[0], "主程序传入的参数不足，报表条件程序无法启动！");
    EXPECT_EQ(kttest::Dialogs().requests()[0].type, kt::DialogType::Error);
    // The form asked to close; Pump lets that deletion run.
    Pump();
    EXPECT_TRUE(f.isNull()); // the close request freed it
}

TEST_F(BaseGeneTest, NameAndProgramCodeDisagree)
{
    QPointer<TTestForm> f = NewForm(u"frmMocr01"_s);
    // InitEnvironment still returns true here, yet the form shows the mismatch and closes itself.
    EXPECT_TRUE(f->InitEnvironment(formtest::HostParams()));
    // Exactly one code: the server connected, so no E;000006 follows.
    EXPECT_EQ(f->ErrorCodes, u"E;000036; "_s);
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_EQ(Texts()[0], "条件画面与报表程序代号不符，程序无法启动！");
    Pump();
    EXPECT_TRUE(f.isNull());
}

TEST_F(BaseGeneTest, ExceptionDuringInitialisationIsRecorded)
{
    TTestForm* f = NewForm();
    // A parameter that is not an array raises inside initialisation instead of reaching the count
    // check.
    EXPECT_FALSE(f->InitEnvironment(kt::Variant("not an array")));
    // Exceptions are recorded under E;-1 with their text in ErrorTexts, but no dialog is shown for
    // them.
    EXPECT_EQ(f->ErrorCodes, u"E;-1; "_s);
    EXPECT_FALSE(f->ErrorTexts.isEmpty());
    EXPECT_TRUE(Texts().empty());
}

TEST_F(BaseGeneTest, ConnectsTheInProcessServer)
{
    TTestForm* f = NewForm();
    // A server class the in-process server knows.
    f->serverName = u"ReportDeskS.dmReportDesk"_s;
    ASSERT_TRUE(f->InitEnvironment(formtest::HostParams()));
    // LocalServer follows from the installation's address being the in-process one.
    EXPECT_TRUE(f->LocalServer);
    ASSERT_TRUE(f->AppServer.isObject());
    // An empty error description shows the server object answers calls.
    EXPECT_EQ(kt::Invoke(f->AppServer, "ErrorDescript").toString(), "");
    f->Destroy();
    Pump();
}

TEST_F(BaseGeneTest, UnknownServerClassShowsE006)
{
    QPointer<TTestForm> f = NewForm();
    // A class name no server can create.
    f->serverName = u"No.Such.Server"_s;
    EXPECT_FALSE(f->InitEnvironment(formtest::HostParams()));
    EXPECT_TRUE(f->AppServer.isEmpty());
    // The creation exception comes first as E;-1, then the connection failure E;000006 closes the
    // list.
    EXPECT_TRUE(f->ErrorCodes.startsWith(u"E;-1; "_s)) << f->ErrorCodes.toStdString();
    EXPECT_TRUE(f->ErrorCodes.endsWith(u"E;000006; "_s));
    EXPECT_TRUE(f->ErrorTexts.contains(u"Invalid class string"_s)) << f->ErrorTexts.toStdString();
    // Only E;000006 is shown; the exception stays recorded but silent.
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_EQ(Texts()[0], "无法连接应用服务器，请检查客户端的服务器设置！");
    Pump();
    EXPECT_TRUE(f.isNull());
}

class BaseGeneRemoteTest : public BaseGeneTest {
protected:
    void SetUp() override
    {
        inst.serverHost = "localhost"; // not the in-process address
        inst.serverPort = 1;           // nobody listens there
        // The base SetUp runs last so Install writes the changed host and port.
        BaseGeneTest::SetUp();
    }
};

// The installation decides how long a remote server may take; without a word, the default.
TEST_F(BaseGeneRemoteTest, RemoteCallsWaitAsLongAsTheInstallationSays)
{
    // -1 leaves the timeout out of the installation, 7 and 0 write it; the loop reinstalls each
    // round because SetUp installed before inst changed.
    for (const int seconds : {-1, 7, 0}) {
        inst.serverTimeout = seconds;
        formtest::Install(inst);
        // A new form per round, since a failed initialisation cannot be retried on the same form.
        TTestForm* f = NewForm();
        f->serverName = u"ReportDeskS.dmReportDesk"_s;
        EXPECT_FALSE(f->InitEnvironment(formtest::HostParams())); // nobody listens on port 1
        // Seconds become milliseconds: 7 gives 7000 and 0 gives 0, while -1 falls back to the
        // default timeout times 1000.
        EXPECT_EQ(f->MainMidas.TimeoutMs, seconds < 0 ? kt::THelmswayIniC::kDefaultServerTimeout * 1000 : seconds * 1000);
    }
}

TEST_F(BaseGeneRemoteTest, RemoteServerThatDoesNotAnswerShowsE006)
{
    TTestForm* f = NewForm();
    f->serverName = u"ReportDeskS.dmReportDesk"_s;
    EXPECT_FALSE(f->InitEnvironment(formtest::HostParams()));
    // The host is not the in-process address, so the connection counts as remote.
    EXPECT_FALSE(f->LocalServer);
    EXPECT_EQ(f->MainMidas.Address, u"localhost"_s);
    // Address and port come from the installation even when nobody answers.
    EXPECT_EQ(f->MainMidas.Port, 1);
    EXPECT_TRUE(f->ErrorCodes.endsWith(u"E;000006; "_s)) << f->ErrorCodes.toStdString();
    // A failed connection leaves no server object behind.
    EXPECT_TRUE(f->AppServer.isEmpty());
}

class BaseGeneNoRegistryTest : public BaseGeneTest {
protected:
    void SetUp() override
    {
        // Without the installation's registry key the server settings cannot be read.
        inst.registryKey = false;
        BaseGeneTest::SetUp();
    }
};

TEST_F(BaseGeneNoRegistryTest, MissingInstallationShowsItsCodeThenE006)
{
    TTestForm* f = NewForm();
    EXPECT_FALSE(f->InitEnvironment(formtest::HostParams()));
    // Exactly two codes, in this order: the missing installation, then the failed connection.
    EXPECT_EQ(f->ErrorCodes, u"E;000015; E;000006; "_s);
}

TEST_F(BaseGeneTest, ExecutableModuleTakesTheTestIdentityAndMarksTheTitle)
{
    // A module path without the library suffix, and no environment from the host.
    TTestForm* f = NewForm(u"frmWclr31"_s, u"/opt/ktq/Wclr31CX"_s, false);
    // The executable creates the host environment itself and starts as user 796 of SDTest60.
    EXPECT_FALSE(f->IsLibraryModule());
    EXPECT_EQ(f->UserID, u"796"_s);
    EXPECT_EQ(f->CompanyID, u"SDTest60"_s);
    EXPECT_TRUE(f->Environment.isObject());
    EXPECT_EQ(f->ProgramCode, u"WCLR31"_s);
    // Executable runs mark the title base with a notice in brackets.
    EXPECT_TRUE(f->TitleBase.endsWith(u"[您现在运行的是Exe版本!]"_s)) << f->TitleBase.toStdString();
    // Three parameters are fewer than five.
    EXPECT_TRUE(f->ErrorCodes.startsWith(u"E;000038; "_s));
}

TEST_F(BaseGeneTest, ProgramMissingFromTheProgramTable)
{
    // A program code the demo program table does not contain.
    TTestForm* f = NewForm(u"frmZzzr99"_s, u"/opt/ktq/Zzzr99C.so"_s);
    ASSERT_TRUE(f->InitEnvironment(formtest::HostParams()));
    // Without a table row the code stands in for the name, and logging stays off.
    EXPECT_EQ(f->ProgramName, u"ZZZR99"_s);
    EXPECT_FALSE(f->WantLog);
}

TEST_F(BaseGeneTest, RightsRecord)
{
    TTestForm* f = Ready();
    // A count followed by that many values.
    kt::Variant limits = kt::Variant::ArrayOf({kt::Variant(2), kt::Variant("A"), kt::Variant("B")});
    // Element 1 is a comma list, elements 2 and 3 plain values, element 4 a prefix and element 5
    // the limits array.
    f->LoadRights(kt::Variant::ArrayOf({kt::Variant(), kt::Variant("P,Y,N,YYYYYYNY,x,y"), kt::Variant("e2"),
                                        kt::Variant("e3"), kt::Variant("L"), limits}));
    // RightFlag7 and RightFlag8 match the seventh letter N and the eighth letter Y of YYYYYYNY.
    EXPECT_FALSE(f->RightFlag7);
    EXPECT_TRUE(f->RightFlag8);
    // The prefix L, the count 2 and the values A and B are each followed by a 0x03 separator.
    EXPECT_EQ(f->RightsLimits, u"L\x03" "2\x03" "A\x03" "B\x03"_s);
    EXPECT_TRUE(f->Rights.field2);
    EXPECT_EQ(f->Rights.element3, "e3");
    // A malformed record keeps the rights as they were and is recorded.
    f->LoadRights(kt::Variant("junk"));
    // The rights loaded before stay unchanged, and the failure is recorded as E;-1.
    EXPECT_TRUE(f->RightFlag8);
    EXPECT_EQ(f->ErrorCodes, u"E;-1; "_s);
}

// ---- showing and closing ---------------------------------------------------------------------

TEST_F(BaseGeneTest, ShowSetsTheCaptionPageAndConvertsOnce)
{
    TTestForm* f = Ready();
    // Moved to the second page so the test can see that showing returns to the first.
    f->pgOption->SetActivePage(f->tsOption2);
    // Product code 5 adds an edition suffix between the program name and the bracketed company.
    f->ProductCode = 5;
    ShowActive(f);
    EXPECT_EQ(f->Caption(), u"工作中心负荷表-普及版[示范电子股份有限公司]"_s);
    EXPECT_EQ(f->pgOption->ActivePage(), f->tsOption1);
    // Showing converts the form's texts.
    EXPECT_TRUE(f->TextsConverted());
}

TEST_F(BaseGeneTest, SystemPageIsLaidOutTheFirstTimeItShows)
{
    TTestForm* f = Ready();
    // Smaller than needed so the layout of the second page has to enlarge the form.
    f->resize(200, 90);
    // Placed far from where the layout will put it, so the move is visible.
    f->edPrintDate->SetBounds(100, 30, 50, 21);
    EXPECT_FALSE(f->SystemPageLaidOut);
    ShowActive(f);
    // The second page shows for the first time here, which is when it is laid out.
    ASSERT_TRUE(f->pgOption->SelectNextPage(true));
    EXPECT_TRUE(f->SystemPageLaidOut);
    // The form grows from 200 by 90 to 315 by 110.
    EXPECT_EQ(f->width(), 315);
    EXPECT_EQ(f->height(), 110);
    EXPECT_EQ(f->tsOption2->Font()->Size(), 9);
    // The label goes to 8,12, the edit to 60,8 with width 85.
    EXPECT_EQ(QPoint(f->lblToday->Left(), f->lblToday->Top()), QPoint(8, 12));
    EXPECT_EQ(QRect(f->edPrintDate->Left(), f->edPrintDate->Top(), f->edPrintDate->Width(), 0).topLeft(),
              QPoint(60, 8));
    EXPECT_EQ(f->edPrintDate->Width(), 85);
    // The date button sits 2 pixels right of the edit: 60 + 85 + 2 = 147, on the edit's top.
    EXPECT_EQ(f->btnPrintDate->Left(), 60 + 85 + 2);
    EXPECT_EQ(f->btnPrintDate->Top(), 8);
}

TEST_F(BaseGeneTest, DestroyEmptiesTheConnectionAndTheEnvironment)
{
    TTestForm* f = NewForm();
    f->serverName = u"ReportDeskS.dmReportDesk"_s;
    ASSERT_TRUE(f->InitEnvironment(formtest::HostParams()));
    bool seen = false;
    // Runs inside Destroy, after the connection, environment, counter and cache were emptied.
    f->FOnDestroy = kt::Handler([&](kt::EventArgs&) {
        seen = true;
        EXPECT_TRUE(f->AppServer.isEmpty());
        EXPECT_TRUE(f->Environment.isEmpty());
        EXPECT_TRUE(f->CounterObject.isEmpty());
        EXPECT_TRUE(f->SysInfoCache.isEmpty());
        EXPECT_TRUE(f->IsDestroying());
    });
    f->Destroy();
    // The handler ran synchronously within Destroy.
    EXPECT_TRUE(seen);
}

// ---- messages --------------------------------------------------------------------------------

TEST_F(BaseGeneTest, RecordedButNotShownWithAMinusNumber)
{
    TTestForm* f = Ready();
    // A minus sign before the number means record but do not show; the third field fills the
    // message's job number.
    f->ShowCodedMessage(u"I;-000004;20240305000017"_s);
    EXPECT_TRUE(Texts().empty());
    // Each code is stored with its arguments and a trailing "; ".
    EXPECT_EQ(f->ErrorCodes, u"I;-000004;20240305000017; "_s);
    EXPECT_EQ(f->ErrorTexts, u"作业已送出，作业编号：20240305000017; "_s);

    // The same message without the minus sign is shown.
    f->ShowCodedMessage(u"I;000004;20240305000017"_s);
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_EQ(Texts()[0], "作业已送出，作业编号：20240305000017");
    const kt::DialogRequest r = kttest::Dialogs().requests()[0];
    EXPECT_EQ(r.type, kt::DialogType::Information);
    // An information message has only OK, captioned in the message language, and the form's
    // caption as title.
    EXPECT_EQ(r.buttons, unsigned(kt::mbOK));
    EXPECT_EQ(r.caption, f->Caption().toStdString());
    EXPECT_EQ(r.buttonCaptions.at(kt::mbOK), "确定");
    // The same text twice: two codes, one text.
    EXPECT_EQ(f->ErrorCodes, u"I;-000004;20240305000017; I;000004;20240305000017; "_s);
    EXPECT_EQ(f->ErrorTexts, u"作业已送出，作业编号：20240305000017; "_s);
    // An empty code clears both lists.
    f->ShowCodedMessage(QString());
    EXPECT_TRUE(f->ErrorCodes.isEmpty());
    EXPECT_TRUE(f->ErrorTexts.isEmpty());
}

TEST_F(BaseGeneTest, DialogsOfTheTypeLetters)
{
    struct Case {
        const char16_t* code;
        kt::DialogType type;
    };
    // C and D show as warnings and R as a custom dialog; each case here gets only OK.
    const Case cases[] = {
        {u"E;000037", kt::DialogType::Error},       {u"W;000014", kt::DialogType::Warning},
        {u"Q;000014", kt::DialogType::Confirmation}, {u"C;000014", kt::DialogType::Warning},
        {u"D;000014", kt::DialogType::Warning},      {u"R;200235", kt::DialogType::Custom},
    };
    TTestForm* f = Ready();
    for (const Case& c : cases) {
        // Cleared every round so index 0 is always this round's dialog.
        kttest::Dialogs().clear();
        f->ShowCodedMessage(QString::fromUtf16(c.code));
        ASSERT_EQ(kttest::Dialogs().count(), 1u) << QString::fromUtf16(c.code).toStdString();
        EXPECT_EQ(kttest::Dialogs().requests()[0].type, c.type) << QString::fromUtf16(c.code).toStdString();
        EXPECT_EQ(kttest::Dialogs().requests()[0].buttons, unsigned(kt::mbOK));
    }
    // After the loop the log holds only the last case, R;200235, and its text.
    EXPECT_EQ(Texts()[0], "条件方案开启失败，部分条件未能载入！");
}

TEST_F(BaseGeneTest, FormattedMessagesAndTheirButtons)
{
    TTestForm* f = Ready();
    // The next dialog answers Cancel, which ShowFormattedMessage returns.
    kttest::Dialogs().queueAnswer(kt::mrCancel);
    EXPECT_EQ(f->ShowFormattedMessage(u"W"_s, u"000004"_s, {kt::Variant("X01")}), int(kt::mrCancel));
    auto r = kttest::Dialogs().requests().back();
    // The argument is put into the text in full-width parentheses.
    EXPECT_EQ(r.text, "输入的资料不存在，请重新输入！（X01）");
    EXPECT_EQ(r.type, kt::DialogType::Warning);
    // W gets OK and Cancel, with Cancel captioned in the message language.
    EXPECT_EQ(r.buttons, unsigned(kt::mbOK | kt::mbCancel));
    EXPECT_EQ(r.buttonCaptions.at(kt::mbCancel), "取消");
    f->ShowFormattedMessage(u"D"_s, u"000004"_s, {kt::Variant(7)});
    // D gets Yes, No and Cancel when no buttons are passed.
    EXPECT_EQ(kttest::Dialogs().requests().back().buttons, unsigned(kt::mbYes | kt::mbNo | kt::mbCancel));
    // Buttons passed explicitly replace the type's default set.
    f->ShowFormattedMessage(u"Q"_s, u"000004"_s, {kt::Variant("a")}, kt::mbYes | kt::mbNo);
    EXPECT_EQ(kttest::Dialogs().requests().back().buttons, unsigned(kt::mbYes | kt::mbNo));
    // A format the arguments do not fit shows the raw text and the arguments.
    f->ShowFormattedMessage(u"E"_s, u"000005"_s, {});
    // The text keeps its unfilled %s, since no arguments were given.
    EXPECT_EQ(kttest::Dialogs().requests().back().text, "日期输入错误，请重新输入！%s\r");
    EXPECT_TRUE(f->ErrorCodes.isEmpty()); // formatted messages are not recorded
}

TEST_F(BaseGeneTest, WithoutEnvironmentTheFallbackTextIsShown)
{
    TTestForm* f = Ready();
    // Without an environment the message text cannot be fetched.
    f->Environment = kt::Variant();
    f->ShowCodedMessage(u"E;000037"_s);
    ASSERT_EQ(Texts().size(), 1u);
    // The fallback names the type letter and the number.
    EXPECT_EQ(Texts()[0], "Can not Get Message\rType= E, ID= 000037 ");
}

TEST_F(BaseGeneTest, CancelFocusedChangesNothing)
{
    TTestForm* f = Ready();
    ShowActive(f);
    // With Cancel focused the user is leaving the form, so messages and records are dropped.
    f->btnCancel->SetFocus();
    ASSERT_TRUE(f->btnCancel->hasFocus());
    f->ShowCodedMessage(u"E;000037"_s);
    f->RecordError(u"boom"_s);
    // Even the clearing call is ignored; the lists are empty only because nothing was recorded.
    f->ShowCodedMessage(QString());
    EXPECT_TRUE(f->ErrorCodes.isEmpty());
    EXPECT_TRUE(Texts().empty());
}

TEST_F(BaseGeneTest, RecordErrorKeepsTextsDistinct)
{
    TTestForm* f = Ready();
    // Texts are trimmed before comparing, so both calls add a code but only one text.
    f->RecordError(u"  disk full "_s);
    f->RecordError(u"disk full"_s);
    EXPECT_EQ(f->ErrorCodes, u"E;-1; E;-1; "_s);
    EXPECT_EQ(f->ErrorTexts, u"disk full; "_s);
    EXPECT_TRUE(Texts().empty());
    // A text that is blank after trimming clears the codes, as an empty code does for
    // ShowCodedMessage.
    f->RecordError(u"   "_s);
    EXPECT_TRUE(f->ErrorCodes.isEmpty());
}

TEST_F(BaseGeneTest, PageChangeShowsOnlyErrors)
{
    TTestForm* f = Ready();
    ShowActive(f);
    auto* ed = f->Create<TEdit>(f->tsOption1, u"ed01"_s);
    // The exit check runs during the page change, while InPageChange is set.
    ed->SetOnExit(kt::Handler([f](kt::EventArgs&) {
        EXPECT_TRUE(f->InPageChange);
        f->ShowCodedMessage(u"I;000004;1"_s);
        f->ShowCodedMessage(u"E;000037"_s);
    }));
    ed->SetFocus();
    ASSERT_EQ(f->ActiveControl(), ed);
    // Cleared so only dialogs from the page change are counted.
    kttest::Dialogs().clear();
    ASSERT_TRUE(f->pgOption->SelectNextPage(true));
    // The flag is cleared again once the page has changed.
    EXPECT_FALSE(f->InPageChange);
    // Both are recorded; only the error was shown while the exit check ran.
    EXPECT_TRUE(f->ErrorCodes.startsWith(u"I;000004;1; E;000037; "_s)) << f->ErrorCodes.toStdString();
    ASSERT_FALSE(Texts().empty());
    // The first dialog shown is the error; the information message was only recorded.
    EXPECT_EQ(Texts()[0], "必须输入的栏位不可空白，请输入！");
    EXPECT_EQ(kttest::Dialogs().requests()[0].type, kt::DialogType::Error);
}

TEST_F(BaseGeneTest, FailedExitCheckKeepsThePage)
{
    TTestForm* f = Ready();
    ShowActive(f);
    auto* ed = f->Create<TEdit>(f->tsOption1, u"ed01"_s);
    bool fail = true;
    // Setting CheckFailed in an exit handler refuses the page change.
    ed->SetOnExit(kt::Handler([&](kt::EventArgs&) { f->CheckFailed = fail; }));
    ed->SetFocus();
    EXPECT_FALSE(f->pgOption->SelectNextPage(true));
    EXPECT_EQ(f->pgOption->ActivePage(), f->tsOption1);
    // With the check passing, the same request moves to the second page.
    fail = false;
    EXPECT_TRUE(f->pgOption->SelectNextPage(true));
    EXPECT_EQ(f->pgOption->ActivePage(), f->tsOption2);
    EXPECT_EQ(f->ActiveControl(), f->edPrintDate); // the first control of the new page
}

TEST_F(BaseGeneTest, ErrorDialogGivesTheFocusBackToLastFocus)
{
    TTestForm* f = Ready();
    ShowActive(f);
    auto* a = f->Create<TEdit>(f->tsOption1, u"edA"_s);
    auto* b = f->Create<TEdit>(f->tsOption1, u"edB"_s);
    // Focusing a and then b leaves a as the previously focused control.
    a->SetFocus();
    b->SetFocus();
    ASSERT_EQ(f->LastFocus, a);
    // An error dialog returns the focus to LastFocus, so the user corrects the field that was
    // left.
    f->ShowCodedMessage(u"E;000037"_s);
    EXPECT_EQ(f->ActiveControl(), a);
    // Other dialogs leave the focus alone.
    b->SetFocus();
    // An information message keeps the focus on b.
    f->ShowCodedMessage(u"I;000004;1"_s);
    EXPECT_EQ(f->ActiveControl(), b);
}

class BaseGeneEnglishDataTest : public BaseGeneTest {
protected:
    void SetUp() override
    {
        // With code page 437 the demo data answers in English.
        inst.dbCodePage = "437";
        BaseGeneTest::SetUp();
    }
};

TEST_F(BaseGeneEnglishDataTest, EnglishDataKeepsTheButtonsAndTakesTheEnglishName)
{
    TTestForm* f = Ready();
    // The English name is taken from the program table.
    EXPECT_EQ(f->ProgramName, u"Work Centre Load Report"_s);
    EXPECT_EQ(f->GetSysInfo(u"SYS010"_s), u"Inv.Cate.4"_s);
    f->ShowCodedMessage(u"E;000037"_s);
    ASSERT_EQ(kttest::Dialogs().count(), 1u);
    // Button captions are left to the dialog instead of localised ones.
    EXPECT_TRUE(kttest::Dialogs().requests()[0].buttonCaptions.empty());
}

// ---- keys ------------------------------------------------------------------------------------

TEST_F(BaseGeneTest, EscClosesAndFreesTheForm)
{
    QPointer<TTestForm> f = Ready();
    ShowActive(f);
    // The key goes to the focused control; the form sees it first because it previews keys.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    Pump();
    // Esc closes the form and the close frees it.
    EXPECT_TRUE(f.isNull());
}

TEST_F(BaseGeneTest, CancelClosesAndFreesTheForm)
{
    QPointer<TTestForm> f = Ready();
    ShowActive(f);
    // Cancel closes and frees the form just like Esc.
    f->btnCancel->click();
    Pump();
    EXPECT_TRUE(f.isNull());
}

TEST_F(BaseGeneTest, F1CallsTheHelpTopic)
{
    TTestForm* f = Ready();
    ShowActive(f);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    // The demo environment records each help call in its HelpTopics array.
    const kt::Variant topics = kt::GetProp(f->Environment, "HelpTopics");
    ASSERT_EQ(topics.elementCount(), 1);
    EXPECT_EQ(topics[0][0].toString(), "WCL");
    // One call with the program's help file and topic.
    EXPECT_EQ(topics[0][1].toString(), "12310000");
}

TEST_F(BaseGeneTest, CtrlAltVShowsTheModuleAndOnlyWithExactlyThoseKeys)
{
    const std::string dir = kttest::MakeTempDir("forms-module");
    // A 1234-byte module so the message's size can be checked.
    kttest::WriteFile(dir + "/Wclr31C.so", std::string(1234, 'x'));
    TTestForm* f = NewForm(u"frmWclr31"_s, QString::fromStdString(dir + "/Wclr31C.so"));
    ASSERT_TRUE(f->InitEnvironment(formtest::HostParams()));
    ShowActive(f);
    kttest::Dialogs().clear();
    // An extra Shift means the combination does not match, so nothing is shown.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(kttest::Dialogs().count(), 0u);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_EQ(kttest::Dialogs().count(), 1u);
    const std::string text = Texts()[0];
    // The message names the module's path, its size and the form's version text.
    EXPECT_NE(text.find(dir + "/Wclr31C.so"), std::string::npos) << text;
    EXPECT_NE(text.find("1234"), std::string::npos) << text;
    EXPECT_NE(text.find("870401-0.00.00"), std::string::npos) << text;
}

TEST_F(BaseGeneTest, CtrlTabAndCtrlPageKeysWalkThePages)
{
    TTestForm* f = Ready();
    ShowActive(f);
    // Ctrl+Tab and Ctrl+PageDown go to the next page, Ctrl+PageUp and Ctrl+Shift+Backtab to the
    // previous one.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(f->pgOption->ActivePage(), f->tsOption2);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(f->pgOption->ActivePage(), f->tsOption1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(f->pgOption->ActivePage(), f->tsOption2);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(f->pgOption->ActivePage(), f->tsOption1);
}

TEST_F(BaseGeneTest, EnterInAMemoThatEndsThePage)
{
    TTestForm* f = Ready();
    auto* memo = f->Create<TMemo>(f->tsOption1, u"mmNote"_s);
    memo->SetBounds(8, 8, 200, 80);
    // Enter in a page-end control can move to the next page instead of the next control.
    f->PageEndControls.append(memo);
    ShowActive(f);
    memo->SetFocus();
    ASSERT_EQ(f->ActiveControl(), memo);
    // Three lines before Enter is pressed.
    memo->SetText(u"one\r\ntwo\r\nthree"_s);
    // First line: Enter stays a line break.
    memo->moveCursor(QTextCursor::Start);
    // On the first line Enter inserts a break: three lines become four.
    QTest::keyClick(memo, Qt::Key_Return);
    EXPECT_EQ(memo->Lines()->Count(), 4);
    EXPECT_EQ(f->pgOption->ActivePage(), f->tsOption1);
    // Third line and after: the next page.
    memo->moveCursor(QTextCursor::End);
    ASSERT_GE(memo->CaretLine(), 2);
    QTest::keyClick(memo, Qt::Key_Return);
    // Here Enter inserts nothing; the count stays 4 and the next page opens.
    EXPECT_EQ(memo->Lines()->Count(), 4);
    EXPECT_EQ(f->pgOption->ActivePage(), f->tsOption2);
}

TEST_F(BaseGeneTest, EnterMovesToTheNextControl)
{
    TTestForm* f = Ready();
    auto* a = f->Create<TEdit>(f->tsOption1, u"edA"_s);
    auto* b = f->Create<TEdit>(f->tsOption1, u"edB"_s);
    // b lies below a, so it follows a in the focus order.
    a->SetBounds(8, 8, 80, 21);
    b->SetBounds(8, 40, 80, 21);
    ShowActive(f);
    a->SetFocus();
    QTest::keyClick(a, Qt::Key_Return);
    EXPECT_EQ(f->ActiveControl(), b);
    // A page-end control on the last page keeps the focus where it is.
    f->pgOption->SetActivePage(f->tsOption2);
    f->PageEndControls.append(f->edPrintDate);
    f->edPrintDate->SetFocus();
    QTest::keyClick(f->edPrintDate, Qt::Key_Return);
    EXPECT_EQ(f->pgOption->ActivePage(), f->tsOption2);
    // The page-end control keeps the focus instead of passing it on.
    EXPECT_EQ(f->ActiveControl(), f->edPrintDate);
}

TEST_F(BaseGeneTest, FirstControlOfAPage)
{
    TTestForm* f = Ready();
    auto* a = f->Create<TEdit>(f->tsOption1, u"edA"_s);
    auto* b = f->Create<TEdit>(f->tsOption1, u"edB"_s);
    ShowActive(f);
    // Tab order 0 disabled: tab order 1.
    a->SetEnabled(false);
    f->FocusFirstControl();
    EXPECT_EQ(f->ActiveControl(), b);
    // Nothing after a disabled tab order 0 that can take the focus: the search stops at the gap.
    f->pgOption->SetFocus();
    // b now sits at tab order 5, leaving tab order 1 unused after the disabled a.
    b->SetTabOrder(5);
    b->SetEnabled(false);
    f->FocusFirstControl();
    // The search stops at the unused tab order, so neither edit gets the focus.
    EXPECT_NE(f->ActiveControl(), a);
    EXPECT_NE(f->ActiveControl(), b);
}

TEST_F(BaseGeneTest, MessageF2KeyRunsTheLookupOfTheControl)
{
    TTestForm* f = Ready();
    ShowActive(f);
    f->pgOption->SetActivePage(f->tsOption2);
    // The print date's lookup focuses it (the date picker needs the lookup window, which the
    // base does not fetch).
    EXPECT_TRUE(kt::SendFormMessage(f, kt::WM_F2KEY, f->edPrintDate));
    EXPECT_EQ(f->ActiveControl(), f->edPrintDate);
}

// ---- run requests ----------------------------------------------------------------------------

kt::Variant Entry(const char* caption, const char* name, const kt::Variant& value)
{
    // Caption, control name and value, in that order.
    return kt::Variant::ArrayOf({kt::Variant(caption), kt::Variant(name), value});
}

// The shape is [true, [mode, [useNames, [[entries]]]]].
kt::Variant Request(int mode, const std::vector<kt::Variant>& entries, bool useNames = true)
{
    // The entry list is wrapped once more as the single element of the data array.
    const kt::Variant data = kt::Variant::ArrayOf({kt::Variant::ArrayOf(entries)});
    return kt::Variant::ArrayOf({kt::Variant(true),
                                 kt::Variant::ArrayOf({kt::Variant(mode), kt::Variant::ArrayOf({kt::Variant(useNames), data})})});
}

class RunRequestTest : public BaseGeneTest {
protected:
    // A ready form with one control of each kind on the first page, kept in the fields below.
    TTestForm* Form()
    {
        TTestForm* f = Ready();
        ed = f->Create<TEdit>(f->tsOption1, u"edFactory"_s);
        chk = f->Create<TCheckBox>(f->tsOption1, u"chkMo"_s);
        cbo = f->Create<TComboBox>(f->tsOption1, u"cboKind"_s);
        // Three items, so index 2 is c.
        cbo->Items()->SetText(u"a\r\nb\r\nc"_s);
        memo = f->Create<TMemo>(f->tsOption1, u"mmNote"_s);
        lbl = f->Create<TLabel>(f->tsOption1, u"lblNote"_s);
        return f;
    }
    TEdit* ed = nullptr;
    TCheckBox* chk = nullptr;
    TComboBox* cbo = nullptr;
    TMemo* memo = nullptr;
    TLabel* lbl = nullptr;
};

TEST_F(RunRequestTest, ModeZeroFillsWithoutPressingOk)
{
    TTestForm* f = Form();
    // Mode 0 only fills the controls.
    f->ApplyRunRequest(Request(0, {Entry("厂别", "edFactory", kt::Variant("F01")), Entry("工单", "chkMo", kt::Variant("Y")),
                                   Entry("类别", "cboKind", kt::Variant(2)),
                                   Entry("备注", "mmNote", kt::Variant("l1\r\nl2"))}));
    EXPECT_EQ(ed->Text(), u"F01"_s);
    EXPECT_TRUE(chk->Checked());
    // A number selects the combo's item by index.
    EXPECT_EQ(cbo->ItemIndex(), 2);
    EXPECT_EQ(memo->Lines()->Count(), 2);
    EXPECT_EQ(f->okClicks, 0);
    // Filling alone keeps the run interactive.
    EXPECT_TRUE(f->InteractiveRun);
    EXPECT_FALSE(f->AutoRun);
    EXPECT_TRUE(f->UseNames);
    // Applying a request converts the form's texts.
    EXPECT_TRUE(f->TextsConverted());
    EXPECT_TRUE(f->ErrorCodes.isEmpty()) << f->ErrorCodes.toStdString();
}

TEST_F(RunRequestTest, ModeOnePressesOk)
{
    TTestForm* f = Form();
    // Checked first so the false value shows it unchecks.
    chk->SetChecked(true);
    f->ApplyRunRequest(Request(1, {Entry("厂别", "edFactory", kt::Variant("F02")), Entry("工单", "chkMo", kt::Variant(false))}));
    EXPECT_EQ(ed->Text(), u"F02"_s);
    EXPECT_FALSE(chk->Checked());
    // Mode 1 fills, then presses OK once.
    EXPECT_TRUE(f->AutoRun);
    EXPECT_EQ(f->okClicks, 1);
    // The request is kept on the form.
    EXPECT_TRUE(f->RunRequest.isArray());
}

TEST_F(RunRequestTest, ActionModesRunTheAction)
{
    TTestForm* f = Form();
    // Action modes pass the mode to RunAction and make the run non-interactive.
    f->ApplyRunRequest(Request(4, {Entry("厂别", "edFactory", kt::Variant("F03"))}));
    EXPECT_FALSE(f->InteractiveRun);
    EXPECT_EQ(f->actions, QList<int>{4});
    EXPECT_EQ(f->okClicks, 0);
}

TEST_F(RunRequestTest, NamesThatCannotCarryAValueRecordW014AndPressNothing)
{
    // A label cannot carry a value, and the second name has no control.
    for (const char* name : {"lblNote", "edNoSuch"}) {
        TTestForm* f = Form();
        // The valid entry comes first, yet nothing is filled.
        f->ApplyRunRequest(Request(1, {Entry("厂别", "edFactory", kt::Variant("F04")), Entry("x", name, kt::Variant("v"))}));
        EXPECT_EQ(f->ErrorCodes, u"W;000014; "_s) << name;
        EXPECT_EQ(f->okClicks, 0) << name;
        EXPECT_FALSE(f->AutoRun) << name;
        // The refused request fills nothing, so the edit keeps its empty text.
        EXPECT_EQ(ed->Text(), QString()) << name; // nothing is filled from a refused request
        ASSERT_EQ(Texts().size(), 1u);
        EXPECT_EQ(kttest::Dialogs().requests()[0].type, kt::DialogType::Warning);
        // Cleared for the next name.
        kttest::Dialogs().clear();
    }
}

TEST_F(RunRequestTest, RequestsWithoutNamesGoToApplyConditionData)
{
    TTestForm* f = Form();
    // Without names the entries go to ApplyConditionData instead of to controls by name.
    f->ApplyRunRequest(Request(1, {Entry("厂别", "edFactory", kt::Variant("F05"))}, false));
    EXPECT_FALSE(f->UseNames);
    EXPECT_EQ(ed->Text(), QString()); // the base's ApplyConditionData takes nothing
    EXPECT_EQ(f->okClicks, 0);
    // An empty or Null request only stores itself.
    f->ApplyRunRequest(kt::Variant::ArrayOf({kt::Variant(false), kt::Variant::Null()}));
    // The Null request is stored as it is.
    EXPECT_TRUE(f->RunRequest.isNull());
}

TEST_F(RunRequestTest, AValueThatDoesNotConvertIsRecordedAndPressesNothing)
{
    TTestForm* f = Form();
    // A text that cannot become the combo's index.
    f->ApplyRunRequest(Request(1, {Entry("类别", "cboKind", kt::Variant("two"))}));
    EXPECT_EQ(f->okClicks, 0);
    // The failed conversion is recorded as E;-1, and OK is not pressed.
    EXPECT_TRUE(f->ErrorCodes.startsWith(u"E;-1; "_s)) << f->ErrorCodes.toStdString();
}

} // namespace

// The wait window: borderless, 158 x 51, centred on its owner, its label, and an animation that
// loops frames 1..8 only while asked to.
TEST(RunningWindow, CentredAndAnimatingOnRequest)
{
    // A shown owner to centre against.
    QWidget owner;
    owner.setGeometry(100, 100, 600, 400);
    owner.show();
    auto* w = new TfrmRunningWinC(&owner);
    // Built before it is shown.
    w->RunCreate();
    w->show();
    EXPECT_TRUE(w->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(w->size(), QSize(158, 51));
    // Within 2 pixels of the owner's frame centre, allowing for rounding.
    EXPECT_LE((w->geometry().center() - owner.frameGeometry().center()).manhattanLength(), 2);
    EXPECT_EQ(w->Label1->Caption(), u"报表开启中，请稍候..."_s);
    // Not animating until asked.
    EXPECT_FALSE(w->Animating());
    w->SetAnimating(true);
    EXPECT_TRUE(w->Animating());
    // Eight steps from frame 1 go past frame 8 and wrap.
    for (int i = 0; i < 8; ++i) w->Animate1->Step();
    EXPECT_EQ(w->Animate1->Frame(), 1); // after frame 8 comes frame 1
    // Turning it off is reported as well.
    w->SetAnimating(false);
    EXPECT_FALSE(w->Animating());
    delete w;
}
