/*
 * Geometry and state rules for the check box, radio, spin, labelled-edit and page controls. Each
 * function takes plain sizes, flags or strings and returns edges, rectangles, indices or text,
 * with no state shared between calls. LayoutCheckBox and GlyphCellsFor share ClampGlyphCells, and
 * the page helpers map between tab numbers and page indices through one visibility list.
 */
#include "CtlRules.h"

#include <algorithm>

namespace kt::rules {

QChar AccelChar(const QString& c)
{
    // The loop stops one short of the end, so a trailing single '&' yields nothing, and a '&&'
    // pair is skipped as a whole. For example, "&&a&b" skips the pair at 0..1 and returns 'b'.
    for (int i = 0; i + 1 < c.size(); ++i) {
        if (c[i] != QLatin1Char('&')) continue;
        if (c[i + 1] != QLatin1Char('&')) return c[i + 1];
        ++i;
    }
    return {};
}

CheckState NextCheckState(CheckState s, bool allowGrayed)
{
    switch (s) {
    case CheckState::Unchecked: return allowGrayed ? CheckState::Grayed : CheckState::Checked;
    case CheckState::Checked: return CheckState::Unchecked;
    case CheckState::Grayed: return CheckState::Checked;
    }
    return CheckState::Unchecked;
}

int ClampGlyphCells(int cells) { return std::clamp(cells, 1, 2); }

int GlyphCellsFor(int glyphWidth, int glyphHeight, int currentCells)
{
    // A 38 x 19 glyph gives 2 cells, and 57 x 19 gives 3, clamped to 2. A 38 x 14 glyph is no
    // multiple, so the current count is kept.
    if (glyphWidth > 0 && glyphHeight > 0 && glyphWidth % glyphHeight == 0)
        return ClampGlyphCells(glyphWidth / glyphHeight);
    return ClampGlyphCells(currentCells);
}

static Edges Clip(Edges e, const QSize& client)
{
    e.left = std::max(e.left, 0);
    e.top = std::max(e.top, 0);
    e.right = std::min(e.right, client.width());
    e.bottom = std::min(e.bottom, client.height());
    return e;
}

CheckBoxPaint LayoutCheckBox(const CheckBoxPaintInput& in)
{
    CheckBoxPaint p{};
    // Worked case: client 97 x 17, glyph 19 x 14, one cell, right justified, caption 50 wide
    // without '&', text height 13. This gives cellWidth 19, text 23..73 by 0..16, focus 22..74 by
    // 0..17 (its top -1 clipped), and glyph 0..19 by 1..15.
    const int cells = ClampGlyphCells(in.cells);
    p.cellWidth = in.glyph.width() / cells;

    Edges t;
    t.left = in.rightJustify ? p.cellWidth + 4 : 1;
    // The accelerator marker is not drawn, so it takes no room.
    t.right = t.left + in.captionWidth - (in.captionHasAmp ? in.ampWidth : 0);
    t.top = (in.client.height() - in.textHeight) / 2 - 2;
    t.bottom = t.top + in.textHeight + 3;
    p.text = Clip(t, in.client);

    Edges f{p.text.left - 1, p.text.top - 1, p.text.right + 1, p.text.bottom + 1};
    p.focus = Clip(f, in.client);

    p.glyph.left = in.rightJustify ? 0 : in.client.width() - p.cellWidth;
    p.glyph.top = (in.client.height() - in.glyph.height()) / 2;
    p.glyph.right = p.glyph.left + p.cellWidth;
    p.glyph.bottom = p.glyph.top + in.glyph.height();
    // The disabled cell is used only when the glyph has two cells; a one-cell glyph shows its only
    // cell when disabled.
    p.sourceCell = (!in.enabled && cells == 2) ? 1 : 0;
    return p;
}

int RadioCaptionOffset(int pt)
{
    struct Band { int from, to, offset; };
    static constexpr Band bands[] = {
        {1, 8, 17},   {9, 15, 19},  {16, 17, 20}, {18, 23, 21}, {24, 29, 23}, {30, 35, 25},
        {36, 41, 27}, {42, 43, 29}, {44, 60, 31}, {61, 80, 39},
    };
    // Sizes below 1 or above 80 fall through every band to 44. For example, 10 points lies in
    // 9..15 and gives 19.
    for (const Band& b : bands)
        if (pt >= b.from && pt <= b.to) return b.offset;
    return 44;
}

Edges RadioCaptionFill(const QSize& client, int offset)
{
    return Edges{offset - 4, -4, client.width() + 4, client.height() + 4};
}

int ClampColumns(int columns) { return std::clamp(columns, 1, 16); }

int ClampItemIndex(int index, int itemCount)
{
    if (itemCount <= 0) return -1;
    return std::clamp(index, -1, itemCount - 1);
}

std::vector<QRect> ArrangeRadioGroup(int n, int columns, const QSize& group, int h, bool rtl)
{
    std::vector<QRect> out;
    if (n <= 0) return out;
    const int c = ClampColumns(columns);
    // Buttons fill each column top to bottom, and rows is n over c rounded up. Example: 5 buttons,
    // 2 columns, group 200 x 100, h 13 give rows 3, width 95, inner 82, height 27 and topMargin
    // 14. Button 3 then sits in column 1 at left 103, top 14, or at left 2 when mirrored.
    const int rows = (n + c - 1) / c;
    const int width = (group.width() - 10) / c;
    const int inner = group.height() - h - 5;
    const int height = inner / rows;
    const int topMargin = (inner % rows) / 2 + h + 1;
    out.reserve(n);
    for (int i = 0; i < n; ++i) {
        int left = 8 + (i / rows) * width;
        if (rtl) left = group.width() - left - width;
        out.emplace_back(left, topMargin + (i % rows) * height, width, height);
    }
    return out;
}

static bool SignAfterFirst(const QString& s)
{
    return s.indexOf(QLatin1Char('+'), 1) >= 0 || s.indexOf(QLatin1Char('-'), 1) >= 0;
}

QString DropTypedSign(const QString& text)
{
    QString s = text;
    while (SignAfterFirst(s)) s.chop(1);
    return s;
}

QPoint PlaceEditLabel(const QRect& e, const QSize& l, LabelPosition pos, int spacing)
{
    switch (pos) {
    case LabelPosition::Above: return {e.left(), e.top() - l.height() - spacing};
    case LabelPosition::Below: return {e.left(), e.top() + e.height() + spacing};
    case LabelPosition::Left:
        return {e.left() - l.width() - spacing, e.top() + (e.height() - l.height()) / 2};
    case LabelPosition::Right:
        return {e.left() + e.width() + spacing, e.top() + (e.height() - l.height()) / 2};
    }
    return e.topLeft();
}

QRect PlaceEditButton(const QRect& e, int spacing)
{
    return QRect(e.left() + e.width() + spacing, e.top(), e.height(), e.height());
}

TabPaint LayoutTab(const QRect& tab, bool active)
{
    if (active) {
        const QRect r = tab.adjusted(2, 2, -2, -2);
        return {r, r, true};
    }
    return {tab, tab.translated(0, 2), false};
}

int PageOfTab(const std::vector<bool>& visible, int tabIndex)
{
    if (tabIndex < 0) return -1;
    int tab = -1;
    for (size_t i = 0; i < visible.size(); ++i)
        if (visible[i] && ++tab == tabIndex) return int(i);
    return -1;
}

int TabOfPage(const std::vector<bool>& visible, int pageIndex)
{
    if (pageIndex < 0 || pageIndex >= int(visible.size()) || !visible[size_t(pageIndex)]) return -1;
    int tab = -1;
    // Counts the visible pages up to and including pageIndex; with {true, false, true}, page 2
    // gives tab 1.
    for (int i = 0; i <= pageIndex; ++i)
        if (visible[size_t(i)]) ++tab;
    return tab;
}

} // namespace kt::rules
