// Renders a form with the condition controls (bitmap check boxes, radio buttons and groups,
// spin edit, labelled edits, the page control with drawn tabs); the picture goes to
// $KT_SCREENSHOT_DIR (scripts/screenshot-controls.sh) or a temporary folder.
#include "TestSupport.h"

#include "controls/BtChkBox.h"
#include "controls/ExtPage.h"
#include "controls/KtForm.h"
#include "controls/KtRadioGroup.h"
#include "controls/KtSpin.h"
#include "controls/KtcEdit.h"

#include <QDir>
#include <QFontMetrics>
#include <QImage>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

// Form whose constructor builds every control, each made through Create with a parent and an
// object name; the fields stay public so the test can read the controls' geometry and state after
// the form is shown.
class TfrmConditionShowcase : public TKtForm {
public:
    TfrmConditionShowcase() {
        SetCaption(u"条件控件"_s);
        resize(520, 330);
        // Three sheets are created in order, and the middle one has its tab turned off, so the tab
        // strip has a hidden page between two visible ones.
        pgOption = Create<TExtPageControl>(this, u"pgOption"_s);
        pgOption->SetBounds(8, 8, 504, 280);
        tsOption1 = Create<TTabSheet>(pgOption, u"tsOption1"_s);
        tsOption1->SetCaption(u"基本条件"_s);
        tsHidden = Create<TTabSheet>(pgOption, u"tsHidden"_s);
        tsHidden->SetCaption(u"隐藏页"_s);
        tsHidden->SetTabVisible(false);
        tsOption2 = Create<TTabSheet>(pgOption, u"tsOption2"_s);
        tsOption2->SetCaption(u"执行时间"_s);

        chkWorkOrder = Create<TBitCheckBox>(tsOption1, u"chkWorkOrder"_s);
        chkWorkOrder->SetBounds(16, 12, 97, 17);
        chkWorkOrder->SetCaption(u"工单"_s);
        chkWorkOrder->SetChecked(true);
        chkPlan = Create<TBitCheckBox>(tsOption1, u"chkPlan"_s);
        chkPlan->SetBounds(16, 34, 97, 17);
        chkPlan->SetCaption(u"生产计划"_s);
        chkNotify = Create<TBitCheckBox>(tsOption1, u"chkNotify"_s);
        chkNotify->SetBounds(16, 56, 110, 17);
        chkNotify->SetCaption(u"完成后通知(&N)"_s);
        // Grayed is allowed first and then set, and the box is also disabled, so the picture holds
        // a grayed, disabled bitmap check box.
        chkNotify->SetAllowGrayed(true);
        chkNotify->SetState(TBitCheckBox::cbGrayed);
        chkNotify->SetEnabled(false);

        rdoNow = Create<TKtRadioButton>(tsOption1, u"rdoNow"_s);
        rdoNow->SetBounds(16, 84, 113, 17);
        rdoNow->SetCaption(u"立即执行"_s);
        rdoNow->SetChecked(true);
        rdoQueue = Create<TKtRadioButton>(tsOption1, u"rdoQueue"_s);
        rdoQueue->SetBounds(16, 106, 113, 17);
        rdoQueue->SetCaption(u"排入队列"_s);

        // Two columns over five items: the items are written as one text split on CRLF, and
        // SetItemIndex(1) checks the second of them.
        rgPeriod = Create<TKtRadioGroup>(tsOption1, u"rgPeriod"_s);
        rgPeriod->SetBounds(150, 8, 200, 105);
        rgPeriod->SetCaption(u"周期"_s);
        rgPeriod->SetColumns(2);
        rgPeriod->Items()->SetText(u"每天\r\n每周\r\n每月\r\n每小时\r\n不重复"_s);
        rgPeriod->SetItemIndex(1);

        edNo = Create<TKtEdit>(tsOption1, u"edNo"_s);
        edNo->SetBounds(420, 12, 70, 21);
        edNo->SetCaption(u"编号"_s);
        edNo->SetText(u"A01"_s);

        // The maximum is set before the minimum, and the value 15 is then inside 1..31.
        seDay1 = Create<TKtSpinEdit>(tsOption1, u"seDay1"_s);
        seDay1->SetBounds(420, 44, 70, 22);
        seDay1->SetMaxValue(31);
        seDay1->SetMinValue(1);
        seDay1->SetValue(15);
        // The label gets only a position, at x 384, left of the spin edit at x 420 on the same
        // row.
        lblEvery = Create<TLabel>(tsOption1, u"lblEvery"_s);
        lblEvery->SetCaption(u"每隔"_s);
        lblEvery->move(384, 48);

        edFactory = Create<TKtBtnDBEdit>(tsOption1, u"edFactory"_s);
        edFactory->SetBounds(70, 150, 100, 21);
        edFactory->SetCaption(u"工厂"_s);
        edFactory->SetText(u"01 总厂"_s);
        // Both lookup edits get a glyph; the test expects this one to hold two glyph cells as soon
        // as it is created.
        edFactory->SetGlyphIndex(63);

        edWc = Create<TKtBtnDBEdit>(tsOption1, u"edWorkCentre"_s);
        edWc->SetBounds(250, 150, 100, 21);
        edWc->SetCaption(u"工作中心"_s);
        edWc->SetGlyphIndex(78);
        edWc->SetEnabled(false);

        edFooter = Create<TKtDBEdit>(tsOption1, u"edFooter"_s);
        edFooter->SetBounds(70, 205, 140, 21);
        // One edit has its label above and the other below, so both label positions appear in the
        // picture.
        edFooter->SetLabelPosition(TKtDBEdit::lpAbove);
        edFooter->SetCaption(u"页脚一"_s);
        edSign = Create<TKtEdit>(tsOption1, u"edSign"_s);
        edSign->SetBounds(250, 205, 140, 21);
        edSign->SetLabelPosition(TKtEdit::lpBelow);
        edSign->SetCaption(u"签核"_s);
        edSign->SetText(u"经理"_s);
    }
    // Control pointers filled by the constructor; the form's children, not separate allocations
    // the test must free.
    TExtPageControl* pgOption;
    TTabSheet *tsOption1, *tsHidden, *tsOption2;
    TBitCheckBox *chkWorkOrder, *chkPlan, *chkNotify;
    TKtRadioButton *rdoNow, *rdoQueue;
    TKtRadioGroup* rgPeriod;
    TKtEdit *edNo, *edSign;
    TKtSpinEdit* seDay1;
    TLabel* lblEvery;
    TKtBtnDBEdit *edFactory, *edWc;
    TKtDBEdit* edFooter;
};

// Pixels of a region that differ clearly from its top-left pixel.
int inkIn(const QImage& img, const QRect& r) {
    const QColor bg = img.pixelColor(r.topLeft());
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = img.pixelColor(x, y);
            // The summed RGB distance must exceed 200: black on white (3 x 255 = 765) counts,
            // while a light grey edge of 230 on white (3 x 25 = 75) does not; the comparison adds
            // 0 or 1.
            n += std::abs(c.red() - bg.red()) + std::abs(c.green() - bg.green()) + std::abs(c.blue() - bg.blue()) > 200;
        }
    return n;
}

// Moves a rectangle given in w's own coordinates into form coordinates by the offset of w's origin
// inside the form, which is how the grabbed image is addressed.
QRect OnForm(QWidget* form, QWidget* w, QRect r) { return r.translated(w->mapTo(form, QPoint(0, 0))); }

} // namespace

TEST(Screenshot, ConditionControlsRenderChinese) {
    auto* form = kt::CreateForm<TfrmConditionShowcase>();
    // The ink checks only show that something is drawn; this one shows the resolved font really
    // holds a CJK character of the captions.
    EXPECT_TRUE(QFontMetrics(form->chkPlan->font()).inFontUcs4(U'产'));
    EXPECT_EQ(form->edFactory->F2Button()->NumGlyphs(), 2); // disabled cell added at creation
    // The form is shown before grabbing, so the layout and the drawn controls are in place.
    form->show();
    const QImage img = form->grab().toImage();
    // Equal sizes mean one image pixel per form pixel, which the mapped rectangles below rely on.
    ASSERT_EQ(img.size(), form->size());

    // Captions drawn by the controls themselves carry ink.
    EXPECT_GT(inkIn(img, OnForm(form, form->chkPlan, form->chkPlan->TextRect())), 15);
    // The radio caption starts at CaptionOffset; a 60 by 17 strip from there covers its text.
    EXPECT_GT(inkIn(img, OnForm(form, form->rdoQueue, QRect(form->rdoQueue->CaptionOffset(), 0, 60, 17))), 15);
    TLabel* factory = form->edFactory->EditLabel();
    EXPECT_GT(inkIn(img, OnForm(form, factory, factory->rect())), 15);
    // Buttons(4) is the button of the fifth item; its caption strip is 40 wide and as tall as the
    // button.
    TKtGroupButton* weekly = form->rgPeriod->Buttons(4);
    EXPECT_GT(inkIn(img, OnForm(form, weekly, QRect(weekly->CaptionOffset(), 0, 40, weekly->height()))), 15);

    // The output folder comes from KT_SCREENSHOT_DIR when set, else a fresh temporary folder;
    // mkpath creates any missing levels.
    const char* dir = std::getenv("KT_SCREENSHOT_DIR");
    const QString out = QString::fromLocal8Bit(dir ? dir : kttest::MakeTempDir("shot").c_str());
    QDir().mkpath(out);
    EXPECT_TRUE(img.save(out + u"/controls-condition.png"_s));
    // The form is destroyed through its own Destroy rather than by delete.
    form->Destroy();
}
