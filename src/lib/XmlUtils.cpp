/*
 * Wraps libxml2 behind the opaque XmlNode and XmlDocument types, reaching the raw pointers only
 * through the XmlAccess friend. Parsing chooses how to read the bytes: as UTF-8 when they are
 * valid UTF-8, else through a code-page decode or libxml2's own decoder by the declared encoding.
 * XPath helpers find, create or list nodes. NormalizeXMLHeader repairs headers before
 * LoadXMLTextNormalized parses them. For a web-service call, WebCallBridge loads the bridge
 * library once and creates an exclusive answer file. It lets the bridge write its answer there,
 * then reads the file back with CR LF line ends; a guard removes the file however the call ends.
 */
#include "lib/XmlUtils.h"

#include "lib/LibStrs.h"
#include "platform/CodePage.h"
#include "platform/DialogService.h"
#include "platform/SysUtil.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xpath.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace kt {

const char kXmlGB2312Declaration[] = "<?xml version=\"1.0\" encoding=\"GB2312\"?>";
const char kXmlStddDoctype[] = "<!DOCTYPE SC[<!ENTITY stdd \"&amp;stdd;\">]>";

// The one place that converts the opaque void* members to libxml2 types. adopt frees the document
// held so far, such as the empty one from the default constructor, before taking ownership of p.
struct XmlAccess {
    static xmlNodePtr node(XmlNode n) { return static_cast<xmlNodePtr>(n.p_); }
    static XmlNode wrap(void* p) { return XmlNode(p); }
    static xmlDocPtr doc(const XmlDocument& d) { return static_cast<xmlDocPtr>(d.doc_); }
    static void adopt(XmlDocument& d, xmlDocPtr p) {
        if (d.doc_) xmlFreeDoc(static_cast<xmlDocPtr>(d.doc_));
        d.doc_ = p;
    }
};

namespace {

const xmlChar* X(const std::string& s) { return reinterpret_cast<const xmlChar*>(s.c_str()); }

// Copies a libxml2-allocated string and releases it with xmlFree; null gives "".
std::string takeXmlString(xmlChar* s) {
    if (!s) return {};
    std::string out(reinterpret_cast<const char*>(s));
    xmlFree(s);
    return out;
}

// Installed as an XPath context's error handler so that bad expressions fail silently.
void ignoreStructuredError(void*, xmlErrorPtr) {}

// Every XmlDocument starts with this version-1.0 document without a root element; allocation
// failure throws instead of leaving doc_ null.
xmlDocPtr newEmptyDoc() {
    xmlDocPtr d = xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"));
    if (!d) throw std::bad_alloc();
    return d;
}

} // namespace

// ---- Nodes and documents --------------------------------------------------------------------

std::string XmlNode::Name() const {
    auto* n = static_cast<xmlNodePtr>(p_);
    return n && n->name ? std::string(reinterpret_cast<const char*>(n->name)) : std::string();
}

std::string XmlNode::Text() const {
    auto* n = static_cast<xmlNodePtr>(p_);
    return n ? takeXmlString(xmlNodeGetContent(n)) : std::string();
}

int XmlNode::ChildElementCount() const {
    auto* n = static_cast<xmlNodePtr>(p_);
    if (!n) return 0;
    int count = 0;
    // Only element nodes count; text, comment and processing-instruction children are skipped.
    for (xmlNodePtr c = n->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE) ++count;
    return count;
}

std::vector<XmlNode> XmlNode::ChildElements() const {
    std::vector<XmlNode> out;
    auto* n = static_cast<xmlNodePtr>(p_);
    if (!n) return out;
    for (xmlNodePtr c = n->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE) out.push_back(XmlNode(c));
    return out;
}

// Unlike a moved-from object, a fresh document is never null, so FindOrCreateNode on Node() can
// create the root.
XmlDocument::XmlDocument() : doc_(newEmptyDoc()) {}
XmlDocument::~XmlDocument() {
    if (doc_) xmlFreeDoc(static_cast<xmlDocPtr>(doc_));
}
// The source is left with a null doc_, so its destructor frees nothing; its Node() and
// DocumentElement() are then none and its ToText() is "".
XmlDocument::XmlDocument(XmlDocument&& o) noexcept : doc_(o.doc_) { o.doc_ = nullptr; }
XmlDocument& XmlDocument::operator=(XmlDocument&& o) noexcept {
    if (this != &o) {
        if (doc_) xmlFreeDoc(static_cast<xmlDocPtr>(doc_));
        doc_ = o.doc_;
        o.doc_ = nullptr;
    }
    return *this;
}

XmlNode XmlDocument::Node() const { return XmlAccess::wrap(doc_); }

XmlNode XmlDocument::DocumentElement() const {
    return doc_ ? XmlAccess::wrap(xmlDocGetRootElement(static_cast<xmlDocPtr>(doc_))) : XmlNode();
}

std::string XmlDocument::ToText() const {
    if (!doc_) return {};
    xmlChar* mem = nullptr;
    int size = 0;
    // Format flag 0 writes the tree without adding indentation; the buffer is returned with its
    // exact byte size.
    xmlDocDumpFormatMemoryEnc(static_cast<xmlDocPtr>(doc_), &mem, &size, "UTF-8", 0);
    if (!mem) return {};
    std::string out(reinterpret_cast<const char*>(mem), size_t(size));
    xmlFree(mem);
    return out;
}

// ---- Parsing --------------------------------------------------------------------------------

XmlDocument CreateXMLDocument() { return XmlDocument(); }

// For "<?xml version=\"1.0\" encoding = 'GBK'?><a/>" the result is "GBK". A UTF-8 BOM and leading
// control or space bytes are skipped first, and spaces around "=" are allowed.
std::string DeclaredEncoding(std::string_view text) {
    size_t i = 0;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") i = 3;
    while (i < text.size() && static_cast<unsigned char>(text[i]) <= ' ') ++i;
    if (text.substr(i, 5) != "<?xml") return {};
    const size_t close = text.find("?>", i);
    // The search stops at "?>", so an "encoding" word later in the body is never taken.
    const std::string_view decl = text.substr(i, close == std::string_view::npos ? std::string_view::npos : close - i);
    size_t at = decl.find("encoding");
    if (at == std::string_view::npos) return {};
    at += 8;
    while (at < decl.size() && (decl[at] == ' ' || decl[at] == '\t' || decl[at] == '\r' || decl[at] == '\n')) ++at;
    if (at >= decl.size() || decl[at] != '=') return {};
    ++at;
    while (at < decl.size() && (decl[at] == ' ' || decl[at] == '\t' || decl[at] == '\r' || decl[at] == '\n')) ++at;
    if (at >= decl.size() || (decl[at] != '"' && decl[at] != '\'')) return {};
    const char quote = decl[at++];
    const size_t end = decl.find(quote, at);
    if (end == std::string_view::npos) return {};
    return std::string(decl.substr(at, end - at));
}

namespace {

// The code page that reads an encoding named in a declaration: the GB family through code page
// 936, the Big5 family through 950; 0 for the rest.
int codePageOfEncoding(std::string name) {
    // Only ASCII letters are upper-cased, so "gbk" and "Gbk" both match "GBK".
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    if (name == "GB2312" || name == "GBK" || name == "GB18030" || name == "CP936" || name == "X-GBK" ||
        name == "EUC-CN" || name == "WINDOWS-936")
        return 936;
    if (name == "BIG5" || name == "BIG-5" || name == "CP950" || name == "BIG5-HKSCS" || name == "WINDOWS-950")
        return 950;
    return 0;
}

} // namespace

XmlDocument LoadXMLText(std::string_view text) {
    XmlDocument result;
    // xmlReadMemory takes an int length; longer texts, like empty ones, give the empty document.
    if (text.empty() || text.size() > size_t(INT32_MAX)) return result;
    // No DTD validation and no network. Internal entities stay references in the tree and are
    // expanded when values are read, so "&stdd;" reads as itself.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    xmlDocPtr parsed = nullptr;
    // ASCII text is valid UTF-8 and always takes this branch. Non-UTF-8 bytes in a GB or Big5
    // family are decoded to UTF-8 through code page 936 or 950 and then parsed as UTF-8. Other
    // declared encodings are left to libxml2, and non-UTF-8 without a declaration is not parsed at
    // all.
    if (IsValidUtf8(text)) {
        // UTF-8 whatever the declaration says (IGNORE_ENC with the UTF-8 override).
        parsed = xmlReadMemory(text.data(), int(text.size()), nullptr, "UTF-8", options | XML_PARSE_IGNORE_ENC);
    } else if (const std::string encoding = DeclaredEncoding(text); !encoding.empty()) {
        if (const int cp = codePageOfEncoding(encoding)) {
            const std::string utf8 = DecodeCP(text, cp);
            if (utf8.size() <= size_t(INT32_MAX))
                parsed = xmlReadMemory(utf8.data(), int(utf8.size()), nullptr, "UTF-8", options | XML_PARSE_IGNORE_ENC);
        } else {
            parsed = xmlReadMemory(text.data(), int(text.size()), nullptr, nullptr, options);
        }
    }
    // A failed parse leaves result with its empty starting document, which has no document
    // element.
    if (parsed) XmlAccess::adopt(result, parsed);
    return result;
}

// The repaired header may claim GB2312, but valid UTF-8 is still read as UTF-8 by LoadXMLText.
XmlDocument LoadXMLTextNormalized(std::string_view text) { return LoadXMLText(NormalizeXMLHeader(text)); }

// ---- Nodes by path and attributes -----------------------------------------------------------

XmlNode FindOrCreateNode(XmlNode node, std::string_view path, bool create) {
    xmlNodePtr n = XmlAccess::node(node);
    if (!n) return {};
    // A document node is its own document, while any other node reaches it through n->doc; a node
    // detached from any document gives none.
    xmlDocPtr doc = n->type == XML_DOCUMENT_NODE ? reinterpret_cast<xmlDocPtr>(n) : n->doc;
    if (!doc) return {};
    const std::string expr(path);
    xmlNodePtr found = nullptr;
    if (!expr.empty()) {
        xmlXPathContextPtr ctx = xmlXPathNewContext(doc);
        if (!ctx) throw std::bad_alloc();
        ctx->node = n;
        // An invalid path is "nothing found", not a message on stderr.
        ctx->error = ignoreStructuredError;
        xmlXPathObjectPtr res = xmlXPathEvalExpression(X(expr), ctx);
        // Only the first node of the node-set is returned; a non-node-set result counts as nothing
        // found.
        if (res && res->type == XPATH_NODESET && res->nodesetval && res->nodesetval->nodeNr > 0)
            found = res->nodesetval->nodeTab[0];
        if (res) xmlXPathFreeObject(res);
        xmlXPathFreeContext(ctx);
    }
    if (found || !create || expr.empty()) return XmlAccess::wrap(found);
    // The whole path string becomes the new element's name, so creation suits a plain name.
    // FindOrCreateNode(doc.Node(), "SC", true) on an empty document appends the element SC, which
    // becomes the document element.
    xmlNodePtr element = xmlNewDocNode(doc, nullptr, X(expr), nullptr);
    if (!element) throw std::bad_alloc();
    // When libxml2 refuses the child, the unattached element is freed here because no tree owns
    // it.
    if (!xmlAddChild(n, element)) {
        xmlFreeNode(element);
        return {};
    }
    return XmlAccess::wrap(element);
}

std::vector<XmlNode> SelectNodes(XmlNode node, std::string_view path) {
    std::vector<XmlNode> out;
    xmlNodePtr n = XmlAccess::node(node);
    if (!n || path.empty()) return out;
    xmlDocPtr doc = n->type == XML_DOCUMENT_NODE ? reinterpret_cast<xmlDocPtr>(n) : n->doc;
    if (!doc) return out;
    xmlXPathContextPtr ctx = xmlXPathNewContext(doc);
    if (!ctx) throw std::bad_alloc();
    ctx->node = n;
    ctx->error = ignoreStructuredError;
    xmlXPathObjectPtr res = xmlXPathEvalExpression(X(std::string(path)), ctx);
    // Results that are not node-sets, such as from "count(x)", give an empty vector rather than an
    // error.
    if (res && res->type == XPATH_NODESET && res->nodesetval)
        for (int i = 0; i < res->nodesetval->nodeNr; ++i)
            out.push_back(XmlAccess::wrap(res->nodesetval->nodeTab[i]));
    if (res) xmlXPathFreeObject(res);
    xmlXPathFreeContext(ctx);
    return out;
}

// Example: a"b followed by a newline becomes a&quot;b&#10;. Apostrophes stay as they are because
// the value goes between double quotes.
std::string XmlAttrText(std::string_view text) {
    std::string r;
    r.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': r += "&amp;"; break;
        case '<': r += "&lt;"; break;
        case '>': r += "&gt;"; break;
        case '"': r += "&quot;"; break;
        case '\n': r += "&#10;"; break;
        case '\r': r += "&#13;"; break;
        case '\t': r += "&#9;"; break;
        default: r += c;
        }
    }
    return r;
}

std::string GetXMLAttr(XmlNode element, std::string_view name) {
    xmlNodePtr n = XmlAccess::node(element);
    if (!n || n->type != XML_ELEMENT_NODE) return {};
    // A missing attribute gives null from xmlGetProp, which takeXmlString turns into "".
    return takeXmlString(xmlGetProp(n, X(std::string(name))));
}

void SetXMLAttr(XmlNode element, std::string_view name, std::string_view value) {
    xmlNodePtr n = XmlAccess::node(element);
    if (!n || n->type != XML_ELEMENT_NODE) return;
    // libxml2 stores the value as given and escapes it only when the document is written out.
    xmlSetProp(n, X(std::string(name)), X(std::string(value)));
}

// ---- Header repair --------------------------------------------------------------------------

std::string NormalizeXMLHeader(std::string_view text) {
    // The first 100 characters (UTF-8 code points, not bytes).
    size_t end = 0;
    // Each step takes one lead byte plus its continuation bytes (10xxxxxx), so end lands on a
    // code-point boundary after at most 100 code points.
    for (int chars = 0; end < text.size() && chars < 100; ++chars) {
        ++end;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    }
    std::string head;
    head.reserve(end);
    for (size_t i = 0; i < end; ++i) {
        // A CR LF pair is dropped entirely from the probe copy, which only serves the searches
        // below; the returned text keeps its own line ends.
        if (text[i] == '\r' && i + 1 < end && text[i + 1] == '\n') {
            ++i;
            continue;
        }
        const char c = text[i];
        head.push_back(c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c);
    }
    size_t b = 0, e = head.size();
    while (b < e && static_cast<unsigned char>(head[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(head[e - 1]) <= ' ') --e;
    head = head.substr(b, e - b);

    // All three tests look only at the lower-cased, trimmed first 100 characters. A DOCTYPE
    // starting later is not seen, and "encoding=" anywhere in that window counts.
    const bool hasDecl = head.rfind("<?xml", 0) == 0;
    const bool hasDoctype = head.find("<!doctype") != std::string::npos;
    const bool hasEncoding = head.find("encoding=") != std::string::npos;

    std::string out(text);
    if (hasDecl) {
        const size_t close = out.find("?>");
        if (close == std::string::npos) return out;
        // The DOCTYPE goes in after "?>" before the encoding goes in before it, so close still
        // points at "?>" for the second insert. "<?xml version=\"1.0\"?><SC/>" becomes the same
        // declaration with encoding="GB2312", followed by the stdd DOCTYPE and then <SC/>.
        if (!hasDoctype) out.insert(close + 2, kXmlStddDoctype);
        if (!hasEncoding) out.insert(close, " encoding=\"GB2312\"");
        return out;
    }
    // With no declaration at all, the GB2312 declaration, and the DOCTYPE unless one was found,
    // are put in front of the unchanged text.
    return std::string(kXmlGB2312Declaration) + (hasDoctype ? "" : kXmlStddDoctype) + out;
}

// ---- Web-service calls ----------------------------------------------------------------------

std::string WebAnswerFileName(std::chrono::system_clock::time_point when) {
    const auto sinceEpoch = when.time_since_epoch();
    // The milliseconds within the second, kept in 0..999 even for times before the epoch. At
    // 14:03:04.005 local time the stamp ends in "140304005".
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count() % 1000;
    const std::time_t secs = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    localtime_r(&secs, &local);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d%03d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, int(ms < 0 ? ms + 1000 : ms));
    return GetLongTempDir() + "/~Orvia_" + stamp + ".tmp";
}

std::string WebAnswerFileName() { return WebAnswerFileName(std::chrono::system_clock::now()); }

std::string CreateWebAnswerFile() {
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::mutex mu;
    // One generator is shared by all calls and seeded once per process; the mutex serialises its
    // use across threads.
    static std::mt19937_64 rng{std::random_device{}()};
    std::string stem = WebAnswerFileName();
    stem.resize(stem.size() - 4); // without ".tmp"
    int lastError = 0;
    // At most 100 names are tried, and only name collisions (EEXIST) retry. Any other open error
    // stops at once and is reported through strerror in the exception.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = stem + "_";
        {
            std::lock_guard<std::mutex> lock(mu);
            for (int i = 0; i < 6; ++i)
                name += kChars[rng() % (sizeof kChars - 1)];
        }
        name += ".tmp";
        // Exclusive: a file (or link) somebody placed under that name is never written through.
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
        if (fd >= 0) {
            ::close(fd);
            return name;
        }
        lastError = errno;
        if (lastError != EEXIST) break;
    }
    throw std::runtime_error("Cannot create an answer file in \"" + GetLongTempDir() + "\". " + std::strerror(lastError));
}

namespace {

std::string ownFolder() {
    // Asks for the file of the loaded object holding ownFolder itself and keeps the part before
    // the last '/', or "" when there is none.
    const std::string path = ModuleFileName(reinterpret_cast<const void*>(&ownFolder));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

using BridgeFx = void (*)(const char*, const char*, const char*, const char*);

// Loaded libraries stay loaded for the process; one per file so that a test may name another.
void* loadOnce(const std::string& path) {
    static std::mutex mu;
    static std::map<std::string, void*> loaded;
    std::lock_guard<std::mutex> lock(mu);
    // Only successful loads are cached, so a library that failed to load is tried again on the
    // next call; cached libraries are never freed.
    if (auto it = loaded.find(path); it != loaded.end()) return it->second;
    void* lib = LoadLibrary(path);
    if (lib) loaded.emplace(path, lib);
    return lib;
}

} // namespace

std::string WebCallBridgeLibrary() {
    // A set but empty variable is ignored.
    if (const char* e = std::getenv("KT_WEBCALL_LIBRARY"); e && *e) return e;
    const std::string name = "libWebCallBridge.so";
    const std::string dir = ownFolder();
    if (!dir.empty() && FileExists(dir + "/" + name)) return dir + "/" + name;
    return name;
}

bool TraceSwitchOn() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    if (!in) return false;
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Arguments in cmdline end in NUL each: "prog\0T\0" loses its final NUL, and the text after
    // the last remaining NUL, "T", is the last argument.
    if (!all.empty() && all.back() == '\0') all.pop_back();
    const size_t nul = all.rfind('\0');
    if (nul == std::string::npos) return false; // the program name alone is no argument
    const std::string last = all.substr(nul + 1);
    return last == "T" || last == "t";
}

std::string AnswerLines(std::string_view fileText) {
    std::string out;
    out.reserve(fileText.size() + fileText.size() / 16);
    size_t i = 0;
    while (i < fileText.size()) {
        size_t j = i;
        while (j < fileText.size() && fileText[j] != '\r' && fileText[j] != '\n') ++j;
        out.append(fileText.substr(i, j - i));
        out.append("\r\n");
        // A CR LF pair ends one line, not two. "a\rb\nc" gives "a\r\nb\r\nc\r\n", "a\r\n" stays
        // "a\r\n", and "" stays "".
        if (j < fileText.size() && fileText[j] == '\r' && j + 1 < fileText.size() && fileText[j + 1] == '\n') ++j;
        i = j + 1;
    }
    return out;
}

namespace {

// Removes the answer file however the call ends.
struct AnswerFileGuard {
    std::string path;
    // Runs on every exit from WebCallBridge after the file exists, including the throw for an
    // unreadable file.
    ~AnswerFileGuard() { std::remove(path.c_str()); }
};

} // namespace

bool WebCallBridge(const std::string& address, const std::string& operation, const std::string& request,
                   std::string& response) {
    void* lib = loadOnce(WebCallBridgeLibrary());
    // The pause comes before the library check, so the box also appears when the library is
    // missing.
    if (TraceSwitchOn()) {
        DialogRequest box;
        box.text = "跟踪测试中断!可在此时设置Dll之Modules。点\"OK\"继续。";
        box.type = DialogType::Information;
        box.buttons = mbOK;
        Dialogs().ShowMessage(box);
    }
    if (!lib) return false;
    auto fx = reinterpret_cast<BridgeFx>(GetProcAddress(lib, "WebCallBridgeFx"));
    if (!fx) return false;
    // The answer file is made only once the entry point is known, so the early false returns leave
    // no file behind.
    const AnswerFileGuard guard{CreateWebAnswerFile()};
    const std::string& answerFile = guard.path;
    fx(address.c_str(), operation.c_str(), request.c_str(), answerFile.c_str());
    if (!FileExists(answerFile)) {
        // The bridge removes the file when it fails: the caller sees an empty answer.
        response.clear();
        return true;
    }
    std::ifstream in(answerFile, std::ios::binary);
    if (!in) throw std::runtime_error("Cannot open file \"" + answerFile + "\". " + std::strerror(errno));
    std::ostringstream text;
    text << in.rdbuf();
    in.close();
    // An answer the bridge did not write leaves the file empty: an empty answer.
    response = AnswerLines(text.str());
    return true;
}

} // namespace kt
