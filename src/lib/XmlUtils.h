#pragma once
// XML texts and web-service calls: a small DOM toolkit over libxml2 (kept out of this header),
// the repair of XML headers, and the call of the web-service bridge library.
//
// Texts are UTF-8. Parsing reads valid UTF-8 as UTF-8, whatever encoding the declaration names
// (NormalizeXMLHeader writes "GB2312" into headers that name none), so a repaired header never
// makes the parser misread the text. Bytes that are not UTF-8 (a service answering in GB2312 or
// Big5) are read in the encoding their declaration names.
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace kt {

// A node of an XmlDocument; does not own it and is valid while its document lives.
// A default (null) node stands for "none".
class XmlNode {
public:
    XmlNode() = default;
    explicit operator bool() const { return p_ != nullptr; }
    bool operator==(const XmlNode& o) const { return p_ == o.p_; }
    std::string Name() const;      // tag name; "" for none
    std::string Text() const;      // text content (entities expanded); "" for none
    int ChildElementCount() const; // element children only
    std::vector<XmlNode> ChildElements() const;

private:
    friend class XmlDocument;
    friend struct XmlAccess;
    explicit XmlNode(void* p) : p_(p) {}
    void* p_ = nullptr;
};

// Owns one document (move-only).
class XmlDocument {
public:
    XmlDocument();
    ~XmlDocument();
    XmlDocument(XmlDocument&& o) noexcept;
    XmlDocument& operator=(XmlDocument&& o) noexcept;
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;

    // The document itself as a node: FindOrCreateNode on it can create the document element.
    XmlNode Node() const;
    // The document element; none when the text did not parse.
    XmlNode DocumentElement() const;
    // The whole document as UTF-8 text with a declaration saying UTF-8 (DOCTYPE kept).
    std::string ToText() const;

private:
    friend struct XmlAccess;
    void* doc_ = nullptr;
};

// The standard header texts.
extern const char kXmlGB2312Declaration[];  // <?xml version="1.0" encoding="GB2312"?>
extern const char kXmlStddDoctype[];        // <!DOCTYPE SC[<!ENTITY stdd "&amp;stdd;">]>

// A new empty document; parsing into it never validates.
XmlDocument CreateXMLDocument();
// Parses `text`; never throws. Malformed text gives a document without a document element.
// Entities of the internal subset are resolved; nothing is fetched from outside. Valid UTF-8 is
// read as UTF-8; other bytes in the declared encoding (GB2312, GBK and GB18030 as GB18030, Big5
// as code page 950, others as libxml2 knows them), and without a declaration not at all.
XmlDocument LoadXMLText(std::string_view text);
XmlDocument LoadXMLTextNormalized(std::string_view text);

// The first node the XPath `path` selects relative to `node`. When nothing is selected (or the
// path is no valid XPath) and `create` is set, an element named `path` is appended as the last
// child of `node` and returned; otherwise none.
XmlNode FindOrCreateNode(XmlNode node, std::string_view path, bool create);

// Every node the XPath `path` selects relative to `node`, in document order (none for an
// invalid path).
std::vector<XmlNode> SelectNodes(XmlNode node, std::string_view path);

// The encoding named by the declaration at the start of `text` ("" when none).
std::string DeclaredEncoding(std::string_view text);

// A text as an attribute value between double quotes: & < > " escaped, and line breaks and tabs
// as character references, so that a reader gets them back and the text keeps to one line.
std::string XmlAttrText(std::string_view text);

// The attribute's value; "" when it (or the element) does not exist.
std::string GetXMLAttr(XmlNode element, std::string_view name);
// Creates or replaces the attribute; the value is taken literally. Nothing for a non-element.
void SetXMLAttr(XmlNode element, std::string_view name, std::string_view value);

// Gives a text the GB2312 declaration and the stdd document-type declaration where it lacks
// them. A text that starts with a declaration but has no "?>" is returned unchanged.
std::string NormalizeXMLHeader(std::string_view text);

// GetLongTempDir() + "/~Orvia_" + local time "YYYYMMDDHHNNSSZZZ" + ".tmp".
std::string WebAnswerFileName(std::chrono::system_clock::time_point when);
std::string WebAnswerFileName();
// Creates a new, empty answer file for this call only (created exclusively, readable by its
// owner alone): the time stamp of WebAnswerFileName, then "_" and six random characters, then
// ".tmp". Throws std::runtime_error when no file can be created.
std::string CreateWebAnswerFile();

// File the bridge library is loaded from: $KT_WEBCALL_LIBRARY when set, else
// "libWebCallBridge.so" beside the module holding this code, else by the loader's search.
std::string WebCallBridgeLibrary();

// Calls operation `operation` of the service at `address` with the XML text `request` through
// the bridge library's WebCallBridgeFx. The answer file's lines, each followed by CR LF, become
// `response` (an answer file the bridge did not write gives ""). When the library or its entry
// point is missing, `response` is left as it was. A library loads once and stays loaded. The
// answer file is made by CreateWebAnswerFile before the call and removed after it, whatever
// happened. Returns true when the bridge was called (false: no library or entry point).
// When the process's last command-line argument is "T" (any case), an information box pauses
// the call first. An answer file that exists but cannot be read throws std::runtime_error.
bool WebCallBridge(const std::string& address, const std::string& operation, const std::string& request,
                   std::string& response);

// The answer text: every line (CR, LF or CR LF ends one) followed by CR LF.
std::string AnswerLines(std::string_view fileText);

// True when the process's last command-line argument (from /proc/self/cmdline) is "T" or "t".
bool TraceSwitchOn();

} // namespace kt
