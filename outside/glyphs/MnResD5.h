#pragma once
// The glyph library: button pictures chosen by number. A glyph is a strip of equal square cells
// side by side (normal, then disabled), 23 x 23 pixels each; its bottom-left pixel is the
// transparent colour.
class QImage;

#define MNRES_API __attribute__((visibility("default")))

extern "C" {
// The highest glyph number the library holds.
MNRES_API int GetMaxBmpID();
// Fills `bitmap` with glyph `id`; false (bitmap untouched) for a number without a picture or a
// null bitmap.
MNRES_API bool LoadBmp(QImage* bitmap, int id);
}
