#pragma once
// TExtPageControl: the page control of the condition forms, with tabs it draws itself (or lets
// OnDrawTab draw). Pages are TTabSheets; hidden pages (TabVisible false) have no tab.
#include "controls/KtPages.h"

#include <QMetaType>

class QPainter;

namespace kt {
// What OnDrawTab receives in EventArgs::value: the painter of the tab strip, the tab (counting
// visible pages only), its rectangle and whether it is the active one.
struct DrawTabArgs {
    QPainter* painter = nullptr;
    int tabIndex = -1;
    QRect rect;
    bool active = false;
};
} // namespace kt
Q_DECLARE_METATYPE(kt::DrawTabArgs)

class TExtPageControl : public TPageControl {
    Q_OBJECT
    Q_PROPERTY(kt::Handler OnDrawTab MEMBER FOnDrawTab)
public:
    explicit TExtPageControl(QWidget* parent = nullptr);

    // The page that tab number tabIndex belongs to (hidden pages skipped), or nullptr.
    TTabSheet* PageOfTab(int tabIndex) const;
    // Active tab: its rectangle shrunk by 2, filled in the active-caption colour, bold text in
    // the caption-text colour. Inactive: filled in the inactive-caption colour, text in the
    // inactive-caption-text colour, moved down by 2. One line, centred both ways.
    void DrawTab(QPainter& painter, int tabIndex, const QRect& rect, bool active) override;

    kt::Handler FOnDrawTab;
};
