/*
 * Looks up multi-language messages. It maps the configured interface code page to a language
 * folder under the install path, parses an .Lng file with libxml2 into a LangDocument, and reads
 * the Msg attribute of the first element with a given name. GetLangMsg chains these steps and
 * returns the caller's default text if any step fails.
 */
#include "lang/LangFile.h"

#include "lib/HelmswayINI.h"
#include "platform/CodePage.h"

#include <QFile>
#include <QFileInfo>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>

using namespace Qt::StringLiterals;

namespace {

// An empty install path makes GetLangDir return an empty folder.
QString installPath(kt::TDesignType t) {
    if (t == kt::dtServer) {
        kt::THelmswayIniS ini;
        return QString::fromStdString(ini.InstallPath());
    }
    kt::THelmswayIniC ini;
    return QString::fromStdString(ini.InstallPath());
}

QString nodeText(const xmlChar* s) { return s ? QString::fromUtf8(reinterpret_cast<const char*>(s)) : QString(); }

xmlDocPtr docOf(void* d) { return static_cast<xmlDocPtr>(d); }
xmlNodePtr nodeOf(kt::lang::LangDocument::Element e) { return static_cast<xmlNodePtr>(e.node); }

} // namespace

namespace kt::lang {

QString InterfaceCodePage(TDesignType t) {
    if (t == dtServer) return QString::fromStdString(THelmswayIniS().UICodePage());
    return QString::fromStdString(THelmswayIniC().UICodePage());
}

// A document without an encoding declaration that is not UTF-8 is decoded here, so that the
// result does not depend on which encodings the parser knows.
std::unique_ptr<LangDocument> LangDocument::Parse(const QByteArray& bytes, const QString& codePage, QString* error) {
    QByteArray text = bytes;
    const char* encoding = nullptr;
    // Only the first 200 bytes are searched for a declaration; a declared or valid UTF-8 document
    // goes to libxml2 unchanged.
    const bool declared = bytes.left(200).contains("encoding=");
    if (!declared && !IsValidUtf8(std::string_view(bytes.constData(), size_t(bytes.size())))) {
        // "950" and "437" decode as given and any other code page as 936; the parser is then told
        // the text is UTF-8.
        const int cp = codePage == u"950"_s ? 950 : codePage == u"437"_s ? 437 : 936;
        const std::string utf8 = DecodeCP(std::string_view(bytes.constData(), size_t(bytes.size())), cp);
        text = QByteArray(utf8.data(), qsizetype(utf8.size()));
        encoding = "UTF-8";
    }
    // Resetting first makes the error read on failure belong to this parse; NOERROR and NOWARNING
    // keep libxml2 silent, and NONET forbids network fetches.
    xmlResetLastError();
    xmlDocPtr doc = xmlReadMemory(text.constData(), int(text.size()), nullptr, encoding,
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!doc) {
        if (error) {
            const xmlError* e = xmlGetLastError();
            *error = e && e->message ? QString::fromUtf8(e->message).trimmed() : u"Invalid XML document"_s;
        }
        return nullptr;
    }
    // The LangDocument owns the libxml2 document and frees it in its destructor.
    return std::unique_ptr<LangDocument>(new LangDocument(doc));
}

LangDocument::~LangDocument() { xmlFreeDoc(docOf(doc_)); }

LangDocument::Element LangDocument::Root() const { return {xmlDocGetRootElement(docOf(doc_))}; }

LangDocument::Element LangDocument::Find(const QString& name) const {
    if (name.isEmpty()) return {};
    // A name containing anything but letters, digits, '_', '-' or '.' finds nothing, so the
    // expression is always //name (e.g. //lblTitle), and the first match in document order is
    // returned.
    for (QChar c : name)
        if (!(c.isLetterOrNumber() || c == u'_' || c == u'-' || c == u'.')) return {};
    xmlXPathContextPtr ctx = xmlXPathNewContext(docOf(doc_));
    if (!ctx) return {};
    const QByteArray expr = (u"//"_s + name).toUtf8();
    xmlXPathObjectPtr r = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(expr.constData()), ctx);
    xmlNodePtr found = nullptr;
    if (r && r->nodesetval && r->nodesetval->nodeNr > 0) found = r->nodesetval->nodeTab[0];
    if (r) xmlXPathFreeObject(r);
    xmlXPathFreeContext(ctx);
    return {found};
}

LangDocument::Attributes LangDocument::AttributesOf(Element e) const {
    Attributes out;
    if (!e) return out;
    for (xmlAttrPtr attr = nodeOf(e)->properties; attr; attr = attr->next) {
        // With inLine set to 1, entity references are substituted; the string is freed once
        // copied.
        xmlChar* value = xmlNodeListGetString(docOf(doc_), attr->children, 1);
        out.append({nodeText(attr->name), nodeText(value)});
        if (value) xmlFree(value);
    }
    return out;
}

QString LangDocument::Attribute(Element e, const char* name) const {
    if (!e) return {};
    xmlChar* value = xmlGetProp(nodeOf(e), reinterpret_cast<const xmlChar*>(name));
    if (!value) return {};
    QString text = nodeText(value);
    xmlFree(value);
    // A missing element or attribute gives a null text, which is how GetLangMsg decides to fall
    // back to its default.
    return text.isNull() ? u""_s : text;
}

} // namespace kt::lang

namespace kt {

QString GetLangDir(TDesignType designType) {
    const QString cp = lang::InterfaceCodePage(designType);
    QString folder;
    if (cp == u"936"_s) folder = u"CHS"_s;
    else if (cp == u"950"_s) folder = u"CHT"_s;
    else if (cp == u"437"_s) folder = u"ENG"_s;
    else return QString();
    QString base = installPath(designType);
    if (base.isEmpty()) return QString();
    if (!base.endsWith(u'/')) base += u'/';
    // For example, install path "/srv/app" with code page 950 gives "/srv/app/MultiLanguage/CHT/",
    // returned only if that folder exists.
    const QString dir = base + u"MultiLanguage/"_s + folder + u"/"_s;
    return QFileInfo(dir).isDir() ? dir : QString();
}

QString GetLangMsg(TDesignType designType, const QString& fileBase, const QString& name,
                   const QString& defaultText) {
    const QString dir = GetLangDir(designType);
    if (dir.isEmpty() || name.isEmpty()) return defaultText;
    QFile f(dir + fileBase + u".Lng"_s);
    if (!f.open(QIODevice::ReadOnly)) return defaultText;
    const auto doc = lang::LangDocument::Parse(f.readAll(), lang::InterfaceCodePage(designType));
    if (!doc) return defaultText;
    const QString msg = doc->Attribute(doc->Find(name), "Msg");
    return msg.isNull() ? defaultText : msg;
}

} // namespace kt
