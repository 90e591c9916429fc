// The work-centre load form shown with a Big5 interface, end to end: the installation says
// UICodePage=950, the form loads the language library beside the program, converts its texts
// when it is first shown and gives the database GB texts again.
#include "LangTestSupport.h"
#include "TestSupport.h"

#include "controls/BtChkBox.h"
#include "controls/KtButtons.h"
#include "controls/KtIdents.h"
#include "controls/KtPages.h"
#include "controls/KtProps.h"
#include "controls/KtStdCtrls.h"
#include "controls/SelectPnl.h"
#include "forms/Wclr31CF.h"
#include "lang/CodeConverter.h"
#include "platform/Automation.h"

#include <QImage>
#include <QSet>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

// Each test gets a fresh CodePages in SetUp and its form through Shown; TearDown frees the form
// first and resets pages last, so the code-page setting outlasts everything the form does.
class Wclr31Big5 : public ::testing::Test {
protected:
    void SetUp() override { pages = std::make_unique<langtest::CodePages>("950", "936", 936); }
    void TearDown() override {
        // form is a QPointer, so it is null when the form is already gone, and Destroy is then
        // skipped.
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

TEST_F(Wclr31Big5, ConditionPageInTraditionalCharacters) {
    TfrmWclr31* f = Shown();
    // ASSERT, not EXPECT: without a translator every later text check would fail on unconverted
    // text.
    ASSERT_TRUE(f->KtConverter()->HasTranslator());
    // Showing the form is enough; no ConvertTexts call is made.
    EXPECT_TRUE(f->TextsConverted());
    EXPECT_EQ(f->lbl01->Caption(), u"選擇工廠"_s);
    EXPECT_EQ(f->ed01->Hint(), u"[F2]工廠信息查詢"_s);
    EXPECT_EQ(f->sp02->Caption(), u"選擇工作中心"_s);
    EXPECT_EQ(f->sp02->HintWord(), u"區間選擇"_s);
    EXPECT_EQ(f->sp02->ChildHints()->Strings(1), u"[F2]工作中心信息查詢"_s);
    EXPECT_EQ(f->sp03->Caption(), u"選擇日期"_s);
    EXPECT_EQ(f->gb04->Caption(), u"選擇生產負荷來源"_s);
    EXPECT_EQ(f->chk04->Caption(), u"工單"_s);
    EXPECT_EQ(f->chk05->Caption(), u"生產計劃"_s);
    EXPECT_EQ(f->btnOk->Caption(), u"後臺處理"_s);
    const auto* font = qobject_cast<TFont*>(kt::GetObjectPropByName(f->lbl01, u"Font"_s));
    EXPECT_EQ(font->Charset(), kt::CHINESEBIG5_CHARSET);
    // The system is GB: the window frame keeps the GB caption.
    EXPECT_EQ(f->Caption(), f->TitleBase + u"["_s + f->CompanyName + u"]"_s);
    // FromUIText leaves the caption unchanged, so the caption holds nothing in interface
    // characters.
    EXPECT_EQ(f->KtConverter()->FromUIText(f->Caption()), f->Caption());
}

TEST_F(Wclr31Big5, TheJobCarriesGbTexts) {
    TfrmWclr31* f = Shown();
    f->ed01->SetText(u"01"_s);
    ASSERT_TRUE(f->BuildJob()) << f->ErrorTexts.toStdString();
    // Element 1 of the job holds the condition captions; items 1, 4 and 5 carry the simplified
    // forms of the label and the two check boxes that the screen shows in traditional characters.
    const kt::Variant captions = f->JobRecord.at(1);
    EXPECT_EQ(captions.at(1).at(0).toString(), "选择工厂");
    EXPECT_EQ(captions.at(4).at(0).toString(), "工单");
    EXPECT_EQ(captions.at(5).at(0).toString(), "生产计划");
}

TEST_F(Wclr31Big5, Screenshot) {
    TfrmWclr31* f = Shown();
    // Focus moves through the fields while texts are typed so the image shows filled fields,
    // ending back on ed01.
    f->ed01->SetFocus();
    f->ed01->SetText(u"01"_s);
    f->sp02->BeginEdit->SetFocus();
    f->sp02->BeginEdit->SetText(u"WC-ASSY"_s);
    f->sp02->EndEdit->SetText(u"WC-TEST"_s);
    f->ed01->SetFocus();
    langtest::Pump();
    const QImage shot = f->grab().toImage();
    // The image is scaled to 32 by 32 and its distinct colours are counted: more than three shows
    // the grab has real content rather than an empty face.
    const QImage small = shot.scaled(32, 32);
    QSet<QRgb> colours;
    for (int y = 0; y < small.height(); ++y)
        for (int x = 0; x < small.width(); ++x)
            colours.insert(small.pixel(x, y));
    EXPECT_GT(colours.size(), 3);
    // An unset or empty KT_SCREENSHOT_DIR sends the image to a fresh temporary directory.
    const char* env = std::getenv("KT_SCREENSHOT_DIR");
    const QString out =
        env && *env ? QString::fromLocal8Bit(env) : QString::fromStdString(kttest::MakeTempDir("shot"));
    EXPECT_TRUE(shot.save(out + u"/wclr31-big5.png"_s));
}

} // namespace
