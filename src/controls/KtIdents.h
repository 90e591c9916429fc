#pragma once
// Identifier tables of the component library's integer types: colours, cursors and font
// character sets. Values keep the system's numbering so that language files and saved values
// ("clRed", "crHandPoint", "GB2312_CHARSET") mean what they meant there.
#include <QColor>
#include <QCursor>
#include <QString>

#include <optional>

namespace kt {

// A colour as the system stores it: 0x00BBGGRR, or a system colour 0x800000nn (nn = the system
// colour index), or one of the two special values below.
using TColor = int;

constexpr TColor clBlack = 0x000000, clMaroon = 0x000080, clGreen = 0x008000, clOlive = 0x008080,
                 clNavy = 0x800000, clPurple = 0x800080, clTeal = 0x808000, clGray = 0x808080,
                 clSilver = 0xC0C0C0, clRed = 0x0000FF, clLime = 0x00FF00, clYellow = 0x00FFFF,
                 clBlue = 0xFF0000, clFuchsia = 0xFF00FF, clAqua = 0xFFFF00, clWhite = 0xFFFFFF,
                 clMoneyGreen = 0xC0DCC0, clSkyBlue = 0xF0CAA6, clCream = 0xF0FBFF,
                 clMedGray = 0xA4A0A0, clNone = 0x1FFFFFFF, clDefault = 0x20000000;

constexpr TColor SystemColor(int index) { return TColor(0x80000000u | unsigned(index)); }
constexpr TColor clScrollBar = SystemColor(0), clBackground = SystemColor(1),
                 clActiveCaption = SystemColor(2), clInactiveCaption = SystemColor(3),
                 clMenu = SystemColor(4), clWindow = SystemColor(5), clWindowFrame = SystemColor(6),
                 clMenuText = SystemColor(7), clWindowText = SystemColor(8),
                 clCaptionText = SystemColor(9), clActiveBorder = SystemColor(10),
                 clInactiveBorder = SystemColor(11), clAppWorkSpace = SystemColor(12),
                 clHighlight = SystemColor(13), clHighlightText = SystemColor(14),
                 clBtnFace = SystemColor(15), clBtnShadow = SystemColor(16),
                 clGrayText = SystemColor(17), clBtnText = SystemColor(18),
                 clInactiveCaptionText = SystemColor(19), clBtnHighlight = SystemColor(20),
                 cl3DDkShadow = SystemColor(21), cl3DLight = SystemColor(22),
                 clInfoText = SystemColor(23), clInfoBk = SystemColor(24),
                 clHotLight = SystemColor(26), clGradientActiveCaption = SystemColor(27),
                 clGradientInactiveCaption = SystemColor(28), clMenuHighlight = SystemColor(29),
                 clMenuBar = SystemColor(30);

// Identifier -> number ("clRed", case-insensitive); also "$00BBGGRR" hex and decimal texts.
std::optional<TColor> IdentToColor(const QString& ident);
// Number -> identifier when there is one, else "$" and eight hex digits.
QString ColorToString(TColor c);
// The screen colour: system colours resolve to the fixed classic palette below, so pictures
// computed from them (disabled glyphs) do not depend on the desktop theme.
QColor ColorToQColor(TColor c);
TColor QColorToColor(const QColor& c);

// Cursors (the system's numbering: crDefault 0, then negative numbers).
using TCursor = int;
constexpr TCursor crDefault = 0, crNone = -1, crArrow = -2, crCross = -3, crIBeam = -4,
                  crSize = -22, crSizeNESW = -6, crSizeNS = -7, crSizeNWSE = -8, crSizeWE = -9,
                  crUpArrow = -10, crHourGlass = -11, crDrag = -12, crNoDrop = -13,
                  crHSplit = -14, crVSplit = -15, crMultiDrag = -16, crSQLWait = -17, crNo = -18,
                  crAppStart = -19, crHelp = -20, crHandPoint = -21, crSizeAll = -22;
std::optional<TCursor> IdentToCursor(const QString& ident);
QString CursorToString(TCursor c); // identifier, else the decimal number
Qt::CursorShape CursorShape(TCursor c);

// Font character sets.
using TFontCharset = int;
constexpr TFontCharset ANSI_CHARSET = 0, DEFAULT_CHARSET = 1, SYMBOL_CHARSET = 2,
                       MAC_CHARSET = 77, SHIFTJIS_CHARSET = 128, HANGEUL_CHARSET = 129,
                       JOHAB_CHARSET = 130, GB2312_CHARSET = 134, CHINESEBIG5_CHARSET = 136,
                       GREEK_CHARSET = 161, TURKISH_CHARSET = 162, VIETNAMESE_CHARSET = 163,
                       HEBREW_CHARSET = 177, ARABIC_CHARSET = 178, BALTIC_CHARSET = 186,
                       RUSSIAN_CHARSET = 204, THAI_CHARSET = 222, EASTEUROPE_CHARSET = 238,
                       OEM_CHARSET = 255;
std::optional<TFontCharset> IdentToCharset(const QString& ident);
QString CharsetToString(TFontCharset c); // identifier, else the decimal number

// Which identifier table an integer property uses, decided by its name: "...Color" colours,
// "...Cursor" cursors, "Charset" character sets.
enum class IdentKind { None, Color, Cursor, Charset };
IdentKind IdentKindForProperty(const char* propertyName);
std::optional<int> IdentToInt(IdentKind kind, const QString& ident);
QString IntToIdent(IdentKind kind, int value);

} // namespace kt
