/*
 * Converts text values between the Big5 and GB code pages through a TTranslator. The constructor
 * reads the code pages and modes once. ToUIText and DBToUIText apply the configured direction, and
 * FromUIText and UIToDBText apply the reverse one. All of them end in ConvertValue (variants) or
 * ConvertText (QStrings), which return their input when no translator is loaded or the direction
 * is neither conversion.
 */
#include "lang/CodeConverter.h"

#include "platform/CodePage.h"

TCodeConverter::TCodeConverter(QObject* owner, kt::TDesignType designType, const std::string& libraryName)
    : QObject(owner), designType_(designType) {
    // Copies the five settings from whichever configuration object is built below; until then the
    // members keep their defaults of 936 and cmNone.
    auto take = [this](const kt::THelmswayIni& ini) {
        systemCodePage_ = QString::fromStdString(ini.SystemCodePage());
        uiCodePage_ = QString::fromStdString(ini.UICodePage());
        dbCodePage_ = QString::fromStdString(ini.DBCodePage());
        uiMode_ = ini.UIConvertMode();
        dbMode_ = ini.DBConvertMode();
    };
    // Only dtServer reads the server configuration. The translator depends on the interface mode
    // alone, so when that mode is cmNone the database conversions also return their input,
    // whatever dbMode says.
    if (designType_ == kt::dtServer)
        take(kt::THelmswayIniS());
    else
        take(kt::THelmswayIniC());
    // With cmNone the library is never loaded, so a missing one costs nothing. The standalone
    // plug-in has no conversion service at all: every conversion gives back its input.
#ifndef KT_STANDALONE
    if (uiMode_ != kt::cmNone) translator_ = std::make_unique<TTranslator>(libraryName);
#endif
}

TCodeConverter::~TCodeConverter() = default;

// Swaps the two directions, e.g. cmGBToBig5 gives cmBig5ToGB; any other mode gives cmNone, which
// the converters pass through unchanged.
int TCodeConverter::reverse(int mode) {
    if (mode == kt::cmGBToBig5) return kt::cmBig5ToGB;
    if (mode == kt::cmBig5ToGB) return kt::cmGBToBig5;
    return kt::cmNone;
}

// ---- values ----------------------------------------------------------------------------------

kt::Variant TCodeConverter::convertScalar(int direction, const kt::Variant& value) const {
    // Only ConvertValue calls this, after it has checked that translator_ is loaded.
    const auto convert = [&](const std::string& utf8) {
        return direction == kt::cmBig5ToGB ? translator_->ToGB(utf8) : translator_->ToBig5(utf8);
    };
    if (value.type() == kt::VarType::ByteString) {
        // A byte string is decoded from 950 for Big5 to GB and from 936 otherwise, converted as
        // UTF-8, then encoded into the other page.
        const int from = direction == kt::cmBig5ToGB ? 950 : 936;
        const int to = direction == kt::cmBig5ToGB ? 936 : 950;
        return kt::Variant::FromBytes(kt::EncodeCP(convert(kt::DecodeCP(value.bytes(), from)), to));
    }
    // Any other value goes through toString, so a number or date comes back as converted text.
    return kt::Variant(convert(value.toString()));
}

kt::Variant TCodeConverter::ConvertValue(int direction, const kt::Variant& value) const {
    kt::Variant result = value.deref();
    if ((direction != kt::cmBig5ToGB && direction != kt::cmGBToBig5) || !translator_ ||
        result.isEmptyOrNull())
        return result;
    // In a one-dimensional array, Empty and Null elements reach convertScalar and become text; in
    // a two-dimensional one each element goes through ConvertValue, so an Empty element stays
    // Empty.
    if (result.isArray() && result.dimCount() == 1) {
        for (int32_t i = result.lowBound(1); i <= result.highBound(1); ++i) {
            const kt::Variant element = result.at(i).deref();
            result.at(i) =
                element.isArray() ? ConvertValue(direction, element) : convertScalar(direction, element);
        }
        return result;
    }
    if (result.isArray() && result.dimCount() == 2) {
        for (int32_t i = result.lowBound(1); i <= result.highBound(1); ++i)
            for (int32_t j = result.lowBound(2); j <= result.highBound(2); ++j)
                result.at(i, j) = ConvertValue(direction, result.at(i, j));
        return result;
    }
    return convertScalar(direction, result);
}

kt::Variant TCodeConverter::ToUIText(const kt::Variant& v) const {
    return ConvertValue(uiMode_, v);
}
kt::Variant TCodeConverter::DBToUIText(const kt::Variant& v) const {
    return ConvertValue(dbMode_, v);
}

kt::Variant TCodeConverter::FromUIText(const kt::Variant& v) const {
    // A conversion that raises a std::exception gives back v as passed in, not the dereferenced
    // copy.
    try {
        return ConvertValue(reverse(uiMode_), v);
    } catch (const std::exception&) {
        return v;
    }
}

kt::Variant TCodeConverter::UIToDBText(const kt::Variant& v) const {
    try {
        return ConvertValue(reverse(dbMode_), v);
    } catch (const std::exception&) {
        return v;
    }
}

QString TCodeConverter::ConvertText(int direction, const QString& text) const {
    if ((direction != kt::cmBig5ToGB && direction != kt::cmGBToBig5) || !translator_ || text.isEmpty())
        return text;
    const std::string utf8 = text.toStdString();
    return QString::fromStdString(direction == kt::cmBig5ToGB ? translator_->ToGB(utf8)
                                                              : translator_->ToBig5(utf8));
}

QString TCodeConverter::ToUIText(const QString& t) const {
    return ConvertText(uiMode_, t);
}
QString TCodeConverter::DBToUIText(const QString& t) const {
    return ConvertText(dbMode_, t);
}

QString TCodeConverter::FromUIText(const QString& t) const {
    try {
        return ConvertText(reverse(uiMode_), t);
    } catch (const std::exception&) {
        return t;
    }
}

QString TCodeConverter::UIToDBText(const QString& t) const {
    try {
        return ConvertText(reverse(dbMode_), t);
    } catch (const std::exception&) {
        return t;
    }
}

QString TCodeConverter::FormText(int direction, const QString& text) const {
    try {
        // Only TranslatorError is caught here; anything else still reaches the form.
        return ConvertText(direction, text);
    } catch (const TranslatorError&) {
        return text;
    }
}
