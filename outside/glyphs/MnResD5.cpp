/*
 * Draws button glyphs with QPainter on demand instead of loading stored pictures. LoadBmp maps a
 * glyph number to one painting function, gives it a blank strip of 23-pixel cells prefilled with
 * the transparent colour, and hands back the finished image. Each painting function works in the
 * coordinates of a single cell; a two-cell glyph gets its disabled picture by shifting the painter
 * one cell to the right. GetMaxBmpID reports the highest number in LoadBmp's switch, though most
 * numbers below it have no picture and make LoadBmp fail.
 */
#include "MnResD5.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>

namespace {

// Side of one square cell in pixels; every coordinate used by the painting functions lies within
// 0..22.
constexpr int kCell = 23;
// Must stay equal to the highest case in LoadBmp (81), since GetMaxBmpID returns it as the highest
// glyph number.
constexpr int kMaxId = 81;
// Transparent colour of every glyph (never used for drawing).
const QColor kTransparent(0x80, 0x80, 0x00);

const QColor kBlack(0, 0, 0), kDarkGray(0x60, 0x60, 0x60), kGray(0x90, 0x90, 0x90),
    kLight(0xE8, 0xE8, 0xE8), kWhite(0xFF, 0xFF, 0xFE), kRed(0xD0, 0x10, 0x10),
    kBlue(0x20, 0x50, 0xC0), kNavy(0x10, 0x20, 0x70), kSky(0xA0, 0xC8, 0xF0), kYellow(0xF0, 0xD0, 0x30),
    kBrown(0x90, 0x50, 0x20), kGreen(0x20, 0x90, 0x30), kSkin(0xF0, 0xC0, 0x90);

// The width is cells times 23, e.g. 46 x 23 for the two-cell glyph 4. RGB32 has no alpha, so
// transparency rests on the fill colour: pixels that no shape touches keep kTransparent.
QImage blank(int cells) {
    QImage img(kCell * cells, kCell, QImage::Format_RGB32);
    img.fill(kTransparent);
    return img;
}

void magnifier(QPainter& p) {
    p.setPen(QPen(kNavy, 2));
    p.setBrush(kSky);
    p.drawEllipse(QRect(3, 3, 11, 11));
    p.setPen(QPen(kWhite, 1));
    p.drawArc(QRect(5, 5, 6, 6), 90 * 16, 90 * 16);
    p.setPen(QPen(kBrown, 3, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(14, 14, 19, 19);
}

void calendar(QPainter& p) {
    p.setPen(kBlack);
    p.setBrush(kWhite);
    p.drawRect(3, 4, 16, 15);
    p.fillRect(4, 5, 15, 4, kRed);
    p.setPen(kDarkGray);
    p.drawLine(7, 2, 7, 6);
    p.drawLine(15, 2, 15, 6);
    p.setPen(kGray);
    // Grid of the calendar page: vertical lines at x = 7, 11, 15 and horizontal ones at y = 12,
    // 15, 18; the blue square marks one day cell.
    for (int x = 7; x < 19; x += 4) p.drawLine(x, 10, x, 18);
    for (int y = 12; y < 19; y += 3) p.drawLine(4, y, 18, y);
    p.fillRect(12, 13, 3, 2, kBlue);
}

QColor skinColour() { return kSkin; }

// Draws one figure at offset (x, y): a 6-pixel head above a half disc in the shirt colour, a chord
// from 0 to 180 degrees given in Qt's sixteenths of a degree.
void person(QPainter& p, int x, int y, const QColor& shirt) {
    p.setPen(kBlack);
    p.setBrush(skinColour());
    p.drawEllipse(QRect(x + 2, y, 6, 6));
    p.setBrush(shirt);
    p.drawChord(QRect(x, y + 7, 10, 10), 0, 180 * 16);
}

void users(QPainter& p) {
    person(p, 9, 3, kGreen);
    person(p, 2, 6, kBlue);
    p.fillRect(1, 19, 21, 2, kDarkGray);
}

void document(QPainter& p) {
    QPolygon page;
    page << QPoint(4, 2) << QPoint(14, 2) << QPoint(18, 6) << QPoint(18, 20) << QPoint(4, 20);
    p.setPen(kBlack);
    p.setBrush(kWhite);
    p.drawPolygon(page);
    p.drawLine(14, 2, 14, 6);
    p.drawLine(14, 6, 18, 6);
    p.setPen(kGray);
    for (int y = 9; y <= 15; y += 3) p.drawLine(6, y, 16, y);
    // The signature line at the foot of the page.
    p.setPen(kBlue);
    p.drawLine(6, 18, 9, 17);
    p.drawLine(9, 17, 11, 18);
    p.drawLine(11, 18, 14, 16);
}

void deleteOne(QPainter& p) {
    p.setPen(kGray);
    p.setBrush(kLight);
    p.drawRect(2, 4, 16, 4);
    p.drawRect(2, 10, 16, 4);
    p.drawRect(2, 16, 16, 4);
    p.setPen(QPen(kRed, 2));
    p.drawLine(12, 9, 20, 17);
    p.drawLine(20, 9, 12, 17);
}

// Shared by both cells of glyph 4: disabled swaps the dark frame, white fill and red cross for
// grays, and adds a white line beside one stroke of the cross.
void clearAll(QPainter& p, bool disabled) {
    const QColor frame = disabled ? kGray : kDarkGray;
    const QColor fill = disabled ? kLight : kWhite;
    p.setPen(frame);
    p.setBrush(fill);
    for (int y = 3; y <= 15; y += 6) p.drawRect(2, y, 17, 4);
    p.setPen(QPen(disabled ? kGray : kRed, 2));
    p.drawLine(4, 4, 19, 19);
    p.drawLine(19, 4, 4, 19);
    if (disabled) {
        p.setPen(kWhite);
        p.drawLine(6, 5, 20, 19);
    }
}

void factory(QPainter& p) {
    p.setPen(kBlack);
    p.setBrush(kBrown);
    p.drawRect(15, 2, 3, 9); // chimney
    QPolygon roof;
    roof << QPoint(2, 11) << QPoint(7, 7) << QPoint(7, 11) << QPoint(12, 7) << QPoint(12, 11)
         << QPoint(20, 11) << QPoint(20, 20) << QPoint(2, 20);
    p.setBrush(kGray);
    p.drawPolygon(roof);
    p.setBrush(kYellow);
    p.drawRect(4, 14, 3, 3);
    p.drawRect(9, 14, 3, 3);
    p.drawRect(14, 14, 3, 3);
    p.setPen(kDarkGray);
    p.drawPoint(17, 0);
    p.drawPoint(18, 1);
}

void gear(QPainter& p) {
    QPainterPath path;
    const QPointF c(11.5, 11.5);
    // Eight 4 x 5 teeth, one every 45 degrees, each reaching from 10 to 5 pixels off the centre.
    // The disc of radius 7 overlaps their inner 2 pixels, and simplified() merges teeth and disc
    // into one outline so the pen does not stroke the joins.
    for (int i = 0; i < 8; ++i) {
        const double a = i * 45.0;
        QTransform t;
        t.translate(c.x(), c.y());
        t.rotate(a);
        path.addPolygon(t.map(QPolygonF(QRectF(-2, -10, 4, 5))));
    }
    path.addEllipse(c, 7, 7);
    p.setPen(kNavy);
    p.setBrush(kBlue);
    p.drawPath(path.simplified());
    p.setBrush(kWhite);
    p.drawEllipse(c, 2.5, 2.5);
}

} // namespace

extern "C" int GetMaxBmpID() { return kMaxId; }

extern "C" bool LoadBmp(QImage* bitmap, int id) {
    if (!bitmap) return false;
    QImage img;
    // The QPainter lives only inside this lambda, so painting has ended before img is copied into
    // the caller's image.
    auto draw = [&](int cells, auto&& paint) {
        img = blank(cells);
        QPainter p(&img);
        // With antialiasing off, each edge pixel is either a drawing colour or untouched
        // kTransparent; blended edge pixels would no longer match the transparent colour.
        p.setRenderHint(QPainter::Antialiasing, false);
        paint(p);
    };
    switch (id) {
    case 4:
        draw(2, [](QPainter& p) {
            clearAll(p, false);
            // Moves the origin 23 pixels to the right so the disabled picture lands in the second
            // cell.
            p.translate(kCell, 0);
            clearAll(p, true);
        });
        break;
    case 8: draw(1, magnifier); break;
    case 9: draw(1, calendar); break;
    case 39: draw(1, users); break;
    case 47: draw(1, deleteOne); break;
    case 63: draw(1, factory); break;
    case 78: draw(1, gear); break;
    case 81: draw(1, document); break;
    // A number without a picture returns false before *bitmap is assigned, so the caller's image
    // stays as it was.
    default: return false;
    }
    *bitmap = img;
    return true;
}
