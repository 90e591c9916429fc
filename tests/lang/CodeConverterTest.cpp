// The converter's configuration, library loading and its failures, value conversions and message
// dialogs.
#include "LangTestSupport.h"
#include "TestSupport.h"

#include "controls/KtForm.h"
#include "controls/KtIdents.h"
#include "lang/CodeConverter.h"
#include "platform/CodePage.h"
#include "platform/SysUtil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using namespace Qt::StringLiterals;
using kt::Variant;
using langtest::CodePages;

namespace {

std::string Library(const char* file) {
    return kttest::OutDir() + "/" + file;
}

std::string ConstructionError(const std::string& library) {
    try {
        TCodeConverter c(nullptr, kt::dtClient, library);
    } catch (const TranslatorError& e) {
        return e.what();
    }
    return "<no error>";
}

TEST(CodeConverter, Big5InterfaceLoadsTheLibraryBesideThePlugin) {
    CodePages pages("950", "936", 936);
    TCodeConverter c;
    EXPECT_EQ(c.UICodePage(), u"950"_s);
    EXPECT_EQ(c.SystemCodePage(), u"936"_s);
    EXPECT_EQ(c.UIConvertMode(), kt::cmGBToBig5);
    EXPECT_EQ(c.DBConvertMode(), kt::cmGBToBig5);
    ASSERT_TRUE(c.HasTranslator());
    // The module holding the converter is this program, built into the folder of the libraries.
    EXPECT_EQ(c.Translator()->LibraryName(), "libKtlanguage.so");
    const std::string self = kt::ModuleFileName(reinterpret_cast<const void*>(&Library));
    EXPECT_EQ(c.Translator()->LibraryPath(), self.substr(0, self.rfind('/')) + "/libKtlanguage.so");
    EXPECT_EQ(c.ToUIText(u"选择工厂"_s), u"選擇工廠"_s);
    EXPECT_EQ(c.FromUIText(u"選擇工廠"_s), u"选择工厂"_s);
}

TEST(CodeConverter, MissingLibraryFailsTheConstruction) {
    CodePages pages("950", "936", 936);
    EXPECT_EQ(ConstructionError("libKtlanguage-missing.so"), "Load Library libKtlanguage-missing.so Error!");
    // The installation's choice of library takes the same road, and the form is not created.
    setenv("KT_LANGUAGE_LIBRARY", "libKtlanguage-missing.so", 1);
    TKtForm* form = nullptr;
    try {
        form = kt::CreateForm<TKtForm>();
        ADD_FAILURE() << "the form was created";
    } catch (const TranslatorError& e) {
        EXPECT_STREQ(e.what(), "Load Library libKtlanguage-missing.so Error!");
    }
    EXPECT_EQ(form, nullptr);
    delete form;
}

TEST(CodeConverter, LibraryWithoutTheEntryPointsFailsTheConstruction) {
    CodePages pages("950", "936", 936);
    EXPECT_EQ(ConstructionError(Library("testlang_noentry.so")), "Get Library Procedure Address Error!");
    // "GBtoBIG5" alone is not enough.
    EXPECT_EQ(ConstructionError(Library("testlang_halfentry.so")), "Get Library Procedure Address Error!");
    EXPECT_EQ(ConstructionError(Library("libKtlanguage.so")), "<no error>");
}

TEST(CodeConverter, NoConversionNoLibrary) {
    for (const char* ui : {"936", "437"}) {
        CodePages pages(ui, "936", 936);
        EXPECT_EQ(ConstructionError("libKtlanguage-missing.so"), "<no error>") << ui;
        TCodeConverter c(nullptr, kt::dtClient, "libKtlanguage-missing.so");
        EXPECT_FALSE(c.HasTranslator());
        EXPECT_EQ(c.UIConvertMode(), kt::cmNone);
        EXPECT_EQ(c.ToUIText(u"选择工厂"_s), u"选择工厂"_s);
        EXPECT_EQ(c.ConvertValue(kt::cmGBToBig5, Variant("选择工厂")).toString(), "选择工厂");
    }
}

TEST(CodeConverter, GbInterfaceOnABig5SystemLoadsTheLibrary) {
    CodePages pages("936", "950", 950);
    TCodeConverter c;
    EXPECT_EQ(c.UIConvertMode(), kt::cmGBOnBig5);
    EXPECT_EQ(c.DBConvertMode(), kt::cmBig5ToGB);
    EXPECT_TRUE(c.HasTranslator());
    EXPECT_EQ(ConstructionError("libKtlanguage-missing.so"), "Load Library libKtlanguage-missing.so Error!");
    // The interface shows GB texts as designed; database texts arrive in Big5 characters.
    EXPECT_EQ(c.ToUIText(u"选择工厂"_s), u"选择工厂"_s);
    EXPECT_EQ(c.DBToUIText(u"選擇工廠"_s), u"选择工厂"_s);
    EXPECT_EQ(c.UIToDBText(u"选择工厂"_s), u"選擇工廠"_s);
}

TEST(CodeConverter, ValuesToTheDatabaseAndBack) {
    CodePages pages("950", "936", 936);
    TCodeConverter c;
    ASSERT_EQ(c.DBConvertMode(), kt::cmGBToBig5);
    // Typed in Big5 characters, stored in GB ones.
    const Variant typed = c.UIToDBText(Variant("選擇工廠"));
    EXPECT_EQ(typed.type(), kt::VarType::WideString);
    EXPECT_EQ(typed.toString(), "选择工厂");
    EXPECT_EQ(c.UIToDBText(u"生產計劃"_s), u"生产计划"_s);
    EXPECT_EQ(c.DBToUIText(u"生产计划"_s), u"生產計劃"_s);

    // A two-dimensional table from the database: texts converted, numbers and dates as text.
    Variant table = Variant::Array({{0, 1}, {1, 3}});
    table.at(0, 1) = Variant("工厂");
    table.at(0, 2) = Variant(42);
    table.at(0, 3) = Variant(1.5);
    table.at(1, 1) = Variant::FromDate(45292.0);
    table.at(1, 2) = Variant::Null();
    table.at(1, 3) = Variant::ArrayOf({Variant("工单"), Variant(7)});
    const Variant shown = c.DBToUIText(table);
    ASSERT_EQ(shown.dimCount(), 2);
    EXPECT_EQ(shown.lowBound(2), 1);
    EXPECT_EQ(shown.at(0, 1).toString(), "工廠");
    EXPECT_EQ(shown.at(0, 2).type(), kt::VarType::WideString);
    EXPECT_EQ(shown.at(0, 2).toString(), "42");
    EXPECT_EQ(shown.at(0, 3).type(), kt::VarType::WideString);
    EXPECT_EQ(shown.at(0, 3).toString(), Variant(1.5).toString());
    EXPECT_EQ(shown.at(1, 1).type(), kt::VarType::WideString);
    EXPECT_EQ(shown.at(1, 1).toString(), Variant::FromDate(45292.0).toString());
    EXPECT_TRUE(shown.at(1, 2).isNull()); // a cell is a value of its own: Null stays
    EXPECT_EQ(shown.at(1, 3).at(0).toString(), "工單");
    EXPECT_EQ(shown.at(1, 3).at(1).toString(), "7");
    // The table itself is untouched.
    EXPECT_EQ(table.at(0, 1).toString(), "工厂");
    EXPECT_EQ(table.at(0, 2).type(), kt::VarType::Int32);

    // One dimension: every element becomes text, Null and Empty too.
    const Variant row =
        c.DBToUIText(Variant::ArrayOf({Variant("负荷"), Variant(), Variant::Null(), Variant(3)}));
    EXPECT_EQ(row.at(0).toString(), "負荷");
    EXPECT_EQ(row.at(1).type(), kt::VarType::WideString);
    EXPECT_EQ(row.at(2).type(), kt::VarType::WideString);
    EXPECT_EQ(row.at(2).toString(), "");
    EXPECT_EQ(row.at(3).toString(), "3");

    // Byte strings are read in the source code page and given in the target one.
    const Variant bytes = c.DBToUIText(Variant::FromBytes(kt::EncodeCP("选择工厂", 936)));
    EXPECT_EQ(bytes.type(), kt::VarType::ByteString);
    EXPECT_EQ(bytes.bytes(), kt::EncodeCP("選擇工廠", 950));

    // Other directions, Empty and Null come back as they are.
    EXPECT_EQ(c.ConvertValue(4, Variant("选择")).toString(), "选择");
    EXPECT_EQ(c.ConvertValue(0, Variant(5)).type(), kt::VarType::Int32);
    EXPECT_TRUE(c.DBToUIText(Variant()).isEmpty());
    EXPECT_TRUE(c.DBToUIText(Variant::Null()).isNull());
}

TEST(CodeConverter, ErrorsLeaveValuesGoingOutUnchanged) {
    CodePages pages("950", "936", 936);
    TCodeConverter c;
    // An object has no text: towards the interface that is an error, towards the database the
    // value goes on unchanged.
    const Variant env = formtest::Environment();
    ASSERT_TRUE(env.isObject());
    EXPECT_THROW(c.DBToUIText(env), kt::VariantError);
    EXPECT_THROW(c.ToUIText(env), kt::VariantError);
    const Variant out = c.UIToDBText(env);
    EXPECT_TRUE(out.isObject());
    EXPECT_EQ(out.toObject(), env.toObject());
    EXPECT_EQ(c.FromUIText(env).toObject(), env.toObject());
    const Variant mixed = Variant::ArrayOf({Variant("選擇"), env});
    const Variant kept = c.UIToDBText(mixed);
    EXPECT_EQ(kept.at(0).toString(), "選擇"); // the whole value, not a half-converted one
}

TEST(CodeConverter, MessageDialogs) {
    {
        // Code page 936: six blanks for the wider glyphs, GB2312.
        CodePages pages("936", "936", 936);
        auto* form = kt::CreateForm<TKtForm>();
        form->SetCaption(u"工作中心负荷"_s);
        EXPECT_EQ(form->ShowMessageDlg(u"已处理"_s, kt::DialogType::Information, kt::mbOK), kt::mrOk);
        ASSERT_EQ(kttest::Dialogs().count(), 1u);
        const auto req = kttest::Dialogs().requests().back();
        EXPECT_EQ(req.text, "已处理      ");
        EXPECT_EQ(req.caption, "工作中心负荷");
        EXPECT_EQ(req.fontFamily, "SimSun");
        EXPECT_EQ(req.charset, kt::GB2312_CHARSET);
        form->Destroy();
    }
    kttest::Dialogs().clear();
    {
        // Big5 interface on a GB system: the system's 936 still adds the blanks; Big5 font.
        CodePages pages("950", "936", 936);
        auto* form = kt::CreateForm<TKtForm>();
        form->SetCaption(u"工作中心负荷"_s);
        form->ShowMessageDlg(u"已處理"_s, kt::DialogType::Information, kt::mbOK);
        const auto req = kttest::Dialogs().requests().back();
        EXPECT_EQ(req.text, "已處理      ");
        EXPECT_EQ(req.charset, kt::CHINESEBIG5_CHARSET);
        form->Destroy();
    }
    kttest::Dialogs().clear();
    {
        // English: no library, no blanks, yet SimSun with GB2312.
        CodePages pages("437", "936", 1252);
        setenv("KT_LANGUAGE_LIBRARY", "libKtlanguage-missing.so", 1);
        auto* form = kt::CreateForm<TKtForm>();
        EXPECT_FALSE(form->KtConverter()->HasTranslator());
        form->SetCaption(u"Load"_s);
        form->showMinimized();
        EXPECT_EQ(form->ShowMessageDlg(u"Done"_s, kt::DialogType::Information, kt::mbOK), kt::mrOk);
        const auto req = kttest::Dialogs().requests().back();
        EXPECT_EQ(req.text, "Done");
        EXPECT_EQ(req.caption, "Load");
        EXPECT_EQ(req.fontFamily, "SimSun");
        EXPECT_EQ(req.charset, kt::GB2312_CHARSET);
        EXPECT_FALSE(form->isMinimized()); // restored before the dialog
        // An empty text shows nothing.
        EXPECT_EQ(form->ShowMessageDlg(QString(), kt::DialogType::Information, kt::mbOK), 0);
        EXPECT_EQ(kttest::Dialogs().count(), 1u);
        form->Destroy();
    }
}

} // namespace
