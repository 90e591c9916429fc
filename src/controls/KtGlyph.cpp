/*
 * Cuts button glyph strips into cells, builds the greyed disabled cell from a one-cell glyph, and
 * assembles QIcons from the cells. DisabledGlyphOf, GlyphCell and GlyphIcon go through the
 * application-owned GlyphMemo, keyed by QImage::cacheKey plus cell count and index where they
 * matter. They compute directly when no application exists or the glyph is null. GlyphIcon calls
 * GlyphCell, so an icon miss also fills the cell map, and AddDisabledGlyph rewrites a button's
 * strip through DisabledGlyphOf. Transparency comes from the strip's bottom-left pixel, compared
 * on RGB only.
 */
#include "controls/KtGlyph.h"

#include "controls/KtIdents.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPointer>

#include <map>
#include <tuple>
#include <vector>

namespace kt {

namespace {

// What was made from glyphs already seen, by the glyph's image data (QImage::cacheKey): every
// form builds the same buttons from the same library pictures each time it opens. Owned by the
// application, as pixmaps must not outlive it; a few hundred entries at most.
class GlyphMemo : public QObject {
public:
    using QObject::QObject;
    // Returns the stored value on a hit and calls make only on a miss. When a map already holds
    // kMaxEntries it is emptied whole rather than trimmed, so the 513th distinct key starts that
    // map afresh. The result is returned by value, not as a reference into the map.
    template <class Map, class Key, class Make> auto get(Map& map, const Key& key, Make make) {
        if (auto it = map.find(key); it != map.end()) return it->second;
        if (map.size() >= kMaxEntries) map.clear();
        return map.emplace(key, make()).first->second;
    }
    std::map<qint64, QImage> disabled;
    std::map<std::tuple<qint64, int, int>, QPixmap> cells;
    std::map<std::pair<qint64, int>, QIcon> icons;

private:
    // The limit applies to each of the three maps separately.
    static constexpr size_t kMaxEntries = 512;
};

// Created on first use with qApp as parent. The QPointer turns null once the application deletes
// it, and before a QApplication exists this returns null, so callers compute without caching.
GlyphMemo* memo() {
    static QPointer<GlyphMemo> m;
    if (!m && qApp) m = new GlyphMemo(qApp);
    return m.data();
}

// Cell width is the strip width divided by the cell count, with any remainder columns dropped: a
// 64-wide strip of 4 cells gives 16-wide cells, and index 2 starts at x = 32. Alpha is ignored
// when matching, and matching pixels become 0, fully transparent.
QPixmap makeCell(const QImage& glyph, int numGlyphs, int index) {
    const int cw = glyph.width() / numGlyphs;
    // A strip narrower than its cell count gives an empty pixmap.
    if (cw <= 0) return QPixmap();
    QImage cell = glyph.copy(index * cw, 0, cw, glyph.height()).convertToFormat(QImage::Format_ARGB32);
    const QRgb t = GlyphTransparentColor(glyph).rgb() & 0xFFFFFF;
    for (int y = 0; y < cell.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(cell.scanLine(y));
        for (int x = 0; x < cell.width(); ++x)
            if ((line[x] & 0xFFFFFF) == t) line[x] = 0;
    }
    return QPixmap::fromImage(cell);
}

} // namespace

GlyphButton::~GlyphButton() = default;

QColor GlyphTransparentColor(const QImage& glyph) {
    if (glyph.isNull() || glyph.width() == 0 || glyph.height() == 0) return QColor(Qt::black);
    return QColor(glyph.pixel(0, glyph.height() - 1)).toRgb();
}

QImage CreateDisabledGlyph(const QImage& source) {
    if (source.isNull() || source.width() == 0 || source.height() == 0) return QImage();
    // Converting to RGB888 drops alpha, so every later comparison sees colour only.
    const QImage g = source.convertToFormat(QImage::Format_RGB888);
    const int w = g.width(), h = g.height();
    const QRgb t = QColor(g.pixel(0, h - 1)).rgb();
    auto same = [&](int x, int y) { return (g.pixel(x, y) & 0xFFFFFF) == (t & 0xFFFFFF); };

    std::vector<bool> mark(size_t(w) * size_t(h), false);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (same(x, y)) continue;
            const QRgb p = g.pixel(x, y);
            // The sum of three channels runs 0 to 765; (128,128,127) sums to 383 and counts as
            // dark, while (128,128,128) does not.
            const bool dark = qRed(p) + qGreen(p) + qBlue(p) < 384;
            // At the border the neighbour index clamps to the pixel itself. Because this pixel is
            // not T, the border never counts as touching T.
            const int up = y > 0 ? y - 1 : y, down = y < h - 1 ? y + 1 : y;
            const int left = x > 0 ? x - 1 : x, right = x < w - 1 ? x + 1 : x;
            const bool edge = same(x, up) || same(x, down) || same(left, y) || same(right, y);
            if (dark || edge) mark[size_t(y) * w + x] = true;
        }
    }

    QImage d(w, h, QImage::Format_RGB888);
    d.fill(ColorToQColor(clBtnFace));
    const QRgb hi = ColorToQColor(clBtnHighlight).rgb();
    const QRgb sh = ColorToQColor(clBtnShadow).rgb();
    // The highlight pass runs first so the shadow pass below overwrites it wherever a marked
    // pixel's shifted highlight lands on another marked pixel.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (mark[size_t(y) * w + x] && x + 1 < w && y + 1 < h) d.setPixel(x + 1, y + 1, hi);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (mark[size_t(y) * w + x]) d.setPixel(x, y, sh);

    // The original glyph fills the left half and the disabled cell the right, giving a two-cell
    // strip.
    QImage out(2 * w, h, QImage::Format_RGB888);
    out.fill(QColor(t));
    QPainter p(&out);
    p.drawImage(0, 0, g);
    p.drawImage(w, 0, d);
    p.end();
    return out;
}

QImage DisabledGlyphOf(const QImage& glyph) {
    GlyphMemo* m = memo();
    if (!m || glyph.isNull()) return CreateDisabledGlyph(glyph);
    return m->get(m->disabled, glyph.cacheKey(), [&] { return CreateDisabledGlyph(glyph); });
}

bool AddDisabledGlyph(GlyphButton* button) {
    if (!button || button->NumGlyphs() != 1) return false;
    button->SetGlyph(DisabledGlyphOf(button->Glyph()));
    button->SetNumGlyphs(2);
    return true;
}

QPixmap GlyphCell(const QImage& glyph, int numGlyphs, int index) {
    if (glyph.isNull() || numGlyphs < 1) return QPixmap();
    // An index outside 0..numGlyphs-1 is treated as cell 0.
    if (index < 0 || index >= numGlyphs) index = 0;
    GlyphMemo* m = memo();
    if (!m) return makeCell(glyph, numGlyphs, index);
    return m->get(m->cells, std::make_tuple(glyph.cacheKey(), numGlyphs, index),
                  [&] { return makeCell(glyph, numGlyphs, index); });
}

QIcon GlyphIcon(const QImage& glyph, int numGlyphs) {
    // The disabled picture is cell 1 only when the strip has at least two cells, otherwise cell 0
    // again. The On state comes from cell 3 only with four or more cells.
    const auto make = [&] {
        QIcon icon;
        if (glyph.isNull() || glyph.width() == 0) return icon;
        icon.addPixmap(GlyphCell(glyph, numGlyphs, 0), QIcon::Normal);
        icon.addPixmap(GlyphCell(glyph, numGlyphs, numGlyphs >= 2 ? 1 : 0), QIcon::Disabled);
        if (numGlyphs >= 4) icon.addPixmap(GlyphCell(glyph, numGlyphs, 3), QIcon::Normal, QIcon::On);
        return icon;
    };
    GlyphMemo* m = memo();
    if (!m || glyph.isNull()) return make();
    return m->get(m->icons, std::make_pair(glyph.cacheKey(), numGlyphs), make);
}

} // namespace kt
