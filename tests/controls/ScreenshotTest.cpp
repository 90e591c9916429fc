// Renders a form holding every control of the layer; the picture goes to $KT_SCREENSHOT_DIR
// (scripts/screenshot-controls.sh) or a temporary folder.
#include "TestSupport.h"

#include "controls/DBLabel.h"
#include "controls/F2Button.h"
#include "controls/GSpdBtn.h"
#include "controls/KtButtons.h"
#include "controls/KtForm.h"
#include "controls/KtPages.h"
#include "controls/KtStdCtrls.h"

#include <MnResD5.h>

#include <QDir>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

// Form that builds a page control with two sheets, edits with labels and F2 buttons, a combo box,
// check boxes, a group box, a panel, speed buttons and two dialog buttons, all in its constructor.
class TfrmShowcase : public TKtForm {
public:
    TfrmShowcase() {
        SetCaption(u"控件一览"_s);
        resize(520, 360);
        pg = Create<TPageControl>(this, u"pgOption"_s);
        pg->SetBounds(8, 8, 504, 300);
        ts1 = Create<TTabSheet>(pg, u"tsOption1"_s);
        ts1->SetCaption(u"基本选项"_s);
        ts2 = Create<TTabSheet>(pg, u"tsOption2"_s);
        ts2->SetCaption(u"系统选项"_s);

        edFactory = Create<TEdit>(ts1, u"edFactory"_s);
        edFactory->SetBounds(80, 10, 100, 21);
        edFactory->SetText(u"01 总厂"_s);
        // The label gets no bounds here; it is tied to its edit through SetFocusControl, and the
        // test reads its geometry after showing the form.
        lblFactory = Create<TDBLabel>(ts1, u"lblFactory"_s);
        lblFactory->SetCaption(u"工厂"_s);
        lblFactory->SetFocusControl(edFactory);
        // The F2 button is attached to its edit by SetF2Control and is also given no bounds.
        btnFactory = Create<TF2Button>(ts1, u"btnFactory"_s);
        btnFactory->SetGlyphIndex(63);
        btnFactory->SetF2Control(edFactory);

        edDate = Create<TMaskEdit>(ts1, u"edPrintDate"_s);
        // The mask is set before the text, so the text is entered against the mask.
        edDate->SetEditMask(u"9999/99/99;1; "_s);
        edDate->SetBounds(80, 40, 100, 21);
        edDate->SetText(u"2024/01/31"_s);
        lblDate = Create<TDBLabel>(ts1, u"lblToday"_s);
        lblDate->SetCaption(u"制表日期"_s);
        lblDate->SetFocusControl(edDate);
        btnDate = Create<TF2Button>(ts1, u"btnPrintDate"_s);
        btnDate->SetGlyphIndex(9);
        btnDate->SetHint(u"日期快手"_s);
        btnDate->SetF2Control(edDate);

        // Items are filled, then the style is made a drop-down list, then the first item is
        // chosen.
        cbo = Create<TComboBox>(ts1, u"cboDateType"_s);
        cbo->SetBounds(80, 70, 120, 21);
        cbo->Items()->SetText(u"工单日期\r\n计划日期"_s);
        cbo->SetStyle(TComboBox::csDropDownList);
        cbo->SetItemIndex(0);
        lblType = Create<TLabel>(ts1, u"lblType"_s);
        lblType->SetCaption(u"日期类型"_s);
        lblType->move(20, 74);

        chk1 = Create<TCheckBox>(ts1, u"chkWorkOrder"_s);
        chk1->SetCaption(u"工单"_s);
        chk1->SetBounds(20, 104, 80, 17);
        chk1->SetChecked(true);
        chk2 = Create<TCheckBox>(ts1, u"chkPlan"_s);
        chk2->SetCaption(u"生产计划"_s);
        chk2->SetBounds(110, 104, 97, 17);

        // The memo and the three speed buttons are children of the group box, so their bounds are
        // relative to it.
        grp = Create<TGroupBox>(ts1, u"grpNote"_s);
        grp->SetCaption(u"选择工作中心"_s);
        grp->SetBounds(230, 6, 260, 120);
        memo = Create<TMemo>(grp, u"meNote"_s);
        memo->SetBounds(10, 20, 200, 90);
        memo->Lines()->SetText(u"工作中心负荷\r\n第二行"_s);
        spd = Create<TGSpeedButton>(grp, u"spdUsers"_s);
        spd->SetBounds(220, 20, 23, 23);
        spd->SetGlyphIndex(39);
        spdWc = Create<TGSpeedButton>(grp, u"spdWc"_s);
        spdWc->SetBounds(220, 48, 23, 23);
        spdWc->SetGlyphIndex(78);
        spdDel = Create<TGSpeedButton>(grp, u"spdDelete"_s);
        spdDel->SetBounds(220, 76, 23, 23);
        spdDel->SetGlyphIndex(47);

        pnl = Create<TPanel>(ts1, u"pnlInfo"_s);
        pnl->SetBounds(20, 140, 470, 40);
        pnl->SetCaption(u"报表开启中，请稍候..."_s);
        // Panel background and font colour are set so its caption shows as coloured ink on a
        // coloured ground, which the second ink check counts.
        pnl->SetColor(kt::clAqua);
        pnl->Font()->SetColor(kt::clRed);

        // A row of speed buttons 28 pixels apart at y 190; each glyph appears once enabled and
        // once disabled.
        spdClear = Create<TGSpeedButton>(ts1, u"spdClear"_s);
        spdClear->SetBounds(20, 190, 23, 23);
        spdClear->SetGlyphIndex(4);
        spdClearOff = Create<TGSpeedButton>(ts1, u"spdClearOff"_s);
        spdClearOff->SetBounds(48, 190, 23, 23);
        spdClearOff->SetGlyphIndex(4);
        spdClearOff->SetEnabled(false);
        spdLookup = Create<TGSpeedButton>(ts1, u"spdLookup"_s);
        spdLookup->SetBounds(76, 190, 23, 23);
        spdLookup->SetGlyphIndex(8);
        spdFooter = Create<TGSpeedButton>(ts1, u"spdFooter"_s);
        spdFooter->SetBounds(104, 190, 23, 23);
        spdFooter->SetGlyphIndex(81);
        spdOff = Create<TGSpeedButton>(ts1, u"spdFooterOff"_s);
        spdOff->SetBounds(132, 190, 23, 23);
        spdOff->SetGlyphIndex(81); // gets its disabled cell at creation
        spdOff->SetEnabled(false);

        btnOk = Create<TBitBtn>(this, u"btnOk"_s);
        btnOk->SetCaption(u"确定"_s);
        btnOk->SetBounds(340, 320, 80, 28);
        // A glyph image is loaded into a QImage and handed to the bit button.
        QImage g;
        LoadBmp(&g, 81);
        btnOk->SetGlyph(g);
        btnCancel = Create<TButton>(this, u"btnCancel"_s);
        btnCancel->SetCaption(u"取消"_s);
        btnCancel->SetBounds(428, 320, 80, 28);
        // Cancel button with modal result 2.
        btnCancel->SetModalResult(2);
    }
    TPageControl* pg;
    TTabSheet *ts1, *ts2;
    TEdit* edFactory;
    TDBLabel *lblFactory, *lblDate;
    TF2Button *btnFactory, *btnDate;
    TMaskEdit* edDate;
    TComboBox* cbo;
    TLabel* lblType;
    TCheckBox *chk1, *chk2;
    TGroupBox* grp;
    TMemo* memo;
    TGSpeedButton *spd, *spdWc, *spdDel, *spdClear, *spdClearOff, *spdLookup, *spdFooter, *spdOff;
    TPanel* pnl;
    TBitBtn* btnOk;
    TButton* btnCancel;
};

// Pixels of the region that differ clearly from its background (the top-left pixel).
int inkIn(const QImage& img, const QRect& r) {
    // The first pixel stands for the background, so each rectangle handed in must begin on
    // background.
    const QColor bg = img.pixelColor(r.topLeft());
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = img.pixelColor(x, y);
            // Each pixel counts when its summed RGB distance from that background exceeds 200.
            if (std::abs(c.red() - bg.red()) + std::abs(c.green() - bg.green()) + std::abs(c.blue() - bg.blue()) > 200)
                ++n;
        }
    return n;
}

} // namespace

TEST(Screenshot, FormWithEveryControlRendersChinese) {
    // The designed font resolves to an installed CJK font that holds the glyphs.
    TfrmShowcase probe;
    const QFont f = probe.lblFactory->font();
    // On failure the message prints the font family that was actually resolved.
    EXPECT_TRUE(QFontMetrics(f).inFontUcs4(U'工')) << QFontInfo(f).family().toStdString();

    // The real form for the picture, made through CreateForm and shown below.
    auto* form = kt::CreateForm<TfrmShowcase>();
    form->show();
    // grab renders the shown form into a pixmap; equal sizes keep form coordinates and image
    // pixels one to one.
    const QImage img = form->grab().toImage();
    ASSERT_EQ(img.size(), form->size());
    // The labels and the panel caption are drawn: dark or red ink in their rectangles.
    EXPECT_GT(inkIn(img, form->lblFactory->geometry().translated(form->ts1->mapTo(form, QPoint(0, 0)))), 15);
    // A fixed 170 by 20 strip starting at (150, 10) in the panel covers its caption; more than 30
    // pixels of ink are asked for here.
    EXPECT_GT(inkIn(img, QRect(form->pnl->mapTo(form, QPoint(150, 10)), QSize(170, 20))), 30);
    // The disabled footer button shows its second cell.
    EXPECT_EQ(form->spdOff->NumGlyphs(), 2);
    // The output folder is KT_SCREENSHOT_DIR when set, else a new temporary folder; the file is
    // written over on each run.
    const char* dir = std::getenv("KT_SCREENSHOT_DIR");
    const QString out = QString::fromLocal8Bit(dir ? dir : kttest::MakeTempDir("shot").c_str());
    QDir().mkpath(out);
    EXPECT_TRUE(img.save(out + u"/controls.png"_s));
    form->ts2->SetCaption(u"系统选项"_s);
    form->Destroy();
}
