#pragma once
// Small helpers the units of this library share (not exported; XmlEscape, inline, also serves
// the web report site).
#include <QString>

#include <string>

namespace ktr {

inline QString qs(const std::string& s) { return QString::fromStdString(s); }

inline std::string XmlEscape(const std::string& t) {
    std::string out;
    out.reserve(t.size());
    for (char c : t) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// `tmp` replaces `path`; raises ReportError naming the file when it cannot.
void MoveIntoPlace(const std::string& tmp, const std::string& path);
// The temporary name beside `path` that a writer fills before MoveIntoPlace.
std::string PartName(const std::string& path);

} // namespace ktr
