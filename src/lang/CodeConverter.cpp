#include "lang/CodeConverter.h"

#include "controls/KtClasses.h"
#include "controls/KtForm.h"

#include <QWidget>

using namespace Qt::StringLiterals;

TCodeConverter::TCodeConverter(QObject* owner, kt::TDesignType designType)
    : QObject(owner), designType_(designType) {
    auto take = [this](const kt::THelmswayIni& ini) {
        systemCodePage_ = QString::fromStdString(ini.SystemCodePage());
        uiCodePage_ = QString::fromStdString(ini.UICodePage());
        dbCodePage_ = QString::fromStdString(ini.DBCodePage());
        uiMode_ = ini.UIConvertMode();
        dbMode_ = ini.DBConvertMode();
    };
    if (designType_ == kt::dtServer)
        take(kt::THelmswayIniS());
    else
        take(kt::THelmswayIniC());
}

TCodeConverter::~TCodeConverter() = default;

void TCodeConverter::ConvertForm(QWidget*, bool) {
    // Without a conversion service there is nothing to convert.
}

int TCodeConverter::reverse(int mode) {
    if (mode == kt::cmGBToBig5) return kt::cmBig5ToGB;
    if (mode == kt::cmBig5ToGB) return kt::cmGBToBig5;
    return kt::cmNone;
}

kt::Variant TCodeConverter::ConvertValue(int direction, const kt::Variant& value) const {
    // The result is a copy; without a translator (or for another direction) it is the value.
    return value;
}

kt::Variant TCodeConverter::ToUIText(const kt::Variant& v) const { return ConvertValue(uiMode_, v); }
kt::Variant TCodeConverter::FromUIText(const kt::Variant& v) const { return ConvertValue(reverse(uiMode_), v); }
kt::Variant TCodeConverter::DBToUIText(const kt::Variant& v) const { return ConvertValue(dbMode_, v); }
kt::Variant TCodeConverter::UIToDBText(const kt::Variant& v) const { return ConvertValue(reverse(dbMode_), v); }

QString TCodeConverter::ConvertText(int direction, const QString& text) const {
    if ((direction != 1 && direction != 2) || !HasTranslator() || text.isEmpty()) return text;
    return text;
}

QString TCodeConverter::ToUIText(const QString& t) const { return ConvertText(uiMode_, t); }
QString TCodeConverter::FromUIText(const QString& t) const { return ConvertText(reverse(uiMode_), t); }
QString TCodeConverter::DBToUIText(const QString& t) const { return ConvertText(dbMode_, t); }
QString TCodeConverter::UIToDBText(const QString& t) const { return ConvertText(reverse(dbMode_), t); }

int TCodeConverter::CodePageFontCharset(int mode) {
    return mode == kt::cmGBToBig5 ? kt::CHINESEBIG5_CHARSET : kt::GB2312_CHARSET;
}

void TCodeConverter::ApplyCodePageFont(int mode, TFont* font) {
    if (!font) return;
    font->SetName(u"SimSun"_s);
    font->SetCharset(CodePageFontCharset(mode));
}

int TCodeConverter::ConvertedMessageDlg(const QString& text, kt::DialogType type, unsigned buttons) {
    if (text.isEmpty()) return 0;
    QString shown = text;
    if (uiCodePage_ == u"936"_s || systemCodePage_ == u"936"_s) shown += u"      "_s;
    kt::DialogRequest req;
    req.text = shown.toStdString();
    req.type = type;
    req.buttons = buttons;
    req.fontFamily = "SimSun";
    req.charset = CodePageFontCharset(uiMode_);
    QWidget* form = nullptr;
    for (QObject* o = parent(); o; o = o->parent())
        if (o->isWidgetType()) {
            form = static_cast<QWidget*>(o)->window();
            break;
        }
    if (form) {
        if (form->isMinimized()) form->showNormal();
        req.caption = form->windowTitle().toStdString();
        req.owner = form;
    }
    return kt::Dialogs().ShowMessage(req);
}
