/*
 * Finds and reads the language files and applies one to a form's components. GetLangDir maps the
 * interface code page of the server or client configuration to a folder under the install path,
 * and GetLangMsg parses the named file on every call to fetch one Msg attribute. TKtLangController
 * holds one parsed document. SetLangPackageName chooses the file and closes any open document, and
 * SetActive(true) parses either the lines set in xmlLines_ or that file. LoadComponent walks a
 * component tree, matching each object name to the first element of that name and writing each
 * attribute as a property. Every parse goes through parseBytes, which picks the code page used for
 * undeclared bytes that are not UTF-8.
 */
#include "lang/LanguageController.h"

#include "controls/KtControl.h"
#include "controls/KtProps.h"
#include "lib/HelmswayINI.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>

using namespace Qt::StringLiterals;

namespace {

// The server design type reads the server configuration and every other type reads the client one;
// uiCodePage below chooses the same way.
QString installPath(kt::TDesignType t) {
    if (t == kt::dtServer) {
        kt::THelmswayIniS ini;
        return QString::fromStdString(ini.InstallPath());
    }
    kt::THelmswayIniC ini;
    return QString::fromStdString(ini.InstallPath());
}

QString uiCodePage(kt::TDesignType t) {
    if (t == kt::dtServer) return QString::fromStdString(kt::THelmswayIniS().UICodePage());
    return QString::fromStdString(kt::THelmswayIniC().UICodePage());
}

// Parses bytes; a document without an encoding declaration that is not UTF-8 is read in the
// interface code page.
xmlDocPtr parseBytes(const QByteArray& bytes, const QString& codePage, QString* error) {
    const char* encoding = nullptr;
    // Only the first 200 bytes are searched for an encoding declaration; when one is found, libxml
    // follows it and no code page is passed. Undeclared bytes that decode as UTF-8 are also passed
    // with no encoding. Only invalid UTF-8 is read as BIG5 (950), CP437 (437) or GBK (any other
    // code page, 936 included).
    const bool declared = bytes.left(200).contains("encoding=");
    if (!declared) {
        QStringDecoder utf8(QStringDecoder::Utf8);
        (void)utf8.decode(bytes);
        if (utf8.hasError()) encoding = codePage == u"950"_s ? "BIG5" : codePage == u"437"_s ? "CP437" : "GBK";
    }
    // The last error is reset so that the message taken on failure belongs to this parse. NONET
    // keeps the parser off the network, and the two quiet flags keep errors from being printed.
    xmlResetLastError();
    xmlDocPtr doc = xmlReadMemory(bytes.constData(), int(bytes.size()), nullptr, encoding,
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!doc && error) {
        const xmlError* e = xmlGetLastError();
        *error = e && e->message ? QString::fromUtf8(e->message).trimmed() : u"Invalid XML document"_s;
    }
    return doc;
}

QString nodeText(const xmlChar* s) { return s ? QString::fromUtf8(reinterpret_cast<const char*>(s)) : QString(); }

xmlNodePtr findElement(xmlDocPtr doc, const QString& name) {
    if (name.isEmpty()) return nullptr;
    // Only letters, digits, '_', '-' and '.' pass, so the name cannot change the XPath expression
    // it is put into. A name that passes but is still no valid XPath step, such as one starting
    // with a digit, fails evaluation and also yields nullptr.
    for (QChar c : name)
        if (!(c.isLetterOrNumber() || c == u'_' || c == u'-' || c == u'.')) return nullptr;
    xmlXPathContextPtr ctx = xmlXPathNewContext(doc);
    if (!ctx) return nullptr;
    const QByteArray expr = (u"//"_s + name).toUtf8();
    xmlXPathObjectPtr r = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(expr.constData()), ctx);
    xmlNodePtr found = nullptr;
    // The node set is in document order, so the first entry is the first matching element; the
    // node belongs to the document and outlives the freed XPath result.
    if (r && r->nodesetval && r->nodesetval->nodeNr > 0) found = r->nodesetval->nodeTab[0];
    if (r) xmlXPathFreeObject(r);
    xmlXPathFreeContext(ctx);
    return found;
}

// "base_n" -> (base, n); n = -1 when there is no "_" or no number after it.
std::pair<QString, int> splitIndex(const QString& seg) {
    // Only the first '_' splits: "Items_2" gives (Items, 2), "Caption" gives (Caption, -1), and
    // "My_Items_2" gives (My, -1) because "Items_2" is no number.
    const int us = seg.indexOf(u'_');
    if (us < 0) return {seg, -1};
    bool ok = false;
    const int n = seg.mid(us + 1).toInt(&ok);
    return {seg.left(us), ok ? n : -1};
}

void applyAttribute(QObject* component, const QString& name, const QString& text) {
    QObject* target = component;
    // An attribute name is a property path. Segments before the last are walked as object
    // properties, each looked up by its part before '_'; a missing object ends the attribute
    // without effect.
    QStringList segs = name.split(u'.');
    const QString last = segs.takeLast().trimmed();
    for (const QString& raw : segs) {
        const QString seg = raw.trimmed();
        const auto [base, n] = splitIndex(seg);
        QObject* next = kt::GetObjectPropByName(target, base);
        if (!next) return; // nothing to walk into: nothing is set
        target = next;
    }
    const auto [base, n] = splitIndex(last);
    if (n >= 0 && base.compare(u"Items"_s, Qt::CaseInsensitive) == 0) {
        if (auto* list = qobject_cast<TStrings*>(kt::GetObjectPropByName(target, base))) {
            list->BeginUpdate();
            while (list->Count() <= n) list->Add(QString());
            list->SetStrings(n, text);
            list->EndUpdate();
            return;
        }
    }
    // Any other indexed name sets its base property, so Caption_1 sets Caption. An unindexed name,
    // or one whose suffix is no number, sets the name as written.
    kt::TrySetPropertyPath(target, n >= 0 ? base : last, text);
}

} // namespace

namespace kt {

QString GetLangDir(TDesignType designType) {
    const QString cp = uiCodePage(designType);
    QString folder;
    // Only 936, 950 and 437 have a folder. An install path "/opt/app" with 936 gives
    // "/opt/app/MultiLanguage/CHS/" when that folder exists.
    if (cp == u"936"_s) folder = u"CHS"_s;
    else if (cp == u"950"_s) folder = u"CHT"_s;
    else if (cp == u"437"_s) folder = u"ENG"_s;
    else return QString();
    QString base = installPath(designType);
    if (base.isEmpty()) return QString();
    if (!base.endsWith(u'/')) base += u'/';
    const QString dir = base + u"MultiLanguage/"_s + folder + u"/"_s;
    return QFileInfo(dir).isDir() ? dir : QString();
}

QString GetLangMsg(TDesignType designType, const QString& fileBase, const QString& name,
                   const QString& defaultText) {
    const QString dir = GetLangDir(designType);
    if (dir.isEmpty() || name.isEmpty()) return defaultText;
    // The file is opened and parsed again on every call; nothing is cached.
    QFile f(dir + fileBase + u".Lng"_s);
    if (!f.open(QIODevice::ReadOnly)) return defaultText;
    xmlDocPtr doc = parseBytes(f.readAll(), uiCodePage(designType), nullptr);
    if (!doc) return defaultText;
    QString result = defaultText;
    if (xmlNodePtr el = findElement(doc, name)) {
        if (xmlChar* msg = xmlGetProp(el, reinterpret_cast<const xmlChar*>("Msg"))) {
            result = nodeText(msg);
            xmlFree(msg);
        }
    }
    xmlFreeDoc(doc);
    return result;
}

} // namespace kt

struct TKtLangController::Doc {
    xmlDocPtr doc = nullptr;
    ~Doc() {
        if (doc) xmlFreeDoc(doc);
    }
};

TKtLangController::TKtLangController(QObject* owner)
    : QObject(owner), exclude_(new TStrings(this)), xmlLines_(new TStrings(this)) {}

TKtLangController::~TKtLangController() = default;

void TKtLangController::SetLangPackageName(const QString& name) {
    // The same name is skipped only when a file name is already set.
    if (name == packageName_ && !fileName_.isEmpty()) return;
    packageName_ = name;
    const QString file = kt::GetLangDir(designType_) + name + u".Lng"_s;
    // A changed file drops the lines set in xmlLines_ and closes the document; nothing opens again
    // until SetActive(true).
    if (file != fileName_) {
        fileName_ = file;
        xmlLines_->Clear();
        SetActive(false);
    }
}

// A parsed document without a root element counts as closed.
bool TKtLangController::Active() const { return doc_ && doc_->doc && xmlDocGetRootElement(doc_->doc); }

void TKtLangController::SetActive(bool on) {
    if (on == Active()) return;
    if (on)
        open();
    else
        close();
}

void TKtLangController::open() {
    kt::EventArgs a;
    a.sender = this;
    FBeforeOpen(a);
    // The previous document is dropped before reading, so a failure below leaves the controller
    // closed, with FAfterOpen not raised.
    doc_.reset();
    QByteArray bytes;
    const QString codePage = uiCodePage(designType_);
    // Lines in xmlLines_ take precedence over the file. They are converted with toUtf8, so
    // parseBytes is given "65001" instead of the interface code page.
    if (xmlLines_->Count() > 0) {
        bytes = xmlLines_->Text().toUtf8();
    } else {
        if (fileName_.isEmpty())
            throw LanguageControllerError(QStringLiteral("Cannot Find File %1!").arg(fileName_).toStdString());
        QFile f(fileName_);
        if (!f.open(QIODevice::ReadOnly))
            throw LanguageControllerError(QStringLiteral("Cannot Find File %1!").arg(fileName_).toStdString());
        bytes = f.readAll();
    }
    QString error;
    xmlDocPtr doc = parseBytes(bytes, xmlLines_->Count() > 0 ? u"65001"_s : codePage, &error);
    if (!doc) throw LanguageControllerError(error.toStdString());
    doc_ = std::make_unique<Doc>();
    doc_->doc = doc;
    kt::EventArgs b;
    b.sender = this;
    FAfterOpen(b);
}

void TKtLangController::close() {
    kt::EventArgs a;
    a.sender = this;
    FBeforeClose(a);
    doc_.reset();
    kt::EventArgs b;
    b.sender = this;
    FAfterClose(b);
}

void TKtLangController::apply(QObject* component, void* element) {
    auto* el = static_cast<xmlNodePtr>(element);
    kt::EventArgs before;
    before.sender = this;
    before.target = component;
    FBeforeLoadComponent(before);
    // Attributes are applied in document order, each value with its entities expanded; a later
    // attribute setting the same property overrides an earlier one.
    for (xmlAttrPtr attr = el->properties; attr; attr = attr->next) {
        const QString name = nodeText(attr->name);
        xmlChar* value = xmlNodeListGetString(doc_->doc, attr->children, 1);
        const QString text = nodeText(value);
        if (value) xmlFree(value);
        applyAttribute(component, name, text);
    }
    kt::EventArgs after;
    after.sender = this;
    after.target = component;
    FAfterLoadComponent(after);
}

void TKtLangController::LoadComponent(QObject* component) {
    if (!Active()) throw LanguageControllerError("No active LanguageController!");
    if (!component) return;
    // A top-level window first receives the root element's attributes and then those of the
    // element named after it, so the named element wins on any property both set.
    if (component->isWidgetType() && static_cast<QWidget*>(component)->isWindow())
        if (xmlNodePtr root = xmlDocGetRootElement(doc_->doc)) apply(component, root);
    const QString name = component->objectName().trimmed();
    bool excluded = false;
    // Names compare trimmed and without regard to case. An excluded component gets no element of
    // its own, but its children are still loaded.
    for (const QString& e : exclude_->ToList())
        if (e.trimmed().compare(name, Qt::CaseInsensitive) == 0) excluded = true;
    if (!name.isEmpty() && !excluded)
        if (xmlNodePtr el = findElement(doc_->doc, name)) apply(component, el);
    // Each child recurses, so every descendant returned by kt::Components is matched by its own
    // name and its own exclusion check.
    for (QObject* c : kt::Components(component)) LoadComponent(c);
}
