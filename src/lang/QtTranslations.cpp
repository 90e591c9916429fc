#include "lang/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

using namespace Qt::StringLiterals;

namespace kt::lang {

namespace {

QPointer<QTranslator> g_translator; // ours, owned by the application
QString g_file;                     // what it holds

// A text every translation of Qt's own texts carries (the stock Cancel button).
bool applicationTranslatesQt() {
    return QCoreApplication::translate("QPlatformTheme", "Cancel") != u"Cancel"_s;
}

} // namespace

QString QtTranslationFor(const QString& uiCodePage) {
    if (uiCodePage == u"936"_s) return u"qtbase_zh_CN"_s;
    if (uiCodePage == u"950"_s) return u"qtbase_zh_TW"_s;
    return {};
}

bool UseQtTranslations(const QString& uiCodePage) {
    auto* app = QCoreApplication::instance();
    if (!app) return false;
    const QString file = QtTranslationFor(uiCodePage);
    if (g_translator && !g_file.isEmpty() && g_file == file) return true;
    // Ours goes out first, so what is left is the host's own.
    if (g_translator) QCoreApplication::removeTranslator(g_translator);
    g_file.clear();
    if (file.isEmpty() || applicationTranslatesQt()) return false;
    if (!g_translator) g_translator = new QTranslator(app);
    if (!g_translator->load(file, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) return false;
    if (!QCoreApplication::installTranslator(g_translator)) return false;
    g_file = file;
    return true;
}

} // namespace kt::lang
