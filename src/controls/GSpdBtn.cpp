#include "controls/GSpdBtn.h"

#include "platform/DialogService.h"

#include <MnResD5.h>

#include <QString>

#include <exception>
#include <map>

namespace kt {

namespace {
const GlyphLibrary& linkedLibrary() {
    static const GlyphLibrary lib{[] { return ::GetMaxBmpID(); }, [](QImage* b, int id) { return ::LoadBmp(b, id); }};
    return lib;
}
const GlyphLibrary* g_library = nullptr;

// The pictures the current library gave, by number: one picture is read once, and every button
// showing it shares its data (so what is made from it is made once, KtGlyph.h).
std::map<int, QImage>& loadedGlyphs() {
    static std::map<int, QImage> loaded;
    return loaded;
}
} // namespace

const GlyphLibrary& CurrentGlyphLibrary() { return g_library ? *g_library : linkedLibrary(); }
void SetGlyphLibrary(const GlyphLibrary* lib) {
    g_library = lib;
    loadedGlyphs().clear();
}

bool LoadLibraryGlyph(QImage* image, int id) {
    auto& loaded = loadedGlyphs();
    if (auto it = loaded.find(id); it != loaded.end()) {
        *image = it->second;
        return true;
    }
    // A failure (false, an exception) is not kept: the next button asks the library again.
    if (!CurrentGlyphLibrary().LoadBmp(image, id)) return false;
    if (!image->isNull()) loaded.emplace(id, *image);
    return true;
}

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
        if (v <= lib.GetMaxBmpID() && kt::LoadLibraryGlyph(&img, v)) {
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
