#pragma once
// Geometry and state rules of the check box, radio, spin, labelled-edit and page controls,
// kept free of widgets so they can be checked without a window. Rectangles here are half-open
// (Right and Bottom exclusive), as the controls' drawing code computes them.
#include <QRect>
#include <QSize>
#include <QString>

#include <vector>

namespace kt::rules {

// A rectangle given by its edges, Right/Bottom exclusive.
struct Edges {
    int left = 0, top = 0, right = 0, bottom = 0;
    QRect toRect() const { return QRect(left, top, right - left, bottom - top); }
    bool operator==(const Edges&) const = default;
};

// The accelerator character of a caption: the one after the first single "&" ("&&" is a
// literal ampersand); a null character when there is none.
QChar AccelChar(const QString& caption);

// ---- bitmap check box ----------------------------------------------------------------

enum class CheckState { Unchecked = 0, Checked = 1, Grayed = 2 };

// unchecked -> grayed (only with AllowGrayed) -> checked -> unchecked.
CheckState NextCheckState(CheckState s, bool allowGrayed);

// Cell count after a glyph is written: width div height when the width is a multiple of the
// height, else the count kept; always within 1..2. An empty glyph keeps the clamped count.
int GlyphCellsFor(int glyphWidth, int glyphHeight, int currentCells);
int ClampGlyphCells(int cells);

struct CheckBoxPaint {
    Edges text;      // rectangle the caption is drawn in (clipped to the client area)
    Edges focus;     // focus frame: the text rectangle grown by one, within the control
    Edges glyph;     // target of the glyph cell
    int sourceCell;  // 0 = normal cell, 1 = disabled cell
    int cellWidth;
};

struct CheckBoxPaintInput {
    QSize client;
    QSize glyph;          // whole glyph bitmap
    int cells = 1;        // 1..2
    bool rightJustify = true; // glyph left, text after it
    bool enabled = true;
    int captionWidth = 0; // width of the caption as written, "&" included
    int ampWidth = 0;     // width of "&" in the font
    bool captionHasAmp = false;
    int textHeight = 0;
};

CheckBoxPaint LayoutCheckBox(const CheckBoxPaintInput& in);

// ---- radio button --------------------------------------------------------------------

// Left offset of the self-drawn caption for a font size in points.
int RadioCaptionOffset(int pointSize);

// The area filled before the caption is drawn again: offset - 4 .. right + 4, top - 4 .. bottom + 4.
Edges RadioCaptionFill(const QSize& client, int offset);

// ---- radio group ---------------------------------------------------------------------

int ClampColumns(int columns);                 // 1..16
int ClampItemIndex(int index, int itemCount);  // -1..itemCount-1

// Button rectangles for n buttons in c columns inside a group of the given size, the font's
// text height h; mirrored when the group reads right to left. No buttons, no rectangles.
std::vector<QRect> ArrangeRadioGroup(int n, int columns, const QSize& group, int textHeight,
                                     bool rightToLeft = false);

// ---- spin edit -----------------------------------------------------------------------

// A sign typed after the first character is dropped by removing the last character, until no
// sign follows the first character.
QString DropTypedSign(const QString& text);

// ---- labelled edits ------------------------------------------------------------------

enum class LabelPosition { Above = 0, Below = 1, Left = 2, Right = 3 };

// Top-left of the attached label for an edit rectangle.
QPoint PlaceEditLabel(const QRect& edit, const QSize& label, LabelPosition pos, int spacing);

// The square lookup button right of the edit.
QRect PlaceEditButton(const QRect& edit, int spacing);

// ---- page control --------------------------------------------------------------------

// Rectangle and colour roles of one self-drawn tab.
struct TabPaint {
    QRect fill;     // filled area
    QRect text;     // text is centred in this one
    bool bold;
};
TabPaint LayoutTab(const QRect& tab, bool active);

// Index of the page belonging to tab number tabIndex when hidden pages have no tab; -1 if none.
int PageOfTab(const std::vector<bool>& pageVisible, int tabIndex);
// Tab number of a page, -1 for a hidden page.
int TabOfPage(const std::vector<bool>& pageVisible, int pageIndex);

} // namespace kt::rules
