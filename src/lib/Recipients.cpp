/*
 * Turns a job's recipients text into grid rows and back, and builds and reads the portal's
 * user-list request and reply, all through the XmlUtils helpers. ReadRecipients counts the R
 * children of the root, then looks up R1 to Rn by name. WriteRecipients numbers the rows it keeps
 * from 1 again, so reading and then writing closes any gaps in the numbering. The portal functions
 * share no state with each other or with the recipients code.
 */
#include "lib/Recipients.h"

#include "lib/XmlUtils.h"

#include <algorithm>

namespace kt {

namespace {

// Bytes of the first UTF-8 character of s ("" for an empty text).
std::string_view firstChar(std::string_view s) {
    if (s.empty()) return {};
    // The first character is its lead byte plus any continuation bytes (10xxxxxx) after it, so "系"
    // takes 3 bytes and "A" takes 1.
    size_t n = 1;
    while (n < s.size() && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) ++n;
    return s.substr(0, n);
}

std::string attr(std::string_view s) { return XmlAttrText(s); }

// "R" followed by a number: the recipient elements.
bool isRecipientName(std::string_view name) {
    // "R" alone or "R1a" is not a recipient, while "R07" is.
    if (name.size() < 2 || name[0] != 'R') return false;
    for (size_t i = 1; i < name.size(); ++i)
        if (name[i] < '0' || name[i] > '9') return false;
    return true;
}

bool hasAttr(const XmlNode& e, const char* name) { return !SelectNodes(e, std::string("@") + name).empty(); }

} // namespace

std::vector<RecipientCells> ReadRecipients(std::string_view text, std::string_view offeredType) {
    std::vector<RecipientCells> rows(1);
    const XmlDocument doc = LoadXMLText(text);
    const XmlNode root = doc.DocumentElement();
    if (!root) return rows;
    // Only the R elements count as rows: white space, comments and other elements do not.
    int n = 0;
    for (const XmlNode& child : root.ChildElements())
        if (isRecipientName(child.Name())) ++n;
    // The count sets the number of rows, but rows are then looked up as R1, R2 and so on. With
    // children R1 and R3, n is 2, so R2 gives an empty row and R3 is never read. The max keeps at
    // least one row.
    rows.assign(size_t(std::max(n, 1)), RecipientCells{});
    for (int b = 1; b <= n; ++b) {
        const XmlNode r = FindOrCreateNode(root, "R" + std::to_string(b), false);
        if (!r) continue;
        RecipientCells& row = rows[size_t(b - 1)];
        row[0] = GetXMLAttr(r, "ID");
        row[1] = GetXMLAttr(r, "Name");
        // An attribute that is absent leaves its cell as "".
        if (hasAttr(r, "Mob")) row[2] = GetXMLAttr(r, "Mob");
        if (hasAttr(r, "Mail")) row[3] = GetXMLAttr(r, "Mail");
        if (hasAttr(r, "Type")) {
            const std::string type = GetXMLAttr(r, "Type");
            // Only the first characters are compared, and the whole offered text is stored. A Type
            // of "1" with an offered "1.系统用户" fills the cell with "1.系统用户".
            if (!type.empty() && firstChar(type) == firstChar(offeredType)) row[4] = std::string(offeredType);
        }
        if (hasAttr(r, "Msg")) {
            const std::string msg = GetXMLAttr(r, "Msg");
            // Msg positions 0 to 2 fill cells 5 to 7. A short Msg such as "Y" sets only cell 5,
            // and any character other than 'Y' leaves the cell "" rather than "N".
            for (size_t k = 0; k < 3; ++k)
                if (k < msg.size() && msg[k] == 'Y') row[5 + k] = "Y";
        }
    }
    return rows;
}

std::string WriteRecipients(const std::vector<RecipientCells>& rows) {
    std::string body;
    int k = 0;
    for (const RecipientCells& row : rows) {
        // Rows without a code are dropped, and k counts only the rows written, so the written
        // names have no gaps.
        if (row[0].empty()) continue;
        ++k;
        body += "<R" + std::to_string(k) + " ID=\"" + attr(row[0]) + "\" Name=\"" + attr(row[1]) + "\"";
        if (!row[2].empty()) body += " Mob=\"" + attr(row[2]) + "\"";
        if (!row[3].empty()) body += " Mail=\"" + attr(row[3]) + "\"";
        // Only the type code, the first character of the cell, is written, which is what
        // ReadRecipients compares.
        if (!row[4].empty()) body += " Type=\"" + attr(firstChar(row[4])) + "\"";
        body += " Msg=\"";
        for (size_t c = 5; c < 8; ++c)
            body += row[c] == "Y" ? 'Y' : 'N';
        body += "\"/>";
    }
    // "N" marks an empty list, and ReadRecipients reads it back as one empty row.
    if (k == 0) return "N";
    return std::string(kXmlGB2312Declaration) + "<Root>" + body + "</Root>";
}

std::string PortalLocale(std::string_view systemCodePage) {
    if (systemCodePage == "936") return "zh_CN";
    if (systemCodePage == "950") return "zh_TW";
    return "ch_US";
}

std::string PortalUserRequest(std::string_view userId, std::string_view companyId, std::string_view locale) {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Request>   <Access>     <Authentication user=\"") +
           attr(userId) + "\" password=\"\"/> " + "    <Connection application=\"ORVIA\" source=\"\"/> " +
           "    <Organization name=\"" + attr(companyId) + "\"/> " + "    <Locale language=\"" + attr(locale) +
           "\"/> " + "  </Access> " + "  <RequestContent/> " + "</Request>";
}

PortalUserReply ReadPortalUserReply(std::string_view reply) {
    PortalUserReply out;
    if (reply.empty()) return out;
    const XmlDocument doc = LoadXMLTextNormalized(reply);
    const XmlNode root = doc.DocumentElement();
    // With no root there is no status, so a reply that is not XML takes the failure branch below.
    const XmlNode status = root ? FindOrCreateNode(root, "//Status[@code]", false) : XmlNode();
    if (!status) {
        // Nothing says the call succeeded: it is not taken as a user list.
        out.outcome = PortalUserReply::Failed;
        out.description = root ? "The reply has no status." : "The reply is not XML.";
        return out;
    }
    if (GetXMLAttr(status, "code") != "0") {
        out.outcome = PortalUserReply::Failed;
        out.description = GetXMLAttr(FindOrCreateNode(root, "//Status[@Description]", false), "Description");
        return out;
    }
    out.outcome = PortalUserReply::Users;
    for (const XmlNode& record : SelectNodes(root, "//Record"))
        out.users.emplace_back(GetXMLAttr(FindOrCreateNode(record, "Field[@name='Id']", false), "value"),
                               GetXMLAttr(FindOrCreateNode(record, "Field[@name='Name']", false), "value"));
    return out;
}

std::string PortalCallErrorText(std::string_view error, std::string_view reply) {
    return "Call portal webservice error! " + std::string(error) + "\n\r" + "Result:" + std::string(reply);
}

std::string PortalStatusErrorText(std::string_view description) {
    return "Call portal webservice error! \n\r" + std::string(description);
}

} // namespace kt
