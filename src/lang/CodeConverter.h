#pragma once
// TCodeConverter: the non-visual component every form carries (KtConverter) to bridge the
// code pages of the form's source texts (GB), the user interface and the database.
//
// This stage reads the installation's code pages and modes and offers the full interface; the
// text conversions themselves (through the language library) come with the conversion of
// forms: until then ConvertForm changes nothing and every value conversion returns its input.
#include "lib/HelmswayINI.h"
#include "platform/DialogService.h"
#include "platform/Variant.h"

#include <QObject>
#include <QString>

class TFont;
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
    // component placed on a form does before its stored values are applied.
    explicit TCodeConverter(QObject* owner = nullptr, kt::TDesignType designType = kt::dtClient);
    ~TCodeConverter() override;

    kt::TDesignType DesignType() const { return designType_; }
    void SetDesignType(kt::TDesignType t) { designType_ = t; }

    QString SystemCodePage() const { return systemCodePage_; }
    QString UICodePage() const { return uiCodePage_; }
    QString DBCodePage() const { return dbCodePage_; }
    kt::TConvertMode UIConvertMode() const { return uiMode_; }
    kt::TConvertMode DBConvertMode() const { return dbMode_; }
    // Whether a conversion service is loaded (only when the interface needs conversion).
    bool HasTranslator() const { return false; }

    // Converts the form's texts to the user interface (nothing at this stage).
    void ConvertForm(QWidget* form, bool includeTreesAndGrids);

    // direction 1: Big5 -> GB, 2: GB -> Big5, else unchanged.
    kt::Variant ConvertValue(int direction, const kt::Variant& value) const;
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

private:
    static int reverse(int mode);
    kt::TDesignType designType_;
    QString systemCodePage_ = QStringLiteral("936");
    QString uiCodePage_ = QStringLiteral("936");
    QString dbCodePage_ = QStringLiteral("936");
    kt::TConvertMode uiMode_ = kt::cmNone;
    kt::TConvertMode dbMode_ = kt::cmNone;
};
