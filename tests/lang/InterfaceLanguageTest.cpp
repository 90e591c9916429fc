// What the user reads follows the interface language everywhere: a language library that fails
// leaves the form's own texts instead of taking the program down, Qt's own texts (stock buttons,
// an edit's menu) come from Qt's translations, the select panel orders Chinese bounds as the
// interface code page does, and the reasons a job is refused are worded in that language.
#include "LangTestSupport.h"
#include "TestSupport.h"

#include "controls/KtStdCtrls.h"
#include "controls/SelectPnl.h"
#include "forms/BaseOpt.h"
#include "forms/Wclr31CF.h"
#include "lang/CodeConverter.h"
#include "lib/JobRecord.h"
#include "platform/Automation.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QLibraryInfo>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTranslator>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

std::string Library(const char* file) { return kttest::OutDir() + "/" + file; }

// ---- a language library that converts nothing ----------------------------------------------

// The library loads and has its entry points but refuses every text, as the real one does when
// its conversion data are missing: the form is shown with the texts it has, the failure is
// recorded, and nothing is raised out of the show or the messages.
TEST(LanguageLibraryFailure, TheFormKeepsItsTextsAndRecordsTheFailure) {
    langtest::CodePages pages("950", "936", 936);
    setenv("KT_LANGUAGE_LIBRARY", Library("testlang_refuse.so").c_str(), 1);
    QPointer<TfrmWclr31> f = langtest::ShowWclr31();
    ASSERT_FALSE(f.isNull());
    ASSERT_TRUE(f->KtConverter()->HasTranslator());
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(f->lbl01->Caption(), u"选择工厂"_s);
    EXPECT_TRUE(f->ErrorTexts.contains(u"refused"_s)) << f->ErrorTexts.toStdString();
    EXPECT_FALSE(f->LastConversionError().isEmpty());

    // A message from the host goes through the same conversion: shown as it came.
    QTest::mouseClick(f->ed01, Qt::LeftButton);
    QTest::keyClicks(f->ed01, u"ZZ"_s);
    QTest::mouseClick(f->sp03->BeginEdit, Qt::LeftButton);
    ASSERT_EQ(kttest::Dialogs().count(), 1u);
    EXPECT_EQ(kttest::Dialogs().texts()[0].rfind("输入的资料不存在或不符合条件！", 0), 0u)
        << kttest::Dialogs().texts()[0];
    f->Destroy();
    langtest::Pump();
    kt::UnregisterClass("ReportDeskS.dmReportDesk");
}

// ---- Qt's own texts ---------------------------------------------------------------------------

QString TranslatedBy(const QString& file, const char* context, const char* text) {
    QTranslator t;
    if (!t.load(file, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) return {};
    return t.translate(context, text);
}

// The first item of an edit's context menu (Undo) and the stock Cancel follow the interface
// code page through Qt's shipped translations; under 437 Qt's English stays.
TEST(QtTexts, FollowTheInterfaceCodePage) {
    struct Case {
        const char* codePage;
        const char* file; // "" for none
    };
    const Case cases[] = {{"936", "qtbase_zh_CN"}, {"950", "qtbase_zh_TW"}, {"437", ""}, {"936", "qtbase_zh_CN"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codePage);
        langtest::CodePages pages(c.codePage, "936", 936);
        TfrmBaseGene* f = kt::CreateForm<TfrmBaseGene>();
        const QString file = QString::fromLatin1(c.file);
        const QString undo = file.isEmpty() ? u"&Undo"_s : TranslatedBy(file, "QLineEdit", "&Undo");
        const QString cancel = file.isEmpty() ? u"Cancel"_s : TranslatedBy(file, "QPlatformTheme", "Cancel");
        ASSERT_FALSE(undo.isEmpty()) << "no translation file " << c.file;
        if (!file.isEmpty()) {
            EXPECT_NE(undo, u"&Undo"_s);
        }
        auto* edit = f->Create<TEdit>(f, u"edProbe"_s);
        QMenu* menu = edit->createStandardContextMenu();
        ASSERT_FALSE(menu->actions().isEmpty());
        EXPECT_TRUE(menu->actions().first()->text().startsWith(undo)) << menu->actions().first()->text().toStdString();
        delete menu;
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), cancel);
        f->Destroy();
    }
    EXPECT_NE(TranslatedBy(u"qtbase_zh_CN"_s, "QLineEdit", "&Undo"), TranslatedBy(u"qtbase_zh_TW"_s, "QLineEdit", "&Undo"));
}

// A host that translates Qt's texts itself keeps its translation: the plug-in adds none of its
// own on top of it.
TEST(QtTexts, TheHostsTranslationStays) {
    QTranslator host;
    ASSERT_TRUE(host.load(u"qtbase_zh_TW"_s, QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
    langtest::CodePages pages("437", "936", 936);
    TfrmBaseGene* english = kt::CreateForm<TfrmBaseGene>(); // the plug-in's own translator goes
    english->Destroy();
    ASSERT_TRUE(QCoreApplication::installTranslator(&host));
    {
        langtest::CodePages simplified("936", "936", 936);
        TfrmBaseGene* f = kt::CreateForm<TfrmBaseGene>();
        EXPECT_EQ(QCoreApplication::translate("QLineEdit", "&Undo"), host.translate("QLineEdit", "&Undo"));
        f->Destroy();
    }
    QCoreApplication::removeTranslator(&host);
    langtest::Pump();
}

// ---- bounds in the interface's byte order ------------------------------------------------------

// Chinese arrives through the input method: its committed text goes to the focused edit.
void CommitText(QWidget* edit, const QString& text) {
    QInputMethodEvent e;
    e.setCommitString(text);
    QCoreApplication::sendEvent(edit, &e);
}

// Under Big5 the work-centre range is ordered by Big5 bytes: 一 (A4 40) before 阿 (AA FC), the
// reverse of their GBK order (阿 B0 A2, 一 D2 BB). Entered through the input method, the panel left by a click.
TEST(PanelOrder, RangeBoundsInTheInterfaceCodePage) {
    struct Case {
        const char* codePage;
        bool swapped;
    };
    for (const Case& c : {Case{"950", true}, Case{"936", false}}) {
        SCOPED_TRACE(c.codePage);
        langtest::CodePages pages(c.codePage, "936", 936);
        QPointer<TfrmWclr31> f = langtest::ShowWclr31();
        ASSERT_FALSE(f.isNull());
        QTest::mouseClick(f->sp02->BeginEdit, Qt::LeftButton);
        CommitText(f->sp02->BeginEdit, u"阿"_s);
        QTest::mouseClick(f->sp02->EndEdit, Qt::LeftButton);
        CommitText(f->sp02->EndEdit, u"一"_s);
        QTest::mouseClick(f->ed01, Qt::LeftButton);
        EXPECT_EQ(f->sp02->BeginEdit->Text(), c.swapped ? u"一"_s : u"阿"_s);
        EXPECT_EQ(f->sp02->EndEdit->Text(), c.swapped ? u"阿"_s : u"一"_s);
        f->Destroy();
        langtest::Pump();
        kt::UnregisterClass("ReportDeskS.dmReportDesk");
    }
}

// ---- reasons in the interface language -------------------------------------------------------

// Why a periodic job is refused: Chinese under 936, traditional characters under 950 (through
// the language library), English from the shipped language files under 437.
TEST(RefusalReasons, InTheInterfaceLanguage) {
    using F = kt::PeriodicJobFailure;
    struct Case {
        F failure;
        QString chinese, english;
    };
    const Case cases[] = {
        {F::NoRunDate, u"无法计算第一次运行的日期，请检查开始日期及循环模式。"_s,
         u"The first run date cannot be computed; check the start date and the cycle."_s},
        {F::RulesFailed, u"变动字段的日期无法按其变动规则计算。"_s,
         u"The dates of the dynamic fields cannot be computed by their rules."_s},
        {F::NoOptionValues, u"作业没有选择条件信息。"_s, u"The job has no condition values."_s},
    };
    for (const char* codePage : {"936", "950", "437"}) {
        SCOPED_TRACE(codePage);
        langtest::CodePages pages(codePage, "936", 936);
        langtest::InstallShippedLanguageFiles(pages.dir);
        TfrmBaseOpt* f = kt::CreateForm<TfrmBaseOpt>();
        for (const Case& c : cases) {
            const QString reason = f->PeriodicJobReason(int(c.failure));
            if (std::string(codePage) == "437") {
                EXPECT_EQ(reason, c.english);
            } else if (std::string(codePage) == "950") {
                EXPECT_EQ(reason, f->KtConverter()->ToUIText(c.chinese));
                EXPECT_NE(reason, c.chinese);
            } else {
                EXPECT_EQ(reason, c.chinese);
            }
        }
        f->Destroy();
        langtest::Pump();
    }
}

} // namespace
