/*
 * Converts the component library's colour, cursor and charset numbers to and from identifier text,
 * and maps them onto Qt colours and cursor shapes. Each kind has a constant table of value/name
 * pairs searched linearly. Reading tries a case-insensitive name match first and then a plain
 * number, and writing gives the first name listed for a value or else a number.
 * IdentKindForProperty picks the kind from a property name's suffix, and IdentToInt/IntToIdent
 * dispatch on it, so a property fitting no suffix is read and written as a bare number.
 */
#include "controls/KtIdents.h"

#include <QByteArray>

#include <cstring>

using namespace Qt::StringLiterals;

namespace kt {

namespace {

struct Ident {
    int value;
    const char* name;
};

// The first name of a value is the one written back.
constexpr Ident kColors[] = {
    {clBlack, "clBlack"}, {clMaroon, "clMaroon"}, {clGreen, "clGreen"}, {clOlive, "clOlive"},
    {clNavy, "clNavy"}, {clPurple, "clPurple"}, {clTeal, "clTeal"}, {clGray, "clGray"},
    {clSilver, "clSilver"}, {clRed, "clRed"}, {clLime, "clLime"}, {clYellow, "clYellow"},
    {clBlue, "clBlue"}, {clFuchsia, "clFuchsia"}, {clAqua, "clAqua"}, {clWhite, "clWhite"},
    {clMoneyGreen, "clMoneyGreen"}, {clSkyBlue, "clSkyBlue"}, {clCream, "clCream"},
    {clMedGray, "clMedGray"}, {clNone, "clNone"}, {clDefault, "clDefault"},
    {clScrollBar, "clScrollBar"}, {clBackground, "clBackground"},
    {clActiveCaption, "clActiveCaption"}, {clInactiveCaption, "clInactiveCaption"},
    {clMenu, "clMenu"}, {clWindow, "clWindow"}, {clWindowFrame, "clWindowFrame"},
    {clMenuText, "clMenuText"}, {clWindowText, "clWindowText"}, {clCaptionText, "clCaptionText"},
    {clActiveBorder, "clActiveBorder"}, {clInactiveBorder, "clInactiveBorder"},
    {clAppWorkSpace, "clAppWorkSpace"}, {clHighlight, "clHighlight"},
    {clHighlightText, "clHighlightText"}, {clBtnFace, "clBtnFace"}, {clBtnShadow, "clBtnShadow"},
    {clGrayText, "clGrayText"}, {clBtnText, "clBtnText"},
    {clInactiveCaptionText, "clInactiveCaptionText"}, {clBtnHighlight, "clBtnHighlight"},
    {cl3DDkShadow, "cl3DDkShadow"}, {cl3DLight, "cl3DLight"}, {clInfoText, "clInfoText"},
    {clInfoBk, "clInfoBk"}, {clHotLight, "clHotLight"},
    {clGradientActiveCaption, "clGradientActiveCaption"},
    {clGradientInactiveCaption, "clGradientInactiveCaption"},
    {clMenuHighlight, "clMenuHighlight"}, {clMenuBar, "clMenuBar"},
};

// crSize and crSizeAll share -22, and crSizeAll is listed first, so -22 is written back as
// "crSizeAll" while either name reads as -22.
constexpr Ident kCursors[] = {
    {crDefault, "crDefault"}, {crNone, "crNone"}, {crArrow, "crArrow"}, {crCross, "crCross"},
    {crIBeam, "crIBeam"}, {crSizeAll, "crSizeAll"}, {crSize, "crSize"},
    {crSizeNESW, "crSizeNESW"}, {crSizeNS, "crSizeNS"}, {crSizeNWSE, "crSizeNWSE"},
    {crSizeWE, "crSizeWE"}, {crUpArrow, "crUpArrow"}, {crHourGlass, "crHourGlass"},
    {crDrag, "crDrag"}, {crNoDrop, "crNoDrop"}, {crHSplit, "crHSplit"}, {crVSplit, "crVSplit"},
    {crMultiDrag, "crMultiDrag"}, {crSQLWait, "crSQLWait"}, {crNo, "crNo"},
    {crAppStart, "crAppStart"}, {crHelp, "crHelp"}, {crHandPoint, "crHandPoint"},
};

constexpr Ident kCharsets[] = {
    {ANSI_CHARSET, "ANSI_CHARSET"}, {DEFAULT_CHARSET, "DEFAULT_CHARSET"},
    {SYMBOL_CHARSET, "SYMBOL_CHARSET"}, {MAC_CHARSET, "MAC_CHARSET"},
    {SHIFTJIS_CHARSET, "SHIFTJIS_CHARSET"}, {HANGEUL_CHARSET, "HANGEUL_CHARSET"},
    {JOHAB_CHARSET, "JOHAB_CHARSET"}, {GB2312_CHARSET, "GB2312_CHARSET"},
    {CHINESEBIG5_CHARSET, "CHINESEBIG5_CHARSET"}, {GREEK_CHARSET, "GREEK_CHARSET"},
    {TURKISH_CHARSET, "TURKISH_CHARSET"}, {VIETNAMESE_CHARSET, "VIETNAMESE_CHARSET"},
    {HEBREW_CHARSET, "HEBREW_CHARSET"}, {ARABIC_CHARSET, "ARABIC_CHARSET"},
    {BALTIC_CHARSET, "BALTIC_CHARSET"}, {RUSSIAN_CHARSET, "RUSSIAN_CHARSET"},
    {THAI_CHARSET, "THAI_CHARSET"}, {EASTEUROPE_CHARSET, "EASTEUROPE_CHARSET"},
    {OEM_CHARSET, "OEM_CHARSET"},
};

// Surrounding spaces are trimmed and the comparison ignores case, so " CLRED " finds clRed. The
// first entry whose name matches wins.
template <size_t N> std::optional<int> lookup(const Ident (&table)[N], const QString& text) {
    const QByteArray t = text.trimmed().toLatin1();
    for (const auto& i : table)
        if (qstricmp(t.constData(), i.name) == 0) return i.value;
    return std::nullopt;
}

// Returns nullptr when no entry has the value, and callers then fall back to writing the number.
template <size_t N> const char* nameOf(const Ident (&table)[N], int value) {
    for (const auto& i : table)
        if (i.value == value) return i.name;
    return nullptr;
}

// Numbers as the component library writes them: decimal, "$" hex, or "0x" hex.
std::optional<int> parseNumber(const QString& text) {
    // Hex texts go through an unsigned parse and are then cast to int, so "$80000005" yields
    // SystemColor(5) as a negative int rather than failing.
    const QString t = text.trimmed();
    bool ok = false;
    if (t.startsWith(u'$')) {
        const uint v = t.mid(1).toUInt(&ok, 16);
        if (ok) return int(v);
        return std::nullopt;
    }
    if (t.startsWith(u"0x"_s, Qt::CaseInsensitive)) {
        const uint v = t.mid(2).toUInt(&ok, 16);
        if (ok) return int(v);
        return std::nullopt;
    }
    // Decimal tries signed first. A text only an unsigned int can hold, such as "4294967295", is
    // accepted and wraps to -1.
    const int v = t.toInt(&ok);
    if (ok) return v;
    const uint u = t.toUInt(&ok);
    if (ok) return int(u);
    return std::nullopt;
}

// Classic desktop values of the system colours (RGB).
QRgb systemRgb(int index) {
    // The index is the low byte of a system colour. Index 25 and anything above 30 have no case
    // and come out black.
    switch (index) {
    case 0: return qRgb(0xC8, 0xC8, 0xC8);
    case 1: return qRgb(0x3A, 0x6E, 0xA5);
    case 2: return qRgb(0x0A, 0x24, 0x6A);
    case 3: return qRgb(0x80, 0x80, 0x80);
    case 4: return qRgb(0xD4, 0xD0, 0xC8);
    case 5: return qRgb(0xFF, 0xFF, 0xFF);
    case 6: return qRgb(0x00, 0x00, 0x00);
    case 7: return qRgb(0x00, 0x00, 0x00);
    case 8: return qRgb(0x00, 0x00, 0x00);
    case 9: return qRgb(0xFF, 0xFF, 0xFF);
    case 10: return qRgb(0xD4, 0xD0, 0xC8);
    case 11: return qRgb(0xD4, 0xD0, 0xC8);
    case 12: return qRgb(0x80, 0x80, 0x80);
    case 13: return qRgb(0x0A, 0x24, 0x6A);
    case 14: return qRgb(0xFF, 0xFF, 0xFF);
    case 15: return qRgb(0xD4, 0xD0, 0xC8);
    case 16: return qRgb(0x80, 0x80, 0x80);
    case 17: return qRgb(0x80, 0x80, 0x80);
    case 18: return qRgb(0x00, 0x00, 0x00);
    case 19: return qRgb(0xD4, 0xD0, 0xC8);
    case 20: return qRgb(0xFF, 0xFF, 0xFF);
    case 21: return qRgb(0x40, 0x40, 0x40);
    case 22: return qRgb(0xD4, 0xD0, 0xC8);
    case 23: return qRgb(0x00, 0x00, 0x00);
    case 24: return qRgb(0xFF, 0xFF, 0xE1);
    case 26: return qRgb(0x00, 0x00, 0x80);
    case 27: return qRgb(0xA6, 0xCA, 0xF0);
    case 28: return qRgb(0xC0, 0xC0, 0xC0);
    case 29: return qRgb(0x31, 0x6A, 0xC5);
    case 30: return qRgb(0xEC, 0xE9, 0xD8);
    default: return qRgb(0, 0, 0);
    }
}

} // namespace

std::optional<TColor> IdentToColor(const QString& ident) {
    if (auto v = lookup(kColors, ident)) return v;
    return parseNumber(ident);
}

QString ColorToString(TColor c) {
    if (const char* n = nameOf(kColors, c)) return QString::fromLatin1(n);
    // Non-negative values keep their leading zeros: 0x00123456 writes "$00123456". A system colour
    // with no name, such as SystemColor(25), writes "$80000019".
    return u"$"_s + QString::number(uint(c), 16).toUpper().rightJustified(8, u'0');
}

QColor ColorToQColor(TColor c) {
    // clNone gives a fully transparent colour and clDefault an invalid QColor. QColorToColor maps
    // both back to the same constants.
    if (c == clNone) return QColor(Qt::transparent);
    if (c == clDefault) return QColor();
    const uint u = uint(c);
    // A set top bit marks a system colour, and only its low byte picks the palette entry, so bits
    // 8 to 30 are ignored there.
    if (u & 0x80000000u) return QColor(systemRgb(int(u & 0xFF)));
    // The low byte is red, then green, then blue: 0x0000FF gives red 255, which is clRed.
    return QColor(int(u & 0xFF), int((u >> 8) & 0xFF), int((u >> 16) & 0xFF));
}

TColor QColorToColor(const QColor& c) {
    // The reverse mapping never yields a system colour. clBtnFace converted to a QColor and back
    // becomes its plain RGB value, and any non-zero alpha is dropped.
    if (!c.isValid()) return clDefault;
    if (c.alpha() == 0) return clNone;
    return TColor(c.red() | (c.green() << 8) | (c.blue() << 16));
}

std::optional<TCursor> IdentToCursor(const QString& ident) {
    if (auto v = lookup(kCursors, ident)) return v;
    return parseNumber(ident);
}

QString CursorToString(TCursor c) {
    if (const char* n = nameOf(kCursors, c)) return QString::fromLatin1(n);
    // Unnamed cursor values are written as signed decimals, for example -5.
    return QString::number(c);
}

// Values without a case, including crDefault, crArrow, -5 and any positive number, fall to the
// arrow cursor. crSize hits the crSizeAll case, since both are -22.
Qt::CursorShape CursorShape(TCursor c) {
    switch (c) {
    case crNone: return Qt::BlankCursor;
    case crCross: return Qt::CrossCursor;
    case crIBeam: return Qt::IBeamCursor;
    case crSizeNESW: return Qt::SizeBDiagCursor;
    case crSizeNS: return Qt::SizeVerCursor;
    case crSizeNWSE: return Qt::SizeFDiagCursor;
    case crSizeWE: return Qt::SizeHorCursor;
    case crUpArrow: return Qt::UpArrowCursor;
    case crHourGlass: return Qt::WaitCursor;
    case crSQLWait: return Qt::WaitCursor;
    case crDrag: return Qt::DragMoveCursor;
    case crMultiDrag: return Qt::DragCopyCursor;
    case crNoDrop: case crNo: return Qt::ForbiddenCursor;
    case crHSplit: return Qt::SplitHCursor;
    case crVSplit: return Qt::SplitVCursor;
    case crAppStart: return Qt::BusyCursor;
    case crHelp: return Qt::WhatsThisCursor;
    case crHandPoint: return Qt::PointingHandCursor;
    case crSizeAll: return Qt::SizeAllCursor;
    default: return Qt::ArrowCursor;
    }
}

std::optional<TFontCharset> IdentToCharset(const QString& ident) {
    if (auto v = lookup(kCharsets, ident)) return v;
    return parseNumber(ident);
}

QString CharsetToString(TFontCharset c) {
    if (const char* n = nameOf(kCharsets, c)) return QString::fromLatin1(n);
    return QString::number(c);
}

// The suffix test ignores case, so "BorderCOLOR" counts as a colour and a name shorter than the
// suffix never matches. A null name gives None.
IdentKind IdentKindForProperty(const char* name) {
    if (!name) return IdentKind::None;
    const size_t n = std::strlen(name);
    auto endsWith = [&](const char* suffix) {
        const size_t k = std::strlen(suffix);
        return n >= k && qstricmp(name + n - k, suffix) == 0;
    };
    if (endsWith("Color")) return IdentKind::Color;
    if (endsWith("Cursor")) return IdentKind::Cursor;
    if (endsWith("Charset")) return IdentKind::Charset;
    return IdentKind::None;
}

std::optional<int> IdentToInt(IdentKind kind, const QString& ident) {
    switch (kind) {
    case IdentKind::Color: return IdentToColor(ident);
    case IdentKind::Cursor: return IdentToCursor(ident);
    case IdentKind::Charset: return IdentToCharset(ident);
    case IdentKind::None: break;
    }
    // IdentKind::None skips every table, so "clRed" fails here while "255" and "$FF" both read as
    // 255.
    return parseNumber(ident);
}

QString IntToIdent(IdentKind kind, int value) {
    switch (kind) {
    case IdentKind::Color: return ColorToString(value);
    case IdentKind::Cursor: return CursorToString(value);
    case IdentKind::Charset: return CharsetToString(value);
    case IdentKind::None: break;
    }
    // With no kind the value is written as a signed decimal, never in "$" hex.
    return QString::number(value);
}

} // namespace kt
