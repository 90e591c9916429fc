#include "BtChkBoxRes.h"

namespace kt {

namespace {

// A sunken 13 x 13 box at column 3 on a teal ground; 't' transparent, 'g' gray, 'k' black,
// 's' silver, 'w' white, 'i' the box's inside.
const char* const kBox[14] = {
    "tttggggggggggggwttt",
    "tttgkkkkkkkkkkswttt",
    "tttgkiiiiiiiiiswttt",
    "tttgkiiiiiiiiiswttt",
    "tttgkiiiiiiiiiswttt",
    "tttgkiiiiiiiiiswttt",
    "tttgkiiiiiiiiiswttt",
    "tttgkiiiiiiiiiswttt",
    "tttgkiiiiiiiiiswttt",
    "tttgkiiiiiiiiiswttt",
    "tttgkiiiiiiiiiswttt",
    "tttgssssssssssswttt",
    "tttwwwwwwwwwwwwwttt",
    "ttttttttttttttttttt",
};

// The tick, placed with its top-left at column 6, row 3.
const char* const kTick[7] = {
    "......x",
    ".....xx",
    "x...xxx",
    "xx.xxx.",
    "xxxxx..",
    ".xxx...",
    "..x....",
};

QRgb Colour(char c, QRgb inside)
{
    switch (c) {
    case 'g': return qRgb(128, 128, 128);
    case 'k': return qRgb(0, 0, 0);
    case 's': return qRgb(192, 192, 192);
    case 'w': return qRgb(255, 255, 255);
    case 'i': return inside;
    default: return qRgb(0, 128, 128);
    }
}

QImage Draw(QRgb inside, bool tick, QRgb tickColour)
{
    QImage img(19, 14, QImage::Format_RGB32);
    for (int y = 0; y < 14; ++y)
        for (int x = 0; x < 19; ++x) img.setPixel(x, y, Colour(kBox[y][x], inside));
    if (tick)
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 7; ++x)
                if (kTick[y][x] == 'x') img.setPixel(6 + x, 3 + y, tickColour);
    // Sixteen colours, as the resources were made.
    return img.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
}

} // namespace

// Drawn once: every check box of every form shows them.
QImage LoadCheckBoxResource(const QString& name)
{
    static const QImage checked = Draw(qRgb(255, 255, 255), true, qRgb(0, 0, 0));
    static const QImage unchecked = Draw(qRgb(255, 255, 255), false, 0);
    static const QImage grayed = Draw(qRgb(192, 192, 192), true, qRgb(128, 128, 128));
    const QString n = name.toUpper();
    if (n == QLatin1String("CHECKED")) return checked;
    if (n == QLatin1String("UNCHECKED")) return unchecked;
    if (n == QLatin1String("GRAYED")) return grayed;
    return {};
}

} // namespace kt
