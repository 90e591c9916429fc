/*
 * A page control that draws its own tabs. It maps each tab number to its page through a visibility
 * list passed to kt::rules::PageOfTab, and lays out each tab with kt::rules::LayoutTab unless an
 * OnDrawTab handler draws it instead.
 */
#include "controls/ExtPage.h"

#include "controls/CtlRules.h"

#include <QPainter>

TExtPageControl::TExtPageControl(QWidget* parent) : TPageControl(parent) { SetOwnerDrawTabs(true); }

TTabSheet* TExtPageControl::PageOfTab(int tabIndex) const {
    std::vector<bool> visible;
    visible.reserve(size_t(PageCount()));
    // A null page counts as hidden, so it gets no tab.
    for (int i = 0; i < PageCount(); ++i) visible.push_back(Pages(i) && Pages(i)->TabVisible());
    return Pages(kt::rules::PageOfTab(visible, tabIndex));
}

void TExtPageControl::DrawTab(QPainter& painter, int tabIndex, const QRect& rect, bool active) {
    if (FOnDrawTab) {
        kt::EventArgs a;
        a.sender = this;
        a.value = QVariant::fromValue(kt::DrawTabArgs{&painter, tabIndex, rect, active});
        const kt::Handler h = FOnDrawTab;
        h(a);
        return;
    }
    const kt::rules::TabPaint t = kt::rules::LayoutTab(rect, active);
    // Saved and restored so that the font and pen set here do not carry over to later tabs.
    painter.save();
    painter.fillRect(t.fill, kt::ColorToQColor(active ? kt::clActiveCaption : kt::clInactiveCaption));
    QFont f = font();
    f.setBold(t.bold);
    painter.setFont(f);
    painter.setPen(kt::ColorToQColor(active ? kt::clCaptionText : kt::clInactiveCaptionText));
    const TTabSheet* page = PageOfTab(tabIndex);
    // A tab with no page draws an empty caption.
    painter.drawText(t.text, Qt::AlignCenter | Qt::TextSingleLine, page ? page->Caption() : QString());
    painter.restore();
}
