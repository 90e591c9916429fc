#pragma once
// Qt's own texts (the buttons of stock dialogs, the context menus of edits) in the language of
// the user interface, from Qt's shipped translations: qtbase_zh_CN for code page 936,
// qtbase_zh_TW for 950, none for 437.
#include <QString>

namespace kt::lang {

// Makes the application show Qt's texts in the language of `uiCodePage`. The translator is the
// plug-in's own and the only one it ever installs or removes; it is installed only while the
// application translates none of Qt's texts by itself, so a host's own translators are never
// replaced or shadowed. True when Qt's texts now follow `uiCodePage` through this translator.
bool UseQtTranslations(const QString& uiCodePage);

// The translation file for a code page ("" for none: 437 and any code page without one).
QString QtTranslationFor(const QString& uiCodePage);

} // namespace kt::lang
