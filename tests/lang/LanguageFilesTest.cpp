// Language files: the property path rules of the language controller on a form holding list
// views, a tree, a collection and string lists; and the English files shipped in
// data/MultiLanguage applied to the work-centre load form under interface code page 437.
#include "LangTestSupport.h"
#include "TestSupport.h"

#include "HostSetup.h"
#include "controls/BtChkBox.h"
#include "controls/DBLabel.h"
#include "controls/ExtPage.h"
#include "controls/KtRadioButton.h"
#include "controls/KtButtons.h"
#include "controls/KtDialogs.h"
#include "controls/KtForm.h"
#include "controls/KtIdents.h"
#include "controls/KtListView.h"
#include "controls/KtPages.h"
#include "controls/KtProps.h"
#include "controls/KtStdCtrls.h"
#include "controls/KtcEdit.h"
#include "controls/SelectPnl.h"
#include "forms/KtNotify.h"
#include "forms/PortalUser.h"
#include "forms/BaseOpt.h"
#include "forms/BaseRpt.h"
#include "forms/GeneConditionCF.h"
#include "forms/Wclr31CF.h"
#include "controls/LanguageController.h"
#include "platform/Automation.h"

#include <algorithm>
#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <QTest>
#include <QTreeWidget>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace Qt::StringLiterals;

// One section of a header: an element of the collection below.
class TTestSection : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Caption MEMBER caption)
    Q_PROPERTY(int Width MEMBER width)
public:
    using QObject::QObject;
    // The controller writes this through the Caption property, and tests read the field directly
    // to see what a path reached.
    QString caption;
    // Starts at 0, so a section the file never names keeps 0; the string " 40" in a file arrives
    // here as 40.
    int width = 0;
};

// A collection as the platform exposes one: Count and Item(int).
class TTestSections : public QObject {
    Q_OBJECT
    Q_PROPERTY(int Count READ Count)
public:
    using QObject::QObject;
    // Count and Item(int) are the two members that a collection path such as Sections.Items_1 is
    // walked through.
    int Count() const { return int(items.size()); }
    // QList::value gives nullptr for an index outside the list, so Items_7 on three sections finds
    // no element instead of reading past the end.
    Q_INVOKABLE QObject* Item(int i) const { return items.value(i); }
    // Public so tests can fill and inspect the sections without going through the properties.
    QList<TTestSection*> items;
};

// A published control whose Sections property leads into the test collection, so three-segment
// paths like Sections.Items_1.Caption can be tried.
class TTestHeader : public kt::Widget<QWidget> {
    Q_OBJECT
    KT_PUBLISH_CONTROL
    Q_PROPERTY(TTestSections* Sections READ Sections)
public:
    explicit TTestHeader(QWidget* parent = nullptr) : kt::Widget<QWidget>(parent), sections_(new TTestSections(this)) {
        // Three sections, indexes 0 to 2, each owned by the collection and deleted with it.
        for (int i = 0; i < 3; ++i) sections_->items.append(new TTestSection(sections_));
    }
    TTestSections* Sections() const { return sections_; }

private:
    TTestSections* sections_;
};

namespace {

// Returns an empty string when KT_TEST_DATA_DIR is unset, which makes the shipped-files root
// "/MultiLanguage" and lets the existence assertion stop that test.
QString dataDir() {
    const char* d = std::getenv("KT_TEST_DATA_DIR");
    return d ? QString::fromLocal8Bit(d) : QString();
}

void installShippedFiles(const std::string& installDir) { langtest::InstallShippedLanguageFiles(installDir); }

// A form whose texts are all Chinese or short codes, so every value a language file writes can be
// told apart from the one it replaces.
struct RulesForm {
    TKtForm* form = nullptr;
    TPanel* pnl = nullptr;
    TButton* btnOK = nullptr;
    TComboBox* cbo = nullptr;
    TListView* lv = nullptr;
    TSelListView* sl = nullptr;
    TTestHeader* hdr = nullptr;
    QTreeWidget* tree = nullptr;
    TLabel* lbl = nullptr;

    RulesForm() {
        form = kt::CreateForm<TKtForm>();
        form->setObjectName(u"frmRules"_s);
        pnl = form->Create<TPanel>(form, u"pnl"_s);
        pnl->SetCaption(u"面板"_s);
        btnOK = form->Create<TButton>(pnl, u"btnOK"_s);
        btnOK->SetCaption(u"确定"_s);
        cbo = form->Create<TComboBox>(form, u"cbo"_s);
        cbo->Items()->Assign(QStringList{u"一"_s, u"二"_s});
        lv = form->Create<TListView>(form, u"lv"_s);
        // Two columns, the second right-aligned, so a test can see that a caption change leaves
        // the alignment alone.
        lv->SetColumns({{u"名称"_s}, {u"时间"_s, Qt::AlignRight}});
        lv->AddItem(u"a1"_s);
        lv->AddItem(u"a2"_s);
        lv->AddItem(u"a3"_s);
        sl = form->Create<TSelListView>(form, u"sl"_s);
        sl->AddRow({u"r0"_s, u"x"_s});
        sl->AddRow({u"r1"_s, u"y"_s});
        sl->AddRow({u"r2"_s, u"z"_s});
        hdr = form->Create<TTestHeader>(form, u"hdr"_s);
        tree = form->Create<QTreeWidget>(form, u"tree"_s);
        // Tree items are numbered in pre-order across levels: n0 is 0, its child n1 is 1 and the
        // second root n2 is 2, so Items_5 names nothing.
        auto* root = new QTreeWidgetItem(tree, QStringList{u"n0"_s});
        new QTreeWidgetItem(root, QStringList{u"n1"_s});
        new QTreeWidgetItem(tree, QStringList{u"n2"_s});
        lbl = form->Create<TLabel>(form, u"lbl"_s);
        lbl->SetCaption(u"标签"_s);
    }
    ~RulesForm() { form->Destroy(); }

    // Deactivating first makes the next SetActive(true) read the new text. Failures shows that
    // activation is where the XML is parsed and rejected. LoadComponent then applies it to the
    // form and its components.
    void Apply(const QString& xml) {
        TKtLangController* lc = form->LangController();
        lc->SetActive(false);
        lc->XMLLines()->SetText(xml);
        lc->SetActive(true);
        lc->LoadComponent(form);
    }
};

class LangRules : public ::testing::Test {
protected:
    // Every rule test runs with UI and DB code page 936 on a 936 system, unless it replaces pages
    // itself.
    void SetUp() override { pages = std::make_unique<langtest::CodePages>("936", "936", 936); }
    void TearDown() override {
        // Events are pumped while the installation still exists, so deferred deletions left by the
        // test finish before the code pages are reset.
        langtest::Pump();
        pages.reset();
    }
    std::unique_ptr<langtest::CodePages> pages;
};

// The document element is applied to the form whatever its tag. The other elements are matched by
// component name at any depth, however deeply they sit inside unrelated elements.
TEST_F(LangRules, ElementAnywhereSetsCaptionAndHint) {
    RulesForm f;
    f.Apply(u"<frmRules Caption=\"Rules\"><a><b><btnOK Caption=\"OK\" Hint=\"Confirm\"/></b></a>"
            "<btnOK Caption=\"second\"/></frmRules>"_s);
    EXPECT_EQ(f.form->Caption(), u"Rules"_s);
    EXPECT_EQ(f.btnOK->Caption(), u"OK"_s); // the first element in document order
    EXPECT_EQ(f.btnOK->Hint(), u"Confirm"_s);
}

TEST_F(LangRules, ListViewColumnsAndItems) {
    RulesForm f;
    // Columns_1 is the second column. Columns_9 is past the two columns and is dropped. Items_2
    // renames the third item, a3, to z3.
    f.Apply(u"<x><lv Columns_1.Caption=\"Time\" Items_2.Caption=\"z3\" Columns_9.Caption=\"none\"/></x>"_s);
    EXPECT_EQ(f.lv->ColumnCaption(0), u"名称"_s);
    EXPECT_EQ(f.lv->ColumnCaption(1), u"Time"_s);
    EXPECT_EQ(f.lv->ColumnAlignment(1), Qt::AlignRight);
    EXPECT_EQ(f.lv->IndexOfCaption(u"a3"_s), -1);
    EXPECT_GE(f.lv->IndexOfCaption(u"z3"_s), 0);
    // Unlike combo lines, a list view index past the end adds no item, so the count stays 3.
    EXPECT_EQ(f.lv->Count(), 3);
}

TEST_F(LangRules, SelectListColumnsAndItems) {
    RulesForm f;
    // Items_2 reaches the third row's caption; the Columns.Items_0 path is checked below.
    f.Apply(u"<x><sl Columns_1.Caption=\"Name\" Items_2.Caption=\"third\" Columns.Items_0.Caption=\"no\"/></x>"_s);
    EXPECT_EQ(f.sl->ColumnCaption(1), u"Name"_s);
    EXPECT_EQ(f.sl->Caption(2), u"third"_s);
    EXPECT_EQ(f.sl->Caption(0), u"r0"_s);
    // "Columns" walked into gives the columns, whose "Items_0" is no column index.
    EXPECT_NE(f.sl->ColumnCaption(0), u"no"_s);
}

TEST_F(LangRules, ComboItemsPadToTheLine) {
    RulesForm f;
    f.Apply(u"<x><cbo Items_1=\"two\" Items_4=\"five\"/></x>"_s);
    ASSERT_EQ(f.cbo->Items()->Count(), 5);
    EXPECT_EQ(f.cbo->Items()->Strings(0), u"一"_s);
    EXPECT_EQ(f.cbo->Items()->Strings(1), u"two"_s);
    EXPECT_EQ(f.cbo->Items()->Strings(2), QString());
    EXPECT_EQ(f.cbo->Items()->Strings(4), u"five"_s);
    // An index far past any form's list pads nothing (Items_50000000 once added fifty million
    // lines); the last line padding still reaches is 9999.
    f.Apply(u"<x><cbo Items_50000000=\"far\" Items_10000=\"far\"/></x>"_s);
    EXPECT_EQ(f.cbo->Items()->Count(), 5);
    f.Apply(u"<x><cbo Items_9999=\"last\"/></x>"_s);
    ASSERT_EQ(f.cbo->Items()->Count(), 10000);
    EXPECT_EQ(f.cbo->Items()->Strings(9999), u"last"_s);
}

TEST_F(LangRules, CollectionElementsAndTreeNodes) {
    RulesForm f;
    // The Width string " 40" is trimmed and converted to the int property. Items_7 is past the
    // three sections and is dropped.
    f.Apply(u"<x><hdr Sections.Items_1.Caption=\"Qty\" Sections.Items_2.Width=\" 40\" Sections.Items_7.Caption=\"no\"/>"
            "<tree Items_1.Text=\"child\" Items_2.Text=\"second root\" Items_5.Text=\"none\"/></x>"_s);
    EXPECT_EQ(f.hdr->Sections()->items[1]->caption, u"Qty"_s);
    EXPECT_EQ(f.hdr->Sections()->items[2]->width, 40);
    // Section 0 was never named, so it keeps its empty caption.
    EXPECT_EQ(f.hdr->Sections()->items[0]->caption, QString());
    EXPECT_EQ(f.tree->topLevelItem(0)->text(0), u"n0"_s);
    EXPECT_EQ(f.tree->topLevelItem(0)->child(0)->text(0), u"child"_s);
    EXPECT_EQ(f.tree->topLevelItem(1)->text(0), u"second root"_s);
}

TEST_F(LangRules, DottedPathsAndIdentifiers) {
    RulesForm f;
    f.Apply(u"<x><lbl Font.Color=\"clRed\" Font.Size=\"12\" Nothing.Caption=\"lost\"/>"
            "<pnl Caption_x.Whatever=\"cut\"/></x>"_s);
    // Font is fetched as an object property. Font.Color and Font.Size were both written into this
    // one object, with the identifier clRed converted to its colour value.
    const auto* font = qobject_cast<TFont*>(kt::GetObjectPropByName(f.lbl, u"Font"_s));
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->Color(), 0x0000FF); // clRed
    EXPECT_EQ(font->Size(), 12);
    // Nothing is no property of the label, so the whole Nothing.Caption attribute is dropped and
    // the caption stays.
    EXPECT_EQ(f.lbl->Caption(), u"标签"_s);
    // A segment with "_" that is no index ends the walk: the value goes to its base property.
    EXPECT_EQ(f.pnl->Caption(), u"cut"_s);
}

// Exclusion covers only the named component's own properties; components it owns are still reached
// by name.
TEST_F(LangRules, ExcludedComponentKeepsTextsButItsOwnedOnesAreVisited) {
    RulesForm f;
    auto* inner = new TLabel(f.hdr);
    inner->setObjectName(u"inner"_s);
    // Made a component of hdr, so the walk finds inner only through the excluded header's owned
    // components.
    kt::InsertComponent(f.hdr, inner);
    inner->SetCaption(u"内"_s);
    // The names carry spaces and other case on purpose: " HDR " and "btnok" still match hdr and
    // btnOK.
    f.form->LangController()->ExcludeControls()->Assign(QStringList{u" HDR "_s, u"btnok"_s});
    f.Apply(u"<x><hdr Sections.Items_0.Caption=\"no\"/><inner Caption=\"Inner\"/><btnOK Caption=\"no\"/></x>"_s);
    EXPECT_EQ(f.hdr->Sections()->items[0]->caption, QString());
    EXPECT_EQ(f.btnOK->Caption(), u"确定"_s);
    EXPECT_EQ(inner->Caption(), u"Inner"_s);
}

TEST_F(LangRules, EventsInOrder) {
    RulesForm f;
    TKtLangController* lc = f.form->LangController();
    QStringList seen;
    auto log = [&seen](const QString& what) {
        return kt::Handler([&seen, what](kt::EventArgs& a) {
            // Open and close events carry no target and are logged bare; per-component events add
            // ":name".
            seen << what + (a.target ? u":"_s + a.target->objectName() : QString());
        });
    };
    lc->FBeforeOpen = log(u"BeforeOpen"_s);
    lc->FAfterOpen = log(u"AfterOpen"_s);
    lc->FBeforeClose = log(u"BeforeClose"_s);
    lc->FAfterClose = log(u"AfterClose"_s);
    lc->FBeforeLoadComponent = log(u"Before"_s);
    lc->FAfterLoadComponent = log(u"After"_s);
    lc->XMLLines()->SetText(u"<frm><lbl Caption=\"L\"/></frm>"_s);
    lc->SetActive(true);
    lc->LoadComponent(f.form);
    lc->SetActive(false);
    // Before and After fire only for the form and lbl, the components the XML names. The open
    // events come from SetActive(true), before any component is loaded.
    EXPECT_EQ(seen, (QStringList{u"BeforeOpen"_s, u"AfterOpen"_s, u"Before:frmRules"_s, u"After:frmRules"_s,
                                 u"Before:lbl"_s, u"After:lbl"_s, u"BeforeClose"_s, u"AfterClose"_s}));
}

TEST_F(LangRules, Failures) {
    // A controller on its own with no text loaded, passed itself as the component to load.
    TKtLangController lc;
    try {
        // Loading while inactive is refused before any component is looked at.
        lc.LoadComponent(&lc);
        FAIL() << "no error";
    } catch (const LanguageControllerError& e) {
        EXPECT_STREQ(e.what(), "No active LanguageController!");
    }
    try {
        // Activating with empty XMLLines fails with the file message.
        lc.SetActive(true);
        FAIL() << "no error";
    } catch (const LanguageControllerError& e) {
        EXPECT_STREQ(e.what(), "Cannot Find File !");
    }
    lc.XMLLines()->SetText(u"<a><b></a>"_s);
    // Unbalanced XML fails activation and leaves the controller inactive.
    EXPECT_THROW(lc.SetActive(true), LanguageControllerError);
    EXPECT_FALSE(lc.Active());
}

TEST_F(LangRules, MessagesAndFoldersByCodePage) {
    // Under UI code page 437, the client language folder is MultiLanguage/ENG of the installation,
    // as the checks below show, while the system stays at 936.
    pages = std::make_unique<langtest::CodePages>("437", "936", 936);
    EXPECT_TRUE(kt::GetLangDir(kt::dtClient).isEmpty()); // no MultiLanguage/ENG yet
    const std::string eng = pages->dir + "/MultiLanguage/ENG";
    std::filesystem::create_directories(eng);
    kttest::WriteFile(eng + "/TMsgs.Lng", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                           "<r><sHello Msg=\"Hello\"/><sBare Text=\"x\"/></r>");
    // No declaration and not UTF-8: read in the folder's code page (CP437: 0x81 is u-umlaut).
    kttest::WriteFile(eng + "/TPlain.Lng", "<r><sWord Msg=\"M\x81nchen\"/></r>");
    kttest::WriteFile(eng + "/TBroken.Lng", "<r><sWord Msg=\"x\"></r>");
    EXPECT_EQ(kt::GetLangDir(kt::dtClient), QString::fromStdString(eng + "/"));
    EXPECT_EQ(kt::GetLangMsg(kt::dtClient, u"TMsgs"_s, u"sHello"_s, u"默认"_s), u"Hello"_s);
    // sBare has no Msg attribute, so its Text is ignored and the default comes back. The same
    // holds for a missing key, a missing file and a malformed file.
    EXPECT_EQ(kt::GetLangMsg(kt::dtClient, u"TMsgs"_s, u"sBare"_s, u"默认"_s), u"默认"_s);
    EXPECT_EQ(kt::GetLangMsg(kt::dtClient, u"TMsgs"_s, u"sNone"_s, u"默认"_s), u"默认"_s);
    EXPECT_EQ(kt::GetLangMsg(kt::dtClient, u"TMissing"_s, u"sHello"_s, u"默认"_s), u"默认"_s);
    EXPECT_EQ(kt::GetLangMsg(kt::dtClient, u"TBroken"_s, u"sWord"_s, u"默认"_s), u"默认"_s);
    EXPECT_EQ(kt::GetLangMsg(kt::dtClient, u"TPlain"_s, u"sWord"_s, u"默认"_s), u"München"_s);

    // A fresh installation under UI code page 1252 finds no client language folder.
    pages = std::make_unique<langtest::CodePages>("1252", "936", 936);
    EXPECT_TRUE(kt::GetLangDir(kt::dtClient).isEmpty());
}

// ---- the shipped English files -------------------------------------------------------------

class Wclr31English : public ::testing::Test {
protected:
    void SetUp() override {
        // The shipped files are copied before any form is created, so the form's initialisation
        // already finds them.
        pages = std::make_unique<langtest::CodePages>("437", "936", 936);
        installShippedFiles(pages->dir);
    }
    void TearDown() override {
        // The QPointer is null if the form was deleted during the test, so Destroy runs only on a
        // live form.
        if (form) form->Destroy();
        langtest::Pump();
        kt::UnregisterClass("ReportDeskS.dmReportDesk");
        pages.reset();
    }
    TfrmWclr31* Shown() {
        form = langtest::ShowWclr31();
        return form;
    }
    std::unique_ptr<langtest::CodePages> pages;
    QPointer<TfrmWclr31> form;
};

TEST_F(Wclr31English, ConditionPage) {
    TfrmWclr31* f = Shown();
    // The form reports the installation's UI code page, 437 here.
    EXPECT_EQ(f->UICodePage(), u"437"_s);
    EXPECT_EQ(f->tsOption1->Caption(), u"Conditions"_s);
    EXPECT_EQ(f->lbl01->Caption(), u"Select factory"_s);
    EXPECT_EQ(f->ed01->Hint(), u"[F2] Look up factories"_s);
    EXPECT_EQ(f->sp02->Caption(), u"Work centre"_s);
    EXPECT_EQ(f->sp02->HintWord(), u"Range"_s);
    // The select panel's child hint at index 1 is also the hint its begin edit shows.
    EXPECT_EQ(f->sp02->ChildHints()->Strings(1), u"[F2] Look up work centres"_s);
    EXPECT_EQ(f->sp02->BeginEdit->Hint(), u"[F2] Look up work centres"_s);
    EXPECT_EQ(f->sp03->Caption(), u"Date range"_s);
    EXPECT_EQ(f->sp03->BeginWords()->Strings(0), u"From"_s);
    EXPECT_EQ(f->gb04->Caption(), u"Load sources"_s);
    EXPECT_EQ(f->chk04->Caption(), u"Work orders"_s);
    EXPECT_EQ(f->chk05->Caption(), u"Production plans"_s);
    // The report form's file overrides the base form's caption of the same button.
    EXPECT_EQ(f->btnOk->Caption(), u"Run"_s);
    EXPECT_EQ(f->btnCancel->Caption(), u"Cancel"_s);
    EXPECT_EQ(f->btnInsert->Caption(), u"&Save"_s);
    // Menu items are QAction objects, so their translated text is read with text().
    EXPECT_EQ(f->N2->text(), u"&Open"_s);
    EXPECT_EQ(f->miOKNoExit->text(), u"Process and keep &open"_s);
    // Language files can set nested properties too; the label's font name is expected from the
    // shipped file.
    const auto* font = qobject_cast<TFont*>(kt::GetObjectPropByName(f->lbl01, u"Font"_s));
    EXPECT_EQ(font->Name(), u"Tahoma"_s);
}

TEST_F(Wclr31English, SystemAndPeriodicPages) {
    TfrmWclr31* f = Shown();
    EXPECT_EQ(f->tsOption2->Caption(), u"System"_s);
    EXPECT_EQ(f->lblToday->Caption(), u"Print on"_s);
    EXPECT_EQ(f->grpGenTime->Caption(), u"Run time"_s);
    EXPECT_EQ(f->rdoQueue->Caption(), u"Run in background"_s);
    EXPECT_EQ(f->grpNote->Caption(), u"Footer"_s);
    EXPECT_EQ(f->edNote1->Caption(), u"Line 1"_s);
    // Index 3 of the date-type list; the translated lists keep their item order.
    EXPECT_EQ(f->cboDateType->Items()->Strings(3), u"ROC YYMMDD"_s);
    EXPECT_EQ(f->tsPeriodOption->Caption(), u"Periodic"_s);
    EXPECT_EQ(f->gbCycleStyle->Caption(), u"Recurrence"_s);
    EXPECT_EQ(f->rdoEveryWeek->Caption(), u"Weekly"_s);
    EXPECT_EQ(f->cboDayofWeek->Items()->Strings(0), u"Sunday"_s);
    EXPECT_EQ(f->cbo1Month_M2->Items()->Strings(4), u"Last"_s);
    EXPECT_EQ(f->rbCycleRang_1->Caption(), u"No end date"_s);
    // Translating the lists keeps the selection.
    EXPECT_EQ(f->cboDayofWeek->ItemIndex(), 0);
}

TEST_F(Wclr31English, MessagesComeFromTheFiles) {
    TfrmWclr31* f = Shown();
    QString text;
    // Messages are read by class name, so the report form reads texts from the TfrmBaseGene and
    // TfrmGeneCondition files. The last argument is what comes back when no text is found.
    f->GetLangText(u"TfrmBaseGene"_s, u"sDeleteProj"_s, text, true, u"确实要删除此方案吗？"_s);
    EXPECT_EQ(text, u"Delete this scheme?"_s);
    f->GetLangText(u"TfrmBaseGene"_s, u"sNoSuchKey"_s, text, false, u"缺省"_s);
    EXPECT_EQ(text, u"缺省"_s);
    f->GetLangText(u"TfrmGeneCondition"_s, u"sEmptyProjName"_s, text, true, u"方案名不可空白!"_s);
    EXPECT_EQ(text, u"The scheme name must not be empty!"_s);
}

TEST_F(Wclr31English, SaveSchemeDialog) {
    TfrmWclr31* f = Shown();
    // The dialog is owned by the report form and is expected to be translated by the time it is
    // shown and events are pumped.
    auto* dlg = new TfrmGeneCondition(f);
    dlg->RunCreate();
    dlg->show();
    langtest::Pump();
    EXPECT_EQ(dlg->lblCondition->Caption(), u"Scheme name"_s);
    EXPECT_EQ(dlg->gbDateFields->Caption(), u"Date fields"_s);
    EXPECT_EQ(dlg->btnCancel->Caption(), u"Cancel"_s);
    EXPECT_EQ(dlg->cboSetDay_B2->Items()->Strings(1), u"First"_s);
    dlg->Destroy();
}

TEST_F(Wclr31English, TheJobCarriesEnglishCaptionsAndUnchangedValues) {
    TfrmWclr31* f = Shown();
    f->ed01->SetText(u"01"_s);
    ASSERT_TRUE(f->BuildJob()) << f->ErrorTexts.toStdString();
    // Slot 1 of the job record holds one entry per condition, with its caption at 0 and the
    // control's name at 1; the captions are the English ones.
    const kt::Variant captions = f->JobRecord.at(1);
    EXPECT_EQ(captions.at(1).at(0).toString(), "Select factory");
    EXPECT_EQ(captions.at(1).at(1).toString(), "ed01");
    EXPECT_EQ(captions.at(2).at(0).toString(), "Work centre");
    EXPECT_EQ(captions.at(4).at(0).toString(), "Work orders");
    EXPECT_EQ(captions.at(5).at(0).toString(), "Production plans");
    // Slot 2 holds the values, which translation leaves alone: the typed "01", and "Y" for the two
    // load-source check boxes.
    const kt::Variant values = f->JobRecord.at(2);
    EXPECT_EQ(values.at(1).toString(), "01");
    EXPECT_EQ(values.at(4).toString(), "Y");
    EXPECT_EQ(values.at(5).toString(), "Y");
}

TEST_F(Wclr31English, Screenshot) {
    TfrmWclr31* f = Shown();
    // Focus moves through the edits and back to ed01, so the grab shows filled fields with focus
    // on the first one.
    f->ed01->SetFocus();
    f->ed01->SetText(u"01"_s);
    f->sp02->BeginEdit->SetFocus();
    f->sp02->BeginEdit->SetText(u"WC-ASSY"_s);
    f->sp02->EndEdit->SetText(u"WC-TEST"_s);
    f->ed01->SetFocus();
    langtest::Pump();
    // The three pages side by side in one picture.
    QList<QImage> pages;
    for (TTabSheet* page : {f->tsOption1, f->tsOption2}) {
        f->pgOption->SetActivePage(page);
        langtest::Pump();
        // grab() renders the whole form, at its current size, with the active page showing.
        pages << f->grab().toImage();
    }
    // The periodic page as the user opens it: with the periodic switch.
    f->btnPeriod->click();
    // The periodic switch must have made the periodic page active; otherwise the third picture
    // would show another page.
    ASSERT_EQ(f->pgOption->ActivePage(), f->tsPeriodOption);
    langtest::Pump();
    pages << f->grab().toImage();
    // The periodic page may have widened the form for its list of next runs.
    int width = 0, height = 0;
    for (const QImage& page : pages) {
        width += page.width();
        height = std::max(height, page.height());
    }
    // Width is the sum and height the tallest page. Grabs 640, 640 and 760 wide and 480, 480 and
    // 520 high give a 2040 by 520 picture, with the white fill showing under the shorter ones.
    QImage shot(width, height, QImage::Format_RGB32);
    shot.fill(Qt::white);
    {
        QPainter p(&shot);
        int x = 0;
        for (const QImage& page : pages) {
            p.drawImage(x, 0, page);
            x += page.width();
        }
    }
    // A 48 by 16 reduction has 768 pixels; more than three distinct colours among them means the
    // pages drew content rather than a plain fill.
    const QImage small = shot.scaled(48, 16);
    QSet<QRgb> colours;
    for (int y = 0; y < small.height(); ++y)
        for (int x = 0; x < small.width(); ++x)
            colours.insert(small.pixel(x, y));
    EXPECT_GT(colours.size(), 3);
    const char* env = std::getenv("KT_SCREENSHOT_DIR");
    // An unset or empty KT_SCREENSHOT_DIR writes the picture into a new temporary folder.
    const QString out =
        env && *env ? QString::fromLocal8Bit(env) : QString::fromStdString(kttest::MakeTempDir("shot"));
    EXPECT_TRUE(shot.save(out + u"/wclr31-english.png"_s));
}

// ---- every shipped file names only components of its form class ------------------------------

void collectNames(const QObject* owner, QSet<QString>& names) {
    // Walks depth first through ownership. Names are lowered because elements are matched
    // case-insensitively, and unnamed components are walked through without being added.
    for (QObject* c : kt::Components(owner)) {
        if (!c->objectName().isEmpty()) names.insert(c->objectName().toLower());
        collectNames(c, names);
    }
}

// Gathers problems across every file checked. elements counts every element below the document
// element, messages included.
struct ShippedFileCheck {
    QStringList problems;
    int elements = 0;

    void Check(const QString& path, QObject* form) {
        QSet<QString> names;
        names.insert(form->objectName().toLower());
        collectNames(form, names);
        // Actions among the form's children are added as well, so elements naming them count as
        // known.
        for (QAction* a : form->findChildren<QAction*>())
            if (!a->objectName().isEmpty()) names.insert(a->objectName().toLower());
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            problems << path + u": unreadable"_s;
            return;
        }
        QXmlStreamReader xml(&file);
        int depth = 0;
        while (!xml.atEnd()) {
            // readNext runs before the start test, so each token is read once. An end element
            // lowers the depth, and then every token but a start element is skipped.
            if (xml.readNext() == QXmlStreamReader::EndElement) --depth;
            if (!xml.isStartElement()) continue;
            ++depth;
            // Depth 1 is the document element; elements at depth 2 and deeper are checked against
            // the form.
            if (depth == 1) continue; // the document element stands for the form
            const QString tag = xml.name().toString();
            const QXmlStreamAttributes attrs = xml.attributes();
            // A message is an element with exactly one attribute, Msg, like sMsg; it counts as an
            // element but needs no component. An element with Msg beside another attribute is
            // checked as a component.
            const bool message = attrs.size() == 1 && attrs.hasAttribute(u"Msg"_s);
            ++elements;
            if (message) continue;
            if (!names.contains(tag.toLower())) {
                problems << path + u": "_s + tag + u" is no component of "_s + form->objectName();
                continue;
            }
            QObject* comp = kt::FindComponent(form, tag);
            // When the name is not found as a component, this falls back to the last child QObject
            // with exactly that name.
            if (!comp)
                for (QObject* o : form->findChildren<QObject*>(tag)) comp = o;
            for (const QXmlStreamAttribute& a : attrs) {
                // Only the first segment is checked: "Columns_1.Caption" gives "Columns", and "
                // Caption" gives "Caption".
                const QString first = a.name().toString().section(u'.', 0, 0).section(u'_', 0, 0).trimmed();
                // Actions take Caption and Hint entries without a property check.
                const bool actionText = qobject_cast<QAction*>(comp) &&
                                        (first.compare(u"Caption"_s, Qt::CaseInsensitive) == 0 ||
                                         first.compare(u"Hint"_s, Qt::CaseInsensitive) == 0);
                // A name found among the lowered names but by neither lookup leaves comp null, and
                // its attributes go unchecked.
                if (comp && !actionText && !kt::HasProperty(comp, first))
                    problems << path + u": "_s + tag + u" has no property "_s + first;
            }
        }
        // A parse error ends the loop, and it is recorded once reading stops.
        if (xml.hasError()) problems << path + u": "_s + xml.errorString();
    }
};

TEST(ShippedLanguageFiles, EveryElementNamesAComponentOfItsFormClass) {
    langtest::CodePages pages("936", "936", 936);
    const QString root = dataDir() + u"/MultiLanguage"_s;
    ASSERT_TRUE(QDir(root + u"/ENG"_s).exists());
    ShippedFileCheck check;
    int files = 0;
    // Every .Lng file below MultiLanguage, in any language folder.
    QDirIterator it(root, {u"*.Lng"_s}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // completeBaseName drops only the suffix: "TfrmWclr31.Lng" gives "TfrmWclr31", the form
        // class to build.
        const QString cls = QFileInfo(path).completeBaseName();
        ++files;
        if (cls == u"TfrmGeneCondition"_s) {
            // The condition dialog needs an owner form, so a base form is built for it and
            // destroyed after the dialog.
            auto* owner = kt::CreateForm<TfrmBaseGene>();
            auto* dlg = new TfrmGeneCondition(owner);
            check.Check(path, dlg);
            // The dialog is deleted directly, before its owner is destroyed.
            delete dlg;
            owner->Destroy();
            continue;
        }
        if (cls == u"TfrmNotify"_s || cls == u"TfrmPortalUser"_s) {
            auto* owner = kt::CreateForm<TfrmBaseGene>();
            TKtForm* dlg = nullptr;
            if (cls == u"TfrmNotify"_s) dlg = kt::CreateForm<TfrmNotify>(owner, u"N"_s, QString());
            else dlg = kt::CreateForm<TfrmPortalUser>(owner);
            check.Check(path, dlg);
            dlg->Destroy();
            owner->Destroy();
            continue;
        }
        TKtForm* form = nullptr;
        if (cls == u"TfrmBaseGene"_s) form = kt::CreateForm<TfrmBaseGene>();
        else if (cls == u"TfrmBaseOpt"_s) form = kt::CreateForm<TfrmBaseOpt>();
        else if (cls == u"TfrmBaseRpt"_s) form = kt::CreateForm<TfrmBaseRpt>();
        else if (cls == u"TfrmWclr31"_s) form = kt::CreateForm<TfrmWclr31>();
        // A file for a class this test cannot build is recorded as a problem, not skipped.
        if (!form) {
            check.problems << path + u": no form class "_s + cls;
            continue;
        }
        check.Check(path, form);
        form->Destroy();
    }
    langtest::Pump();
    // Lower bounds keep an empty or missing tree from passing: at least 5 files and more than 100
    // checked elements.
    EXPECT_GE(files, 5);
    EXPECT_GT(check.elements, 100);
    EXPECT_TRUE(check.problems.isEmpty()) << check.problems.join(u'\n').toStdString();
}

TEST(ShippedLanguageFiles, TheCheckFindsAWrongNameAndAWrongProperty) {
    langtest::CodePages pages("936", "936", 936);
    const std::string dir = kttest::MakeTempDir("lng-typo");
    // One good element, one unknown name, one misspelt property and one message.
    kttest::WriteFile(dir + "/TfrmWclr31.Lng", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                               "<f><lbl01 Caption=\"ok\"/><lbl1 Caption=\"typo\"/>"
                                               "<chk04 Captoin=\"typo\"/><sMsg Msg=\"a message\"/></f>");
    ShippedFileCheck check;
    auto* form = kt::CreateForm<TfrmWclr31>();
    check.Check(QString::fromStdString(dir + "/TfrmWclr31.Lng"), form);
    form->Destroy();
    langtest::Pump();
    // The message and both faulty elements count, so 4 elements give exactly 2 problems.
    EXPECT_EQ(check.elements, 4);
    ASSERT_EQ(check.problems.size(), 2) << check.problems.join(u'\n').toStdString();
    // The form built as TfrmWclr31 carries the object name frmBaseGene, which the problem text
    // reports.
    EXPECT_TRUE(check.problems[0].endsWith(u"lbl1 is no component of frmBaseGene"_s)) << check.problems[0].toStdString();
    EXPECT_TRUE(check.problems[1].endsWith(u"chk04 has no property Captoin"_s)) << check.problems[1].toStdString();
}

// ---- the host installs them ------------------------------------------------------------------

TEST(HostLanguageFiles, InstalledIntoTheDataFolder) {
    langtest::CodePages pages("936", "936", 936);
    const std::string data = kttest::MakeTempDir("host-lang");
    host::SetupOptions opt;
    opt.dataDir = data;
    opt.libDir = kttest::OutDir();
    opt.uiCodePage = "437";
    std::vector<std::string> log;
    // Prepares the data folder with UI code page 437; the log is collected but not checked.
    host::PrepareDataFolder(opt, &log);
    EXPECT_TRUE(std::filesystem::exists(data + "/MultiLanguage/ENG/TfrmWclr31.Lng"));
    // The prepared folder also becomes the one that language lookups use.
    EXPECT_EQ(kt::GetLangDir(kt::dtClient), QString::fromStdString(data + "/MultiLanguage/ENG/"));
    EXPECT_EQ(kt::GetLangMsg(kt::dtClient, u"TfrmBaseGene"_s, u"sProjectName"_s, u"方案名称"_s), u"Scheme name"_s);
    // A second start keeps what is there (a file the user edited stays).
    kttest::WriteFile(data + "/MultiLanguage/ENG/TfrmBaseGene.Lng", "<r><sProjectName Msg=\"Mine\"/></r>");
    // A second install over the existing folder returns 0 and leaves the edited file as the user
    // wrote it.
    EXPECT_EQ(host::InstallLanguageFiles(data), 0);
    EXPECT_EQ(kt::GetLangMsg(kt::dtClient, u"TfrmBaseGene"_s, u"sProjectName"_s, u"x"_s), u"Mine"_s);
}

} // namespace

#include "LanguageFilesTest.moc"
