#include "controls/GSpdBtn.h"

#include "platform/DialogService.h"

#include <MnResD5.h>

#include <QString>

#include <exception>

namespace kt {

namespace {
const GlyphLibrary& linkedLibrary() {
    static const GlyphLibrary lib{[] { return ::GetMaxBmpID(); }, [](QImage* b, int id) { return ::LoadBmp(b, id); }};
    return lib;
}
const GlyphLibrary* g_library = nullptr;
} // namespace

const GlyphLibrary& CurrentGlyphLibrary() { return g_library ? *g_library : linkedLibrary(); }
void SetGlyphLibrary(const GlyphLibrary* lib) { g_library = lib; }

} // namespace kt

TGSpeedButton::TGSpeedButton(QWidget* parent) : TSpeedButton(parent) { SetFlat(true); }

void TGSpeedButton::SetGlyphIndex(int v) {
    if (v == glyphIndex_) return;
    glyphIndex_ = v;
    SetCaption(QString::number(v));
    const kt::GlyphLibrary& lib = kt::CurrentGlyphLibrary();
    try {
        if (v == 0 || v > lib.GetMaxBmpID()) {
            SetGlyph(QImage());
            return;
        }
        QImage img;
        if (v <= lib.GetMaxBmpID() && lib.LoadBmp(&img, v)) {
            if (img.isNull() || img.height() <= 0) throw std::runtime_error("empty glyph");
            SetCaption(QString());
            SetGlyph(img);
            SetNumGlyphs(img.width() / img.height());
        } else {
            SetGlyph(QImage()); // no picture: the number shows
        }
    } catch (...) {
        SetGlyph(QImage());
        kt::DialogRequest req;
        req.text = QString::fromUtf16(kt::kGlyphReadError).toStdString();
        req.type = kt::DialogType::Error;
        req.buttons = kt::mbOK;
        req.owner = window();
        kt::Dialogs().ShowMessage(req);
    }
}
