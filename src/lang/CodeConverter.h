#pragma once
// TCodeConverter: the non-visual component every form carries (KtConverter) to bridge the
// code pages of the form's source texts (GB), the user interface and the database.
//
// The conversions run through the language library (TTranslator), loaded only when the user
// interface needs conversion; without it every conversion returns its input.
#include "lang/TranslatorU.h"
#include "lib/HelmswayINI.h"
#include "platform/DialogService.h"
#include "platform/Variant.h"

#include <QObject>
#include <QString>

#include <memory>

class TFont;
class TStringAlignGrid;
class QWidget;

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

    // Converts every text of the form to the user interface, once per form (converting twice
    // would convert converted texts). A text the library refuses stays as it is. Properties are
    // found by name and type on any component: Font/TitleFont (TFont), Caption, Hint,
    // ButtonHint, Text, Items/Lines (TStrings), Style (TComboBoxStyle, TListBoxStyle) and Panels
    // (TStatusPanels: its Count and invokable Text(int) / SetText(int, QString)).
    void ConvertForm(QWidget* form, bool includeTreesAndGrids);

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

    // SimSun with the Big5 character set for cmGBToBig5, with GB2312 for every other mode; size
    // and style stay.
    static void ApplyCodePageFont(int mode, TFont* font);
    static int CodePageFontCharset(int mode);

    // The message dialog of the owner form: an empty text shows nothing (0); under code page
    // 936 (interface or system) six blanks are appended; caption = the owner form's caption; a
    // minimised owner is restored first; font SimSun with the mode's character set.
    int ConvertedMessageDlg(const QString& text, kt::DialogType type, unsigned buttons);

    // Screen fonts (icon, hint, menu) that ConvertForm sets; the hint font is the tool tips'
    // font and the menu font that of every menu.
    static TFont* ScreenIconFont();
    static TFont* ScreenHintFont();
    static TFont* ScreenMenuFont();

private:
    static int reverse(int mode);
    kt::Variant convertScalar(int direction, const kt::Variant& value) const;
    QString formText(int direction, const QString& text) const;
    void convertProperties(QObject* c);
    void convertClass(QObject* c, bool includeTreesAndGrids);
    void convertMenus(QWidget* form);
    void convertGrid(TStringAlignGrid* grid);
    std::unique_ptr<TTranslator> translator_;
    kt::TDesignType designType_;
    QString systemCodePage_ = QStringLiteral("936");
    QString uiCodePage_ = QStringLiteral("936");
    QString dbCodePage_ = QStringLiteral("936");
    kt::TConvertMode uiMode_ = kt::cmNone;
    kt::TConvertMode dbMode_ = kt::cmNone;
};
