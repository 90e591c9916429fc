#pragma once
// TCodeConverter: the non-visual component every form carries (KtConverter) to bridge the
// code pages of the form's source texts (GB), the user interface and the database.
//
// The conversions run through the language library (TTranslator), loaded only when the user
// interface needs conversion; without it every conversion returns its input. No widgets here:
// converting the texts of a form's controls is the control layer's (controls/FormConversion.h).
#include "lang/TranslatorU.h"
#include "lib/HelmswayINI.h"
#include "platform/Variant.h"

#include <QObject>
#include <QString>

#include <memory>

namespace kt::lang {
Q_NAMESPACE
enum TDesignType { dtClient, dtServer };
Q_ENUM_NS(TDesignType)
} // namespace kt::lang

namespace kt {
using lang::dtClient;
using lang::dtServer;
using lang::TDesignType;
} // namespace kt

class TCodeConverter : public QObject {
    Q_OBJECT
    Q_PROPERTY(kt::lang::TDesignType DesignType READ DesignType WRITE SetDesignType)
public:
    // Reads the configuration of the design type given (the client's by default), as a
    // component placed on a form does before its stored values are applied; then, unless the
    // interface mode is cmNone, loads the language library (TranslatorError when that fails).
    explicit TCodeConverter(QObject* owner = nullptr, kt::TDesignType designType = kt::dtClient,
                            const std::string& libraryName = TTranslator::DefaultLibraryName());
    ~TCodeConverter() override;

    kt::TDesignType DesignType() const { return designType_; }
    void SetDesignType(kt::TDesignType t) { designType_ = t; }

    QString SystemCodePage() const { return systemCodePage_; }
    QString UICodePage() const { return uiCodePage_; }
    QString DBCodePage() const { return dbCodePage_; }
    kt::TConvertMode UIConvertMode() const { return uiMode_; }
    kt::TConvertMode DBConvertMode() const { return dbMode_; }
    // Whether a conversion service is loaded (only when the interface needs conversion).
    bool HasTranslator() const { return translator_ != nullptr; }
    const TTranslator* Translator() const { return translator_.get(); }

    // direction 1: Big5 -> GB, 2: GB -> Big5, else unchanged. Arrays of one dimension convert
    // every element (arrays in them recursively, Empty and Null becoming ""); arrays of two
    // dimensions every element as a value of its own. Numbers and dates come back as text; a
    // byte string is read in the source code page and comes back in the target one. Raises
    // kt::VariantError for an object and TranslatorError for a text the library refuses.
    kt::Variant ConvertValue(int direction, const kt::Variant& value) const;
    // ToUIText/DBToUIText raise as ConvertValue; FromUIText/UIToDBText return the value
    // unchanged instead.
    kt::Variant ToUIText(const kt::Variant& value) const;
    kt::Variant FromUIText(const kt::Variant& value) const;
    kt::Variant DBToUIText(const kt::Variant& value) const;
    kt::Variant UIToDBText(const kt::Variant& value) const;
    QString ConvertText(int direction, const QString& text) const;
    QString ToUIText(const QString& text) const;
    QString FromUIText(const QString& text) const;
    QString DBToUIText(const QString& text) const;
    QString UIToDBText(const QString& text) const;
    // ConvertText for a text a form shows: a text the library refuses stays as it is (a form
    // shows what it has rather than fail while it is being shown).
    QString FormText(int direction, const QString& text) const;

private:
    static int reverse(int mode);
    kt::Variant convertScalar(int direction, const kt::Variant& value) const;
    std::unique_ptr<TTranslator> translator_;
    kt::TDesignType designType_;
    QString systemCodePage_ = QStringLiteral("936");
    QString uiCodePage_ = QStringLiteral("936");
    QString dbCodePage_ = QStringLiteral("936");
    kt::TConvertMode uiMode_ = kt::cmNone;
    kt::TConvertMode dbMode_ = kt::cmNone;
};
