#pragma once
// TGSpeedButton: a flat speed button whose picture is chosen by number from the glyph library
// (MnResD5) instead of being stored with the form.
#include "controls/KtButtons.h"

#include <functional>

namespace kt {

// The glyph library as the buttons call it; the linked MnResD5 unless a test replaces it.
struct GlyphLibrary {
    std::function<int()> GetMaxBmpID;
    std::function<bool(QImage*, int)> LoadBmp;
};
const GlyphLibrary& CurrentGlyphLibrary();
void SetGlyphLibrary(const GlyphLibrary* lib); // nullptr restores the linked library
// LoadBmp of the current library, each picture read once while the library stays current.
bool LoadLibraryGlyph(QImage* image, int id);

// The error box of a glyph that could not be read.
inline constexpr const char16_t* kGlyphReadError = u"读取 BMP 发生错误";

} // namespace kt

// Writing GlyphIndex v (when it differs from the current index): the caption becomes v in
// decimal; 0 or a number above GetMaxBmpID clears the glyph; otherwise the glyph is loaded, the
// caption cleared and NumGlyphs set to width / height. A glyph that does not load leaves the
// button without picture, its number as caption. A library failure (an exception, an empty
// picture) shows "读取 BMP 发生错误"; the index stays v.
class TGSpeedButton : public TSpeedButton {
    Q_OBJECT
    Q_PROPERTY(int GlyphIndex READ GlyphIndex WRITE SetGlyphIndex)
    Q_PROPERTY(int HintIndex READ HintIndex WRITE SetHintIndex)
public:
    explicit TGSpeedButton(QWidget* parent = nullptr);

    int GlyphIndex() const { return glyphIndex_; }
    void SetGlyphIndex(int v);
    int HintIndex() const { return hintIndex_; }
    void SetHintIndex(int v) { hintIndex_ = v; }

private:
    int glyphIndex_ = 0;
    int hintIndex_ = 0;
};
