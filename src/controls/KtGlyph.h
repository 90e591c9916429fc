#pragma once
// Glyph strips of buttons: one or more square-ish cells side by side (normal, disabled,
// clicked, down), the bottom-left pixel being the transparent colour.
#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPixmap>

namespace kt {

// Buttons that carry a glyph strip (speed buttons, bit buttons, and the buttons of composite
// controls through them).
class GlyphButton {
public:
    virtual ~GlyphButton();
    virtual QImage Glyph() const = 0;
    virtual void SetGlyph(const QImage& glyph) = 0;
    virtual int NumGlyphs() const = 0;
    virtual void SetNumGlyphs(int n) = 0;
};

// The transparent colour of a glyph: its bottom-left pixel (black for an empty image).
QColor GlyphTransparentColor(const QImage& glyph);

// The disabled cell made from a one-cell glyph G (W x H, transparent colour T), in 24-bit
// colour: pixels that are not T and are dark (R+G+B < 384) or touch T (four neighbours; at the
// border the pixel stands in for the missing one) are marked; D is the button face with the
// marks painted in the 3-D highlight shifted one right and one down, then in the 3-D shadow.
// Result: 2W x H, filled with T, G at the left, D at the right. An empty G gives an empty image.
QImage CreateDisabledGlyph(const QImage& glyph);

// Adds the disabled cell to a button whose glyph has exactly one cell (NumGlyphs 1); the
// button then has two. Buttons with more cells are left alone. True when it was changed.
bool AddDisabledGlyph(GlyphButton* button);

// Cell `index` (0 normal, 1 disabled, 2 clicked, 3 down) of a strip with `numGlyphs` cells, with
// the transparent colour made transparent; a missing cell gives cell 0.
QPixmap GlyphCell(const QImage& glyph, int numGlyphs, int index);

// The icon of a button with this strip: cell 0 normal, cell 1 (else 0) disabled, cell 3 down.
QIcon GlyphIcon(const QImage& glyph, int numGlyphs);

// CreateDisabledGlyph, made once for the same image data. GlyphCell and GlyphIcon, too, are
// made once per image data, cell count and cell: the same library pictures come back on every
// form that opens.
QImage DisabledGlyphOf(const QImage& glyph);

} // namespace kt
