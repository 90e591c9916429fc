// Renders the test condition form with the work-centre panel (user choice) in both inputs beside
// each other, and the vertical date range, with list rows from the demo host's lookup window.
// The picture goes to $KT_SCREENSHOT_DIR/condition-panels.png, else to a temporary folder.
#include "ChecksTestForm.h"
#include "TestSupport.h"

#include "controls/KtPages.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace Qt::StringLiterals;
using namespace checkstest;

namespace {

// Whether a region of the picture holds more than one colour (something was drawn there).
bool Drawn(const QImage& img, const QRect& r) {
    const QRect area = r.intersected(img.rect());
    if (area.isEmpty()) return false;
    const QRgb first = img.pixel(area.topLeft());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (img.pixel(x, y) != first) return true;
    return false;
}

TEST(ChecksScreenshot, PanelsInBothInputs) {
    formtest::Install();
    QPointer<TfrmChecksTest> f = NewForm("SDTest60");
    f->SetCaption(u"工作中心负荷表 - 条件"_s);
    ShowActive(f);
    kt::SetProp(f->LookupWindowObject, "Interactive", kt::Variant(false));
    kt::SetProp(f->LookupWindowObject, "Answers", kt::Variant("key:WC-SMT1,WC-DIP,WC-TEST"));

    f->ed01->SetText(u"01"_s);
    f->sp02->BeginEdit->SetText(u"WC-ASSY"_s);
    f->sp02->EndEdit->SetText(u"WC-TEST"_s);
    f->sp03->BeginEdit->SetFocus(); // the date mask, as the user meets it
    f->sp03->BeginEdit->SetText(u"2024/01/01"_s);
    f->sp03->EndEdit->SetText(u"2024/01/31"_s);
    f->chk04->SetChecked(true);
    f->cbo05->SetItemIndex(1);
    f->ed01->SetFocus();
    const QImage range = f->grab().toImage();

    f->sp02->SetUserChoice(false);
    f->LookupInto(f->sp02->ListView, u"CMSMD"_s, u"02"_s, kt::Variant::ArrayOf({kt::Variant("01")}));
    ASSERT_EQ(f->sp02->ListView->RowCount(), 3);
    const QImage list = f->grab().toImage();

    ASSERT_EQ(range.size(), list.size());
    QImage both(range.width() * 2 + 8, range.height(), QImage::Format_RGB32);
    both.fill(Qt::white);
    {
        QPainter p(&both);
        p.drawImage(0, 0, range);
        p.drawImage(range.width() + 8, 0, list);
    }
    const QRect panel = f->sp02->geometry().translated(f->sp02->parentWidget()->mapTo(f, QPoint(0, 0)));
    const qreal dpr = range.devicePixelRatio();
    const QRect px(panel.topLeft() * dpr, panel.size() * dpr);
    EXPECT_TRUE(Drawn(range, px));
    EXPECT_NE(range.copy(px), list.copy(px)); // the two inputs look different

    const char* dir = std::getenv("KT_SCREENSHOT_DIR");
    const QString out = dir && *dir ? QString::fromLocal8Bit(dir) : QString::fromStdString(kttest::MakeTempDir("shot"));
    EXPECT_TRUE(both.save(out + u"/condition-panels.png"_s));
    f->Destroy();
    Pump();
}

} // namespace
