// Geometry of the select panel's parts: where each child goes for a style and a size, computed
// without widgets.
#include "controls/SelectPnl.h"

namespace kt::selpnl {

// The range inputs always show for the range style, but for the user-choice style only while the
// choice is checked.
bool RangeInputVisible(int style, bool choiceChecked) {
    return style == sp_Range || (style == sp_UserChoice && choiceChecked);
}

// True only when the style really changes, one side of the change is sp_Range, the layout is
// horizontal and nothing is loading. For example, sp_Discrete to sp_Range while idle in one row
// gives true.
bool StyleChangeSwapsSize(int oldStyle, int newStyle, bool useVertical, bool loading) {
    return oldStyle != newStyle && (oldStyle == sp_Range || newStyle == sp_Range) && !useVertical &&
           !loading;
}

// An entry past the end of the list falls back to the first word, and an empty list gives an empty
// string.
QString WordFor(const QStringList& words, int entry) {
    if (words.isEmpty()) return QString();
    return entry < words.size() ? words.at(entry) : words.at(0);
}

PanelGeometry LayoutPanel(const PanelMetrics& m, bool useVertical) {
    PanelGeometry g;
    g.choiceBox = QRect(16, 17, m.hintWidth + 24, m.hintHeight + 2);
    switch (m.style) {
    case sp_Range:
    case sp_Discrete: {
        // The inputs start three pixels under the caption. With captionHeight 15 and height 100,
        // top is 18 and the inputs are 79 high.
        const int top = m.captionHeight + 3;
        g.inputs = QRect(2, top, m.width - 5, m.height - top - 3);
        g.rangeInFront = m.style == sp_Range;
        g.layoutRange = m.style == sp_Range;
        g.twoRowRange = useVertical;
        g.layoutList = m.style == sp_Discrete;
        break;
    }
    default: {
        // Other styles show the choice box just under the caption and start the inputs below it.
        // With captionHeight 15 and hintHeight 13, the box top is 16 and the inputs top is 31.
        g.choiceShown = true;
        g.choiceBox.moveTop(m.captionHeight + 1);
        const int top = g.choiceBox.top() + m.hintHeight + 2;
        g.inputs = QRect(2, top, m.width - 4, m.height - top - 2);
        g.rangeInFront = m.userChoice;
        g.layoutRange = g.twoRowRange = g.layoutList = true;
        break;
    }
    }
    return g;
}

RangeGeometry LayoutOneRow(const RangeMetrics& m) {
    RangeGeometry g;
    // The edits are centred vertically, and each edit gets half the remaining width minus one.
    // With width 300, labels 30 and 20 and no window buttons, w is 244 and editWidth is 121.
    const int top = (m.height - m.beginEditHeight) / 2;
    g.beginLabel = QPoint(2, top);
    const int editLeft = 2 + m.beginLabel.width() + 1;
    int w, editWidth;
    if (m.canOpenWin) {
        w = m.width - 2 - m.beginLabel.width() - m.beginButtonWidth - m.endLabelBefore.width() -
            m.endButtonWidth - 8;
    } else {
        w = m.width - 2 - m.beginLabel.width() - m.endLabelBefore.width() - 4;
    }
    editWidth = w / 2 - 1;
    g.beginEdit = QRect(editLeft, top, editWidth, m.beginEditHeight);
    g.beginButton = QPoint(editLeft + editWidth + 2, top);
    const int endLabelLeft =
        m.canOpenWin ? g.beginButton.x() + m.beginButtonWidth + 2 : editLeft + editWidth + 4;
    g.endLabel = QPoint(endLabelLeft, top);
    g.endEdit = QRect(endLabelLeft + m.endLabel.width() + 2, top, editWidth, m.endEditHeight);
    g.endButton = QPoint(g.endEdit.left() + editWidth + 2, top);
    return g;
}

RangeGeometry LayoutTwoRow(const RangeMetrics& m) {
    RangeGeometry g;
    // The spare height is split into three equal gaps. With height 60 and edits 21 high, a is 6
    // and the end row starts at 33.
    const int a = (m.height - m.beginEditHeight - m.endEditHeight) / 3;
    g.beginLabel = QPoint(2, a);
    const int editLeft = 2 + m.beginLabel.width() + 2;
    const int editWidth = m.canOpenWin ? m.width - 2 - m.beginLabel.width() - m.beginButtonWidth - 4
                                       : m.width - 2 - m.beginLabel.width() - 2;
    g.beginEdit = QRect(editLeft, a, editWidth, m.beginEditHeight);
    g.beginButton = QPoint(editLeft + editWidth + 1, a);
    const int endTop = a + a + m.beginEditHeight;
    g.endLabel = QPoint(2, endTop);
    g.endEdit = QRect(editLeft, endTop, editWidth, m.endEditHeight);
    g.endButton = QPoint(g.beginButton.x(), endTop);
    return g;
}

ListGeometry LayoutList(QSize q, int listViewLeft, QSize listButton, QSize deleteButton) {
    ListGeometry g;
    // The list view takes the width left of a column of three stacked buttons.
    const int width = q.width() - listViewLeft - listButton.width() - 3;
    g.listView = QRect(listViewLeft, 0, width, q.height());
    g.listButton = QPoint(width + 2, 0);
    g.deleteButton = QPoint(g.listButton.x(), g.listButton.y() + listButton.height());
    g.clearButton = QPoint(g.listButton.x(), g.deleteButton.y() + deleteButton.height());
    return g;
}

std::vector<int> SortColumnOrder(int sortColumn) {
    // Column 0 or a negative column gives {0, 1}. A column above 1 sorts by itself first, so 3
    // gives {3, 0, 1}.
    if (sortColumn <= 0) return {0, 1};
    if (sortColumn == 1) return {1, 0};
    return {sortColumn, 0, 1};
}

} // namespace kt::selpnl
