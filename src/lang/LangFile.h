#pragma once
// Language files: XML documents (".Lng") with replacement property values for the components of
// a form, one file per form class, one folder per interface language:
//   <install dir>MultiLanguage/<CHS|CHT|ENG>/<package>.Lng
// Reading them needs no widgets: finding the folder, parsing a file and reading its elements
// and attributes, and single message texts (GetLangMsg). Applying a file to a form's controls
// is the control layer's (controls/LanguageController.h).
//
// A file without an encoding declaration that is not valid UTF-8 is read in the code page of its
// folder (CHS GBK, CHT Big5, ENG CP437).
#include "lang/CodeConverter.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <memory>

namespace kt {
// Folder of the language files for the interface code page, ending in "/"; "" when the code
// page has no folder (936 CHS, 950 CHT, 437 ENG) or the folder does not exist.
QString GetLangDir(TDesignType designType);
// Text of attribute "Msg" of the first element named `name` in <lang dir><fileBase>.Lng; the
// default when the file is missing, unreadable or lacks it. Never raises.
QString GetLangMsg(TDesignType designType, const QString& fileBase, const QString& name,
                   const QString& defaultText);
} // namespace kt

namespace kt::lang {

// The interface code page of the configuration of a design type.
QString InterfaceCodePage(TDesignType designType);

// One parsed language file.
class LangDocument {
public:
    // An element of the document (no element: false).
    struct Element {
        void* node = nullptr;
        explicit operator bool() const { return node != nullptr; }
    };
    using Attributes = QList<QPair<QString, QString>>;

    // Parses bytes; a text without an encoding declaration that is not UTF-8 is read in
    // `codePage` ("936", "950", "437"; "65001" for texts already UTF-8). nullptr when it does
    // not parse, with the parser's message in `error`.
    static std::unique_ptr<LangDocument> Parse(const QByteArray& bytes, const QString& codePage,
                                               QString* error = nullptr);
    ~LangDocument();
    LangDocument(const LangDocument&) = delete;
    LangDocument& operator=(const LangDocument&) = delete;

    // The document element.
    Element Root() const;
    // The first element named `name` in document order (the XPath "//name"); none for a name
    // that is no plain element name.
    Element Find(const QString& name) const;
    // The element's attributes in document order, entities expanded.
    Attributes AttributesOf(Element e) const;
    // One attribute's value; a null string when the element lacks it.
    QString Attribute(Element e, const char* name) const;

private:
    explicit LangDocument(void* doc) : doc_(doc) {}
    void* doc_;
};

} // namespace kt::lang
