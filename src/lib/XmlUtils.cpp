#include "lib/XmlUtils.h"

#include "lib/LibStrs.h"
#include "platform/DialogService.h"
#include "platform/SysUtil.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xpath.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace kt {

const char kXmlGB2312Declaration[] = "<?xml version=\"1.0\" encoding=\"GB2312\"?>";
const char kXmlStddDoctype[] = "<!DOCTYPE SC[<!ENTITY stdd \"&amp;stdd;\">]>";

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

std::string takeXmlString(xmlChar* s) {
    if (!s) return {};
    std::string out(reinterpret_cast<const char*>(s));
    xmlFree(s);
    return out;
}

void ignoreStructuredError(void*, xmlErrorPtr) {}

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
    for (xmlNodePtr c = n->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE) ++count;
    return count;
}

XmlDocument::XmlDocument() : doc_(newEmptyDoc()) {}
XmlDocument::~XmlDocument() {
    if (doc_) xmlFreeDoc(static_cast<xmlDocPtr>(doc_));
}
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
    xmlDocDumpFormatMemoryEnc(static_cast<xmlDocPtr>(doc_), &mem, &size, "UTF-8", 0);
    if (!mem) return {};
    std::string out(reinterpret_cast<const char*>(mem), size_t(size));
    xmlFree(mem);
    return out;
}

// ---- Parsing --------------------------------------------------------------------------------

XmlDocument CreateXMLDocument() { return XmlDocument(); }

XmlDocument LoadXMLText(std::string_view text) {
    XmlDocument result;
    if (text.empty() || text.size() > size_t(INT32_MAX)) return result;
    // The bytes are UTF-8 whatever the declaration says (IGNORE_ENC with the UTF-8 override);
    // no DTD validation and no network. Internal entities stay references in the tree and are
    // expanded when values are read, so "&stdd;" reads as itself.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_IGNORE_ENC;
    xmlDocPtr parsed = xmlReadMemory(text.data(), int(text.size()), nullptr, "UTF-8", options);
    if (parsed) XmlAccess::adopt(result, parsed);
    return result;
}

XmlDocument LoadXMLTextNormalized(std::string_view text) { return LoadXMLText(NormalizeXMLHeader(text)); }

// ---- Nodes by path and attributes -----------------------------------------------------------

XmlNode FindOrCreateNode(XmlNode node, std::string_view path, bool create) {
    xmlNodePtr n = XmlAccess::node(node);
    if (!n) return {};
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
        if (res && res->type == XPATH_NODESET && res->nodesetval && res->nodesetval->nodeNr > 0)
            found = res->nodesetval->nodeTab[0];
        if (res) xmlXPathFreeObject(res);
        xmlXPathFreeContext(ctx);
    }
    if (found || !create || expr.empty()) return XmlAccess::wrap(found);
    xmlNodePtr element = xmlNewDocNode(doc, nullptr, X(expr), nullptr);
    if (!element) throw std::bad_alloc();
    if (!xmlAddChild(n, element)) {
        xmlFreeNode(element);
        return {};
    }
    return XmlAccess::wrap(element);
}

std::string GetXMLAttr(XmlNode element, std::string_view name) {
    xmlNodePtr n = XmlAccess::node(element);
    if (!n || n->type != XML_ELEMENT_NODE) return {};
    return takeXmlString(xmlGetProp(n, X(std::string(name))));
}

void SetXMLAttr(XmlNode element, std::string_view name, std::string_view value) {
    xmlNodePtr n = XmlAccess::node(element);
    if (!n || n->type != XML_ELEMENT_NODE) return;
    xmlSetProp(n, X(std::string(name)), X(std::string(value)));
}

// ---- Header repair --------------------------------------------------------------------------

std::string NormalizeXMLHeader(std::string_view text) {
    // The first 100 characters (UTF-8 code points, not bytes).
    size_t end = 0;
    for (int chars = 0; end < text.size() && chars < 100; ++chars) {
        ++end;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    }
    std::string head;
    head.reserve(end);
    for (size_t i = 0; i < end; ++i) {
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

    const bool hasDecl = head.rfind("<?xml", 0) == 0;
    const bool hasDoctype = head.find("<!doctype") != std::string::npos;
    const bool hasEncoding = head.find("encoding=") != std::string::npos;

    std::string out(text);
    if (hasDecl) {
        const size_t close = out.find("?>");
        if (close == std::string::npos) return out;
        if (!hasDoctype) out.insert(close + 2, kXmlStddDoctype);
        if (!hasEncoding) out.insert(close, " encoding=\"GB2312\"");
        return out;
    }
    return std::string(kXmlGB2312Declaration) + (hasDoctype ? "" : kXmlStddDoctype) + out;
}

// ---- Web-service calls ----------------------------------------------------------------------

std::string WebAnswerFileName(std::chrono::system_clock::time_point when) {
    const auto sinceEpoch = when.time_since_epoch();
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

namespace {

std::string ownFolder() {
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
    if (auto it = loaded.find(path); it != loaded.end()) return it->second;
    void* lib = LoadLibrary(path);
    if (lib) loaded.emplace(path, lib);
    return lib;
}

} // namespace

std::string WebCallBridgeLibrary() {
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
        if (j < fileText.size() && fileText[j] == '\r' && j + 1 < fileText.size() && fileText[j + 1] == '\n') ++j;
        i = j + 1;
    }
    return out;
}

void WebCallBridge(const std::string& address, const std::string& operation, const std::string& request,
                   std::string& response) {
    const std::string answerFile = WebAnswerFileName();
    void* lib = loadOnce(WebCallBridgeLibrary());
    if (TraceSwitchOn()) {
        DialogRequest box;
        box.text = "跟踪测试中断!可在此时设置Dll之Modules。点\"OK\"继续。";
        box.type = DialogType::Information;
        box.buttons = mbOK;
        Dialogs().ShowMessage(box);
    }
    if (!lib) return;
    auto fx = reinterpret_cast<BridgeFx>(GetProcAddress(lib, "WebCallBridgeFx"));
    if (!fx) return;
    fx(address.c_str(), operation.c_str(), request.c_str(), answerFile.c_str());
    if (!FileExists(answerFile)) {
        // The bridge writes nothing on failure: the caller sees an empty answer.
        response.clear();
        return;
    }
    std::ifstream in(answerFile, std::ios::binary);
    if (!in) throw std::runtime_error("Cannot open file \"" + answerFile + "\". " + std::strerror(errno));
    std::ostringstream text;
    text << in.rdbuf();
    in.close();
    std::remove(answerFile.c_str());
    response = AnswerLines(text.str());
}

} // namespace kt
