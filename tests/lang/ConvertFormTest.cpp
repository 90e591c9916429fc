// ConvertForm on a form holding every kind of control the conversion knows, under a Big5
// interface, a GB interface on a Big5 system, and English.
#include "LangTestSupport.h"
#include "TestSupport.h"

#include "controls/FormConversion.h"
#include "controls/KtForm.h"
#include "controls/KtIdents.h"
#include "controls/KtListView.h"
#include "controls/KtProps.h"
#include "controls/KtStdCtrls.h"
#include "controls/KtcEdit.h"
#include "controls/SelectPnl.h"
#include "lang/CodeConverter.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QToolTip>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace Qt::StringLiterals;
using langtest::CodePages;

namespace {

// Builds one form whose controls, status bar and popup menu all hold simplified Chinese texts,
// then calls ConvertTexts under several pairs of interface and system code pages and checks which
// texts, control styles, choices and fonts change. Each test constructs its CodePages before its
// TestForm, so the form and its converter are created under the chosen pages, and the TestForm is
// destroyed first at scope end, while those pages still hold. Across the tests the window caption
// follows the system code page while the other texts follow the interface one.
struct TestForm {
    TKtForm* form = nullptr;
    TLabel* lbl = nullptr;
    TEdit* ed = nullptr;
    TKtBtnDBEdit* btnEd = nullptr;
    TComboBox* cboDrop = nullptr;
    TComboBox* cboList = nullptr;
    TComboBox* cboSimple = nullptr;
    TMemo* memo = nullptr;
    TListBox* lb = nullptr;
    TSelectPanel* sp = nullptr;
    TListView* lv = nullptr;
    QMenu* menu = nullptr;
    TStatusBar* sb = nullptr;

    // Shared by the three combo boxes; the GB-on-Big5 test compares cboDrop's items against this
    // list to show they were left as written.
    const QStringList items{u"工单"_s, u"生产计划"_s, u"工作中心"_s};

    // Each control is created with the form as owner and filled before any conversion, so
    // ConvertTexts later finds every text still in simplified characters.
    TestForm() {
        form = kt::CreateForm<TKtForm>();
        form->SetCaption(u"工作中心负荷"_s);
        form->SetHint(u"负荷来源"_s);
        lbl = form->Create<TLabel>(form, u"lbl"_s);
        lbl->SetCaption(u"选择工厂"_s);
        ed = form->Create<TEdit>(form, u"ed"_s);
        ed->SetHint(u"[F2]工厂信息查询"_s);
        ed->SetText(u"工单"_s);
        btnEd = form->Create<TKtBtnDBEdit>(form, u"btnEd"_s);
        btnEd->SetButtonHint(u"工厂信息查询"_s);
        // Style is set before the items and the index, so each combo starts in its plain style;
        // cboList gets -1 so the tests can see whether conversion picks a first item or keeps no
        // choice.
        auto combo = [&](const QString& name, TComboBox::TComboBoxStyle style, int index) {
            auto* c = form->Create<TComboBox>(form, name);
            c->SetStyle(style);
            c->Items()->Assign(items);
            c->SetItemIndex(index);
            return c;
        };
        cboDrop = combo(u"cboDrop"_s, TComboBox::csDropDown, 2);
        cboList = combo(u"cboList"_s, TComboBox::csDropDownList, -1);
        cboSimple = combo(u"cboSimple"_s, TComboBox::csSimple, 1);
        memo = form->Create<TMemo>(form, u"memo"_s);
        memo->Lines()->Assign({u"选择日期"_s, u"生产计划"_s});
        lb = form->Create<TListBox>(form, u"lb"_s);
        lb->Items()->Assign({u"选择工厂"_s});
        sp = form->Create<TSelectPanel>(form, u"sp"_s);
        sp->SetCaption(u"选择工作中心"_s);
        sp->SetStyle(sp_UserChoice);
        // One TStrings is reused for three setters: each Assign replaces its contents before the
        // next setter is called with it.
        TStrings words;
        words.Assign({u"用户自定输入方式"_s, u"[F2]工作中心信息查询"_s});
        sp->SetChildHints(&words);
        words.Assign({u"从"_s, u"起始工作中心"_s});
        sp->SetBeginWords(&words);
        words.Assign({u"至"_s, u"截止工作中心"_s});
        sp->SetFinalWords(&words);
        sp->SetHintWord(u"区间选择"_s);
        sp->ListView->SetColumnCaptions({u"工作中心"_s, u"名称"_s});
        sp->ListView->AddRow({u"WC-ASSY"_s, u"组装"_s});
        sp->ListView->AddRow({u"WC-TEST"_s, u"测试"_s});
        lv = form->Create<TListView>(form, u"lv"_s);
        lv->SetColumns({{u"名称"_s, Qt::AlignLeft}, {u"条件"_s, Qt::AlignRight}});
        lv->AddItem(u"一厂一月"_s, {u"工厂"_s});
        lv->AddItem(u"组装与测试"_s, {u"测试"_s});
        // The item is chosen by its caption; after conversion the tests look it up by the Big5
        // caption and check that ItemIndex still points at it.
        lv->SetItemIndex(lv->IndexOfCaption(u"组装与测试"_s));
        sb = form->Create<TStatusBar>(form, u"sb"_s);
        sb->Panels()->Add(u"工作中心"_s);
        sb->Panels()->Add(u"生产计划"_s);
        // The sub-menu is there to check that conversion reaches actions below the top level, not
        // only the menu's own actions.
        menu = new QMenu(form);
        menu->addAction(u"开启(&O)"_s);
        QMenu* sub = menu->addMenu(u"详细信息"_s);
        sub->addAction(u"删除(&D)"_s);
    }
    // Runs while the test's CodePages is still alive; the events pumped after Destroy let the
    // form's teardown finish before the next test begins.
    ~TestForm() {
        form->Destroy();
        langtest::Pump();
    }
    // Reads the Font property by name, so one helper serves labels, edits and the select panel
    // alike.
    int charsetOf(QObject* c) const {
        return qobject_cast<TFont*>(kt::GetObjectPropByName(c, u"Font"_s))->Charset();
    }
};

// Interface 950 on system 936 turns on the library, so every text except the window caption is
// expected in Big5 characters and every font in SimSun with the Big5 charset.
TEST(ConvertForm, Big5InterfaceOnAGbSystem) {
    CodePages pages("950", "936", 936);
    TestForm t;
    ASSERT_TRUE(t.form->KtConverter()->HasTranslator());
    t.form->ConvertTexts();
    EXPECT_TRUE(t.form->TextsConverted());

    // The window frame is the system's: GB stays.
    EXPECT_EQ(t.form->Caption(), u"工作中心负荷"_s);
    EXPECT_EQ(t.form->Hint(), u"負荷來源"_s);
    EXPECT_EQ(t.lbl->Caption(), u"選擇工廠"_s);
    EXPECT_EQ(t.ed->Hint(), u"[F2]工廠信息查詢"_s);
    EXPECT_EQ(t.ed->Text(), u"工單"_s);
    EXPECT_EQ(t.btnEd->ButtonHint(), u"工廠信息查詢"_s);
    for (QObject* c :
         {static_cast<QObject*>(t.lbl), static_cast<QObject*>(t.ed), static_cast<QObject*>(t.sp)}) {
        EXPECT_EQ(t.charsetOf(c), kt::CHINESEBIG5_CHARSET) << c->objectName().toStdString();
        EXPECT_EQ(kt::GetStrPropByName(kt::GetObjectPropByName(c, u"Font"_s), u"Name"_s), u"SimSun"_s);
    }

    // 工作中心 is written the same in both scripts, so only the first two items differ from the
    // originals.
    const QStringList big5{u"工單"_s, u"生產計劃"_s, u"工作中心"_s};
    // Drop-down with item 2: owner-draw-fixed, item 2 still chosen.
    EXPECT_EQ(t.cboDrop->Items()->ToList(), big5);
    EXPECT_EQ(t.cboDrop->Style(), TComboBox::csOwnerDrawFixed);
    EXPECT_EQ(t.cboDrop->ItemIndex(), 2);
    EXPECT_EQ(t.cboDrop->Text(), u"工作中心"_s);
    // Drop-down list with nothing chosen: the first item.
    EXPECT_EQ(t.cboList->Items()->ToList(), big5);
    EXPECT_EQ(t.cboList->Style(), TComboBox::csOwnerDrawFixed);
    // With no choice before conversion the drop-down list ends on item 0, unlike the GB-on-Big5
    // case where -1 is kept.
    EXPECT_EQ(t.cboList->ItemIndex(), 0);
    // A simple combo keeps its style and its choice.
    EXPECT_EQ(t.cboSimple->Items()->ToList(), big5);
    EXPECT_EQ(t.cboSimple->Style(), TComboBox::csSimple);
    EXPECT_EQ(t.cboSimple->ItemIndex(), 1);

    EXPECT_EQ(t.memo->Lines()->ToList(), (QStringList{u"選擇日期"_s, u"生產計劃"_s}));
    EXPECT_EQ(t.lb->Items()->ToList(), QStringList{u"選擇工廠"_s});
    // The list box takes an owner-draw style as the combos do.
    EXPECT_EQ(t.lb->Style(), TListBox::lbOwnerDrawFixed);
    EXPECT_EQ(t.sb->Panels()->Text(1), u"生產計劃"_s);
    EXPECT_EQ(t.sb->TitleFont()->Name(), u"SimSun"_s);
    EXPECT_EQ(t.sb->TitleFont()->Charset(), kt::CHINESEBIG5_CHARSET);

    // Select panel: caption, hints of its children, its words, the hint word and its list.
    EXPECT_EQ(t.sp->Caption(), u"選擇工作中心"_s);
    EXPECT_EQ(t.sp->ChildHints()->ToList(), (QStringList{u"用戶自定輸入方式"_s, u"[F2]工作中心信息查詢"_s}));
    // The choice box shows the first of the child hints, converted with it.
    EXPECT_EQ(t.sp->ChoiceBox->Hint(), u"用戶自定輸入方式"_s);
    EXPECT_EQ(t.sp->BeginWords()->ToList(), (QStringList{u"從"_s, u"起始工作中心"_s}));
    EXPECT_EQ(t.sp->FinalWords()->ToList(), (QStringList{u"至"_s, u"截止工作中心"_s}));
    // The begin label shows the second begin word; 起始工作中心 has the same characters in both scripts.
    EXPECT_EQ(t.sp->BeginLabel->Caption(), u"起始工作中心"_s);
    EXPECT_EQ(t.sp->HintWord(), u"區間選擇"_s);
    EXPECT_EQ(t.sp->ChoiceBox->Caption(), u"區間選擇"_s);
    EXPECT_EQ(t.sp->ListView->ColumnCaptions(), (QStringList{u"工作中心"_s, u"名稱"_s}));
    ASSERT_EQ(t.sp->ListView->RowCount(), 2);
    EXPECT_EQ(t.sp->ListView->SubItems(0), QStringList{u"組裝"_s});
    EXPECT_EQ(t.sp->ListView->SubItems(1), QStringList{u"測試"_s});

    // List view: columns, items and sub-items; the chosen item stays chosen.
    EXPECT_EQ(t.lv->ColumnCaption(0), u"名稱"_s);
    EXPECT_EQ(t.lv->ColumnCaption(1), u"條件"_s);
    EXPECT_EQ(t.lv->ColumnAlignment(1), Qt::AlignRight);
    ASSERT_EQ(t.lv->Count(), 2);
    // Looked up by its converted caption, so a failed conversion gives -1 and stops the test here.
    const int assembly = t.lv->IndexOfCaption(u"組裝與測試"_s);
    ASSERT_GE(assembly, 0);
    EXPECT_EQ(t.lv->SubItem(assembly, 0), u"測試"_s);
    EXPECT_EQ(t.lv->ItemIndex(), assembly);
    const int first = t.lv->IndexOfCaption(u"一廠一月"_s);
    ASSERT_GE(first, 0);
    EXPECT_EQ(t.lv->SubItem(first, 0), u"工廠"_s);

    // Menus: items converted once (also those of a sub-menu), drawn with the menu font.
    ASSERT_EQ(t.menu->actions().size(), 2);
    EXPECT_EQ(t.menu->actions()[0]->text(), u"開啟(&O)"_s);
    EXPECT_EQ(t.menu->actions()[1]->text(), u"詳細信息"_s);
    EXPECT_EQ(t.menu->actions()[1]->menu()->actions()[0]->text(), u"刪除(&D)"_s);
    EXPECT_EQ(t.menu->font().family(), kt::ScreenMenuFont()->ToQFont().family());

    // Screen fonts.
    for (TFont* f : {kt::ScreenIconFont(), kt::ScreenHintFont(),
                     kt::ScreenMenuFont()}) {
        EXPECT_EQ(f->Name(), u"SimSun"_s);
        EXPECT_EQ(f->Charset(), kt::CHINESEBIG5_CHARSET);
    }
    EXPECT_EQ(QToolTip::font().family(), kt::ScreenHintFont()->ToQFont().family());

    // Once per form.
    t.form->ConvertTexts();
    EXPECT_EQ(t.lbl->Caption(), u"選擇工廠"_s);
}

// Interface 936 on system 950: the converter has a translator, yet only the window caption
// changes, to Big5 for the system, while every other text and every font stays GB.
TEST(ConvertForm, CaptionAloneForAGbInterfaceOnABig5System) {
    CodePages pages("936", "950", 950);
    TestForm t;
    ASSERT_TRUE(t.form->KtConverter()->HasTranslator());
    t.form->ConvertTexts();
    EXPECT_EQ(t.form->Caption(), u"工作中心負荷"_s);
    EXPECT_EQ(t.form->Hint(), u"负荷来源"_s);
    EXPECT_EQ(t.lbl->Caption(), u"选择工厂"_s);
    EXPECT_EQ(t.ed->Hint(), u"[F2]工厂信息查询"_s);
    EXPECT_EQ(t.cboDrop->Items()->ToList(), t.items);
    EXPECT_EQ(t.sp->HintWord(), u"区间选择"_s);
    EXPECT_EQ(t.sp->ListView->SubItems(0), QStringList{u"组装"_s});
    EXPECT_EQ(t.lv->SubItem(t.lv->IndexOfCaption(u"组装与测试"_s), 0), u"测试"_s);
    EXPECT_EQ(t.menu->actions()[0]->text(), u"开启(&O)"_s);
    EXPECT_EQ(t.sb->Panels()->Text(1), u"生产计划"_s);
    // Fonts use GB2312.
    EXPECT_EQ(t.charsetOf(t.lbl), kt::GB2312_CHARSET);
    EXPECT_EQ(t.sb->TitleFont()->Charset(), kt::GB2312_CHARSET);
    EXPECT_EQ(kt::ScreenHintFont()->Charset(), kt::GB2312_CHARSET);
    // The property step still runs (drop-down becomes owner-draw-variable, the choice kept); the
    // combo class step belongs to the converting modes.
    EXPECT_EQ(t.cboDrop->Style(), TComboBox::csOwnerDrawVariable);
    EXPECT_EQ(t.cboDrop->ItemIndex(), 2);
    EXPECT_EQ(t.cboList->Style(), TComboBox::csOwnerDrawFixed);
    // Unlike the Big5-interface case, no first item is chosen here.
    EXPECT_EQ(t.cboList->ItemIndex(), -1);
}

// The library variable points at a missing file, so the test passes only if English never tries to
// load it; ConvertTexts still marks the form converted, and not even the drop-down's style
// changes.
TEST(ConvertForm, EnglishLoadsNoLibraryAndConvertsNothing) {
    CodePages pages("437", "936", 936);
    setenv("KT_LANGUAGE_LIBRARY", "libKtlanguage-missing.so", 1);
    TestForm t;
    EXPECT_FALSE(t.form->KtConverter()->HasTranslator());
    t.form->ConvertTexts();
    EXPECT_TRUE(t.form->TextsConverted());
    EXPECT_EQ(t.lbl->Caption(), u"选择工厂"_s);
    EXPECT_EQ(t.cboDrop->Style(), TComboBox::csDropDown);
    EXPECT_EQ(t.sb->Panels()->Text(1), u"生产计划"_s);
    EXPECT_EQ(t.menu->actions()[0]->text(), u"开启(&O)"_s);
    EXPECT_EQ(t.lv->ColumnCaption(1), u"条件"_s);
}

} // namespace

namespace {

// Both pages 950: the database needs no conversion (cmNone), yet the caption is converted to Big5
// along with the other texts, since the system is Big5 too.
TEST(ConvertForm, Big5InterfaceOnABig5SystemConvertsTheCaptionToo) {
    CodePages pages("950", "950", 950);
    TestForm t;
    EXPECT_EQ(t.form->KtConverter()->DBConvertMode(), kt::cmNone);
    t.form->ConvertTexts();
    EXPECT_EQ(t.form->Caption(), u"工作中心負荷"_s);
    EXPECT_EQ(t.lbl->Caption(), u"選擇工廠"_s);
    EXPECT_EQ(t.charsetOf(t.lbl), kt::CHINESEBIG5_CHARSET);
}

} // namespace
